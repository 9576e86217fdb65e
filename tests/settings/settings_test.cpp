#include "settings/settings.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace korvanta::settings {
namespace {

using nlohmann::json;

Settings load(const std::string& text, const SideKeys& side = {}) { return loadSettings(text, side); }

TEST(Settings, MissingDamagedOrForeignStoreGivesTheDefaults) {
  const Settings defaults;
  EXPECT_EQ(loadSettings(std::nullopt), defaults);
  for (const char* text : {"", "{", "{\"units\":\"km\"", "null", "42", "\"km\"", "[{\"units\":\"km\"}]", "\xff\xfe"})
    EXPECT_EQ(load(text), defaults) << text;
  EXPECT_EQ(defaults.theme, "night");
  EXPECT_EQ(defaults.speedKn, 14);
  EXPECT_EQ(defaults.rtz.fileName, "{from} - {to}");
  EXPECT_EQ(defaults.exp.zoneCats, (std::vector<std::string>{"eca", "hra"}));
}

// Every field of a deliberately hostile record: wrong types, out of range, outside its list,
// unknown members. Nothing of it may get through unchecked.
TEST(Settings, HostileRecordIsNormalisedFieldByField) {
  json stored = {
      {"units", "furlongs"},
      {"speedKn", "12"},
      {"departNow", 0},
      {"pilotDefault", "false"},
      {"theme", "<script>"},
      {"wind", "mph"},
      {"coords", 3},
      {"clock24", nullptr},
      {"timeLocal", "true"},
      {"navwarnNm", -3},
      {"navwarnHidden", {"XI", "II", "XLII", 7, "ii", "II"}},
      {"incidents", 1},
      {"incidentsDays", 31},
      {"navtexBand", "518"},
      {"vessel",
       {{"name", std::string(70, 'N')},
        {"callSign", 12345},
        {"mmsi", "12-34 56 7890"},
        {"type", "Submarine"},
        {"draftM", 99},
        {"roughM", 5}}},
      {"rtz", {{"radiusNm", 0}, {"xtdNm", 1e9}, {"tolNm", "1"}, {"fileName", "   "}}},
      {"exp",
       {{"zoneWpts", "no"},
        {"zoneCats", {"pssa", "nope", "eca", "ECA"}},
        {"co", "yes"},
        {"coH", 30.4},
        {"routeFmt", std::string(50, 'r')},
        {"chartFmt", false},
        {"incEnded", 0},
        {"warn", false},
        {"env", {{"on", 0}, {"scope", "galaxy"}, {"nm", 0.2}, {"split", "true"}}},
        {"sec", {{"on", false}, {"scope", "near"}, {"nm", 1234.5}, {"split", true}}}}},
      {"layers", {{"ports", true}, {"gates", "true"}, {"night", 1}, {"dsc", true}, {"warpgate", true}}},
      {"avoid", {"suez", 17, nullptr, "panama", json::object()}},
      {"allowArctic", "true"},
      {"hemi", {{"ns", "s"}, {"ew", "W"}}},
      {"extra", "ignored"},
  };
  const Settings s = normaliseSettings(stored, defaultSettings());

  EXPECT_EQ(s.units, "nm");
  EXPECT_EQ(s.speedKn, 14);
  EXPECT_TRUE(s.departNow);
  EXPECT_TRUE(s.pilotDefault);
  EXPECT_EQ(s.theme, "night");
  EXPECT_EQ(s.wind, "kn");
  EXPECT_EQ(s.coords, "dm");
  EXPECT_TRUE(s.clock24);
  EXPECT_FALSE(s.timeLocal);
  EXPECT_FALSE(s.allowArctic);  // only a stored true allows Arctic routes
  EXPECT_TRUE(normaliseSettings(json{{"allowArctic", true}}, defaultSettings()).allowArctic);
  EXPECT_EQ(s.navwarnNm, 50);
  EXPECT_EQ(s.navwarnHidden, (std::vector<std::string>{"II", "XI"}));
  EXPECT_FALSE(s.incidents);
  EXPECT_EQ(s.incidentsDays, 30);
  EXPECT_EQ(s.navtexBand, "both");

  EXPECT_EQ(s.vessel.name, std::string(64, 'N'));
  EXPECT_EQ(s.vessel.callSign, "");
  EXPECT_EQ(s.vessel.mmsi, "123456");  // "12-34 56 " before the non-digits go
  EXPECT_EQ(s.vessel.type, "");
  EXPECT_EQ(s.vessel.draftM, 40);
  EXPECT_EQ(s.vessel.roughM, 4);

  EXPECT_EQ(s.rtz.radiusNm, 0.1);
  EXPECT_EQ(s.rtz.xtdNm, 20);
  EXPECT_EQ(s.rtz.tolNm, 1);
  EXPECT_EQ(s.rtz.fileName, "{from} - {to}");

  EXPECT_TRUE(s.exp.zoneWpts);
  EXPECT_EQ(s.exp.zoneCats, (std::vector<std::string>{"eca", "pssa"}));
  EXPECT_FALSE(s.exp.co);
  EXPECT_EQ(s.exp.coH, 24);
  EXPECT_EQ(s.exp.routeFmt, std::string(40, 'r'));
  EXPECT_EQ(s.exp.chartFmt, "furuno-xml");
  EXPECT_TRUE(s.exp.incEnded);
  EXPECT_FALSE(s.exp.warn);
  EXPECT_EQ(s.exp.env, (ExportScope{true, "cross", 1, false}));
  EXPECT_EQ(s.exp.sec, (ExportScope{false, "near", 999, false}));

  EXPECT_TRUE(s.layerOn("ports"));
  EXPECT_FALSE(s.layerOn("gates"));
  EXPECT_FALSE(s.layerOn("night"));
  EXPECT_TRUE(s.layerOn("dsc"));
  EXPECT_FALSE(s.layerOn("warpgate"));
  EXPECT_EQ(s.avoid, (std::vector<std::string>{"suez", "panama"}));
  EXPECT_EQ(s.hemi, (Hemi{'N', 'W'}));
}

TEST(Settings, NumbersAreClampedAndRoundedAsTabled) {
  struct Case {
    const char* record;
    double speedKn;
    int navwarnNm;
    int coH;
  };
  const Case cases[] = {
      {R"({"speedKn":0,"navwarnNm":0,"exp":{"coH":0}})", 1, 50, 1},
      {R"({"speedKn":55,"navwarnNm":800,"exp":{"coH":25}})", 40, 500, 24},
      {R"({"speedKn":12.5,"navwarnNm":12.6,"exp":{"coH":2.5}})", 12.5, 13, 3},
      {R"({"speedKn":"12","navwarnNm":"100","exp":{"coH":"6"}})", 14, 50, 2},
      {R"({"speedKn":-1e308,"navwarnNm":0.5,"exp":{"coH":1e300}})", 1, 1, 24},
      {R"({"speedKn":true,"navwarnNm":null,"exp":{"coH":[3]}})", 14, 50, 2},
  };
  for (const Case& c : cases) {
    const Settings s = load(c.record);
    EXPECT_EQ(s.speedKn, c.speedKn) << c.record;
    EXPECT_EQ(s.navwarnNm, c.navwarnNm) << c.record;
    EXPECT_EQ(s.exp.coH, c.coH) << c.record;
  }
  EXPECT_EQ(load(R"({"incidentsDays":7})").incidentsDays, 7);
  EXPECT_EQ(load(R"({"incidentsDays":90.0})").incidentsDays, 90);
  EXPECT_EQ(load(R"({"incidentsDays":"7"})").incidentsDays, 30);
}

TEST(Settings, ListsKeepCanonicalOrderAndTheirLimits) {
  EXPECT_EQ(load(R"({"navwarnHidden":["XI","II","XXII"]})").navwarnHidden, (std::vector<std::string>{"II", "XI"}));
  EXPECT_EQ(load(R"({"exp":{"zoneCats":["pssa","eca"]}})").exp.zoneCats, (std::vector<std::string>{"eca", "pssa"}));
  EXPECT_TRUE(load(R"({"exp":{"zoneCats":[]}})").exp.zoneCats.empty());
  EXPECT_EQ(load(R"({"exp":{"zoneCats":"eca"}})").exp.zoneCats, (std::vector<std::string>{"eca", "hra"}));

  json many = json::array();
  for (int i = 0; i < 250; ++i) many.push_back("passage " + std::to_string(i));
  const Settings s = normaliseSettings(json{{"avoid", many}}, Settings{});
  ASSERT_EQ(s.avoid.size(), 200u);
  EXPECT_EQ(s.avoid.front(), "passage 0");
  EXPECT_EQ(s.avoid.back(), "passage 199");

  // An entry longer than any passage name is no passage name: dropped, not kept or cut.
  const std::string longest(kMaxPassageNameBytes, 'x');
  const Settings huge = normaliseSettings(
      json{{"avoid", {"Suez Canal", std::string(2'000'000, 'x'), longest + "y", longest, "Kiel Canal"}}}, Settings{});
  EXPECT_EQ(huge.avoid, (std::vector<std::string>{"Suez Canal", longest, "Kiel Canal"}));
}

TEST(Settings, TextsAreCutByCharactersAndCleaned) {
  // 70 two-byte characters: cut to 64 characters, never inside one.
  std::string accents;
  for (int i = 0; i < 70; ++i) accents += "\xc3\xa9";
  Settings s = normaliseSettings(json{{"vessel", {{"name", accents}}}}, Settings{});
  EXPECT_EQ(s.vessel.name, accents.substr(0, 128));

  EXPECT_EQ(load(R"({"rtz":{"fileName":"  {vessel} {date}  "}})").rtz.fileName, "{vessel} {date}");
  EXPECT_EQ(load(R"({"rtz":{"fileName":"\u00a0\u3000"}})").rtz.fileName, "{from} - {to}");
  EXPECT_EQ(load(R"({"vessel":{"mmsi":"244-123-456-7"}})").vessel.mmsi, "2441234");
  EXPECT_EQ(load(R"({"vessel":{"mmsi":"244123456"}})").vessel.mmsi, "244123456");
  EXPECT_EQ(load(R"({"vessel":{"mmsi":"MMSI 244123456"}})").vessel.mmsi, "2441");

  // A record built in code with broken bytes comes out as valid UTF-8 and still serialises.
  s = normaliseSettings(json{{"vessel", {{"name", std::string("Ship\xff\xc3")}}}}, Settings{});
  EXPECT_EQ(s.vessel.name, "Ship\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_NO_THROW((void)settingsJson(s));
}

TEST(Settings, SideKeysAreDefaultsThatTheStoredRecordOverrides) {
  SideKeys side;
  side.theme = "light";
  side.wxThreshold = "2.5";
  side.countries = "1";
  side.timezones = "0";
  side.loadline = "1";
  const Settings base = defaultSettings(side);
  EXPECT_EQ(base.theme, "day");
  EXPECT_EQ(base.vessel.roughM, 2.5);
  EXPECT_TRUE(base.layerOn("countries"));
  EXPECT_FALSE(base.layerOn("timezones"));
  EXPECT_TRUE(base.layerOn("loadline"));

  // Refused stored values leave the side-key defaults; accepted ones override them.
  Settings s = load(R"({"theme":"dusk","vessel":{"roughM":5},"layers":{"countries":"off"}})", side);
  EXPECT_EQ(s.theme, "day");
  EXPECT_EQ(s.vessel.roughM, 2.5);
  EXPECT_TRUE(s.layerOn("countries"));
  s = load(R"({"theme":"system","vessel":{"roughM":6},"layers":{"countries":false}})", side);
  EXPECT_EQ(s.theme, "system");
  EXPECT_EQ(s.vessel.roughM, 6);
  EXPECT_FALSE(s.layerOn("countries"));

  SideKeys other;
  other.theme = "dark";
  other.wxThreshold = "3";
  EXPECT_EQ(defaultSettings(other).theme, "night");
  EXPECT_EQ(defaultSettings(other).vessel.roughM, 4);
  other.wxThreshold = "rough";
  EXPECT_EQ(defaultSettings(other).vessel.roughM, 4);
}

TEST(Settings, WrittenRecordReadsBackUnchanged) {
  Settings s;
  s.units = "km";
  s.speedKn = 11.5;
  s.departNow = false;
  s.theme = "system";
  s.coords = "dms";
  s.timeLocal = true;
  s.navwarnNm = 120;
  s.navwarnHidden = {"I", "XXI"};
  s.incidentsDays = 90;
  s.vessel = {"Nordic \"Star\"", "LAXY7", "257123000", "Tanker", 12.4, 6};
  s.rtz.fileName = "{vessel} {date}";
  s.exp.zoneCats = {"hra", "piracy"};
  s.exp.env = {false, "all", 250, true};
  s.layers[3] = true;
  s.avoid = {"suez", "bab-el-mandeb"};
  s.hemi = {'S', 'W'};
  EXPECT_EQ(loadSettings(settingsJson(s)), s);

  // The defaults as written: every field, in the record's order.
  EXPECT_EQ(settingsJson(Settings{}),
            R"({"units":"nm","speedKn":14.0,"departNow":true,"pilotDefault":true,"theme":"night","wind":"kn",)"
            R"("coords":"dm","clock24":true,"timeLocal":false,"navwarnNm":50,"navwarnHidden":[],)"
            R"("incidents":false,"incidentsDays":30,"navtexBand":"both",)"
            R"("vessel":{"name":"","callSign":"","mmsi":"","type":"","draftM":0.0,"roughM":4.0},)"
            R"("rtz":{"radiusNm":2.0,"xtdNm":2.0,"tolNm":1.0,"fileName":"{from} - {to}"},)"
            R"("exp":{"zoneWpts":true,"zoneCats":["eca","hra"],"co":false,"coH":2,"routeFmt":"rtz",)"
            R"("chartFmt":"furuno-xml","incEnded":true,"warn":true,)"
            R"("env":{"on":true,"scope":"cross","nm":100,"split":false},)"
            R"("sec":{"on":true,"scope":"cross","nm":100}},)"
            R"("layers":{"ports":false,"gates":false,"night":false,"coords":false,"countries":false,)"
            R"("timezones":false,"loadline":false,"navarea":false,"navwarn":false,"navtex":false,"dsc":false},)"
            R"("avoid":[],"allowArctic":false,"hemi":{"ns":"N","ew":"E"}})");
}

TEST(Settings, EffectiveTheme) {
  Settings s;
  EXPECT_FALSE(isLightTheme(s, true));
  s.theme = "day";
  EXPECT_TRUE(isLightTheme(s, false));
  s.theme = "system";
  EXPECT_TRUE(isLightTheme(s, true));
  EXPECT_FALSE(isLightTheme(s, false));
  EXPECT_EQ(themeSideValue(true), "light");
  EXPECT_EQ(themeSideValue(false), "dark");
}

}  // namespace
}  // namespace korvanta::settings
