#include "cell_raster.hpp"

#include <array>

#include <gtest/gtest.h>

namespace korvanta::databuild {
namespace {

// Grid of 1 cell per degree; samples 5 × 5 per cell.
const GridShape kDeg{1};

Polygon box(double lon0, double lat0, double lon1, double lat1) {
  return {{{{lon0, lat0}, {lon1, lat0}, {lon1, lat1}, {lon0, lat1}, {lon0, lat0}}}, ""};
}

Coverage sample(const std::vector<Polygon>& polygons) {
  const std::array<const std::vector<Polygon>*, 1> layers{&polygons};
  return sampleCoverage(kDeg, layers, [](unsigned bits) { return bits != 0; }, 5, 2);
}

int insideAt(const Coverage& c, double lat, double lon) {
  return c.inside[kDeg.index(kDeg.rowOf(lat), kDeg.colOf(lon))];
}

TEST(CellRaster, CountsSamplesPerCell) {
  // Samples sit at .1, .3, .5, .7 and .9 of a degree. A box over lon 10.0…11.4, lat 20.0…20.4
  // covers 5 × 2 samples of the cell 10…11°E, 20…21°N and 2 × 2 of the cell east of it.
  const Coverage c = sample({box(10.0, 20.0, 11.4, 20.4)});
  EXPECT_EQ(insideAt(c, 20.5, 10.5), 10);
  EXPECT_EQ(insideAt(c, 20.5, 11.5), 4);
  EXPECT_EQ(insideAt(c, 21.5, 10.5), 0);
  EXPECT_EQ(c.centre[kDeg.index(kDeg.rowOf(20.5), kDeg.colOf(10.5))], 0);  // centre at 20.5 is outside
  const Coverage whole = sample({box(10.0, 20.0, 11.0, 21.0)});
  EXPECT_EQ(insideAt(whole, 20.5, 10.5), 25);
  EXPECT_EQ(whole.centre[kDeg.index(kDeg.rowOf(20.5), kDeg.colOf(10.5))], 1);
}

TEST(CellRaster, HolesAreHolesAndOverlapsDoNotCancel) {
  Polygon ring = box(0, 0, 3, 3);
  ring.rings.push_back(box(1, 1, 2, 2).rings[0]);  // a lake in the middle
  const Coverage c = sample({ring, box(2, 0, 4, 1)});  // the second box overlaps the first
  EXPECT_EQ(insideAt(c, 1.5, 1.5), 0);   // the hole
  EXPECT_EQ(insideAt(c, 0.5, 0.5), 25);
  EXPECT_EQ(insideAt(c, 0.5, 2.5), 25);  // in both polygons: still inside
  EXPECT_EQ(insideAt(c, 0.5, 3.5), 25);
}

TEST(CellRaster, LayersCombineByRule) {
  const std::vector<Polygon> land{box(0, 0, 4, 4)};
  const std::vector<Polygon> lakes{box(1, 1, 3, 3)};
  const std::array<const std::vector<Polygon>*, 2> layers{&land, &lakes};
  const Coverage c = sampleCoverage(kDeg, layers, [](unsigned bits) { return bits == 1; }, 5, 1);
  EXPECT_EQ(insideAt(c, 2.5, 2.5), 0);   // land under a lake is water
  EXPECT_EQ(insideAt(c, 0.5, 0.5), 25);
}

TEST(CellRaster, CellLookupsWrapAndClamp) {
  EXPECT_EQ(kDeg.colOf(180.0), 0);
  EXPECT_EQ(kDeg.colOf(-180.0), 0);
  EXPECT_EQ(kDeg.colOf(179.999), 359);
  EXPECT_EQ(kDeg.colOf(540.5), 0);
  EXPECT_EQ(kDeg.rowOf(90.0), 0);
  EXPECT_EQ(kDeg.rowOf(-90.0), 179);
  EXPECT_EQ(kDeg.rowOf(95.0), 0);
  const geo::LatLon c = kDeg.centre(0, 0);
  EXPECT_DOUBLE_EQ(c.lat, 89.5);
  EXPECT_DOUBLE_EQ(c.lon, -179.5);
}

TEST(CellRaster, LinesAcrossTheAntimeridianTakeTheShortWay) {
  CellFlags flags(kDeg);
  const std::vector<geo::LonLat> line{{178.5, 10.5}, {-178.5, 10.5}};
  markLineCells(flags, line);
  EXPECT_EQ(flags.count(), 4u);  // 178, 179, −180, −179: not the long way round
  EXPECT_TRUE(flags.at(kDeg.rowOf(10.5), kDeg.colOf(179.5)));
  EXPECT_TRUE(flags.at(kDeg.rowOf(10.5), kDeg.colOf(-179.5)));
}

}  // namespace
}  // namespace korvanta::databuild
