// The route editor on the shipped data: a planned Rotterdam → Singapore route converted into
// editor waypoints exports the same waypoints as the direct export, and the checks catch real
// faults (a leg across the Isle of Wight, a 5 nm corridor in the Dover Strait, an ETA that needs
// more than the top speed). Skipped when the data build has not run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "editor/convert.hpp"
#include "editor/eta_locks.hpp"
#include "editor/route_checks.hpp"
#include "engine/graph_loader.hpp"
#include "engine/land_check.hpp"
#include "engine/land_test.hpp"
#include "engine/routeing.hpp"
#include "engine/voyage_router.hpp"
#include "exchange/route_export.hpp"
#include "exchange/rtz.hpp"
#include "voyage/ports.hpp"

namespace korvanta::editor {
namespace {

using ::testing::Contains;
using ::testing::Field;

std::optional<std::string> readData(const char* name) {
  std::ifstream in(std::filesystem::path(KORVANTA_DATA_ROOT) / "data" / name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return std::move(s).str();
}

struct Shipped {
  std::optional<engine::LaneGraph> graph;
  std::optional<engine::SeaMask> mask;
  std::shared_ptr<engine::LandTest> land;
  exchange::ExportInput input;  // Rotterdam → Singapore at 14 kn with land, lanes and room
  bool ok = false;
};

const Shipped& shipped() {
  static const std::unique_ptr<Shipped> data = [] {
    auto d = std::make_unique<Shipped>();
    const auto graph = readData("graph.json"), ports = readData("ports.json"), mask = readData("seamask.bin");
    const auto land = readData("land.geojson"), routeing = readData("routeing_merged.json");
    if (!graph || !ports || !mask || !land || !routeing) return d;
    d->graph = std::move(engine::loadLaneGraph(*graph).graph);
    d->mask = std::move(engine::decodeSeaMask(*mask).mask);
    d->land = engine::buildLandTest(*land).test;
    voyage::LoadedPorts p = voyage::loadPortList(*ports);
    std::optional<engine::RouteingData> r = std::move(engine::parseRouteingData(*routeing).data);
    if (!d->graph || !d->mask || !d->land || !p.ok || !r) return d;
    const engine::SeaMask* m = &*d->mask;
    engine::VoyageRouter router(*d->graph, [m] { return m; });
    engine::VoyageQuery q;
    exchange::ExportInput& in = d->input;
    for (const char* locode : {"NLRTM", "SGSIN"}) {
      const voyage::Port& port = *p.list.find(locode);
      const geo::LatLon at = port.laneEnd ? *port.laneEnd : geo::LatLon{port.lat, port.lon};
      q.stops.push_back({port.id, at.lat, at.lon, port.node});
      in.stops.push_back({at, port.name, false});
    }
    const engine::VoyageAnswer a = router.voyage(q);
    if (!a.route) return d;
    for (const geo::LonLat& c : a.route->coords) in.line.push_back({c.lat, c.lon});
    in.speedKn = 14;
    in.etdMs = 1'772'352'000'000;  // 2026-03-01T08:00Z
    in.todayUtc = "2026-03-01";
    in.settings = settings::defaultSettings();
    std::shared_ptr<engine::LandTest> lt = d->land;
    in.land = [m, lt](double lat, double lon) { return engine::land(m, *lt, lat, lon); };
    in.unsafe = [m](double lat, double lon) { return engine::unsafe(*m, lat, lon); };
    in.clearNm = [m](double lat, double lon) { return m->safeRadiusNm(lat, lon); };
    in.lanes = exchange::laneHintsOf(std::make_shared<const engine::LaneIndex>(d->graph->laneEdges(25)));
    in.room = exchange::roomOf(std::make_shared<const engine::RouteingIndex>(*r, d->graph->laneEdges(2.5)));
    d->ok = true;
    return d;
  }();
  return *data;
}

class ShippedEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!shipped().ok) GTEST_SKIP() << "no shipped data under " << KORVANTA_DATA_ROOT;
    conv_ = convertPlannedRoute(shipped().input);
    ASSERT_TRUE(conv_.error.empty()) << conv_.error;
  }
  CheckInput checkInput(const Waypoints& wps) const {
    CheckInput in;
    in.wps = wps;
    in.origin = &conv_.origin;
    in.etdMs = shipped().input.etdMs;
    in.land = shipped().input.land;
    in.clearNm = shipped().input.clearNm;
    in.room = shipped().input.room;
    return in;
  }
  // The waypoint nearest to a position.
  std::size_t nearest(geo::LatLon p) const {
    std::size_t best = 0;
    double bestNm = 1e18;
    for (std::size_t i = 0; i < conv_.wps.size(); ++i) {
      const double d = geo::gcDistanceNm(p.lat, p.lon, conv_.wps[i].lat, conv_.wps[i].lon);
      if (d < bestNm) bestNm = d, best = i;
    }
    return best;
  }
  Conversion conv_;
};

std::vector<std::string> matches(const std::string& text, const std::regex& re) {
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) out.push_back((*it)[1]);
  return out;
}

TEST_F(ShippedEditor, ConvertedRotterdamSingaporeExportsTheDirectExportsWaypoints) {
  const Waypoints& w = conv_.wps;
  EXPECT_GT(w.size(), 20u);
  EXPECT_EQ(w.front().name, "Rotterdam");
  EXPECT_EQ(w.back().name, "Singapore");
  EXPECT_EQ(w.front().radiusNm, 0);
  EXPECT_EQ(w.back().radiusNm, 0);
  const auto held = std::count_if(w.begin() + 1, w.end(), [](const EditWaypoint& e) { return e.xtdP < 2 || e.xtdS < 2; });
  EXPECT_GT(held, 0) << "some legs run in traffic lanes and have their XTD held to the room";

  const exchange::RouteFile direct = exchange::buildRouteFile("rtz", shipped().input);
  ASSERT_FALSE(direct.refused);
  const std::string edited = exchange::writeRtz(exportRouteOf(w, "Rotterdam - Singapore", shipped().input.etdMs, 14));
  for (const char* what : {"<position (lat=\"[^\"]*\" lon=\"[^\"]*\")", " radius=\"([^\"]*)\"",
                           "(starboardXTD=\"[^\"]*\" portsideXTD=\"[^\"]*\" geometryType=\"\\w+\")"}) {
    const std::regex re(what);
    const std::vector<std::string> a = matches(direct.data, re), b = matches(edited, re);
    EXPECT_EQ(a.size(), w.size() - (std::string(what).find("XTD") != std::string::npos ? 1 : 0)) << what;
    EXPECT_EQ(a, b) << what;
  }

  // Unchanged, the converted route raises no check.
  EXPECT_THAT(runChecks(checkInput(w)), ::testing::IsEmpty());
}

// The mask's safe radius only spares samples: the export track and every check come out the
// same without it.
TEST_F(ShippedEditor, SkippingSamplesInOpenSeaChangesNoResult) {
  exchange::ExportInput slow = shipped().input;
  slow.clearNm = {};
  const exchange::RouteFile fast = exchange::buildRouteFile("rtz", shipped().input);
  const exchange::RouteFile every = exchange::buildRouteFile("rtz", slow);
  EXPECT_EQ(fast.data, every.data);

  const auto describe = [](const std::vector<Check>& checks) {
    std::vector<std::string> out;
    for (const Check& c : checks) {
      out.push_back(fmt::format("{} {} {} {:.6f} {:.6f}", c.kind, c.wp, c.text, c.at ? c.at->lat : 0, c.at ? c.at->lon : 0));
    }
    return out;
  };
  CheckInput in = checkInput(conv_.wps);
  in.origin = nullptr;  // every leg counts as changed
  const std::vector<std::string> withRadius = describe(runChecks(in));
  in.clearNm = {};
  EXPECT_EQ(withRadius, describe(runChecks(in)));
  EXPECT_FALSE(withRadius.empty()) << "the corridor checks find the coast somewhere on the way";
}

TEST_F(ShippedEditor, ALegMovedAcrossTheIsleOfWightCrossesLand) {
  // Two waypoints of the Channel passage moved: one south of St Catherine's Point, the next into
  // the Solent, so that the leg between them runs over the island.
  const std::size_t i = nearest({50.4, -1.3});
  ASSERT_LT(i + 1, conv_.wps.size());
  const geo::LatLon south{50.45, -1.30}, solent{50.79, -1.26};
  ASSERT_FALSE(shipped().input.land(south.lat, south.lon));
  ASSERT_FALSE(shipped().input.land(solent.lat, solent.lon));
  const Waypoints moved = moveWaypoint(moveWaypoint(conv_.wps, i, south), i + 1, solent);
  const std::vector<Check> checks = runChecks(checkInput(moved));
  const auto it = std::find_if(checks.begin(), checks.end(), [&](const Check& c) { return c.kind == "landLeg" && c.wp == i + 1; });
  ASSERT_NE(it, checks.end()) << "no land crossing reported";
  EXPECT_EQ(it->text, fmt::format("The leg to WP {} crosses land", i + 2));
  EXPECT_EQ(it->severity, Severity::Bad);
  ASSERT_TRUE(it->at);
  EXPECT_GT(it->at->lat, 50.57);  // on the island
  EXPECT_LT(it->at->lat, 50.78);
}

TEST_F(ShippedEditor, AFiveMileCorridorInTheDoverStraitMeetsTheLanesAndAWiderOneTheCoast) {
  // Every leg ending in the strait and its western approach (past Dungeness).
  std::vector<std::size_t> dover;
  for (std::size_t i = 1; i < conv_.wps.size(); ++i) {
    const EditWaypoint& e = conv_.wps[i];
    if (e.lat > 50.5 && e.lat < 51.3 && e.lon > 0.3 && e.lon < 2.0) dover.push_back(i);
  }
  ASSERT_GE(dover.size(), 3u);
  const auto widened = [&](double nm) {
    FieldChange wide;
    wide.xtdP = wide.xtdS = nm;
    return runChecks(checkInput(setFields(conv_.wps, dover, wide)));
  };
  // 5 nm reaches over the separation zone on every leg in the scheme, not yet the coast.
  const std::vector<Check> five = widened(5);
  EXPECT_EQ(five.size(), dover.size());
  for (const Check& c : five) {
    EXPECT_EQ(c.kind, "laneRoom") << c.text;
    EXPECT_TRUE(std::find(dover.begin(), dover.end(), c.wp) != dover.end()) << c.text;
    EXPECT_THAT(c.text, ::testing::MatchesRegex("XTD on the leg to WP [0-9]+ reaches past the traffic lane's edge "
                                                "\\(room [0-9.]+ nm port, [0-9.]+ nm starboard\\)"));
    EXPECT_THAT(c.fix, ::testing::StartsWith("Use "));
  }
  // 10 nm, the width of the strait's traffic lanes and zone together, reaches the land as well.
  const std::vector<Check> ten = widened(10);
  EXPECT_THAT(ten, Contains(Field(&Check::kind, "xtdLand")));
  EXPECT_THAT(ten, Contains(Field(&Check::kind, "laneRoom")));
}

TEST_F(ShippedEditor, AnEtaBeyondTheTopSpeedIsRefusedInTheEditorsWords) {
  Waypoints w = conv_.wps;
  const double nm = editTrack(w).totalNm;
  const std::int64_t etd = *shipped().input.etdMs;
  w.back().lock = kLockEta;
  w.back().eta = etd + static_cast<std::int64_t>(nm / 45 * 3'600'000);
  const EtaSolve s = solveEtaLocks(w, etd);
  EXPECT_THAT(s.error, ::testing::MatchesRegex("Arriving at Singapore by then needs 45\\.0 kn: too fast\\. Pick a later ETA\\."));
  // At 20 kn it is met.
  w.back().eta = etd + static_cast<std::int64_t>(nm / 20 * 3'600'000);
  const EtaSolve ok = solveEtaLocks(w, etd);
  ASSERT_TRUE(ok.error.empty()) << ok.error;
  EXPECT_NEAR(ok.wps[1].speedKn, 20, 1e-3);
}

}  // namespace
}  // namespace korvanta::editor
