// The point-in-land test over the coastline polygons (the polygons the chart draws), for the
// checks finer than the sea mask's 3′ cells.
//
// Input: the polygons flattened into a LandShapes (per polygon its rings, per ring its
// positions), read either from GeoJSON ("land.geojson": a Polygon, each member of a
// MultiPolygon, a GeometryCollection searched recursively, a Feature's geometry, every member
// of a FeatureCollection; positions that are not arrays of two finite numbers are skipped) or
// from the compact coastline file ("land.bin", land_file.hpp), which holds the same positions.
//
// Index: each polygon with the bounding box of its outer (first) ring; the ring table (per ring
// its polygon and whether it is a hole, i.e. any ring after the first); and latitude bands
// keyed by ⌊φ / 0.05⌋, each holding the ring edges that span the band. Edges along a parallel
// are left out.
//
// Query: a horizontal ray from the position towards the east crosses each edge of the band
// whose ends lie one strictly above φ and the other not; every crossing flips its ring's
// parity. The position is land when some crossed outer ring has odd parity, that ring's polygon
// has no hole with odd parity, and the position lies in the polygon's bounding box (inclusive).
// Longitudes are compared unreduced: polygons and positions both use −180 … 180.
//
// The build is the one long computation of the engine and is resumable, so that the page can
// spread it over idle time. It walks the positions twice: a counting pass sizes every band
// exactly (and finds the boxes); the flat edge array is then claimed in pieces (the touch
// phase); a filling pass writes each edge straight into its place, so nothing is copied or
// regrown. `buildStep` runs to the next pause point: after 8,000 positions (inside a ring if
// need be) or 8,000 edges claimed, and at the end of the counting pass; it is deterministic.
// `prepare` runs for a time budget instead, stopping between any two groups of 128 positions
// or 1,024 edges and at the end of the counting pass; how far a slice gets depends on the
// clock, the index it completes does not. A query before the build has finished completes it
// at once. Latitudes beyond ±90 are kept in the outermost bands.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta::engine {

inline constexpr double kLandBandDeg = 0.05;
inline constexpr std::size_t kLandVerticesPerPause = 8000;
// The slice length `prepare` aims at by default, ms.
inline constexpr double kLandSliceMs = 6.0;

struct LandTestBuild;

// Coastline polygons, flat. Every polygon has at least one ring; rings may be empty.
struct LandShapes {
  std::vector<std::uint32_t> polygonRings;   // per polygon: its number of rings
  std::vector<std::uint32_t> ringPositions;  // per ring, polygon by polygon: its number of positions
  std::vector<double> coords;                // longitude, latitude of every position, ring by ring
};

// The polygons of a GeoJSON document (see above); none when it holds none.
LandShapes readLandShapes(const nlohmann::json& document);

class LandTest {
 public:
  // Takes the polygons; prefer buildLandTest, which also checks them.
  explicit LandTest(LandShapes shapes);
  ~LandTest();
  LandTest(const LandTest&) = delete;
  LandTest& operator=(const LandTest&) = delete;

  // True when the position is on land. Completes the build first when it has not finished.
  bool isLand(double lat, double lon);

  // Runs the build to its next pause point; true once the index is complete.
  bool buildStep();
  // One idle-time slice: builds until the index is complete, the counting pass ends, or the
  // next group of positions, judged by the longest so far, could end past `budgetMs` (at least
  // one group runs). True once the index is complete; the page calls it again in its next idle
  // period until then.
  bool prepare(double budgetMs = kLandSliceMs);
  bool built() const { return phase_ == Phase::Done; }

  std::size_t polygonCount() const { return boxes_.size(); }
  std::size_t ringCount() const { return ringPolygon_.size(); }
  // Entries over all bands (an edge spanning several bands counts in each); valid once built.
  std::size_t bandEdgeCount() const { return edgeCount_; }

 private:
  struct Edge {
    double lon1, lat1;  // the ring's current vertex
    double lon2, lat2;  // the vertex before it
    std::int32_t ring;
  };
  struct Box {
    double minLon, minLat, maxLon, maxLat;
  };
  enum class Phase { Count, Touch, Fill, Done };
  // Where the build stands: the ring and position next to read, where the ring's positions
  // start, and the ring's vertex before that position.
  struct Cursor {
    std::size_t ring = 0;
    std::size_t position = 0;
    std::size_t first = 0;  // the ring's first position among all positions
    bool inRing = false;
    double prevLon = 0, prevLat = 0;
  };

  using Clock = std::chrono::steady_clock;
  // Reads up to `positions` positions, stopping early when given a deadline that the next group
  // could pass; moves on to the next phase when a pass is done. True once the index is complete.
  bool advance(std::size_t positions, const Clock::time_point* deadline);
  void runPass(std::size_t positions, const Clock::time_point* deadline);
  void addEdge(double lon1, double lat1, double lon2, double lat2);
  void beginTouch();
  void runTouch(std::size_t count, const Clock::time_point* deadline);
  void finish();

  // Build state, released once the index is complete.
  LandShapes shapes_;
  Phase phase_ = Phase::Count;
  Cursor at_;
  bool timeUp_ = false;  // the current prepare slice has reached its deadline
  std::vector<std::uint32_t> fillAt_;  // per band: the next free slot (counts while counting)

  // The index.
  std::vector<Box> boxes_;                   // per polygon
  std::vector<std::int32_t> ringPolygon_;    // per ring
  std::vector<std::uint8_t> ringHole_;       // per ring
  std::vector<std::uint32_t> bandStart_;     // per band + 1, into edges_
  std::vector<Edge> edges_;
  std::size_t edgeCount_ = 0;               // the size edges_ reaches in the touch phase

  // Query scratch: per-ring parity and the rings touched by the current query.
  std::vector<std::uint8_t> parity_;
  std::vector<std::int32_t> touched_;
};

// A land test, or `error` (a plain sentence) when the document cannot serve as one.
struct LandTestBuild {
  std::shared_ptr<LandTest> test;
  std::string error;
};

// From the bytes of a coastline file: the compact file when they start with its magic, else
// GeoJSON text. Errors: the compact file's own (land_file.hpp), "land.geojson is not valid
// JSON", "land.geojson holds no land polygons". Reading is done here at once; the index build
// itself is left to the steps.
LandTestBuild buildLandTest(std::string_view bytes);
LandTestBuild buildLandTest(const nlohmann::json& document);
LandTestBuild buildLandTest(LandShapes shapes);
// Text arguments are text, never a JSON string value (json converts implicitly from both).
inline LandTestBuild buildLandTest(const std::string& bytes) { return buildLandTest(std::string_view(bytes)); }
inline LandTestBuild buildLandTest(const char* bytes) { return buildLandTest(std::string_view(bytes)); }

}  // namespace korvanta::engine
