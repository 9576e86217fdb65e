// ECDIS route texts: Navi-Sailor Data Tool CVT, Kongsberg K-Bridge RUT, MECys route report,
// SAM Electronics ATLAS/PS-E and the SIMRAD (Navtor) JSON route. Forms as in text_forms.hpp.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "exchange/text_forms.hpp"
#include "exchange/text_writers.hpp"
#include "geo/coord_text.hpp"

namespace korvanta::exchange::text {
namespace {

std::string f(double value, int decimals) { return geo::fixedText(value, decimals); }

std::int64_t unixSeconds(std::int64_t ms) { return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); }

}  // namespace

// ---- Navi-Sailor Data Tool CVT (Windows-1252) ----

std::string writeNaviSailorCvt(const ExportRoute& route) {
  constexpr char kDegreeSign = '\xB0';  // "°" in Windows-1252
  const auto coordinate = [&](double value, bool isLat) {
    const geo::DegMin d = geo::splitDegMin(value, isLat, 6);
    return padLeft(std::to_string(d.deg), 4) + kDegreeSign + z(d.min, 2, 6) + d.hemi;
  };
  std::vector<std::string> lines;
  lines.push_back(";Route " + spaced(route.name, "\r\n"));
  for (std::size_t i = 0; i < route.wpts.size(); ++i) {
    const ExportWaypoint& p = route.wpts[i];
    lines.push_back(";");
    lines.push_back(fmt::format("WP {:03} Name {}", i, spaced(p.name, "\r\n")));
    lines.push_back("Lat" + coordinate(p.lat, true) + " Lon" + coordinate(p.lon, false));
    lines.push_back("RL (Rumb Line)");
    lines.push_back("XTE= " + f(std::max(p.xtdPortNm, p.xtdStbdNm), 2) + "nm");
    lines.push_back("TurnRadius= " + f(p.radiusNm, 2) + "nm");
  }
  return joinLines(lines, kCrLf);
}

// ---- Kongsberg K-Bridge RUT ----

std::string writeKongsbergRut(const ExportRoute& route, std::int64_t nowMs) {
  // Sign ("-" south or west), degrees, whole minutes and seconds, from minutes rounded to 3 decimals.
  const auto position = [](double value, bool isLat) {
    const geo::DegMin d = geo::splitDegMin(value, isLat, 3);
    const double thousandths = std::round(d.min * 1000);
    const double wholeMin = std::floor(thousandths / 1000);
    const double seconds = (thousandths - wholeMin * 1000) / 1000 * 60;
    return fmt::format("{}{:0{}}{:02}{}", d.hemi == 'S' || d.hemi == 'W' ? '-' : ' ', d.deg, isLat ? 2 : 3,
                       static_cast<int>(wholeMin), z(seconds, 2, 2));
  };
  const std::string saved = std::to_string(unixSeconds(nowMs));
  std::vector<std::string> lines{"# KNC / RadEc  originated route planning file. Version 1.2",
                                 "",
                                 "",
                                 "[savetime] " + saved,
                                 "",
                                 "[updatetime] " + saved,
                                 "",
                                 "[valtime] -1",
                                 "",
                                 "[geo]     ",
                                 "",
                                 "[route] \"\"",
                                 "",
                                 "[speedmodefix] 0",
                                 "[speedfix] 0.000",
                                 "[usewaittime] 1",
                                 "[usemaxspeed] 0",
                                 "[rtzrevision] 0"};
  for (std::size_t i = 0; i < route.wpts.size(); ++i) {
    const ExportWaypoint& p = route.wpts[i];
    const std::string name = spaced(p.name, "\"\r\n\t");
    lines.push_back("");
    lines.push_back(trimmed(name).empty() ? fmt::format("[wp] #{}", i + 1) : "[wp] \"" + name + "\"");
    lines.push_back("[pos]  " + position(p.lat, true) + "  " + position(p.lon, false));
    lines.push_back("[radius] " + f(p.radiusNm * kMetresPerNm, 2));
    lines.push_back("[corridor] " + f(std::max(p.xtdPortNm, p.xtdStbdNm) * kMetresPerNm, 0));
    lines.push_back("[sailmode] 0");
    lines.push_back("[speed] " + f(legSpeedKn(route, p), 3));
    lines.insert(lines.end(), {"[maxspeed] 0.000", "[minspeed] 0.000", "[danger] -1", "[wait] 0", "[Message] \"\"",
                               "[freespeed] 0", "[etatime] 0"});
  }
  return joinLines(lines, kCrLf);
}

// ---- MECys route report ----

std::string writeMecysTxt(const ExportRoute& route, std::int64_t nowMs) {
  const std::int64_t t = route.etdMs.value_or(nowMs);
  const std::size_t n = route.wpts.size();
  double totalNm = 0;
  for (std::size_t i = 1; i < n; ++i) totalNm += legNm(route, i);
  std::vector<std::string> lines{"Marine Electronic Co.", "", "", "Route: " + spaced(route.name, "\r\n\t"),
                                 "Start time: " + utcText(t, "%Y/%m/%d %H:%M:%S") + "    UTC",
                                 fmt::format("Number of waypoints: {}", n), "Length: " + f(totalNm, 3) + " NM", "", "",
                                 "Datum: W84", "", ""};
  lines.push_back(joinFields({"  No.", "        LAT   ", "        LON    ", "  SPD,kn", " GS/RL", " XTD P, NM",
                              " XTD S, NM", "   AC, NM", "   RAD, NM", " ROT,deg/min", " TRK,deg", "  DIST, NM",
                              "     TTG  ", "      ETA   ", " Name"},
                             "\t"));
  lines.push_back("");
  for (std::size_t i = 0; i < n; ++i) {
    const ExportWaypoint& p = route.wpts[i];
    const bool first = i == 0;
    const bool last = i + 1 == n;
    // Values of the leg that starts here are those of the next waypoint.
    const ExportWaypoint* next = last ? nullptr : &route.wpts[i + 1];
    const std::string name = spaced(p.name, "\r\n\t");
    lines.push_back(joinFields(
        {padLeft(std::to_string(i + 1), 5), padLeft(dm(p.lat, true, 5).insert(0, 1, ' '), 14),
         padLeft(dm(p.lon, false, 5).insert(0, 1, ' '), 15),
         next ? padLeft(f(legSpeedKn(route, *next), 2), 8) : std::string(8, ' '), "   RL ",
         next ? padLeft(f(next->xtdPortNm, 3), 9) + " " : std::string(10, ' '),
         next ? padLeft(f(next->xtdStbdNm, 3), 9) + " " : std::string(10, ' '), "    0.500",
         first || last ? std::string(10, ' ') : padLeft(f(p.radiusNm, 3), 10),
         first || last ? std::string(12, ' ') : "        0.00",
         next ? padLeft(f(legCourseDeg(route, i + 1), 1), 8) : std::string(8, ' '),
         next ? padLeft(f(legNm(route, i + 1), 2), 10) : std::string(10, ' '),
         first ? std::string(10, ' ') : "     00:00", first ? std::string(12, ' ') : " 01.01 00:00",
         trimmed(name).empty() ? " " : " " + name + " "},
        "\t"));
  }
  return joinLines(lines, kCrLf);
}

// ---- SAM Electronics ATLAS/PS-E ----

std::string writeSamAtlas(const ExportRoute& route, std::int64_t nowMs) {
  const auto g6 = [](double v) { return v > 0 ? sig(v, 6) : std::string("0"); };
  const auto name = [](std::string_view text) { return cut(spaced(text, "\r\n"), 18); };
  const std::string saved = std::to_string(unixSeconds(nowMs));
  std::vector<std::string> lines{"ATLAS/PS-Ev2.0", "[0,5]", name(route.name), "0", "", saved, "1", "[11,1]", "",
                                 "[12,3]", "0", "0", "0"};
  for (std::size_t i = 0; i < route.wpts.size(); ++i) {
    const ExportWaypoint& p = route.wpts[i];
    double radiusNm = p.radiusNm;
    if (i == 0 && !(radiusNm > 0) && route.wpts.size() > 1) radiusNm = route.wpts[1].radiusNm;
    const std::string speed = i == 0 ? "0" : g6(legSpeedKn(route, p) * kMetresPerNm / 3600);
    lines.push_back("[3,28]");
    lines.insert(lines.end(), {geo::radiansText(p.lat, 12), geo::radiansText(p.lon, 12), saved, name(p.name), "", "",
                               "", "", "", "0", "1", "0", "1", g6(radiusNm * kMetresPerNm), "0", "0", "0", speed, "0",
                               "", "0", "0", "", "0", "0", "1", "",
                               g6(std::min(p.xtdPortNm, p.xtdStbdNm) * kMetresPerNm)});
  }
  return joinLines(lines, "\n");
}

// ---- SIMRAD (Navtor) JSON route ----

std::string writeNavtorJson(const ExportRoute& route) {
  const auto quoted = [](std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
      const auto u = static_cast<unsigned char>(c);
      if (c == '\\' || c == '"') {
        out += '\\';
        out += c;
      } else if (u < 0x20) {
        out += fmt::format("\\u{:04x}", u);
      } else {
        out += c;
      }
    }
    return out + "\"";
  };
  constexpr std::string_view kIndent = "         ";
  std::vector<std::string> lines{"{", "   \"format_name\": \"Navtor Route Format\",", "   \"format_version\": 1.0,",
                                 "   \"routes\": [ {", "      \"route_name\": " + quoted(route.name) + ",",
                                 "      \"waypoints\": [ {"};
  for (std::size_t i = 0; i < route.wpts.size(); ++i) {
    const ExportWaypoint& p = route.wpts[i];
    if (i > 0) lines.push_back("      }, {");
    std::vector<std::string> fields{fmt::format("\"id\": {},", i + 1), "\"latitude\": " + sig(p.lat, 15) + ",",
                                    "\"longitude\": " + sig(p.lon, 15) + ",", "\"name\": " + quoted(p.name) + ",",
                                    "\"planned_speed\": " + f(legSpeedKn(route, p), 1) + ",",
                                    "\"port_deviation\": " + geo::decimalText(p.xtdPortNm, 5) + ","};
    if (i > 0 && i + 1 < route.wpts.size()) fields.push_back("\"radius_of_turn\": " + geo::decimalText(p.radiusNm, 5) + ",");
    fields.insert(fields.end(), {"\"revision\": 0,", "\"rhumbline\": true,",
                                 "\"starboard_deviation\": " + geo::decimalText(p.xtdStbdNm, 5)});
    for (const std::string& field : fields) lines.push_back(std::string(kIndent) + field);
  }
  lines.insert(lines.end(), {"      } ]", "   } ]", "}"});
  return joinLines(lines, kCrLf);
}

}  // namespace korvanta::exchange::text
