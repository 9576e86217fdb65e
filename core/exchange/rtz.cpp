#include "exchange/rtz.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "exchange/ascii_fold.hpp"
#include "geo/coord_text.hpp"

namespace korvanta::exchange {
namespace {

bool hasAlnum(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

bool nineDigits(std::string_view s) {
  return s.size() == 9 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Shortest form of a value rounded to 2 decimals.
std::string r2(double v) { return geo::decimalText(v, 2); }

// The dialects' t(n) and u6 forms with a longitude of 180 written −180.
std::string lonFixedTrimmed(double lon, int decimals) {
  return geo::lonDecimalText(lon >= 180 ? lon - 360 : lon, decimals);
}

std::string u6(double v) {
  std::string s = fixed(std::round(v * 1e6) / 1e6, 6);
  return s;
}

std::string lonU6(double lon) {
  std::string s = u6(lon);
  return s == "180.000000" ? "-180.000000" : s;
}

double speedMaxOr(const ExportWaypoint& w, const ExportRoute& r) { return w.speedMaxKn > 0 ? w.speedMaxKn : r.speedKn; }

}  // namespace

std::string writeRtz(const ExportRoute& route, const RtzVessel& vessel) {
  std::string out;
  out.reserve(256 + route.wpts.size() * 200);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += fmt::format("<route version=\"1.0\" xmlns=\"{}\" xmlns:xsi=\"{}\">\n", kRtz10Namespace, kXsiNamespace);
  out += fmt::format("  <routeInfo routeName=\"{}\"", xmlEscape(route.name));
  const std::string vesselName = asciiFold(vessel.name);
  if (hasAlnum(vesselName)) out += fmt::format(" vesselName=\"{}\"", xmlEscape(vesselName));
  if (nineDigits(vessel.mmsi)) out += fmt::format(" vesselMMSI=\"{}\"", vessel.mmsi);
  out += " />\n  <waypoints>\n";
  bool anySpeed = false;
  for (std::size_t i = 0; i < route.wpts.size(); ++i) {
    const ExportWaypoint& w = route.wpts[i];
    const bool first = i == 0;
    out += fmt::format("    <waypoint id=\"{}\"", i + 1);
    const bool named = route.imported ? !xmlEscapeLineTrimmed(w.name).empty() : w.inserted;
    if (named) out += fmt::format(" name=\"{}\"", xmlEscape(asciiFold(w.name)));
    const std::string radius = route.imported ? r6(w.radiusNm) : first ? "0" : r2(w.radiusNm);
    out += fmt::format(" revision=\"0\" radius=\"{}\">\n", radius);
    out += fmt::format("      <position lat=\"{}\" lon=\"{}\" />\n", r6(w.lat), lon6(w.lon));
    if (!first) {
      const std::string stbd = route.imported ? r6(w.xtdStbdNm) : r2(w.xtdStbdNm);
      const std::string port = route.imported ? r6(w.xtdPortNm) : r2(w.xtdPortNm);
      std::string speeds;
      if (route.imported) {
        if (w.speedMinKn > 0) speeds += fmt::format(" speedMin=\"{}\"", r6(w.speedMinKn));
        if (w.speedMaxKn > 0) speeds += fmt::format(" speedMax=\"{}\"", r6(w.speedMaxKn));
        anySpeed = anySpeed || w.speedKn > 0;
      }
      out += fmt::format("      <leg starboardXTD=\"{}\" portsideXTD=\"{}\" geometryType=\"{}\"{} />\n", stbd, port,
                         w.legGc.value_or(false) ? "Orthodrome" : "Loxodrome", speeds);
    }
    out += "    </waypoint>\n";
  }
  out += "  </waypoints>\n";
  if (anySpeed) {
    out += "  <schedules>\n    <schedule id=\"1\" name=\"Planned speeds\">\n      <calculated>\n";
    for (std::size_t i = 1; i < route.wpts.size(); ++i) {
      if (route.wpts[i].speedKn > 0) {
        out += fmt::format("        <sheduleElement waypointId=\"{}\" speed=\"{}\" />\n", i + 1, r6(route.wpts[i].speedKn));
      }
    }
    out += "      </calculated>\n    </schedule>\n  </schedules>\n";
  }
  out += "</route>\n";
  return out;
}

std::string writeMecysRtz(const ExportRoute& route) {
  const auto leg = [&](const ExportWaypoint& w) {
    return fmt::format("<leg geometryType=\"Loxodrome\" speedMax=\"{}\" portsideXTD=\"{}\" starboardXTD=\"{}\"/>",
                       fixed(speedMaxOr(w, route), 2), fixed(w.xtdPortNm, 3), fixed(w.xtdStbdNm, 3));
  };
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  out += fmt::format("<route xmlns:xsi=\"{0}\" xmlns=\"{1}\" version=\"1.0\" xsi:schemaLocation=\"{1} rtz.xsd\">\n",
                     kXsiNamespace, kRtz10Namespace);
  out += fmt::format("\t<routeInfo routeName=\"{}\"/>\n", xmlEscapeLine(route.name));
  out += "\t<waypoints>\n";
  if (!route.wpts.empty()) {
    const ExportWaypoint& d = route.wpts.size() > 1 ? route.wpts[1] : route.wpts[0];
    out += fmt::format("\t\t<defaultWaypoint radius=\"{}\">\n\t\t\t{}\n\t\t</defaultWaypoint>\n",
                       geo::decimalText(d.radiusNm, 3), leg(d));
  }
  for (std::size_t i = 0; i < route.wpts.size(); ++i) {
    const ExportWaypoint& w = route.wpts[i];
    const std::string name = xmlEscapeLineTrimmed(asciiFold(w.name));
    out += fmt::format("\t\t<waypoint radius=\"{}\" {}id=\"{}\" revision=\"0\">\n", geo::decimalText(w.radiusNm, 3),
                       name.empty() ? "" : fmt::format("name=\"{}\" ", name), i + 1);
    out += fmt::format("\t\t\t<position lat=\"{}\" lon=\"{}\"/>\n", geo::decimalText(w.lat, 6), lonFixedTrimmed(w.lon, 6));
    if (i > 0) out += fmt::format("\t\t\t{}\n", leg(w));
    out += "\t\t</waypoint>\n";
  }
  out += "\t</waypoints>\n\t<schedules/>\n\t<extensions/>\n</route>";
  return out;
}

std::string writeFuruno3000Rtz(const ExportRoute& route) {
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!--route node-->\n";
  out += fmt::format("<route version=\"1.0\" xmlns=\"{}\">\n", kRtz10Namespace);
  out += "  <!--routeInfo node-->\n";
  out += fmt::format("  <routeInfo routeName=\"{}\" optimizationMethod=\"MAX speed\"/>\n", xmlEscapeLine(route.name));
  out += "  <!--waypoints node-->\n  <waypoints>\n";
  for (std::size_t i = 0; i < route.wpts.size(); ++i) {
    const ExportWaypoint& w = route.wpts[i];
    out += fmt::format("    <!--No.{} waypoint-->\n", i + 1);
    out += fmt::format("    <waypoint id=\"{}\" name=\"{}\" radius=\"{}\">\n", i + 1, xmlEscapeLine(asciiFold(w.name)),
                       fixed(w.radiusNm, 6));
    out += fmt::format("      <position lat=\"{}\" lon=\"{}\"/>\n", u6(w.lat), lonU6(w.lon));
    if (i > 0) {
      out += fmt::format(
          "      <leg portsideXTD=\"{}\" starboardXTD=\"{}\" geometryType=\"Loxodrome\" speedMax=\"{}\"/>\n"
          "      <extensions>\n"
          "        <extension manufacturer=\"Furuno\" name=\"AdditionalLegInfo\" version=\"1.0\">\n"
          "          <property margin=\"40.000000\" parallelLine1=\"0.000000\" parallelLine2=\"0.000000\"/>\n"
          "        </extension>\n"
          "      </extensions>\n",
          fixed(w.xtdPortNm, 6), fixed(w.xtdStbdNm, 6), fixed(speedMaxOr(w, route), 6));
    }
    out += "    </waypoint>\n";
  }
  out += "  </waypoints>\n  <!--schedules node-->\n  <schedules/>\n</route>\n";
  return out;
}

}  // namespace korvanta::exchange
