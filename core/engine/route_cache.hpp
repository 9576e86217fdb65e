// The router's small text-keyed caches and the 4-decimal position keys they share.
//
// A cache that has grown beyond its limit is emptied completely before the next insertion, so
// memory stays bounded without any bookkeeping per entry. Positions that agree to 4 decimals of
// a degree (about 11 m) share entries.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korvanta::engine {

// "lat,lon" with both rounded to 4 decimals (as whole ten-thousandths of a degree).
inline std::string positionKey(double lat, double lon) {
  const auto q = [](double v) {
    const double r = std::round(v * 1e4);
    return std::to_string(static_cast<long long>(r == 0 ? 0 : r));
  };
  std::string key = q(lat);
  key += ',';
  key += q(lon);
  return key;
}

template <class Value>
class BoundedCache {
 public:
  // limit 0 means never emptied.
  explicit BoundedCache(std::size_t limit) : limit_(limit) {}

  const Value* find(const std::string& key) const {
    const auto it = map_.find(key);
    return it == map_.end() ? nullptr : &it->second;
  }
  const Value& put(std::string key, Value value) {
    if (limit_ != 0 && map_.size() > limit_) map_.clear();
    return map_.insert_or_assign(std::move(key), std::move(value)).first->second;
  }
  void clear() { map_.clear(); }
  std::size_t size() const { return map_.size(); }
  std::size_t limit() const { return limit_; }

 private:
  std::size_t limit_;
  std::unordered_map<std::string, Value> map_;
};

}  // namespace korvanta::engine
