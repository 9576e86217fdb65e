#include "exchange/zip.hpp"

#include <algorithm>
#include <chrono>

#include <date/date.h>
#include <fmt/format.h>

#include "exchange/deflate.hpp"

namespace korvanta::exchange {
namespace {

constexpr std::uint32_t kLocalSig = 0x04034B50, kCentralSig = 0x02014B50, kEndSig = 0x06054B50;
constexpr std::size_t kLocalSize = 30, kCentralSize = 46, kEndSize = 22;
constexpr std::size_t kEndSearch = 65557;  // end record plus the longest comment
constexpr std::uint16_t kVersion = 20, kUtf8Flag = 0x0800, kEncryptedFlag = 0x0001;

void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
std::uint32_t get16(std::string_view s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8;
}
std::uint32_t get32(std::string_view s, std::size_t at) { return get16(s, at) | get16(s, at + 2) << 16; }

// A name that, unpacked as a path, could leave the folder it is unpacked into.
bool unsafeName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return true;
  if (name.size() >= 2 && name[1] == ':') return true;  // a drive letter
  if (name.find('\0') != std::string_view::npos) return true;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

DosTime dosTime(std::optional<std::int64_t> timeMs) {
  if (!timeMs) return {0, static_cast<std::uint16_t>((0 << 9) | (1 << 5) | 1)};
  using namespace std::chrono;
  const sys_time<milliseconds> t{milliseconds(*timeMs)};
  const auto day = floor<days>(t);
  const date::year_month_day ymd{day};
  const date::hh_mm_ss<milliseconds> hms{t - day};
  const int year = std::clamp(static_cast<int>(ymd.year()), 1980, 2107);  // the 7-bit year field
  DosTime d;
  d.time = static_cast<std::uint16_t>(hms.hours().count() * 2048 + hms.minutes().count() * 32 + hms.seconds().count() / 2);
  d.date = static_cast<std::uint16_t>((year - 1980) * 512 + static_cast<int>(static_cast<unsigned>(ymd.month())) * 32 +
                                      static_cast<int>(static_cast<unsigned>(ymd.day())));
  return d;
}

std::string writeZip(const std::vector<ZipEntry>& entries) {
  std::string out, central;
  for (const ZipEntry& e : entries) {
    const bool utf8 = std::any_of(e.name.begin(), e.name.end(), [](char c) { return static_cast<unsigned char>(c) > 127; });
    const std::uint16_t flags = utf8 ? kUtf8Flag : 0;
    const std::uint32_t crc = crc32(e.data);
    std::string packed = deflateFixed(e.data);
    const bool deflated = packed.size() < e.data.size();
    const std::string_view stored = deflated ? std::string_view(packed) : std::string_view(e.data);
    const std::uint16_t method = deflated ? 8 : 0;
    const DosTime when = dosTime(e.timeMs);
    const auto offset = static_cast<std::uint32_t>(out.size());

    put32(out, kLocalSig);
    put16(out, kVersion);
    put16(out, flags);
    put16(out, method);
    put16(out, when.time);
    put16(out, when.date);
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(stored.size()));
    put32(out, static_cast<std::uint32_t>(e.data.size()));
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += stored;

    put32(central, kCentralSig);
    put16(central, kVersion);  // made by
    put16(central, kVersion);  // needed
    put16(central, flags);
    put16(central, method);
    put16(central, when.time);
    put16(central, when.date);
    put32(central, crc);
    put32(central, static_cast<std::uint32_t>(stored.size()));
    put32(central, static_cast<std::uint32_t>(e.data.size()));
    put16(central, static_cast<std::uint32_t>(e.name.size()));
    put16(central, 0);  // extra
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, offset);
    central += e.name;
  }
  const auto centralOffset = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, kEndSig);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, centralOffset);
  put16(out, 0);
  return out;
}

ZipRead readZip(std::string_view a, const ZipReadOptions& options) {
  ZipRead res;
  const auto fail = [&](std::string text) {
    res.files.clear();
    res.error = std::move(text);
    return res;
  };
  if (a.size() < kEndSize) return fail("not a zip: no end-of-central-directory record");
  std::size_t end = std::string_view::npos;
  const std::size_t lowest = a.size() > kEndSearch ? a.size() - kEndSearch : 0;
  for (std::size_t at = a.size() - kEndSize;; --at) {
    if (get32(a, at) == kEndSig) {
      end = at;
      break;
    }
    if (at == lowest) break;
  }
  if (end == std::string_view::npos) return fail("not a zip: no end-of-central-directory record");
  const std::uint32_t count = get16(a, end + 10);
  std::size_t at = get32(a, end + 16);
  if (at > end) return fail("zip: bad central directory entry");

  std::size_t total = 0;
  for (std::uint32_t k = 0; k < count; ++k) {
    if (at + kCentralSize > end || get32(a, at) != kCentralSig) return fail("zip: bad central directory entry");
    const std::uint32_t flags = get16(a, at + 8), method = get16(a, at + 10), crc = get32(a, at + 16);
    const std::size_t packed = get32(a, at + 20), size = get32(a, at + 24);
    const std::size_t nameLen = get16(a, at + 28), extraLen = get16(a, at + 30), commentLen = get16(a, at + 32);
    const std::size_t local = get32(a, at + 42);
    if (at + kCentralSize + nameLen + extraLen + commentLen > end) return fail("zip: bad central directory entry");
    const std::string name(a.substr(at + kCentralSize, nameLen));
    at += kCentralSize + nameLen + extraLen + commentLen;
    if (!name.empty() && name.back() == '/') continue;
    if (unsafeName(name)) return fail(fmt::format("zip: \"{}\" has a name that leaves its folder", name));
    if (flags & kEncryptedFlag) return fail(fmt::format("zip: \"{}\" is encrypted", name));
    if (local + kLocalSize > a.size() || get32(a, local) != kLocalSig) return fail("zip: bad central directory entry");
    const std::size_t start = local + kLocalSize + get16(a, local + 26) + get16(a, local + 28);
    if (start > a.size() || packed > a.size() - start) {
      return fail(fmt::format("zip: \"{}\" runs past the end of the archive", name));
    }
    if (size > options.maxTotalBytes - total) {
      return fail(fmt::format("zip: the archive unpacks to more than {} MB", options.maxTotalBytes >> 20));
    }
    const std::string_view raw = a.substr(start, packed);
    ZipFile file{name, {}};
    if (method == 0) {
      if (packed != size) return fail(fmt::format("zip: \"{}\" is stored with two different sizes", name));
      file.data.assign(raw);
    } else if (method == 8) {
      if (!options.inflate) return fail(fmt::format("zip: \"{}\" is deflated and no inflate was given", name));
      if (static_cast<double>(size) > kZipMaxRatio * static_cast<double>(packed) + 1024) {
        return fail(fmt::format("zip: \"{}\" claims to unpack {} bytes from {}: not a real archive", name, size, packed));
      }
      std::string why;
      std::optional<std::string> data = options.inflate(raw, size, why);
      if (!data) return fail(fmt::format("zip: \"{}\" could not be unpacked: {}", name, why));
      file.data = std::move(*data);
    } else {
      return fail(fmt::format("zip: \"{}\" uses unsupported method {}", name, method));
    }
    if (crc32(file.data) != crc) return fail(fmt::format("zip: \"{}\" is damaged (its CRC-32 does not match)", name));
    total += size;
    res.files.push_back(std::move(file));
  }
  return res;
}

}  // namespace korvanta::exchange
