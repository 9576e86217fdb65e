#include "exchange/xml_formats.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "exchange/ascii_fold.hpp"
#include "exchange/rtz.hpp"
#include "exchange/writer_text.hpp"
#include "geo/coord_text.hpp"

namespace korvanta::exchange {
namespace {

constexpr std::string_view kKml22Namespace = "http://www.opengis.net/kml/2.2";
constexpr std::string_view kKmlGxNamespace = "http://www.google.com/kml/ext/2.2";
constexpr std::string_view kAtomNamespace = "http://www.w3.org/2005/Atom";
constexpr std::string_view kKmlDiamondIcon = "http://maps.google.com/mapfiles/kml/shapes/open-diamond.png";
constexpr std::string_view kSposNamespace = "http://www.meteogroup-maritime.com/spos/routetemplate";
constexpr std::string_view kSamRouteNamespace = "http://www.sam-electronics.de/2010/reducedRouteModel.xsd";
constexpr std::string_view kEglobeNamespace = "http://www.sevencs.com/eglobe/route";

using geo::decimalText;

// Longitudes at or past 180 are written on the −180 side.
double westOf180(double lon) { return lon >= 180 ? lon - 360 : lon; }

std::string isoSeconds(std::int64_t ms, std::string_view zone) {
  const UtcFields t = utcFields(ms);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}", t.year, t.month, t.day, t.hour, t.minute, t.second, zone);
}

std::string compactTime(std::int64_t ms, std::string_view between) {
  const UtcFields t = utcFields(ms);
  return fmt::format("{:04}{:02}{:02}{}{:02}{:02}{:02}", t.year, t.month, t.day, between, t.hour, t.minute, t.second);
}

std::string kongsbergTime(std::int64_t ms) {
  const UtcFields t = utcFields(ms);
  return fmt::format("{:04}{:02}{:02} {:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string largerLimit(const ExportWaypoint& w, int decimals) { return fixed(std::max(w.xtdPortNm, w.xtdStbdNm), decimals); }

// D: the second waypoint, whose leg values stand for the route's defaults (the first when alone).
const ExportWaypoint& defaultsWaypoint(const ExportRoute& r) { return r.wpts.size() > 1 ? r.wpts[1] : r.wpts[0]; }

std::string gpx(const ExportRoute& r, std::int64_t nowMs) {
  LineWriter out(kLf);
  out.line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  out.line(fmt::format("<gpx version=\"1.1\" creator=\"Korvanta\" xmlns=\"{}\">", kGpx11Namespace));
  out.line("  <metadata>");
  out.line(fmt::format("    <name>{}</name>", xmlEscape(r.name)));
  out.line(fmt::format("    <time>{}</time>", isoSeconds(nowMs, "Z")));
  out.line("  </metadata>");
  out.line("  <rte>");
  out.line(fmt::format("    <name>{}</name>", xmlEscape(r.name)));
  for (const ExportWaypoint& w : r.wpts) {
    const std::string at = fmt::format("    <rtept lat=\"{}\" lon=\"{}\"", r6(w.lat), lon6(w.lon));
    if (w.name.empty()) {
      out.line(at + " />");
    } else {
      out.line(at + ">");
      out.line(fmt::format("      <name>{}</name>", xmlEscape(foldedName(w))));
      out.line("    </rtept>");
    }
  }
  out.line("  </rte>");
  out.line("</gpx>");
  return std::move(out).text(true);
}

std::string furunoGpx(const ExportRoute& r, std::int64_t nowMs) {
  const UtcFields d = utcFields(r.etdMs.value_or(nowMs));
  const std::string start = fmt::format("{:04}-{:02}-{:02}T00:00:00", d.year, d.month, d.day);
  LineWriter out(kCrlf);
  out.line("<?xml version=\"1.0\"?>");
  out.line(fmt::format("<gpx version=\"1.1\" xmlns=\"{}\" xmlns:xsi=\"{}\" xmlns:xsd=\"{}\">", kGpx11Namespace,
                       kXsiNamespace, kXsdNamespace));
  out.line("\t<rte>");
  out.line(fmt::format("\t\t<name>{}</name>", xmlEscapeLine(r.name)));
  out.line("\t\t<extensions>");
  out.line("\t\t\t<FECColor>R000G255B255</FECColor>");
  out.line("\t\t</extensions>");
  for (const ExportWaypoint& w : r.wpts) {
    out.line(fmt::format("\t\t<rtept lat=\"{}\" lon=\"{}\">", decimalText(w.lat, 9), geo::lonDecimalText(westOf180(w.lon), 9)));
    out.line(fmt::format("\t\t\t<name>{}</name>", xmlEscapeLine(foldedName(w))));
    out.line("\t\t\t<extensions>");
    out.line(fmt::format("\t\t\t\t<FECSpeedKn>{}</FECSpeedKn>", decimalText(legSpeedKn(w, r), 1)));
    out.line(fmt::format("\t\t\t\t<FECChannelLimitNm>{}</FECChannelLimitNm>", largerLimit(w, 3)));
    out.line("\t\t\t\t<FECWaitMinutes>0</FECWaitMinutes>");
    out.line(fmt::format("\t\t\t\t<FECArrivalRadius>{}</FECArrivalRadius>", fixed(w.radiusNm, 3)));
    out.line("\t\t\t\t<FECSkip>V</FECSkip>");
    out.line(fmt::format("\t\t\t\t<FECStartTime>{}</FECStartTime>", start));
    out.line("\t\t\t</extensions>");
    out.line("\t\t</rtept>");
  }
  out.line("\t</rte>");
  out.line("</gpx>");
  return std::move(out).text(true);
}

std::string kml(const ExportRoute& r) {
  const auto coordinate = [](const ExportWaypoint& w) {
    return fmt::format("{},{},0", decimalText(w.lon, 12), decimalText(w.lat, 12));
  };
  const std::string name = xmlEscapeLineTrimmed(r.name);
  LineWriter out(kLf);
  out.line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  out.line(fmt::format("<kml xmlns=\"{0}\" xmlns:gx=\"{1}\" xmlns:kml=\"{0}\" xmlns:atom=\"{2}\">", kKml22Namespace,
                       kKmlGxNamespace, kAtomNamespace));
  out.line("<Document>");
  out.line(fmt::format("<name>{}</name>", name));
  out.line("<description>Generated by Korvanta</description>");
  out.line("");
  out.line("<Style id=\"trk\"><LineStyle><color>FF0000FF</color><width>2.0</width></LineStyle></Style>");
  out.line("<Style id=\"wp\"><IconStyle><color>FF0000FF</color><scale>0.8000</scale>");
  out.line(fmt::format("<Icon><href>{}</href></Icon></IconStyle>", kKmlDiamondIcon));
  out.line("<LabelStyle><color>FF0000FF</color><scale>0.8000</scale></LabelStyle></Style>");
  out.line("");
  out.line(fmt::format("<Placemark><name>{}</name><description></description><styleUrl>#trk</styleUrl><LineString>"
                       "<tessellate>1</tessellate><coordinates>",
                       name));
  for (const ExportWaypoint& w : r.wpts) out.line(coordinate(w));
  out.line("</coordinates></LineString></Placemark>");
  out.line("");
  out.line("<Folder><name>Waypoints</name><open>1</open>");
  out.line("");
  for (const ExportWaypoint& w : r.wpts) {
    out.line(fmt::format("<Placemark><name>{}</name><styleUrl>#wp</styleUrl><description></description>",
                         xmlEscapeLineTrimmed(foldedName(w))));
    out.line(fmt::format("<Point><coordinates>{}</coordinates></Point></Placemark>", coordinate(w)));
    out.line("");
  }
  out.line("</Folder>");
  out.line("</Document>");
  out.line("</kml>");
  return std::move(out).text(false);
}

std::string spos(const ExportRoute& r, std::int64_t nowMs) {
  LineWriter out(kCrlf);
  out.line("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
  out.line(fmt::format("<sposroutetemplate xmlns:xsi=\"{}\" xmlns:xsd=\"{}\" xmlVersion=\"1\" xmlns=\"{}\">",
                       kXsiNamespace, kXsdNamespace, kSposNamespace));
  out.line(fmt::format("  <template name=\"{}\" created=\"{}\">", xmlEscapeLineTrimmed(r.name),
                       isoSeconds(nowMs, ".000000Z")));
  out.line("    <waypoints>");
  for (const ExportWaypoint& w : r.wpts) {
    const std::string name = xmlEscapeLineTrimmed(foldedName(w));
    out.line(fmt::format("      <waypoint {} lat=\"{}\" lon=\"{}\" speed=\"{}\" tracktype=\"RhumbLine\" />",
                         name.empty() ? std::string("name=\"\"") : fmt::format("name=\"{}\" ", name),
                         decimalText(w.lat, 12), decimalText(w.lon, 12), decimalText(legSpeedKn(w, r), 2)));
  }
  out.line("    </waypoints>");
  out.line("  </template>");
  out.line("</sposroutetemplate>");
  return std::move(out).text(false);
}

std::string rt4(const ExportRoute& r, std::int64_t nowMs) {
  const ExportWaypoint& d = defaultsWaypoint(r);
  const double lengthNm = r.wpts.back().hoursFromEtd * (r.speedKn != 0 ? r.speedKn : 1);
  LineWriter out(kCrlf);
  out.line("<nsroute>");
  out.line(fmt::format("    <route_info route_name=\"{}\" next_wpt_id=\"1\" waypoints_count=\"{}\" total_length=\"{}\" "
                       "created=\"{}\" />",
                       xmlEscapeLine(r.name), r.wpts.size(), fixed(lengthNm, 2), compactTime(nowMs, "T")));
  out.line("    <waypoints>");
  out.line(fmt::format("        <defaults pxtd=\"{}\" sxtd=\"{}\" trad=\"{}\" sfcontour=\"0\" sfdepth=\"0\" gcleg=\"0\" />",
                       decimalText(d.xtdPortNm, 3), decimalText(d.xtdStbdNm, 3), decimalText(d.radiusNm, 3)));
  for (std::size_t i = 0; i < r.wpts.size(); ++i) {
    out.line(fmt::format("        <waypoint id=\"{}\" lat=\"{}\" lon=\"{}\" />", i + 1, fixed(r.wpts[i].lat, 7),
                         fixed(r.wpts[i].lon, 7)));
  }
  out.line("    </waypoints>");
  out.line("    <schedules>");
  out.line("        <schedule name=\"\">");
  out.line("            <manual>");
  for (std::size_t i = 0; i < r.wpts.size(); ++i) {
    const std::string etd = i == 0 ? fmt::format(" etd=\"{}\"", compactTime(r.etdMs.value_or(nowMs), "T")) : "";
    out.line(fmt::format("                <waypoint id=\"{}\" speed=\"{}\"{} />", i + 1,
                         fixed(legSpeedKn(r.wpts[i], r), 1), etd));
  }
  out.line("            </manual>");
  out.line("            <calculated />");
  out.line("        </schedule>");
  out.line("    </schedules>");
  out.line("</nsroute>");
  return std::move(out).text(true);
}

std::string rux(const ExportRoute& r, std::int64_t nowMs) {
  LineWriter out(kCrlf);
  out.line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  out.line("");
  out.line(fmt::format("<KM_Route xmlns:xsi=\"{}\" version=\"1.1\" RtName=\"{}\" LastUpdate=\"{}\">", kXsiNamespace,
                       xmlEscapeLine(r.name), kongsbergTime(nowMs)));
  out.line(fmt::format("\t<WayPoints WpCount=\"{}\">", r.wpts.size()));
  for (std::size_t i = 0; i < r.wpts.size(); ++i) {
    const ExportWaypoint& w = r.wpts[i];
    out.line(fmt::format("\t\t<WayPoint Id=\"{}\" WPName=\"{}\" Lat=\"{}\" Lon=\"{}\" TurnRadius=\"{}\" LegType=\"0\" "
                         "XTE=\"{}\" Speed=\"{}\" Danger=\"-1\" RTime=\"0\"/>",
                         i + 1, xmlEscapeLine(foldedName(w)), decimalText(w.lat, 6), decimalText(w.lon, 6),
                         fixed(w.radiusNm, 4), largerLimit(w, 4), fixed(legSpeedKn(w, r), 2)));
  }
  out.line("\t</WayPoints>");
  out.line("</KM_Route>");
  return std::move(out).text(true);
}

// TSH names: en dashes made "-", then escaped on one line.
std::string tshName(std::string_view name) {
  constexpr std::string_view kEnDash = "\u2013";
  std::string s;
  for (std::size_t i = 0; i < name.size();) {
    if (name.substr(i).starts_with(kEnDash)) {
      s += '-';
      i += kEnDash.size();
    } else {
      s += name[i++];
    }
  }
  return xmlEscapeLine(s);
}

std::string rt3(const ExportRoute& r) {
  const auto minutes = [](double deg) { return decimalText(deg * 60, 3); };
  LineWriter out(kCrlf);
  out.line(fmt::format("<TSH_Route RtName=\"{}\" RtVersion=\"3\">", tshName(r.name)));
  out.line("  TSH RtServer route data file. Info: amo.");
  out.line(fmt::format("  <WayPoints WPCount=\"{}\">", r.wpts.size()));
  for (const ExportWaypoint& w : r.wpts) {
    out.line(fmt::format("    <WayPoint ArrivalC=\"0\" TurnRadius=\"{}\" TurnRate=\"0\" StbXTE=\"{}\" PortXTE=\"{}\" "
                         "Lon=\"{}\" Lat=\"{}\" RudderAngle=\"0\" LegType=\"0\" WPName=\"{}\" />",
                         decimalText(w.radiusNm, 3), decimalText(w.xtdStbdNm, 3), decimalText(w.xtdPortNm, 3),
                         minutes(w.lon), minutes(w.lat), tshName(foldedName(w))));
  }
  out.line("  </WayPoints>");
  out.line("  <Calculations CalcCount=\"1\">");
  out.line("      <Calculation CalcName=\"Base Calculation\" CalcOptions=\"0\" CalcForecast=\"0\" CalcDone=\"0\">");
  out.line("          <WayPointExs>");
  for (std::size_t i = 0; i < r.wpts.size(); ++i) {
    out.line("              <WayPointEx ChangedData=\"0\" TimeZone=\"0\" ETA=\"0.000000\" ETD=\"0.000000\" "
             "Stay=\"0.000000\" TTG=\"0.000000\" TotalTime=\"0.000000\" Speed=\"0.000000\"/>");
  }
  out.line("          </WayPointExs>");
  out.line("      </Calculation>");
  out.line("  </Calculations>");
  out.line("</TSH_Route>");
  return std::move(out).text(true);
}

std::string bridgeMate(const ExportRoute& r) {
  std::string name = r.name;
  std::replace_if(name.begin(), name.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!lower.ends_with(".xml")) name += ".xml";
  LineWriter out(kCrlf);
  out.line("<route>");
  out.line(fmt::format("    <Name TYPE=\"STRING\">{}</Name>", xmlEscape(name)));
  for (std::size_t k = 1; k <= r.wpts.size(); ++k) {
    const ExportWaypoint& w = r.wpts[k - 1];
    out.line(fmt::format("    <Waypoint{}>", k));
    out.line(fmt::format("        <Id TYPE=\"LONG\">{}</Id>", k));
    out.line(fmt::format("        <Lat TYPE=\"FLOAT\">{}</Lat>", decimalText(w.lat, 6)));
    out.line(fmt::format("        <Lon TYPE=\"FLOAT\">{}</Lon>", decimalText(w.lon, 6)));
    out.line(fmt::format("        <Radius TYPE=\"FLOAT\">{}</Radius>", fixed(w.radiusNm, 6)));
    for (const char* set : {"CrabAngle", "Speed", "LineOffset"}) {
      out.line(fmt::format("        <{}>", set));
      out.line("            <SetPoint TYPE=\"FLOAT\">0.000000</SetPoint>");
      out.line("            <Active TYPE=\"BOOL\">False</Active>");
      out.line(fmt::format("        </{}>", set));
    }
    out.line(fmt::format("    </Waypoint{}>", k));
  }
  out.line("</route>");
  return std::move(out).text(true);
}

std::string nacos(const ExportRoute& r) {
  LineWriter out(kCrlf);
  out.line("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
  out.line(fmt::format("<RouteModel xmlns:xsi=\"{}\" xmlns:xsd=\"{}\" xmlns=\"{}\">", kXsiNamespace, kXsdNamespace,
                       kSamRouteNamespace));
  out.line(fmt::format("    <Name xmlns=\"\">{}</Name>", xmlEscapeLine(r.name)));
  for (std::size_t i = 0; i < r.wpts.size(); ++i) {
    const ExportWaypoint& w = r.wpts[i];
    out.line("    <Waypoints xmlns=\"\">");
    const std::string name = xmlEscapeLine(foldedName(w));
    if (i == 0) {
      out.line("        <Name>Initial waypoint</Name>");
    } else {
      out.line(name.empty() ? std::string("        <Name />") : fmt::format("        <Name>{}</Name>", name));
    }
    out.line(fmt::format("        <Latitude>{}</Latitude>", geo::radiansText(w.lat)));
    out.line(fmt::format("        <Longitude>{}</Longitude>", geo::radiansText(w.lon)));
    out.line("        <SailMode>1</SailMode>");
    out.line(fmt::format("        <Radius>{}</Radius>", m1(i == 0 ? defaultsWaypoint(r).radiusNm : w.radiusNm)));
    out.line("    </Waypoints>");
  }
  out.line("</RouteModel>");
  return std::move(out).text(true);
}

std::string eglobeRte(const ExportRoute& r, std::int64_t nowMs) {
  const auto limit = [](const ExportWaypoint& w) { return m1(std::max(w.xtdPortNm, w.xtdStbdNm)); };
  const ExportWaypoint& d = defaultsWaypoint(r);
  LineWriter out(kCrlf);
  out.line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  out.line("<!DOCTYPE root>");
  out.line(fmt::format("<route name=\"{}\" xmlns=\"{}\" version=\"5\">", xmlEscapeLine(r.name), kEglobeNamespace));
  out.line("    <metadata>");
  out.line("        <author>SevenCs eGlobe 2.0.0.50</author>");
  out.line(fmt::format("        <timestamp>{}</timestamp>", isoSeconds(nowMs, "Z")));
  out.line("    </metadata>");
  out.line("    <defaults>");
  out.line("        <xte>");
  out.line(fmt::format("            <both-sided>{}</both-sided>", limit(d)));
  out.line("        </xte>");
  out.line(fmt::format("        <turningRadius>{}</turningRadius>", m1(d.radiusNm)));
  out.line("        <plannedSpeed>0</plannedSpeed>");
  out.line("    </defaults>");
  out.line("    <routecheck>");
  out.line("        <routeLastCheck>1970-01-01T00:00:00Z</routeLastCheck>");
  out.line("        <routeCheckProvider>eGlobeBackup</routeCheckProvider>");
  out.line("        <routeCheckDraft>15</routeCheckDraft>");
  out.line("        <routeCheckSafeContour>15</routeCheckSafeContour>");
  out.line("        <routeCheckAirDraft>50</routeCheckAirDraft>");
  out.line("    </routecheck>");
  out.line("    <waypoints>");
  for (const ExportWaypoint& w : r.wpts) {
    const std::string name = xmlEscapeLine(foldedName(w));
    out.line(name.empty() ? std::string("        <waypoint>") : fmt::format("        <waypoint name=\"{}\">", name));
    out.line(fmt::format("            <position longitude=\"{}\" latitude=\"{}\"/>", p15(w.lon), p15(w.lat)));
    out.line(fmt::format("            <turningRadius>{}</turningRadius>", m1(w.radiusNm)));
    out.line("            <tidalLevel>0</tidalLevel>");
    out.line("            <legType>rhumbline</legType>");
    out.line("            <xte merge=\"false\">");
    out.line(fmt::format("                <both-sided>{}</both-sided>", limit(w)));
    out.line("            </xte>");
    out.line("            <antiGroundingStatus>notChecked</antiGroundingStatus>");
    out.line("            <weatherOptimizable>false</weatherOptimizable>");
    out.line("            <timeZone>0</timeZone>");
    out.line("        </waypoint>");
  }
  out.line("    </waypoints>");
  out.line("</route>");
  return std::move(out).text(true);
}

std::string bonVoyage(const ExportRoute& r, std::int64_t nowMs) {
  const std::int64_t t0 = r.etdMs.value_or(nowMs);
  LineWriter out(kCrlf);
  out.line("<?xml version=\"1.0\" standalone=\"yes\" ?>");
  out.line(fmt::format("<Voyage dir=\"{}\">", xmlEscapeLine(r.name)));
  out.line("<TrackInfo version=\"7.0.0\" release=\"1\" voyageId=\"\" trackCode=\"\" shipName=\"UNKNOWN VESSEL\" "
           "callSign=\"XXXXX\" calmSeaSpeed=\"24.00\" charterPartySpeed=\"\" draft=\"13.50\" beam=\"43.20\" "
           "length=\"317.22\" rpm=\"100.40\" slip=\"10.00\" ncrSpeed=\"24.00\" powerRatio=\"1.00\" "
           "ncrFuelRate=\"240.00\" ncrPower=\"51390.00\" mtWave=\"12.69\" mtParam=\"4.00\" mtSync=\"4.00\" "
           "mtBroach=\"12.69\" navFrom=\"1\">");
  for (std::size_t i = 0; i < r.wpts.size(); ++i) {
    const ExportWaypoint& w = r.wpts[i];
    const bool first = i == 0;
    const bool last = i + 1 == r.wpts.size();
    const std::int64_t at =
        first ? t0 : t0 + static_cast<std::int64_t>(std::llround(w.hoursFromEtd * 3600)) * 1000;
    out.line(fmt::format("\t\t<Position id=\"\" Type=\"{}\" Date=\"{}\" Lat=\"{}\" Lon=\"{}\" Navigation=\"{}\"{}/>",
                         first ? "BR" : last ? "ER" : "WP", isoSeconds(at, "-00:00"), decimalText(w.lat, 4),
                         decimalText(w.lon, 4), last ? "" : "RL", first ? " TimeFix=\"1\"" : ""));
  }
  out.line("\t</TrackInfo>");
  out.line("</Voyage>");
  return std::move(out).text(true);
}

}  // namespace

std::optional<std::string> writeXmlRouteFormat(std::string_view id, const ExportRoute& route, std::int64_t nowMs) {
  if (route.wpts.empty()) return std::nullopt;
  if (id == "gpx") return gpx(route, nowMs);
  if (id == "furunoGpx") return furunoGpx(route, nowMs);
  if (id == "kml") return kml(route);
  if (id == "spos") return spos(route, nowMs);
  if (id == "rt4") return rt4(route, nowMs);
  if (id == "rux") return rux(route, nowMs);
  if (id == "rt3") return rt3(route);
  if (id == "bridgeMate") return bridgeMate(route);
  if (id == "nacos") return nacos(route);
  if (id == "sperry") return writeSperryRoute(route, nowMs);
  if (id == "eglobeRte") return eglobeRte(route, nowMs);
  if (id == "rtx") return writeMarisRtx(route, nowMs);
  if (id == "bonVoyage") return bonVoyage(route, nowMs);
  return std::nullopt;
}

}  // namespace korvanta::exchange
