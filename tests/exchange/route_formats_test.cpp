// The XML and binary route writers on one fixed route, against expected bytes written by hand
// (tests/fixtures/exchange/route/, see its README), and against third-party readers where there
// are some (xmllint with the GPX 1.1 schema, GDAL's ogrinfo).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "exchange/binary_formats.hpp"
#include "exchange/deflate.hpp"
#include "exchange/file_naming.hpp"
#include "exchange/route_export.hpp"
#include "exchange/route_formats.hpp"
#include "exchange/xml_formats.hpp"
#include "geo/geodesy.hpp"

namespace korvanta::exchange {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kEtdMs = 1772352000000;  // 2026-03-01 08:00:00 UTC
constexpr std::int64_t kNowMs = 1772442611000;  // 2026-03-02 09:10:11 UTC

const fs::path kFixtures = fs::path(KORVANTA_TEST_DATA_DIR) / "exchange" / "route";

ExportWaypoint wp(std::string name, double lat, double lon, double radius, double port, double stbd, double speed,
                  double hours) {
  ExportWaypoint w;
  w.name = std::move(name);
  w.lat = lat;
  w.lon = lon;
  w.radiusNm = radius;
  w.xtdPortNm = port;
  w.xtdStbdNm = stbd;
  w.speedKn = speed;
  w.speedMaxKn = speed;
  w.speedMinKn = 0.1;
  w.hoursFromEtd = hours;
  return w;
}

// Four waypoints: a non-ASCII name, an unnamed south-west one, a leg across the antimeridian, a
// leg speed of 0 (the route's speed stands in) and unequal cross-track limits.
ExportRoute fixtureRoute() {
  ExportRoute r;
  r.name = "Alesund & Suva";
  r.speedKn = 12;
  r.etdMs = kEtdMs;
  r.wpts = {wp("Ålesund", 62.5, 6.25, 0, 0.5, 0.5, 12, 0), wp("", -12.5, -20.25, 1.5, 0.4, 0.6, 12, 10),
            wp("WP002", -16, 179.5, 2, 1, 1, 0, 250), wp("Suva", -18.125, -178.5, 2, 1, 1, 10, 260.5)};
  return r;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The fixture's LF lines joined with the format's own line end.
std::string expectedBytes(const std::string& file, bool crlf, bool finalEol) {
  std::string lf = readFile(kFixtures / file);
  if (!finalEol && lf.ends_with('\n')) lf.pop_back();
  if (!crlf) return lf;
  std::string out;
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The first line where two texts part, for a readable failure.
std::string firstDifference(const std::string& got, const std::string& want) {
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const std::size_t from = got.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t start = from == std::string::npos ? 0 : from + 1;
  return "at byte " + std::to_string(at) + "\n got: " + got.substr(start, at - start + 60) +
         "\nwant: " + want.substr(start, at - start + 60);
}

TEST(XmlRouteFormats, FixedRouteByteForByte) {
  struct Case {
    const char* id;
    const char* file;
    bool crlf;
    bool finalEol;
  };
  const Case cases[] = {
      {"gpx", "gpx.gpx", false, true},           {"furunoGpx", "furunoGpx.gpx", true, true},
      {"kml", "kml.kml", false, false},          {"spos", "spos.xml", true, false},
      {"rt4", "rt4.rt4", true, true},            {"rux", "rux.rux", true, true},
      {"rt3", "rt3.rt3", true, true},            {"bridgeMate", "bridgeMate.xml", true, true},
      {"nacos", "nacos.xml", true, true},        {"sperry", "sperry.route", true, true},
      {"eglobeRte", "eglobeRte.rte", true, true}, {"rtx", "rtx.rtx", true, true},
      {"bonVoyage", "bonVoyage.bvs", true, true},
  };
  const ExportRoute route = fixtureRoute();
  for (const Case& c : cases) {
    const std::optional<std::string> got = writeXmlRouteFormat(c.id, route, kNowMs);
    ASSERT_TRUE(got) << c.id;
    const std::string want = expectedBytes(c.file, c.crlf, c.finalEol);
    EXPECT_TRUE(*got == want) << c.id << " " << firstDifference(*got, want);
  }
  EXPECT_FALSE(writeXmlRouteFormat("rtz", route, kNowMs));
}

TEST(XmlRouteFormats, MissingEtdFallsBackToTheExportTime) {
  ExportRoute route = fixtureRoute();
  route.etdMs.reset();
  EXPECT_NE(writeXmlRouteFormat("bonVoyage", route, kNowMs)->find("Type=\"BR\" Date=\"2026-03-02T09:10:11-00:00\""),
            std::string::npos);
  EXPECT_NE(writeXmlRouteFormat("furunoGpx", route, kNowMs)->find("<FECStartTime>2026-03-02T00:00:00</"),
            std::string::npos);
  EXPECT_NE(writeXmlRouteFormat("rt4", route, kNowMs)->find("etd=\"20260302T091011\""), std::string::npos);
}

TEST(XmlRouteFormats, NamesAreCutAndCleanedPerFormat) {
  ExportRoute route = fixtureRoute();
  route.name = std::string(45, 'N') + "\tX";
  route.wpts[1].name = "A <long> waypoint name of forty characters";
  const std::string maris = *writeXmlRouteFormat("rtx", route, kNowMs);
  EXPECT_NE(maris.find("value=\"" + std::string(39, 'N') + "\" name=\"Name\""), std::string::npos);
  EXPECT_NE(maris.find("value=\"A &lt;long&gt; waypoint name of forty charact\" name=\"Name\""), std::string::npos);
  const std::string sperry = *writeXmlRouteFormat("sperry", route, kNowMs);
  EXPECT_NE(sperry.find("<Name>A &lt;long&gt; waypoint name of forty </Name>"), std::string::npos);
  EXPECT_NE(sperry.find("<RouteName>" + std::string(32, 'N') + "</RouteName>"), std::string::npos);
  route.name = "Leg – one.XML";
  EXPECT_NE(writeXmlRouteFormat("bridgeMate", route, kNowMs)->find(">Leg – one.XML</Name>"), std::string::npos);
  EXPECT_NE(writeXmlRouteFormat("rt3", route, kNowMs)->find("RtName=\"Leg - one.XML\""), std::string::npos);
  // A longitude of 180 is written on the west side by the GPX writers.
  route.wpts[2].lon = 180;
  EXPECT_NE(writeXmlRouteFormat("gpx", route, kNowMs)->find("lon=\"-180\""), std::string::npos);
  EXPECT_NE(writeXmlRouteFormat("furunoGpx", route, kNowMs)->find("lon=\"-180\""), std::string::npos);
}

bool haveTool(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

fs::path tempFile(const std::string& name, const std::string& data) {
  const fs::path p = fs::temp_directory_path() / ("korvanta-" + std::to_string(::getpid()) + "-" + name);
  std::ofstream(p, std::ios::binary) << data;
  return p;
}

// What a shell command prints.
std::string output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

TEST(XmlRouteFormats, GpxValidatesAgainstTheGpx11Schema) {
  if (!haveTool("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  const ExportRoute route = fixtureRoute();
  const fs::path file = tempFile("route.gpx", *writeXmlRouteFormat("gpx", route, kNowMs));
  const std::string xsd = (kFixtures / "gpx-1_1.xsd").string();
  EXPECT_EQ(std::system(("xmllint --noout --schema '" + xsd + "' '" + file.string() + "' 2>/dev/null").c_str()), 0);
  // The schema itself is strict where it matters: a longitude of 180 is outside it.
  std::string east = *writeXmlRouteFormat("gpx", route, kNowMs);
  east.replace(east.find("lon=\"179.5\""), 11, "lon=\"180\"");
  std::ofstream(file, std::ios::binary) << east;
  EXPECT_NE(std::system(("xmllint --noout --schema '" + xsd + "' '" + file.string() + "' 2>/dev/null").c_str()), 0);
  fs::remove(file);
}

TEST(XmlRouteFormats, GdalReadsGpxAndKmlWithEveryPoint) {
  if (!haveTool("ogrinfo")) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
  const ExportRoute route = fixtureRoute();
  struct Case {
    const char* id;
    const char* file;
    const char* layer;
  };
  for (const Case& c : {Case{"gpx", "r.gpx", "route_points"}, Case{"furunoGpx", "f.gpx", "route_points"},
                        Case{"kml", "r.kml", "Waypoints"}}) {
    const fs::path file = tempFile(c.file, *writeXmlRouteFormat(c.id, route, kNowMs));
    const std::string info = output("ogrinfo -ro -so '" + file.string() + "' '" + c.layer + "' 2>&1");
    EXPECT_NE(info.find("Feature Count: 4"), std::string::npos) << c.id << "\n" << info;
    if (std::string_view(c.id) == "kml") {
      const std::string line = output("ogrinfo -ro -al '" + file.string() + "' 'Alesund & Suva' 2>&1");
      EXPECT_NE(line.find("LINESTRING Z (6.25 62.5 0,-20.25 -12.5 0,179.5 -16 0,-178.5 -18.125 0)"), std::string::npos)
          << line;
    }
    fs::remove(file);
  }
}

// ---- Binary formats, decoded with the layout tables ----

struct Reader {
  const std::string& s;
  std::int32_t i32(std::size_t at) const {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(s.at(at + k));
    return static_cast<std::int32_t>(v);
  }
  std::uint32_t u32(std::size_t at) const { return static_cast<std::uint32_t>(i32(at)); }
  double f64(std::size_t at) const {
    std::uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(s.at(at + k));
    return std::bit_cast<double>(v);
  }
  float f32(std::size_t at) const { return std::bit_cast<float>(u32(at)); }
  std::string bytes(std::size_t at, std::size_t n) const { return s.substr(at, n); }
  bool zero(std::size_t at, std::size_t n) const { return s.substr(at, n) == std::string(n, '\0'); }
};

std::string padded(std::string_view text, std::size_t width) {
  std::string s(text);
  s.resize(width, '\0');
  return s;
}

const std::string kLegA("\x01\x00\x00\x00\x00\x70\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 16);
const std::string kTailX(
    "\x00\x00\x00\x00\x6B\xD7\xCD\xA3\x9E\x7D\x48\x40\xA8\x17\xB9\x51\x17\x83\x44\xC0\x7F\x61\xC2\xC3\xBF\x7D"
    "\x48\x40\x98\x3C\x0A\x84\x8D\x83\x44\xC0\x57\x4D\xD9\x83\x7D\x7D\x48\x40\xA5\xF8\x05\x20\xA1\x82\x44\xC0",
    52);

// The leg values worked out by hand for the fixture's three legs (rhumb course to 0.1°, rhumb
// distance on the 6,371 km sphere to 0.001 nm, minutes = distance × 60), and the running clock
// in whole seconds after each leg.
struct Leg {
  double course, distance, minutes;
  std::int32_t clock;
};
const std::int32_t kNowS = static_cast<std::int32_t>(kNowMs / 1000);
const Leg kLegs[] = {
    {195.9, 4681.309, 4681.309 * 60, kNowS + 16852712},
    {268.7, 9326.17, 9326.17 * 60, kNowS + 16852712 + 33574212},
    {138.0, 171.623, 171.623 * 60, kNowS + 16852712 + 33574212 + 617843},
};

// The 96-byte leg block of record k of the fixture.
void expectLegBlock(const Reader& r, std::size_t at, std::size_t k) {
  EXPECT_EQ(r.bytes(at, 16), kLegA) << k;
  if (k == 0) {
    EXPECT_TRUE(r.zero(at + 16, 24));
    EXPECT_EQ(r.i32(at + 40), kNowS);
    EXPECT_TRUE(r.zero(at + 44, 52));
    return;
  }
  const Leg& leg = kLegs[k - 1];
  EXPECT_EQ(r.f64(at + 16), leg.course) << k;
  EXPECT_EQ(r.f64(at + 24), leg.distance) << k;
  EXPECT_DOUBLE_EQ(r.f64(at + 32), leg.minutes) << k;
  EXPECT_EQ(r.i32(at + 40), leg.clock) << k;
  if (k == 3) {
    EXPECT_TRUE(r.zero(at + 44, 52));
  } else {
    EXPECT_EQ(r.bytes(at + 44, 52), kTailX) << k;
  }
}

// The fixed leg fields after the position: index, 1, port, starboard, radius, speed, 20, 0.
void expectLegFields(const Reader& r, std::size_t at, std::size_t k) {
  const ExportRoute f = fixtureRoute();
  const ExportWaypoint& w = f.wpts[k];
  EXPECT_EQ(r.i32(at), static_cast<std::int32_t>(k));
  EXPECT_EQ(r.i32(at + 4), 1);
  EXPECT_EQ(r.f64(at + 8), w.xtdPortNm);
  EXPECT_EQ(r.f64(at + 16), w.xtdStbdNm);
  EXPECT_EQ(r.f64(at + 24), w.radiusNm);
  EXPECT_EQ(r.f64(at + 32), k == 0 ? 0.0 : (k == 2 ? 12.0 : w.speedKn));
  EXPECT_EQ(r.f64(at + 40), 20.0);
  EXPECT_EQ(r.f64(at + 48), 0.0);
}

const char* const kNames[] = {"Alesund", "", "WP002", "Suva"};

TEST(BinaryRouteFormats, JrcRtmLayout) {
  const ExportRoute route = fixtureRoute();
  const std::string file = *writeBinaryRouteFormat("jrcRtm", route, kNowMs);
  ASSERT_EQ(file.size(), 155896u);
  const Reader r{file};
  EXPECT_EQ(r.bytes(0, 22), "Route File Version 1.0");
  EXPECT_TRUE(r.zero(22, 2));
  EXPECT_EQ(r.i32(24), 155864);
  EXPECT_EQ(r.i32(28), kNowS);
  EXPECT_EQ(r.i32(32), 4);
  EXPECT_EQ(r.i32(36), 4);
  EXPECT_TRUE(r.zero(40, 1));
  EXPECT_EQ(r.bytes(41, 129), padded("Alesund & Suva", 129));
  EXPECT_EQ(r.bytes(170, 70), std::string("\x00\x01", 2) + std::string(64, '\0') + std::string("\x00\x00\x01\x00", 4));
  EXPECT_EQ(r.u32(240), crc32(file.substr(24, 216)));
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t at = 244 + 304 * k;
    EXPECT_EQ(r.i32(at), static_cast<std::int32_t>(k));
    EXPECT_EQ(r.bytes(at + 4, 2), k == 0 ? std::string("\x0C\x00", 2) : std::string(2, '\0'));
    EXPECT_EQ(r.bytes(at + 6, 130), padded(kNames[k], 130)) << k;
    EXPECT_EQ(r.f64(at + 136), route.wpts[k].lat);
    EXPECT_EQ(r.f64(at + 144), route.wpts[k].lon);
    expectLegFields(r, at + 152, k);
    expectLegBlock(r, at + 208, k);
  }
  EXPECT_TRUE(r.zero(244 + 304 * 4, 304 * 508));
  EXPECT_EQ(r.u32(155892), crc32(file.substr(244, 304 * 512)));
  // Both CRCs follow the time of export.
  const std::string later = *writeBinaryRouteFormat("jrcRtm", route, kNowMs + 1000);
  const Reader l{later};
  EXPECT_NE(l.u32(240), r.u32(240));
  EXPECT_NE(l.u32(155892), r.u32(155892));
}

TEST(BinaryRouteFormats, JrcRtnAndRtaLayout) {
  ExportRoute route = fixtureRoute();
  const std::string rtn = *writeBinaryRouteFormat("jrcRtn", route, kNowMs);
  const std::string rta = *writeBinaryRouteFormat("jrcRta", route, kNowMs);
  ASSERT_EQ(rtn.size(), 106624u);
  ASSERT_EQ(rta.size(), 106624u);
  const Reader r{rtn};
  EXPECT_EQ(r.i32(0), 106624);
  EXPECT_EQ(r.i32(4), 4);
  EXPECT_EQ(r.i32(8), 4);
  EXPECT_TRUE(r.zero(12, 4));
  EXPECT_EQ(r.bytes(16, 32), padded("Alesund & Suva", 32));
  EXPECT_TRUE(r.zero(48, 32));
  EXPECT_EQ(r.i32(80), 0);
  EXPECT_EQ(Reader{rta}.i32(80), 1);
  EXPECT_TRUE(r.zero(84, 44));
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t at = 128 + 208 * k;
    EXPECT_EQ(r.i32(at), static_cast<std::int32_t>(k));
    EXPECT_EQ(r.bytes(at + 4, 4), k == 0 ? std::string("\x0C\x00\x00\x00", 4) : std::string(4, '\0'));
    EXPECT_EQ(r.bytes(at + 8, 32), padded(kNames[k], 32));
    EXPECT_EQ(r.f64(at + 40), route.wpts[k].lat);
    EXPECT_EQ(r.f64(at + 48), route.wpts[k].lon);
    expectLegFields(r, at + 56, k);
    expectLegBlock(r, at + 112, k);
  }
  EXPECT_TRUE(r.zero(128 + 208 * 4, 208 * 508));
  // One word apart.
  std::string diff = rtn;
  diff[80] = 1;
  EXPECT_EQ(diff, rta);
  // A name of 40 characters keeps its first 32, with no terminator.
  route.name = std::string(32, 'A') + "BBBBBBBB";
  EXPECT_EQ(writeBinaryRouteFormat("jrcRtn", route, kNowMs)->substr(16, 33), std::string(32, 'A') + '\0');
  EXPECT_EQ(writeBinaryRouteFormat("jrcRtm", route, kNowMs)->substr(41, 33), std::string(32, 'A') + '\0');
}

TEST(BinaryRouteFormats, JrcWritesAtMost512Records) {
  ExportRoute route = fixtureRoute();
  while (route.wpts.size() < 600) route.wpts.push_back(route.wpts.back());
  const std::string rtn = *writeBinaryRouteFormat("jrcRtn", route, kNowMs);
  EXPECT_EQ(rtn.size(), 106624u);
  EXPECT_EQ(Reader{rtn}.i32(4), 512);
  EXPECT_EQ(writeBinaryRouteFormat("jrcRtm", route, kNowMs)->size(), 155896u);
}

TEST(BinaryRouteFormats, MaxSeaWptLayout) {
  ExportRoute route = fixtureRoute();
  route.wpts[3].name = "Suva Harbour Entrance";
  const std::string file = *writeBinaryRouteFormat("maxSeaWpt", route, kNowMs);
  ASSERT_EQ(file.size(), 512u + 32 * 4);
  const Reader r{file};
  EXPECT_EQ(r.bytes(0, 4), "L008");
  EXPECT_EQ(static_cast<unsigned char>(file[4]), 18u);
  EXPECT_EQ(r.bytes(5, 18), "Alesund & Suva.wpt");
  EXPECT_TRUE(r.zero(23, 140 - 23));
  EXPECT_EQ(r.bytes(140, 8), std::string("\x00\x00\x00\x00\x08\x00\x02\x00", 8));
  EXPECT_TRUE(r.zero(148, 364));
  const char* const names[] = {"Alesund", "", "WP002", "Suva Harbour"};
  // f32 radians worked out by hand (degrees / 57.295779513082, rounded to single precision).
  const std::uint32_t lat[] = {0x3F8BA058, 0xBE5F66F3, 0xBE8EFA35, 0xBEA1F770};
  const std::uint32_t lon[] = {0x3DDF66F3, 0xBEB4F4AB, 0x404880E0, 0xC04762EC};
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t at = 512 + 32 * k;
    EXPECT_EQ(r.bytes(at, 12), padded(names[k], 12)) << k;
    EXPECT_EQ(r.u32(at + 12), lat[k]) << k;
    EXPECT_EQ(r.u32(at + 16), lon[k]) << k;
    EXPECT_EQ(r.bytes(at + 20, 12), std::string("\x00\x00\x00\x00\x20\x00\x00\x00\x00\x00\x00\x00", 12));
  }
  // A route name too long for the header is shortened so that the file name fits in 135 bytes.
  route.name = std::string(200, 'x');
  const std::string lengthy = *writeBinaryRouteFormat("maxSeaWpt", route, kNowMs);
  EXPECT_EQ(static_cast<unsigned char>(lengthy[4]), 135u);
  EXPECT_EQ(lengthy.substr(5, 135), std::string(131, 'x') + ".wpt");
  EXPECT_EQ(lengthy.size(), 512u + 32 * 4);
}

// ---- Through the export pipeline ----

ExportInput pipelineInput() {
  ExportInput in;
  in.line = {{62.47, 6.15}, {62.6, 5.9}, {62.9, 4.8}, {63.2, 3.0}};
  in.stops = {{in.line.front(), "Ålesund", false}, {in.line.back(), "Bravo", false}};
  in.speedKn = 12;
  in.etdMs = kEtdMs;
  in.nowMs = kNowMs;
  in.todayUtc = "2026-03-02";
  in.settings.rtz.tolNm = 0.1;
  return in;
}

TEST(RouteFormatPipeline, EveryFormatIsListedAndWritten) {
  const ExportInput in = pipelineInput();
  const char* const ids[] = {"gpx", "furunoGpx", "kml", "spos", "rt4", "rux", "rt3", "bridgeMate", "nacos",
                             "sperry", "eglobeRte", "rtx", "bonVoyage", "jrcRtm", "jrcRtn", "jrcRta", "maxSeaWpt"};
  for (const char* id : ids) {
    const RouteFormat* format = findRouteFormat(id);
    ASSERT_NE(format, nullptr) << id;
    const RouteFile f = buildRouteFile(id, in);
    ASSERT_FALSE(f.refused) << id << ": " << *f.refused;
    EXPECT_FALSE(f.data.empty()) << id;
    const std::size_t dot = f.name.rfind('.');
    ASSERT_NE(dot, std::string::npos) << id;
    EXPECT_EQ(std::string_view(f.name).substr(dot + 1), format->ext) << id;
  }
}

TEST(RouteFormatPipeline, StandardGpxCarriesOnlyTheTracksNamesAndIsNotFitted) {
  ExportInput in = pipelineInput();
  in.speedKn = 120;  // would be clamped with a note by any fitted format
  const RouteFile gpx = buildRouteFile("gpx", in);
  EXPECT_TRUE(gpx.notes.empty());
  EXPECT_NE(gpx.data.find("<name>Alesund - Bravo</name>"), std::string::npos) << gpx.data;
  EXPECT_NE(gpx.data.find("<name>Alesund</name>"), std::string::npos);
  EXPECT_EQ(gpx.data.find("<name>WP0"), std::string::npos) << "numbered points stay unnamed";
  EXPECT_NE(gpx.data.find(" />\n"), std::string::npos);
  EXPECT_FALSE(buildRouteFile("spos", in).notes.empty());
}

TEST(RouteFormatPipeline, LimitsOfTheFormatsRowsApply) {
  ExportInput in = pipelineInput();
  in.settings.rtz.radiusNm = 4;
  in.settings.rtz.xtdNm = 6;
  const RouteFile nacos = buildRouteFile("nacos", in);
  EXPECT_NE(std::find(nacos.notes.begin(), nacos.notes.end(),
                      "Turn radius written as 3 nm: NACOS Platinum takes at most 3 nm (the plan says 4)."),
            nacos.notes.end());
  const RouteFile sperry = buildRouteFile("sperry", in);
  EXPECT_NE(sperry.data.find("<OffTrackAlarmLimitForTurn>9982</OffTrackAlarmLimitForTurn>"), std::string::npos);
  // Too many waypoints for JRC: refused before writing.
  in.line.clear();
  for (int i = 0; i < 600; ++i) in.line.push_back({(i % 2) * 0.5, i * 0.2});
  in.stops = {{in.line.front(), "A", false}, {in.line.back(), "B", false}};
  const RouteFile rtm = buildRouteFile("jrcRtm", in);
  ASSERT_TRUE(rtm.refused);
  EXPECT_TRUE(rtm.refused->starts_with("This route has 600 waypoints, and JRC ECDIS takes at most 511. "));
  EXPECT_TRUE(rtm.data.empty());
}

TEST(JrcFileNames, EightLettersDigitsOrDashes) {
  const std::tuple<std::string, std::string, std::string> names[] = {
      {"My route 1", "RTM-SIN", "Myroute1"},      {"--a--b--", "RTM-SIN", "a-b"},
      {"Ålesund–Bergen", "RTM-SIN", "Alesund"},   {"!!!", "RTM-SIN", "RTMSIN"},
      {"", "", "FILE"},                            {"RTM-SIN2", "", "RTM-SIN2"},
  };
  for (const auto& [name, fallback, want] : names) EXPECT_EQ(jrcFileName(name, fallback).name, want) << name;
  EXPECT_EQ(jrcFileName("RTM-SIN2", "").why, "");
  EXPECT_EQ(jrcFileName("My route", "").why, std::string(kJrcRouteNameWhy));
  EXPECT_EQ(jrcStopCode(true, "NLRTM", "Rotterdam"), "POS");
  EXPECT_EQ(jrcStopCode(false, "NLRTM", "Rotterdam"), "RTM");
  EXPECT_EQ(jrcStopCode(false, "", "Ålesund"), "ALE");
  EXPECT_EQ(jrcStopCode(false, "", "!!"), "PRT");
  const std::pair<int, std::string> suffixes[] = {{0, "RTM-SIN"},  {1, "RTM-SIN2"},  {2, "RTM-SIN3"},
                                                  {8, "RTM-SIN9"}, {9, "RTM-SINA"},  {34, "RTM-SINZ"},
                                                  {35, "RTM-SIN"}};
  for (const auto& [saves, want] : suffixes) EXPECT_EQ(jrcDefaultName("RTM-SIN", saves), want) << saves;
}

TEST(JrcFileNames, ThroughThePipeline) {
  ExportInput in = pipelineInput();
  in.fromLocode = "NOAES";
  in.jrcSaves = {{"AES-BRA", 2}};
  const RouteFile third = buildRouteFile("jrcRtn", in);
  EXPECT_EQ(third.name, "AES-BRA3.rtn");
  EXPECT_EQ(third.jrcKey, "AES-BRA");
  EXPECT_EQ(buildRouteFile("gpx", in).jrcKey, "");
  in.callerName = "Leg 1: Ålesund";
  const RouteFile named = buildRouteFile("jrcRtm", in);
  EXPECT_EQ(named.name, "Leg1Ales.rtm");
  EXPECT_EQ(named.nameWhy, std::string(kJrcRouteNameWhy));
  EXPECT_EQ(named.jrcKey, "");
}

}  // namespace
}  // namespace korvanta::exchange
