// The page's engine session: loading from bytes, the state checks before and after loading, and
// the JSON functions on a hand-made graph and on the shipped data (skipped when the data build
// has not run).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "binding/call_surface.hpp"
#include "binding/engine_session.hpp"
#include "engine/sea_mask.hpp"
#include "platform/diagnostics.hpp"
#include "text/base64.hpp"
#include "voyage/port_card.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A four-node lane with a canal and a long way round, nodes 0.1° (6 nm) apart on the equator:
//
//   a ──10── b ══Suez Canal 20══ c ──10── d
//   │                                     │
//   └──────────────── 100 ────────────────┘
constexpr const char* kCanalGraph = R"({
  "nodes": {"a": [0, 0], "b": [0, 0.1], "c": [0, 0.2], "d": [0, 0.3]},
  "edges": [["a", "b", 10], ["b", "c", 20], ["c", "d", 10], ["a", "d", 100]],
  "passages": {"b|c": "Suez Canal"}
})";

json stop(const char* id, double lat, double lon, const char* node) {
  return {{"id", id}, {"lat", lat}, {"lon", lon}, {"node", node}};
}

json ask(EngineSession& session, const char* fn, json args = json::object()) {
  std::optional<json> a = session.answer(fn, args);
  EXPECT_TRUE(a) << fn << " is not a session function";
  return a ? *a : json();
}

class RecordingSink final : public platform::DiagnosticsSink {
 public:
  void warn(std::string_view message) override { warnings.emplace_back(message); }
  std::vector<std::string> warnings;
};

TEST(EngineSession, EveryFunctionRefusesUntilItsDataIsLoaded) {
  EngineSession session;
  const json stops = json::array({stop("A", 0, 0, "a"), stop("D", 0, 0.3, "d")});
  const struct {
    const char* fn;
    json args;
    std::string_view error;
  } cases[] = {
      {"voyage", {{"stops", stops}}, kEngineNotReady},
      {"nm", {{"stops", stops}}, kEngineNotReady},
      {"extra", {{"stops", stops}, {"name", "Suez Canal"}}, kEngineNotReady},
      {"snap", {{"lat", 0}, {"lon", 0}}, kEngineNotReady},
      {"engineInfo", json::object(), kEngineNotReady},
      {"passageGates", json::object(), kEngineNotReady},
      {"chokepointFamilies", json::object(), kEngineNotReady},
      {"positionCheck", {{"lat", 0}, {"lon", 0}}, kEngineNotReady},
      {"landPrepare", json::object(), kEngineNotReady},
      {"portSearch", {{"text", "rotterdam"}}, kPortsNotReady},
      {"port", {{"id", "x"}}, kPortsNotReady},
      {"portByLocode", {{"locode", "NLRTM"}}, kPortsNotReady},
      {"portCard", {{"id", "x"}}, kPortsNotReady},
      {"portPoints", json::object(), kPortsNotReady},
  };
  for (const auto& c : cases) EXPECT_EQ(ask(session, c.fn, c.args), json({{"error", c.error}})) << c.fn;
  EXPECT_FALSE(session.answer("parsePosition", json::object()));  // not the session's

  ASSERT_FALSE(session.loadGraph(kCanalGraph).contains("error"));
  EXPECT_FALSE(ask(session, "voyage", {{"stops", stops}}).contains("error"));
  EXPECT_EQ(ask(session, "portPoints"), json({{"error", kPortsNotReady}}));  // ports are their own data set
}

TEST(EngineSession, ADamagedGraphIsRefusedAndTheSessionTakesTheNextOne) {
  EngineSession session;
  for (const char* damaged : {"", "{\"nodes\": {\"a\": [0, 0]", "[1, 2]", R"({"nodes": {"a": [0, 0]}, "edges": [["a", "zz", 1]]})"}) {
    const json a = session.loadGraph(damaged);
    ASSERT_TRUE(a.contains("error")) << damaged;
    EXPECT_THAT(a["error"].get<std::string>(), StartsWith("graph data set")) << damaged;
    EXPECT_FALSE(session.ready());
  }
  const json loaded = session.loadGraph(kCanalGraph);
  EXPECT_EQ(loaded, json({{"nodes", 4}, {"edges", 4}, {"passages", {"Suez Canal"}}, {"families", {"Via Suez Canal"}}}));
  ASSERT_TRUE(session.ready());

  // A later damaged graph leaves the working one in place.
  EXPECT_TRUE(session.loadGraph("{").contains("error"));
  EXPECT_EQ(ask(session, "engineInfo")["nodes"], 4);
}

TEST(EngineSession, VoyageNmAndExtraAgreeOnTheCanalGraph) {
  EngineSession session;
  ASSERT_FALSE(session.loadGraph(kCanalGraph).contains("error"));
  const json stops = json::array({stop("A", 0, 0, "a"), stop("D", 0, 0.3, "d")});

  const json route = ask(session, "voyage", {{"stops", stops}, {"withHours", true}, {"speedKn", 10}});
  EXPECT_DOUBLE_EQ(route["totalNm"].get<double>(), 40);
  EXPECT_EQ(route["legNm"], json({40.0}));
  EXPECT_EQ(route["passages"], json({"Suez Canal"}));
  EXPECT_EQ(route["legPassages"], json({{"Suez Canal"}}));
  EXPECT_EQ(route["families"], json({"Via Suez Canal"}));
  EXPECT_EQ(route["legPts"], json({{0.0, 0.0}, {0.3, 0.0}}));  // drawing order: lon, lat
  EXPECT_EQ(route["wpts"], json({{0.0, 0.0}, {0.0, 0.1}, {0.0, 0.2}, {0.0, 0.3}}));
  EXPECT_DOUBLE_EQ(route["totalHours"].get<double>(), 4);

  const json blocked = ask(session, "voyage", {{"stops", stops}, {"blocked", {"Suez Canal"}}});
  EXPECT_DOUBLE_EQ(blocked["totalNm"].get<double>(), 100);
  EXPECT_EQ(blocked["passages"], json::array());
  EXPECT_FALSE(blocked.contains("totalHours"));

  EXPECT_EQ(ask(session, "nm", {{"stops", stops}}), route["totalNm"]);
  EXPECT_EQ(ask(session, "nm", {{"stops", stops}, {"blocked", {"Suez Canal"}}}), blocked["totalNm"]);
  EXPECT_EQ(ask(session, "extra", {{"stops", stops}, {"name", "Suez Canal"}, {"legNm", route["legNm"]},
                                   {"legPassages", route["legPassages"]}}),
            blocked["totalNm"]);

  // Fewer than two stops: no route, no distance.
  const json one = json::array({stop("A", 0, 0, "a")});
  EXPECT_EQ(ask(session, "voyage", {{"stops", one}}), json(nullptr));
  EXPECT_EQ(ask(session, "nm", {{"stops", one}}), json(nullptr));
  EXPECT_EQ(ask(session, "extra", {{"stops", one}, {"name", "Suez Canal"}}), json(nullptr));

  EXPECT_EQ(ask(session, "snap", {{"lat", 0.01}, {"lon", 0.21}}), json({{"node", "c"}, {"lat", 0.0}, {"lon", 0.2}}));
  const json gates = ask(session, "passageGates");  // placed between the canal's end nodes
  ASSERT_EQ(gates.size(), 1u);
  EXPECT_EQ(gates[0]["name"], "Suez Canal");
  EXPECT_NEAR(gates[0]["lat"].get<double>(), 0, 1e-9);
  EXPECT_NEAR(gates[0]["lon"].get<double>(), 0.15, 1e-9);
  EXPECT_EQ(ask(session, "chokepointFamilies"), json({{{"text", "Via Suez Canal"}, {"keyword", "suez"}}}));
  // The month of a timed request must be the loaded one.
  EXPECT_EQ(ask(session, "voyage", {{"stops", stops}, {"withHours", true}, {"speedKn", 12}, {"month", "03"}}),
            json({{"error", "currents 03 are not loaded (have none)"}}));
}

// Voyages are written to text without a document: the text reads back as the document, to the
// last bit of every number, for routes, no route, and a refusal.
TEST(EngineSession, VoyageTextReadsBackAsTheDocument) {
  EngineSession session;
  ASSERT_FALSE(session.loadGraph(kCanalGraph).contains("error"));
  const json stops = json::array({stop("A", 0, 0, "a"), stop("D", 0, 0.3, "d")});
  const std::vector<json> requests = {
      {{"stops", stops}, {"withHours", true}, {"speedKn", 10}},
      {{"stops", stops}, {"withHours", true}, {"speedKn", 3}},  // hours that are not round
      {{"stops", stops}, {"blocked", {"Suez Canal"}}},
      {{"stops", json::array({stop("A", 0.0123456789, -0.0000001, "a"), stop("C", 0, 0.2, "c"), stop("D", 0, 0.3, "d")})}},
      {{"stops", json::array({stop("A", 0, 0, "a")})}},
      {{"stops", stops}, {"withHours", true}, {"speedKn", 12}, {"month", "03"}},
      {{"stops", "none"}},
  };
  for (const json& r : requests) {
    const std::optional<std::string> text = session.answerText("voyage", r);
    ASSERT_TRUE(text) << r;
    EXPECT_EQ(json::parse(*text), ask(session, "voyage", r)) << r;
  }
  EXPECT_EQ(session.answerText("engineInfo", json::object()), ask(session, "engineInfo").dump());
  EXPECT_EQ(session.answerText("notAFunction", json::object()), std::nullopt);
}

// Route files cross the JSON surface as text, or as Base64 when their bytes are not UTF-8.
TEST(EngineSession, ExportRouteSendsBinaryFilesAsBase64) {
  EngineSession session;
  ASSERT_FALSE(session.loadGraph(kCanalGraph).contains("error"));
  json from = stop("A", 0, 0, "a");
  json to = stop("D", 0, 0.3, "d");
  from["name"] = "A";
  to["name"] = "D";
  const json args{{"coords", json::array({json::array({0, 0}), json::array({0.3, 0})})},
                  {"stops", json::array({from, to})},
                  {"speedKn", 12},
                  {"nowMs", 1772442611000},
                  {"today", "2026-03-02"}};
  json text = args;
  text["format"] = "gpx";
  const json gpx = ask(session, "exportRoute", text);
  EXPECT_THAT(gpx["data"].get<std::string>(), HasSubstr("<time>2026-03-02T09:10:11Z</time>"));
  EXPECT_FALSE(gpx.contains("dataB64"));
  json binary = args;
  binary["format"] = "jrcRtn";
  const json rtn = ask(session, "exportRoute", binary);
  EXPECT_EQ(rtn["data"], "");
  const std::string b64 = rtn["dataB64"].get<std::string>();
  EXPECT_EQ(b64.size(), 106624u / 3 * 4 + 4);
  EXPECT_THAT(b64, StartsWith("gKABAAIAAAACAAAAAAAAAEEgLSBE"));  // 106624, 2, 2, 0, "A - D"
}

TEST(EngineSession, MalformedArgumentsAnswerASentenceNamingTheArgument) {
  EngineSession session;
  ASSERT_FALSE(session.loadGraph(kCanalGraph).contains("error"));
  const struct {
    const char* fn;
    json args;
    const char* error;
  } cases[] = {
      {"voyage", {{"stops", "NLRTM"}}, "voyage: stops must be a list"},
      {"voyage", {{"stops", {stop("A", 0, 0, "a"), 7}}}, "voyage: stops[1]: a stop must be an object"},
      {"voyage", {{"stops", {stop("A", 91, 0, "a"), stop("D", 0, 0.3, "d")}}}, "voyage: stops[0]: lat must lie within"},
      {"voyage", {{"stops", {{{"lat", 0}, {"lon", 0}}, stop("D", 0, 0.3, "d")}}}, "voyage: stops[0]: id must be a text"},
      // Longitudes past one turn either side are refused before any line is unwrapped.
      {"voyage", {{"stops", {stop("A", 0, 0, "a"), stop("D", 0, 1e300, "d")}}},
       "voyage: stops[1]: lat must lie within ±90° and lon within ±540°"},
      {"voyage", {{"stops", {stop("A", 0, -540.001, "a"), stop("D", 0, 0.3, "d")}}}, "voyage: stops[0]: lat must lie"},
      {"nm", {{"stops", {stop("A", 0, 0, "a"), stop("D", 0, 1e16, "d")}}}, "nm: stops[1]: lat must lie"},
      {"snap", {{"lat", 0}, {"lon", 541}}, "snap: lat must lie within ±90° and lon within ±540°"},
      {"positionCheck", {{"lat", 0}, {"lon", -1e9}}, "positionCheck: lat must lie"},
      {"voyage", {{"stops", {stop("A", 0, 0, "a"), stop("D", 0, 0.3, "d")}}, {"blocked", "Suez Canal"}},
       "voyage: blocked must be a list of texts"},
      {"voyage", {{"stops", {stop("A", 0, 0, "a"), stop("D", 0, 0.3, "d")}}, {"speedKn", -3}},
       "voyage: speedKn must be 0 or more"},
      {"extra", {{"stops", json::array()}}, "extra: name must be a passage name"},
      {"snap", {{"lat", "north"}}, "snap: lat and lon must be numbers"},
      {"positionCheck", json::object(), "positionCheck: lat and lon must be numbers"},
  };
  for (const auto& c : cases) {
    const json a = ask(session, c.fn, c.args);
    ASSERT_TRUE(a.contains("error")) << c.fn << " " << c.args;
    EXPECT_THAT(a["error"].get<std::string>(), StartsWith(c.error)) << c.args;
  }
  EXPECT_THAT(session.load("roads", "{}")["error"].get<std::string>(), HasSubstr("unknown kind of data 'roads'"));
  // Through the text surface: a function name that is not a text is an unknown function, not a crash.
  EXPECT_EQ(call(R"({"fn": 3})"), R"({"error":"unknown function: "})");
}

TEST(EngineSession, AnUnreadableSeaMaskIsLoggedAndTheRouterCarriesOnWithoutOne) {
  EngineSession session;
  ASSERT_FALSE(session.loadGraph(kCanalGraph).contains("error"));
  RecordingSink sink;
  platform::DiagnosticsSink* previous = platform::setDiagnosticsSink(&sink);
  const json bad = session.loadSeaMask("KVSX\x01\x14");
  const json truncated = session.loadSeaMask(std::string("KVSM\x01\x14\x20\x1c\x10\x0e", 10));
  platform::setDiagnosticsSink(previous);
  EXPECT_EQ(bad, json({{"error", engine::kSeaMaskUnreadable}}));
  EXPECT_EQ(truncated, json({{"error", engine::kSeaMaskTrailingBytes}}));
  EXPECT_THAT(sink.warnings, Contains(std::string(engine::kSeaMaskUnavailable)));
  EXPECT_EQ(ask(session, "engineInfo")["hasMask"], false);
  // A free position joins its nearest node.
  const json r = ask(session, "voyage", {{"stops", {stop("wp:c1", 0.005, 0.01, ""), stop("D", 0, 0.3, "d")}}});
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["passages"], json({"Suez Canal"}));
}

// A file that is not UTF-8 (the Navi-Sailor CVT, Windows-1252) travels as Base64; text stays text.
TEST(EngineSession, ExportAnswersBytesThatAreNotUtf8AsBase64) {
  EXPECT_EQ(korvanta::text::base64(""), "");
  EXPECT_EQ(korvanta::text::base64("f"), "Zg==");
  EXPECT_EQ(korvanta::text::base64("fo"), "Zm8=");
  EXPECT_EQ(korvanta::text::base64("foo"), "Zm9v");
  EXPECT_EQ(korvanta::text::base64("foob\xB0"), "Zm9vYrA=");
  EngineSession session;
  ASSERT_FALSE(session.loadGraph(kCanalGraph).contains("error"));
  const json args{{"coords", {{0.0, 0.0}, {0.3, 0.0}}},
                  {"stops", {{{"id", "a"}, {"name", "A"}, {"lat", 0}, {"lon", 0}},
                             {{"id", "d"}, {"name", "D"}, {"lat", 0}, {"lon", 0.3}}}},
                  {"speedKn", 12},
                  {"nowMs", 1771578942250}};
  json cvt = args;
  cvt["format"] = "raytheonCvt";
  const json bytes = ask(session, "exportRoute", cvt);
  EXPECT_EQ(bytes["name"], "A - D.cvt");
  EXPECT_EQ(bytes["data"], "");
  // The file's first bytes, whole groups of three, in Base64: the degree sign is the byte B0.
  const std::string head = ";Route A - D\r\n;\r\nWP 000 Name A\r\nLat   0\xB0" "00.000000N";
  EXPECT_THAT(bytes["dataB64"].get<std::string>(), StartsWith(korvanta::text::base64(head.substr(0, head.size() / 3 * 3))));
  json sam = args;
  sam["format"] = "sam";
  const json text = ask(session, "exportRoute", sam);
  EXPECT_FALSE(text.contains("dataB64"));
  EXPECT_THAT(text["data"].get<std::string>(), HasSubstr("\n1771578942\n"));  // the time of export
}

// ---- The shipped data, through the process's session and the text call surface --------------

std::optional<std::string> readData(const char* name) {
  std::ifstream in(std::filesystem::path(KORVANTA_DATA_ROOT) / "data" / name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return std::move(s).str();
}

json callJson(const std::string& fn, json args = json::object()) {
  args["fn"] = fn;
  return json::parse(call(args.dump()));
}

class ShippedSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const bool loaded = [] {
      for (const char* kind : {"graph", "ports", "seamask", "land"}) {
        const char* file = std::string_view(kind) == "graph"     ? "graph.json"
                           : std::string_view(kind) == "ports"   ? "ports.json"
                           : std::string_view(kind) == "seamask" ? "seamask.bin"
                                                                 : "land.geojson";
        const std::optional<std::string> bytes = readData(file);
        if (!bytes) return false;
        const json answer = json::parse(loadData(kind, *bytes));
        EXPECT_FALSE(answer.contains("error")) << kind << ": " << answer;
        if (answer.contains("error")) return false;
      }
      return true;
    }();
    loaded_ = loaded;
  }
  void SetUp() override {
    if (!loaded_) GTEST_SKIP() << "no shipped data under " << KORVANTA_DATA_ROOT;
  }
  static json portStop(const char* locode) {
    const json p = callJson("portByLocode", {{"locode", locode}});
    EXPECT_TRUE(p.is_object()) << locode;
    return p.value("stop", json());
  }
  static double minLat(const json& route) {
    double m = 90;
    for (const json& p : route["coords"]) m = std::min(m, p[1].get<double>());
    return m;
  }
  static inline bool loaded_ = false;
};

TEST_F(ShippedSession, RotterdamToSingaporeThroughSuezAndRoundTheCapeWhenBlocked) {
  const json stops = json::array({portStop("NLRTM"), portStop("SGSIN")});
  const json route = callJson("voyage", {{"stops", stops}, {"withHours", true}, {"speedKn", 14}});
  ASSERT_TRUE(route.contains("totalNm")) << route.dump().substr(0, 200);
  const double total = route["totalNm"].get<double>();
  EXPECT_GT(total, 8000);
  EXPECT_LT(total, 9000);
  EXPECT_THAT(route["passages"].get<std::vector<std::string>>(), Contains("Suez Canal"));
  EXPECT_THAT(route["families"].get<std::vector<std::string>>(), Contains("Via Suez Canal"));
  EXPECT_NEAR(route["totalHours"].get<double>(), total / 14, 1e-6);
  EXPECT_EQ(route["legPts"][0], json({stops[0]["lon"], stops[0]["lat"]}));

  // "nm" and "extra" price the same voyage as "voyage" does.
  EXPECT_NEAR(callJson("nm", {{"stops", stops}}).get<double>(), total, 1e-6);
  const json noSuez = callJson("voyage", {{"stops", stops}, {"blocked", {"Suez Canal"}}});
  EXPECT_THAT(noSuez["passages"].get<std::vector<std::string>>(), Not(Contains("Suez Canal")));
  EXPECT_GT(noSuez["totalNm"].get<double>(), total);
  const json extra = callJson("extra", {{"stops", stops}, {"name", "Suez Canal"}, {"legNm", route["legNm"]},
                                        {"legPassages", route["legPassages"]}});
  EXPECT_NEAR(extra.get<double>(), noSuez["totalNm"].get<double>(), 1e-6);
  EXPECT_NEAR(callJson("nm", {{"stops", stops}, {"blocked", {"Suez Canal"}}}).get<double>(),
              noSuez["totalNm"].get<double>(), 1e-6);

  // With Suez blocked the shortest way is the Northern Sea Route; blocking the Arctic passages as
  // well sends the ship round the Cape of Good Hope.
  const json cape = callJson(
      "voyage", {{"stops", stops}, {"blocked", {"Suez Canal", "Northeast Passage", "Northwest Passage"}}});
  EXPECT_LT(minLat(cape), -34.0);
  EXPECT_GT(cape["totalNm"].get<double>(), 11000);
}

// The page prepares the search bounds one step per idle moment: a bounded number of steps, and
// voyages with and without blocked passages come out the same before and after.
TEST_F(ShippedSession, LandmarkStepsEndAndChangeNoVoyage) {
  const json stops = json::array({portStop("DEHAM"), portStop("CNSHA")});
  const json plain = callJson("voyage", {{"stops", stops}});
  const json noSuez = callJson("voyage", {{"stops", stops}, {"blocked", {"Suez Canal"}}});
  int steps = 1;
  while (!callJson("landmarkStep", json::object())["done"].get<bool>()) {
    ASSERT_LT(++steps, 30) << "the landmark steps do not end";
  }
  EXPECT_TRUE(callJson("landmarkStep", json::object())["done"].get<bool>());
  EXPECT_NEAR(callJson("voyage", {{"stops", stops}})["totalNm"].get<double>(), plain["totalNm"].get<double>(), 1e-9);
  EXPECT_NEAR(callJson("voyage", {{"stops", stops}, {"blocked", {"Suez Canal"}}})["totalNm"].get<double>(),
              noSuez["totalNm"].get<double>(), 1e-9);
}

// The page builds the search hierarchy in slices too: the slices end, and voyages (with and
// without blocked passages, between ports and free positions) come out the same lengths after.
TEST_F(ShippedSession, HierarchyStepsEndAndChangeNoVoyage) {
  const json ports = json::array({portStop("DEHAM"), portStop("CNSHA")});
  const json free = json::array({json{{"id", "wp:1"}, {"lat", 43.2}, {"lon", -31.5}},
                                 json{{"id", "wp:2"}, {"lat", -8.1}, {"lon", 77.9}}});
  const std::vector<json> blockedSets = {json::array(), json{"Suez Canal"}, json{"Suez Canal", "Strait of Gibraltar"}};
  std::vector<double> before;
  for (const json& stops : {ports, free})
    for (const json& blocked : blockedSets)
      before.push_back(callJson("voyage", {{"stops", stops}, {"blocked", blocked}}).value("totalNm", -1.0));
  EXPECT_EQ(std::count(before.begin(), before.end(), -1.0), 0);
  EXPECT_TRUE(callJson("hierarchyStep", {{"budgetMs", 0}}).contains("error"));
  int steps = 1;
  while (!callJson("hierarchyStep", {{"budgetMs", 2}})["done"].get<bool>()) {
    ASSERT_LT(++steps, 5000) << "the hierarchy steps do not end";
  }
  EXPECT_TRUE(callJson("hierarchyStep", json::object())["done"].get<bool>());
  std::size_t i = 0;
  for (const json& stops : {ports, free})
    for (const json& blocked : blockedSets)
      EXPECT_NEAR(callJson("voyage", {{"stops", stops}, {"blocked", blocked}}).value("totalNm", -1.0), before[i++], 1e-9)
          << stops.dump() << " " << blocked.dump();
}

// Real voyages through the call surface read back exactly as the document writer has them.
TEST_F(ShippedSession, VoyageTextReadsBackAsTheDocument) {
  const json ports = json::array({portStop("NLRTM"), portStop("SGSIN"), portStop("USNYC")});
  const json free = json::array({json{{"id", "wp:1"}, {"lat", 43.2}, {"lon", -31.5}},
                                 json{{"id", "wp:2"}, {"lat", -8.1}, {"lon", 77.9}}});
  for (const json& args : {json{{"stops", ports}, {"withHours", true}, {"speedKn", 13.7}},
                           json{{"stops", free}, {"blocked", {"Suez Canal"}}}}) {
    json request = args;
    request["fn"] = "voyage";
    const json viaText = json::parse(call(request.dump()));
    const std::optional<json> document = engineSession().answer("voyage", args);
    ASSERT_TRUE(document);
    ASSERT_TRUE(viaText.contains("coords")) << viaText.dump().substr(0, 200);
    EXPECT_EQ(viaText, *document);
  }
}

TEST_F(ShippedSession, EngineInfoReportsWhatWasLoaded) {
  const json info = callJson("engineInfo");
  EXPECT_GT(info["nodes"].get<int>(), 1000);
  EXPECT_GT(info["edges"].get<int>(), 1000);
  EXPECT_THAT(info["passages"].get<std::vector<std::string>>(), Contains("Suez Canal"));
  EXPECT_THAT(info["families"].get<std::vector<std::string>>(), Contains("Via Panama Canal"));
  EXPECT_EQ(info["hasMask"], true);
  EXPECT_EQ(info["hasLand"], true);
  EXPECT_EQ(info["ports"], callJson("portPoints").size());
  EXPECT_EQ(callJson("passageGates").size(), info["passages"].size());
}

TEST_F(ShippedSession, PositionCheckTellsFarInlandFromOpenSea) {
  const json sea = callJson("positionCheck", {{"lat", 35.0}, {"lon", -40.0}});  // mid-Atlantic
  EXPECT_EQ(sea["kind"], "sea");
  EXPECT_EQ(sea["checked"], true);
  EXPECT_FALSE(sea.contains("note"));
  EXPECT_FALSE(sea.contains("refusal"));

  const json inland = callJson("positionCheck", {{"lat", 47.9}, {"lon", 106.9}, {"unit", "km"}});  // Ulaanbaatar
  EXPECT_EQ(inland["kind"], "inland");
  EXPECT_GT(inland["joinNm"].get<double>(), 50);
  EXPECT_THAT(inland["refusal"].get<std::string>(), StartsWith("That position is on land, "));
  EXPECT_THAT(inland["refusal"].get<std::string>(), HasSubstr(" km from the nearest sea lane. Enter a position at sea."));
  EXPECT_THAT(inland["note"].get<std::string>(), StartsWith("On land: the route joins the sea lanes "));
}

TEST_F(ShippedSession, PortSearchRecordsCardAndPoints) {
  const json rows = callJson("portSearch", {{"text", "rotterdam"}});
  ASSERT_TRUE(rows.is_array());
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0]["kind"], "port");
  EXPECT_EQ(rows[0]["code"], "NLRTM");
  EXPECT_EQ(rows[0]["name"], "Rotterdam");
  EXPECT_THAT(rows[0]["sub"].get<std::string>(), HasSubstr("Netherlands"));
  EXPECT_EQ(callJson("portSearch", {{"text", "r"}}), json::array());  // one character: no list

  const json byCode = callJson("portByLocode", {{"locode", "nl rtm"}});
  const json byId = callJson("port", {{"id", rows[0]["id"]}});
  EXPECT_EQ(byCode, byId);
  EXPECT_EQ(byId["countryName"], "Netherlands");
  EXPECT_FALSE(byId["node"].get<std::string>().empty());
  EXPECT_EQ(callJson("port", {{"id", "no such port"}}), json(nullptr));

  const json card = callJson("portCard", {{"id", rows[0]["id"]}, {"settings", {{"units", "km"}}}});
  EXPECT_EQ(card["name"], "Rotterdam");
  EXPECT_EQ(card["flagCode"], "NL");
  EXPECT_EQ(card["lines"].back(), std::string(voyage::kCardFooter));

  const json points = callJson("portPoints");
  const auto it = std::find_if(points.begin(), points.end(), [&](const json& p) { return p[2] == byId["id"]; });
  ASSERT_NE(it, points.end());
  EXPECT_EQ(*it, json({byId["lon"], byId["lat"], byId["id"], byId["name"], byId["size"]}));
}

}  // namespace
}  // namespace korvanta::binding

namespace korvanta::binding {
namespace {

struct Stops : ShippedSession {
  using ShippedSession::portStop;
};

// Rotterdam → Singapore planned and converted to editor waypoints.
struct Converted {
  json route, named, conv;
};
Converted convertedRotterdamSingapore() {
  const json stops = json::array({Stops::portStop("NLRTM"), Stops::portStop("SGSIN")});
  Converted c;
  c.route = callJson("voyage", {{"stops", stops}});
  c.named = stops;
  c.named[0]["name"] = "Rotterdam";
  c.named[1]["name"] = "Singapore";
  c.conv = callJson("editConvert", {{"coords", c.route["coords"]}, {"stops", c.named}, {"speedKn", 14}});
  return c;
}

TEST_F(ShippedSession, EditorConvertsChecksAndSolvesThroughTheCallSurface) {
  const auto [route, named, conv] = convertedRotterdamSingapore();
  ASSERT_TRUE(conv.contains("wpts")) << conv.dump().substr(0, 300);
  EXPECT_EQ(conv["wpts"][0]["name"], "Rotterdam");
  EXPECT_EQ(callJson("editChecks", {{"wpts", conv["wpts"]}, {"orig", conv["orig"]}}), json::array());

  json wpts = conv["wpts"];
  wpts[1]["lock"] = 4;
  wpts[1]["eta"] = 1000;
  const json solved = callJson("editSolveLocks", {{"wpts", wpts}});
  EXPECT_EQ(solved["error"], "Set the departure time (ETD) first: a locked ETA is counted from it.");
  EXPECT_THAT(callJson("editChecks", {{"wpts", json::array({{{"lat", 0}}})}})["error"].get<std::string>(),
              ::testing::HasSubstr("editChecks: wpts[0]: lon must be a number"));
}

TEST_F(ShippedSession, EditorCommandsViewAndExportThroughTheCallSurface) {
  const auto [route, named, conv] = convertedRotterdamSingapore();
  const json wpts = conv["wpts"];
  ASSERT_GE(wpts.size(), 5u);

  // A waypoint moved far inland is on land and its legs cross it.
  const json moved = callJson("editOp", {{"op", "move"}, {"wpts", wpts}, {"i", 2}, {"lat", 50.0}, {"lon", 10.0}});
  ASSERT_TRUE(moved.contains("wpts")) << moved.dump().substr(0, 300);
  EXPECT_EQ(moved["label"], "Move WP 3");
  const json view = callJson("editView", {{"wpts", moved["wpts"]}, {"orig", conv["orig"]}, {"checks", true},
                                          {"etdMs", 1740816000000}});
  ASSERT_TRUE(view.contains("rows")) << view.dump().substr(0, 300);
  EXPECT_EQ(view["rows"].size(), wpts.size());
  EXPECT_EQ(view["rows"][0]["leg"], "Departure");
  EXPECT_EQ(view["rows"][0]["time"], "1 Mar 08:00 UTC");
  EXPECT_EQ(view["legs"].size(), wpts.size() - 1);
  EXPECT_EQ(view["pts"].size(), wpts.size());
  EXPECT_GT(view["track"]["totalNm"].get<double>(), route["totalNm"].get<double>());
  EXPECT_THAT(view["changes"].get<std::string>(), ::testing::StartsWith("1 moved"));
  const json drag = callJson("editView", {{"wpts", moved["wpts"]}, {"drag", true}});
  EXPECT_EQ(drag["legs"], view["legs"]) << "a drag frame draws the same lines";
  EXPECT_NEAR(drag["totalNm"].get<double>(), view["track"]["totalNm"].get<double>(), 1e-6);
  EXPECT_FALSE(drag.contains("rows"));
  std::vector<std::string> checkTexts;
  for (const json& c : view["checks"]) checkTexts.push_back(c["text"]);
  EXPECT_THAT(checkTexts, ::testing::Contains("WP 3 is on land"));
  EXPECT_THAT(view["status"].get<std::string>(), ::testing::MatchesRegex("[0-9]+ problems? · [0-9]+ to look at"));

  // Refusals come back as the sentence; bad arguments name what is wrong.
  EXPECT_EQ(callJson("editOp", {{"op", "delete"}, {"wpts", json::array({wpts[0], wpts[1]})}, {"indices", {0}}})["error"],
            "A route needs at least two waypoints.");
  EXPECT_THAT(callJson("editOp", {{"op", "spin"}, {"wpts", wpts}})["error"].get<std::string>(),
              ::testing::HasSubstr("unknown editor command"));
  EXPECT_EQ(callJson("editOp", {{"op", "history"}, {"kind", "undo"}, {"label", "Move WP 3"}})["message"],
            "Undone: Move WP 3");

  // An edited route is exported waypoint for waypoint: the moved position is in the file.
  const json file = callJson("exportRoute", {{"format", "rtz"}, {"coords", route["coords"]}, {"stops", named},
                                             {"speedKn", 14}, {"wpts", moved["wpts"]}});
  ASSERT_TRUE(file["refused"].is_null()) << file.dump().substr(0, 300);
  const std::string xml = file["data"];
  EXPECT_TRUE(std::regex_search(xml, std::regex("<position lat=\"50(\\.0*)?\" lon=\"10(\\.0*)?\"")))
      << xml.substr(0, 2000);
  std::size_t count = 0;
  for (std::size_t at = xml.find("<waypoint "); at != std::string::npos; at = xml.find("<waypoint ", at + 1)) ++count;
  EXPECT_EQ(count, wpts.size());
}

}  // namespace
}  // namespace korvanta::binding
