#include "exchange/binary_formats.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "exchange/deflate.hpp"
#include "exchange/writer_text.hpp"
#include "geo/geodesy.hpp"
#include "text/windows1252.hpp"

namespace korvanta::exchange {
namespace {

constexpr double kJrcSphereRatio = 6371000.0 / 1852.0 / 3440.065;  // nm on a 6,371 km sphere per nm
constexpr std::size_t kNameChars = 32;                            // JRC name fields keep 32 characters
constexpr std::size_t kWptNameChars = 12;
constexpr std::int32_t kRtmLengthWord = 155864;  // the word at offset 24 of every .rtm
constexpr double kDegPerRadian = 57.295779513082;

// The fixed runs of the JRC leg block.
constexpr std::array<std::uint8_t, 16> kLegA{0x01, 0x00, 0x00, 0x00, 0x00, 0x70, 0x00, 0x00,
                                             0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::array<std::uint8_t, 52> kTailX{
    0x00, 0x00, 0x00, 0x00, 0x6B, 0xD7, 0xCD, 0xA3, 0x9E, 0x7D, 0x48, 0x40, 0xA8, 0x17, 0xB9, 0x51, 0x17, 0x83,
    0x44, 0xC0, 0x7F, 0x61, 0xC2, 0xC3, 0xBF, 0x7D, 0x48, 0x40, 0x98, 0x3C, 0x0A, 0x84, 0x8D, 0x83, 0x44, 0xC0,
    0x57, 0x4D, 0xD9, 0x83, 0x7D, 0x7D, 0x48, 0x40, 0xA5, 0xF8, 0x05, 0x20, 0xA1, 0x82, 0x44, 0xC0};
constexpr std::size_t kLeg0ZeroBytes = 24;
constexpr std::size_t kTail0Bytes = 52;

class Bytes {
 public:
  void raw(const void* p, std::size_t n) { s_.append(static_cast<const char*>(p), n); }
  template <std::size_t N>
  void run(const std::array<std::uint8_t, N>& a) { raw(a.data(), N); }
  void zeros(std::size_t n) { s_.append(n, '\0'); }
  void u8(std::uint8_t v) { s_ += static_cast<char>(v); }
  void u32(std::uint32_t v) {
    for (int k = 0; k < 4; ++k) u8(static_cast<std::uint8_t>(v >> (8 * k)));
  }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  // (std::bit_cast is missing from the WebAssembly toolchain's library; memcpy is the portable form.)
  void f64(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int k = 0; k < 8; ++k) u8(static_cast<std::uint8_t>(bits >> (8 * k)));
  }
  void f32(float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    u32(bits);
  }
  // Text cut to `chars` characters, in a field of `width` bytes filled with zeros.
  void text(std::string_view utf8, std::size_t chars, std::size_t width) {
    std::string t = text::toWindows1252(utf8, std::min(chars, width));
    s_ += t;
    zeros(width - t.size());
  }
  std::size_t size() const { return s_.size(); }
  const std::string& str() const { return s_; }
  std::string take() && { return std::move(s_); }

 private:
  std::string s_;
};

void expectSize(std::size_t got, std::size_t want, std::string_view what) {
  if (got != want) throw LayoutError(fmt::format("{} is {} bytes, must be {}", what, got, want));
}

double roundTo(double v, double scale) { return std::round(v * scale) / scale; }

// The leg block of record k, advancing the clock `tMs`.
void legBlock(Bytes& b, const ExportRoute& r, std::size_t k, std::size_t count, std::int64_t& tMs) {
  const auto secondsOf = [](std::int64_t ms) { return static_cast<std::int32_t>(unixSeconds(ms)); };
  if (k == 0) {
    b.run(kLegA);
    b.zeros(kLeg0ZeroBytes);
    b.i32(secondsOf(tMs));
    b.zeros(kTail0Bytes);
    return;
  }
  const ExportWaypoint& a = r.wpts[k - 1];
  const ExportWaypoint& w = r.wpts[k];
  const double course = roundTo(geo::rhumbCourse(a.lat, a.lon, w.lat, w.lon), 10);
  const double distance = roundTo(geo::rhumbDistanceNm(a.lat, a.lon, w.lat, w.lon) * kJrcSphereRatio, 1000);
  const double minutes = distance * 60;
  tMs += static_cast<std::int64_t>(std::llround(minutes * 60000));
  b.run(kLegA);
  b.f64(course);
  b.f64(distance);
  b.f64(minutes);
  b.i32(secondsOf(tMs));
  if (k + 1 == count) {
    b.zeros(kTail0Bytes);
  } else {
    b.run(kTailX);
  }
}

// The fixed leg fields every JRC record carries after the position.
void jrcLegFields(Bytes& b, const ExportRoute& r, std::size_t k) {
  const ExportWaypoint& w = r.wpts[k];
  b.i32(static_cast<std::int32_t>(k));
  b.i32(1);
  b.f64(w.xtdPortNm);
  b.f64(w.xtdStbdNm);
  b.f64(w.radiusNm);
  b.f64(k == 0 ? 0 : legSpeedKn(w, r));
  b.f64(20);
  b.f64(0);
}

// The two JRC record layouts differ in the width of the flag after the index and of the name.
struct JrcRecordLayout {
  std::size_t flagBytes;   // 0C on the first record, zero elsewhere
  std::size_t nameBytes;
  std::size_t recordBytes;
  std::string_view what;   // the file kind in layout errors
};

// All 512 records: the route's first n waypoints, then zero records.
void jrcRecords(Bytes& b, const ExportRoute& r, std::size_t n, const JrcRecordLayout& layout, std::int64_t nowMs) {
  std::int64_t t = unixSeconds(nowMs) * 1000;
  for (std::size_t k = 0; k < kJrcMaxRecords; ++k) {
    const std::size_t start = b.size();
    if (k < n) {
      const ExportWaypoint& w = r.wpts[k];
      b.i32(static_cast<std::int32_t>(k));
      b.u8(k == 0 ? 0x0C : 0x00);
      b.zeros(layout.flagBytes - 1);
      b.text(foldedName(w), kNameChars, layout.nameBytes);
      b.f64(w.lat);
      b.f64(w.lon);
      jrcLegFields(b, r, k);
      legBlock(b, r, k, n, t);
    } else {
      b.zeros(layout.recordBytes);
    }
    expectSize(b.size() - start, layout.recordBytes, fmt::format("{} record {}", layout.what, k));
  }
}

std::string rtm(const ExportRoute& r, std::int64_t nowMs) {
  const std::size_t n = std::min(r.wpts.size(), kJrcMaxRecords);
  const std::int32_t now = static_cast<std::int32_t>(unixSeconds(nowMs));
  Bytes b;
  b.raw("Route File Version 1.0", 22);
  b.zeros(2);
  b.i32(kRtmLengthWord);
  b.i32(now);
  b.i32(static_cast<std::int32_t>(n));
  b.i32(static_cast<std::int32_t>(n));
  b.zeros(1);
  b.text(r.name, kNameChars, 129);
  b.u8(0x00);
  b.u8(0x01);
  b.zeros(64);
  b.run(std::array<std::uint8_t, 4>{0x00, 0x00, 0x01, 0x00});
  expectSize(b.size(), kRtmHeaderBytes, "RTM header");
  b.u32(crc32(std::string_view(b.str()).substr(24, kRtmHeaderBytes - 24)));
  jrcRecords(b, r, n, {2, 130, kRtmRecordBytes, "RTM"}, nowMs);
  const std::size_t recordsAt = kRtmHeaderBytes + 4;
  b.u32(crc32(std::string_view(b.str()).substr(recordsAt)));
  expectSize(b.size(), kRtmFileBytes, "RTM");
  return std::move(b).take();
}

std::string rtnOrRta(const ExportRoute& r, bool rta, std::int64_t nowMs) {
  const std::size_t n = std::min(r.wpts.size(), kJrcMaxRecords);
  Bytes b;
  b.i32(static_cast<std::int32_t>(kRtnFileBytes));
  b.i32(static_cast<std::int32_t>(n));
  b.i32(static_cast<std::int32_t>(n));
  b.zeros(4);
  b.text(r.name, kNameChars, 32);
  b.zeros(32);
  b.i32(rta ? 1 : 0);
  b.zeros(44);
  expectSize(b.size(), kRtnHeaderBytes, "RTN/RTA header");
  jrcRecords(b, r, n, {4, 32, kRtnRecordBytes, "RTN/RTA"}, nowMs);
  expectSize(b.size(), kRtnFileBytes, "RTN/RTA");
  return std::move(b).take();
}

std::string maxSeaWpt(const ExportRoute& r) {
  const std::string fileName =
      text::toWindows1252(r.name, kWptFileNameMax - 4) + ".wpt";  // the header holds at most 135 bytes of name
  Bytes b;
  b.raw("L008", 4);
  b.u8(static_cast<std::uint8_t>(fileName.size()));
  b.raw(fileName.data(), fileName.size());
  b.zeros(140 - b.size());
  b.run(std::array<std::uint8_t, 8>{0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x02, 0x00});
  b.zeros(364);
  for (const ExportWaypoint& w : r.wpts) {
    b.text(foldedName(w), kWptNameChars, kWptNameChars);
    b.f32(static_cast<float>(w.lat / kDegPerRadian));
    b.f32(static_cast<float>(w.lon / kDegPerRadian));
    b.run(std::array<std::uint8_t, 12>{0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  }
  return std::move(b).take();
}

}  // namespace

std::optional<std::string> writeBinaryRouteFormat(std::string_view id, const ExportRoute& route, std::int64_t nowMs) {
  if (route.wpts.empty()) return std::nullopt;
  if (id == "jrcRtm") return rtm(route, nowMs);
  if (id == "jrcRtn") return rtnOrRta(route, false, nowMs);
  if (id == "jrcRta") return rtnOrRta(route, true, nowMs);
  if (id == "maxSeaWpt") return maxSeaWpt(route);
  return std::nullopt;
}

}  // namespace korvanta::exchange
