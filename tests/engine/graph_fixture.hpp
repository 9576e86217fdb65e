// A small builder for hand-made lane graphs in the engine tests.
#pragma once

#include <string>
#include <vector>

#include "engine/lane_graph.hpp"

namespace korvanta::engine::testing {

class GraphBuilder {
 public:
  GraphBuilder& node(std::string id, double lat = 0, double lon = 0) {
    data_.nodes.push_back({std::move(id), {lat, lon}});
    return *this;
  }
  GraphBuilder& edge(std::string a, std::string b, double nm) {
    data_.edges.push_back({std::move(a), std::move(b), nm});
    return *this;
  }
  // An edge that may be sailed from a to b only.
  GraphBuilder& oneway(std::string a, std::string b, double nm) {
    data_.oneway.push_back(static_cast<std::int64_t>(data_.edges.size()));
    return edge(std::move(a), std::move(b), nm);
  }
  GraphBuilder& passage(std::string key, std::string name) {
    data_.passages.push_back({std::move(key), std::move(name)});
    return *this;
  }
  GraphBuilder& passageLoc(std::string name, double lat, double lon) {
    data_.passageLoc.push_back({std::move(name), {lat, lon}});
    return *this;
  }
  LaneGraphData& data() { return data_; }
  LaneGraph build() const { return LaneGraph(data_); }

 private:
  LaneGraphData data_;
};

inline std::vector<std::string> ids(std::initializer_list<const char*> list) {
  return std::vector<std::string>(list.begin(), list.end());
}

}  // namespace korvanta::engine::testing
