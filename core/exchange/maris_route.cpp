// SIMRAD Maris ECDIS900 route (.rtx): property lists for the route and each waypoint, a fixed block
// of ports, notices, vessel and bunkering records the ECDIS expects even when empty, and the
// departure time. CRLF line ends.
//
// Route and waypoint property lines put the value first (<property value="…" name="…" />), the
// fixed block the name first. e6/E6: six-decimal exponent form with a signed three-digit exponent
// (1.234500e+003), zero for 0 or a non-finite value. Positions: "51 30.250N" (degrees of 2 or 3
// digits, minutes z(2, 3), the hemisphere letter without a space). Names: CR, LF and TAB as spaces,
// cut to 39, escaped.
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "exchange/ascii_fold.hpp"
#include "exchange/writer_text.hpp"
#include "exchange/xml_formats.hpp"
#include "geo/coord_text.hpp"
#include "text/utf8.hpp"

namespace korvanta::exchange {
namespace {

constexpr std::size_t kMarisNameChars = 39;

std::string exp6(double x, bool capital) {
  if (x == 0 || !std::isfinite(x)) return capital ? "0.000000E+000" : "0.000000e+000";
  int exponent = static_cast<int>(std::floor(std::log10(std::abs(x))));
  double mantissa = std::abs(x) / std::pow(10.0, exponent);
  // The mantissa as printed may round up to 10.
  if (std::round(mantissa * 1e6) >= 1e7) {
    ++exponent;
    mantissa /= 10;
  }
  return fmt::format("{}{:.6f}{}{}{:03}", x < 0 ? "-" : "", mantissa, capital ? 'E' : 'e', exponent < 0 ? '-' : '+',
                     std::abs(exponent));
}
std::string e6(double x) { return exp6(x, false); }
std::string E6(double x) { return exp6(x, true); }

std::string marisName(std::string_view name) {
  std::string flat(name);
  for (char& c : flat) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  if (flat.size() > kMarisNameChars) flat.resize(kMarisNameChars);
  return xmlEscape(flat);
}

std::string marisPosition(double value, bool isLat) {
  geo::DegMinOptions o;
  o.hemiSep = "";
  return geo::degMinText(value, isLat, o);
}

// 32-bit FNV-1a over the UTF-16 code units of a text.
std::uint32_t fnv1a(std::string_view text) {
  std::uint32_t h = 2166136261u;
  const auto add = [&](std::uint32_t unit) {
    h ^= unit;
    h *= 16777619u;
  };
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = text::nextCodePoint(text, i);
    if (cp >= 0x10000) {
      add(0xD800 + ((cp - 0x10000) >> 10));
      add(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      add(cp);
    }
  }
  return h;
}

// The waypoint identifier: four hashes of "a|…", "b|…", "c|…", "d|…" in the 8-4-4-4-12 shape.
std::string waypointId(std::string_view routeName, std::size_t h) {
  std::string part[4];
  for (int k = 0; k < 4; ++k) {
    part[k] = fmt::format("{:08X}", fnv1a(fmt::format("{}|{}|{}", static_cast<char>('a' + k), routeName, h)));
  }
  return fmt::format("{}-{}-{}-{}-{}{}", part[0], part[1].substr(0, 4), part[1].substr(4), part[2].substr(0, 4),
                     part[2].substr(4), part[3]);
}

// The fixed block: nested elements with name-first property lines.
class Block {
 public:
  explicit Block(LineWriter& out) : out_(out) {}
  void open(std::string_view tag) {
    out_.line(fmt::format("{}<{}>", indent(), tag));
    ++depth_;
  }
  void close(std::string_view tag) {
    --depth_;
    out_.line(fmt::format("{}</{}>", indent(), tag));
  }
  void empty(std::string_view tag) { out_.line(fmt::format("{}<{} />", indent(), tag)); }
  void unindentNextLine() { bare_ = true; }
  void property(std::string_view name, std::string_view value) {
    out_.line(fmt::format("{}<property name=\"{}\" value=\"{}\" />", indent(), name, value));
  }
  // An element holding only a property list.
  void properties(std::string_view tag, std::initializer_list<std::pair<std::string_view, std::string_view>> props) {
    open(tag);
    propertyList(props);
    close(tag);
  }
  void propertyList(std::initializer_list<std::pair<std::string_view, std::string_view>> props) {
    open("properties");
    for (const auto& [n, v] : props) property(n, v);
    close("properties");
  }

 private:
  std::string indent() {
    if (bare_) {
      bare_ = false;
      return {};
    }
    return std::string(4 * static_cast<std::size_t>(depth_), ' ');
  }
  LineWriter& out_;
  int depth_ = 1;
  bool bare_ = false;
};

void port(Block& b, std::string_view tag, bool pilotStation) {
  b.open(tag);
  b.propertyList({{"AirDraughtRestrictions", "0.0"},
                  {"DraughtRestrictions", "0.0"},
                  {"BerthName", ""},
                  {"Name", ""},
                  {"OtherRestrictions", ""},
                  {"TimeZone", "0.0"},
                  {"PilotStationLat", pilotStation ? "00 00.000N" : ""},
                  {"PilotStationLon", pilotStation ? "000 00.000E" : ""},
                  {"Latitude", ""},
                  {"Longitude", ""}});
  for (const char* e : {"frequencies", "notes", "notices", "tide_info", "no_go_areas", "anchoring_areas"}) b.empty(e);
  b.close(tag);
}

void fixedBlock(LineWriter& out) {
  Block b(out);
  b.unindentNextLine();  // the block's first line stands at the left margin
  port(b, "origin_port", true);
  port(b, "dest_port", true);
  port(b, "port_to_call_1", false);
  port(b, "port_to_call_2", false);
  b.open("notice_to_mariners");
  for (const char* charts : {"paper_charts", "arcs_charts", "avcsgb_charts", "avcs_charts"}) {
    b.properties(charts, {{"WeekNo", "0"}});
  }
  b.close("notice_to_mariners");
  b.empty("publications");
  b.empty("reportings");
  b.open("vessel");
  b.propertyList({{"AverageSeaSpeed", "0.0"}, {"DailyConsumptionDFO", "0.0"}, {"DailyConsumptionHFO", "0.0"},
                  {"PriceDFO", "0.0"},        {"PriceHFO", "0.0"},            {"VesselName", ""},
                  {"VesselOwner", ""},        {"PilotCard", ""},              {"CallSign", ""},
                  {"PortOfRegistry", ""},     {"IMONumber", "0"},             {"MMSI", "0"},
                  {"LengthBP", "0.0"},        {"Length", "0.0"},              {"LengthWL", "0.0"},
                  {"Breadth", "0.0"},         {"Depth", "0.0"},               {"Draft", "0.0"},
                  {"AirDraft", "0.0"},        {"DeadWeight", "0.0"},          {"DeepestDraft", "0.0"},
                  {"BlockCoef", "0.0000"},    {"KeelToMastDistance", "0.0"}});
  b.empty("comments");
  b.close("vessel");
  b.open("bunkering_info");
  for (const char* oil : {"fuel_oil", "diesel_oil"}) {
    b.properties(oil, {{"RequiredForVoyage", "0"}, {"ROBOnDeparture", "0"}, {"ToBeLiftedEnroute", "0"}});
  }
  b.close("bunkering_info");
  for (const char* e : {"position_fix", "parallel_indexes", "abort_points", "waypoint_defaults"}) b.empty(e);
}

// A property line of the route and waypoint lists: value first.
std::string valueFirst(std::string_view indent, std::string_view value, std::string_view name) {
  return fmt::format("{}<property value=\"{}\" name=\"{}\" />", indent, value, name);
}

}  // namespace

std::string writeMarisRtx(const ExportRoute& r, std::int64_t nowMs) {
  const std::string name = marisName(r.name);
  const std::size_t n = r.wpts.size();
  LineWriter out(kCrlf);
  const auto prop = [&](std::string_view indent, std::string_view value, std::string_view key) {
    out.line(valueFirst(indent, value, key));
  };
  out.line("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
  out.line("<route>");
  out.line("    <properties>");
  {
    constexpr std::string_view in = "        ";
    prop(in, "0.0", "DraughtFwd_Dep");
    prop(in, "0", "Draw Circle Bearing Labels");
    prop(in, "MDS", "Software");
    prop(in, "0", "Display Name");
    prop(in, e6(r.wpts.back().hoursFromEtd * r.speedKn), "RouteLength");
    prop(in, "0", "DrawRngBrg");
    prop(in, std::to_string(n), "NumWaypoints");
    prop(in, "", "PosFixingMethods");
    prop(in, "0.0", "DraughtFwd_Arr");
    prop(in, "N/A", "ArrivalHarbour");
    prop(in, e6(0), "Default SOG");
    prop(in, "N/A", "DepartureHarbour");
    prop(in, "0", "NoWaypoints");
    prop(in, "0.0", "DraughtAir_Dep");
    prop(in, "", "Voyage No");
    prop(in, "0", "UKCInitialized");
    prop(in, "0", "Locked");
    prop(in, "0", "NavAreaRegionMask");
    prop(in, "", "Voyage Name");
    prop(in, name + ".rtx", "FileName");
    prop(in, "0", "Display Description");
    prop(in, "0.0", "DraughtAir_Arr");
    prop(in, std::to_string(n - 1), "LastWPNum");
    prop(in, "0.0", "Departure TimeZone");
    prop(in, "1", "Leg Type");
    prop(in, name, "Name");
    prop(in, "0.0", "DraughtAft_Dep");
    prop(in, "0", "NavtexStationMask");
    prop(in, "N/A", "UserDataLink");
    prop(in, "", "WeatherInfo");
    prop(in, "0", "SelForModify");
    prop(in, "0.0", "DraughtAft_Arr");
    prop(in, std::to_string(unixSeconds(nowMs)), "WriteDateTime");
    prop(in, "0", "Display Leg Description");
  }
  out.line("    </properties>");
  out.line("    <comments />");
  out.line("    <nav_warnings />");
  out.line("    <waypoints>");
  for (std::size_t h = 0; h < n; ++h) {
    const ExportWaypoint& w = r.wpts[h];
    const double speed = legSpeedKn(w, r);
    const double rot = (h > 0 && speed > 0 && w.radiusNm > 0) ? speed / w.radiusNm * (180 / std::numbers::pi) / 60 : 0;
    constexpr std::string_view in = "                ";
    out.line("        <waypoint>");
    out.line("            <properties>");
    prop(in, "1.434901e+000", "RangeAway");
    prop(in, e6(0), "Keel Clearance");
    prop(in, "0", "Display Name");
    prop(in, "", "OtherCharts");
    prop(in, e6(rot), "ROT");
    prop(in, "0", "Stop Time");
    prop(in, e6(0), "TTG");
    prop(in, "0", "NavWatchLevel");
    prop(in, e6(0), "BearingTo");
    prop(in, "", "BACharts");
    prop(in, "0", "TTG Calc");
    prop(in, e6(speed), "SOG");
    prop(in, "0", "Locked");
    prop(in, "0", "Engine Status");
    prop(in, "0", "Max Position Fix");
    prop(in, "0", "Display Description");
    prop(in, e6(w.radiusNm), "Turn Radius");
    prop(in, "0", "Activate");
    prop(in, "0", "Type");
    prop(in, "", "ReferencePoint");
    prop(in, e6(0), "RangeTo");
    prop(in, marisPosition(w.lat, true), "Latitude");
    prop(in, "1", "Leg Type");
    prop(in, E6(w.xtdPortNm), "Port XTE");
    prop(in, marisName(foldedName(w)), "Name");
    prop(in, E6(0), "TIME Zone");
    prop(in, "0", "PilotSign");
    prop(in, E6(0), "BearingAway");
    prop(in, waypointId(r.name, h), "ID");
    prop(in, "", "PassingTime");
    prop(in, std::to_string(h), "Index");
    prop(in, E6(w.xtdStbdNm), "Stbd XTE");
    prop(in, "N/A", "ETA");
    prop(in, marisPosition(w.lon, false), "Longitude");
    out.line("            </properties>");
    out.line("            <description />");
    out.line("        </waypoint>");
  }
  out.line("    </waypoints>");
  out.line("    <pilot_points />");
  out.line("    <squat_calcs />");
  fixedBlock(out);
  const UtcFields t = utcFields(r.etdMs.value_or(nowMs));
  out.line("    <Departure>");
  out.line("        <properties>");
  {
    constexpr std::string_view in = "            ";
    prop(in, fmt::format("{:02}", t.second), "Seconds");
    prop(in, fmt::format("{:02}", t.minute), "Minutes");
    prop(in, fmt::format("{:02}", t.day), "Day");
    prop(in, fmt::format("{:02}", t.hour), "Hours");
    prop(in, fmt::format("{:04}", t.year), "Year");
    prop(in, fmt::format("{:02}", t.month), "Month");
  }
  out.line("        </properties>");
  out.line("    </Departure>");
  out.line("</route>");
  return std::move(out).text(true);
}

}  // namespace korvanta::exchange
