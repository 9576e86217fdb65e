// build_timezones: the time-zone layer's timezones.json.
//   build_timezones --shapes timezone_shapes.json --tab /usr/share/zoneinfo/zone1970.tab
//                   --iso iso_3166-1.json --out timezones.json
// The outlines come from timezone_shapes.mjs (geo-tz's timezone-boundary-builder polygons); the
// countries, the principal places and the notes from tzdata's zone1970.tab; country names from
// iso-codes; each zone's standard offset is the smaller of its offsets on 15 January and 15 July
// of kReferenceYear in the OS time-zone database.
#include <date/date.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "file_io.hpp"
#include "tool_args.hpp"
#include "tzdb/os_tz_database.hpp"
#include "zone_documents.hpp"

using namespace korvanta;
using namespace korvanta::databuild;

namespace {

constexpr int kReferenceYear = 2025;

std::int64_t msOf(date::sys_days d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d.time_since_epoch()).count(); }

}  // namespace

int main(int argc, char** argv) {
  try {
    const ToolArgs args(argc, argv);
    const Stopwatch clock;
    const nlohmann::json shapes = nlohmann::json::parse(readFile(args.get("shapes")));
    const auto tab = readZone1970Tab(readFile(args.get("tab")));
    const auto names = readCountryNames(nlohmann::json::parse(readFile(args.get("iso"))));
    const auto db = tzdb::osTzDatabase();
    const std::int64_t jan = msOf(date::year(kReferenceYear) / 1 / 15);
    const std::int64_t jul = msOf(date::year(kReferenceYear) / 7 / 15);
    std::map<std::string, int> stdOffsets;
    for (const nlohmann::json& f : shapes.at("features")) {
      const std::string tz = f.at("properties").at("tz").get<std::string>();
      const auto a = db->offsetMinutes(tz, jan);
      const auto b = db->offsetMinutes(tz, jul);
      if (a && b) stdOffsets[tz] = std::min(*a, *b);
    }
    TimeZoneStats stats;
    const std::string doc = writeTimeZonesJson(shapes, tab, names, stdOffsets, &stats);
    writeFileAtomic(args.get("out"), doc);
    std::printf("%s: %zu zones (%zu with a note, %zu without countries), %zu vertices, %.1f MB, %.1f s\n",
                args.get("out").c_str(), stats.zones, stats.withNote, stats.withoutCountries, stats.vertices,
                static_cast<double>(doc.size()) / 1e6, clock.seconds());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "build_timezones: %s\n", e.what());
    return 1;
  }
}
