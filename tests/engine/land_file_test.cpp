// The compact coastline file: its bytes, the round trip to the same land test, and the files it
// refuses.
#include "engine/land_file.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "engine/land_test.hpp"
#include "exchange/deflate.hpp"

namespace korvanta::engine {
namespace {

using nlohmann::json;
using namespace std::string_literals;

// Each int becomes one raw byte, so the returned string holds exactly the listed byte values in
// order.
std::string hexBytes(std::initializer_list<int> bytes) {
  std::string s;
  for (const int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// A file around `body` with the given counts and the body's true CRC.
std::string fileWith(std::uint32_t polygons, std::uint32_t rings, std::uint32_t positions, const std::string& body,
                     std::uint32_t version = 1) {
  // The header is the four magic bytes followed by six 32-bit words: version, polygon count, ring
  // count, position count, scale and body CRC. That makes 28 bytes, with the scale at offsets
  // 20–23 and the body starting at offset 28.
  std::string out = "KVLD";
  for (const std::uint32_t v : {version, polygons, rings, positions, kLandFileScale, exchange::crc32(body)}) {
    // Least significant byte first: each word is written little-endian.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
  }
  return out + body;
}

TEST(LandFile, BytesOfOneTriangle) {
  // One polygon, one ring: (0, 0), (1.5, 0), (0, −0.00001). Worked by hand:
  //   ring count 1, position count 3;
  //   (0, 0): deltas 0, 0                → 00 00
  //   (1.5, 0): +150000 → zigzag 300000  → E0 A7 12, then 00
  //   (0, −0.00001): −150000 → 299999    → DF A7 12; −1 → zigzag 1 → 01
  // and the body's CRC-32 (zlib.crc32) 9BA3257F.
  LandShapes shapes;
  shapes.polygonRings = {1};
  shapes.ringPositions = {3};
  shapes.coords = {0, 0, 1.5, 0, 0, -0.00001};
  const LandFileEncode encoded = encodeLandFile(shapes);
  ASSERT_EQ(encoded.error, "");
  // The header words are version 1, one polygon, one ring and three positions. The scale is A0 86
  // 01 00, which is 100000 little-endian. The body opens with the polygon's ring count and the
  // ring's position count.
  const std::string expected =
      "KVLD"s + hexBytes({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0xA0, 0x86, 0x01, 0x00, 0x7F, 0x25, 0xA3, 0x9B}) +
      hexBytes({0x01, 0x03, 0x00, 0x00, 0xE0, 0xA7, 0x12, 0x00, 0xDF, 0xA7, 0x12, 0x01});
  EXPECT_EQ(encoded.bytes, expected);

  // Decoding the hand-built bytes, not the encoder's output, checks the reader on its own.
  const LandFileDecode decoded = decodeLandFile(expected);
  ASSERT_TRUE(decoded.shapes) << decoded.error;
  EXPECT_EQ(decoded.shapes->coords, shapes.coords);
}

TEST(LandFile, GivesTheSameLandTestAsTheGeoJsonItWasWrittenFrom) {
  // Random star-shaped islands with lakes, five decimals, some across the antimeridian's
  // neighbourhood and below the equator; one polygon with an empty hole.
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> centre(-60, 60), radius(0.2, 3);
  json polygons = json::array();
  for (int i = 0; i < 40; ++i) {
    // Scaling the centre by 2.9 spreads longitudes over about −174…174.
    const double cLon = centre(rng) * 2.9, cLat = centre(rng);
    json outer = json::array(), hole = json::array();
    for (int k = 0; k < 50; ++k) {
      // The hole's radius of 0.1 is below the smallest outer radius of 0.2, so every lake stays
      // inside its island. The −a angle runs the hole the other way round.
      const double a = k * 2 * 3.141592653589793 / 50, r = radius(rng);
      const auto five = [](double v) { return std::round(v * 1e5) / 1e5; };
      outer.push_back({five(cLon + r * std::cos(a)), five(cLat + r * std::sin(a))});
      hole.push_back({five(cLon + 0.1 * std::cos(-a)), five(cLat + 0.1 * std::sin(-a))});
    }
    outer.push_back(outer.front());
    // Polygon 7 keeps an empty hole ring, so the file must carry a ring of zero positions.
    polygons.push_back(i == 7 ? json::array({outer, json::array()}) : json::array({outer, hole}));
  }
  const std::string text =
      json{{"type", "Feature"}, {"geometry", {{"type", "MultiPolygon"}, {"coordinates", polygons}}}}.dump();
  // Every coordinate was rounded to five decimals, so each is a whole multiple of the file's
  // 1/100000-degree step and the encoder accepts it.
  const LandShapes fromText = readLandShapes(json::parse(text));
  const LandFileEncode encoded = encodeLandFile(fromText);
  ASSERT_EQ(encoded.error, "");
  const LandFileDecode decoded = decodeLandFile(encoded.bytes);
  ASSERT_TRUE(decoded.shapes) << decoded.error;
  EXPECT_EQ(decoded.shapes->polygonRings, fromText.polygonRings);
  EXPECT_EQ(decoded.shapes->ringPositions, fromText.ringPositions);
  EXPECT_EQ(decoded.shapes->coords, fromText.coords);  // the very same doubles

  // buildLandTest takes the binary file as well as GeoJSON text, so both readers build from the
  // same shapes.
  const auto a = buildLandTest(text).test, b = buildLandTest(encoded.bytes).test;
  ASSERT_TRUE(a && b);
  std::uniform_real_distribution<double> lat(-64, 64), lon(-179, 179);
  int land = 0;
  for (int i = 0; i < 20000; ++i) {
    const double qLat = lat(rng), qLon = lon(rng);
    const bool expected = a->isLand(qLat, qLon);
    land += expected;
    ASSERT_EQ(b->isLand(qLat, qLon), expected) << qLat << ", " << qLon;
  }
  // Without enough land hits, agreement could come from two tests that both always answer sea.
  EXPECT_GT(land, 50);
  EXPECT_EQ(a->bandEdgeCount(), b->bandEdgeCount());
}

TEST(LandFile, RefusesWhatItCannotReadWithoutReadingPastTheEnd) {
  // This is the same body as in BytesOfOneTriangle.
  const std::string triangle = hexBytes({0x01, 0x03, 0x00, 0x00, 0xE0, 0xA7, 0x12, 0x00, 0xDF, 0xA7, 0x12, 0x01});
  const std::string good = fileWith(1, 1, 3, triangle);
  ASSERT_TRUE(decodeLandFile(good).shapes);
  std::string altered = good;
  // Offset 30 is the third body byte. Changing it keeps the length, but the CRC no longer matches.
  altered[30] = 0x01;
  std::string zeroScale = good;
  // 100000 needs only the low three bytes of the scale word, and byte 23 is already zero, so the
  // scale becomes 0.
  zeroScale[20] = zeroScale[21] = zeroScale[22] = 0;
  const struct {
    const char* name;
    std::string bytes;
    std::string_view error;
  } cases[] = {
      {"empty", "", kLandFileUnreadable},
      {"header cut short", good.substr(0, 20), kLandFileUnreadable},
      {"another version", fileWith(1, 1, 3, triangle, 2), kLandFileUnreadable},
      {"scale 0", zeroScale, kLandFileUnreadable},
      {"body cut short", good.substr(0, good.size() - 1), kLandFileDamaged},
      {"a byte altered", altered, kLandFileDamaged},
      {"no polygons", fileWith(0, 0, 0, ""), kLandFileEmpty},
      {"counts larger than the body", fileWith(1, 1, 4000000000u, triangle), kLandFileDamaged},
      {"more positions in the header than the rings hold", fileWith(1, 1, 4, triangle + "\x00\x00"s), kLandFileDamaged},
      {"a polygon without rings", fileWith(1, 1, 3, "\x00"s + triangle.substr(1)), kLandFileDamaged},
      {"bytes after the last position", fileWith(1, 1, 3, triangle + "\x00"s), kLandFileDamaged},
      {"a number that never ends", fileWith(1, 1, 3, triangle.substr(0, 11) + "\xFF"s), kLandFileDamaged},
  };
  // In "a number that never ends", the final 01 is replaced by FF, whose continuation bit sends
  // the reader past the end. In "a polygon without rings", the first body byte, the ring count,
  // becomes 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LandFileDecode d = decodeLandFile(c.bytes);
    EXPECT_FALSE(d.shapes);
    EXPECT_EQ(d.error, c.error);
    // The land test's reader says the same.
    if (isLandFile(c.bytes)) {
      EXPECT_EQ(buildLandTest(c.bytes).error, c.error);
    }
  }
}

// Positions are counted from 1 in the messages, and an out-of-range latitude of 400 gets the same
// message as a sixth decimal. In "counts disagree", the ring claims two positions while the
// coordinates hold one.
TEST(LandFile, WritesOnlyPositionsItReadsBackExactly) {
  const struct {
    const char* name;
    LandShapes shapes;
    const char* error;
  } cases[] = {
      {"six decimals", {{1}, {1}, {1.234567, 0}}, "position 1 (1.234567) is not a whole multiple of 1/100000 degree"},
      {"out of range", {{1}, {1}, {0, 400}}, "position 1 (400) is not a whole multiple of 1/100000 degree"},
      {"no polygons", {}, "no land polygons"},
      {"counts disagree", {{1}, {2}, {0, 0}}, "the position counts do not match the positions"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encodeLandFile(c.shapes).error, c.error);
  }
  // A step the reader's 32-bit numbers cannot hold.
  EXPECT_EQ(encodeLandFile({{1}, {1}, {360, 0}}, 100000000).error, "position 1 is too far from the one before it at scale 100000000");
}

}  // namespace
}  // namespace korvanta::engine
