#include "port_time_zones.hpp"

#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace korvanta::databuild {
namespace {

PortEntry at(double lat, double lon) {
  PortEntry e{};
  e.record.lat = lat;
  e.record.lon = lon;
  return e;
}

TEST(PortTimeZones, InsideNearbyOrNautical) {
  // A square zone 10–11°N 20–21°E with a square hole 10.4–10.6°N 20.4–20.6°E held by a second zone.
  const nlohmann::json doc = nlohmann::json::parse(R"({"zones": [
    {"tz": "Test/Outer", "polys": [[[[20,10],[21,10],[21,11],[20,11],[20,10]],
                                    [[20.4,10.4],[20.6,10.4],[20.6,10.6],[20.4,10.6],[20.4,10.4]]]]},
    {"tz": "Test/Inner", "polys": [[[[20.4,10.4],[20.6,10.4],[20.6,10.6],[20.4,10.6],[20.4,10.4]]]]}]})");
  std::vector<PortEntry> ports{at(10.2, 20.2), at(10.5, 20.5), at(10.5, 21.25), at(10.5, 22.0)};
  const PortZoneStats stats = assignTimeZones(ports, doc);
  EXPECT_EQ(ports[0].tz, "Test/Outer");
  EXPECT_EQ(ports[1].tz, "Test/Inner");  // in the hole of the outer zone
  EXPECT_EQ(ports[2].tz, "Test/Outer");  // about 15 nm off the outline
  EXPECT_EQ(ports[3].tz, "");            // about 59 nm off: nautical time
  EXPECT_EQ(stats.inside, 2u);
  EXPECT_EQ(stats.near, 1u);
  EXPECT_EQ(stats.none, 1u);
  EXPECT_THROW(assignTimeZones(ports, nlohmann::json::parse(R"({"zones": []})")), std::runtime_error);
}

}  // namespace
}  // namespace korvanta::databuild
