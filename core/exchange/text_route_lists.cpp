// Route lists: Furuno / ASCII Full, CSV position, spreadsheet, Admiralty, eGlobe CB, Chart Pilot,
// TOTEM Plus and the JRC route sheet. Forms as in text_forms.hpp; "leg values" of a waypoint
// (speed, cross-track limits) belong to the leg that ends there.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "exchange/text_forms.hpp"
#include "exchange/text_writers.hpp"
#include "geo/coord_text.hpp"

namespace korvanta::exchange::text {
namespace {

constexpr double kRadToDeg = 180 / std::numbers::pi;

std::string f(double value, int decimals) { return geo::fixedText(value, decimals); }

long metres(double nm) { return std::lround(nm * kMetresPerNm); }

// Rate of turn in degrees a minute at `speedKn` on a turn of `radiusNm`.
double rateOfTurn(double speedKn, double radiusNm) { return speedKn / radiusNm * kRadToDeg / 60; }

}  // namespace

// ---- Furuno route list, ASCII Full, ASCII Full with asymmetric XTD ----

std::string writeFurunoList(const ExportRoute& route, FurunoList variant) {
  struct Widths {
    int radius, speed, course, length;
  };
  const Widths w = variant == FurunoList::Furuno ? Widths{1, 1, 1, 2} : Widths{2, 3, 3, 5};
  const bool oneLimit = variant == FurunoList::Ascii;
  std::vector<std::string> lines;
  lines.push_back("MAX_POWER\tSPEED\tETDWPNO\tETAWPNO\tOPTIMIZED\tBUDGET");
  lines.push_back(joinFields({"100", z(route.speedKn, 1, 1), "000", "000", "MaxSpeed ", "00000000.00"}, "\t"));
  lines.push_back(
      "ETD_YEAR\tETD_MONTH\tETD_DAY\tETD_HOUR\tETD_MINUTE\tETA_YEAR\tETA_MONTH\tETA_DAY\t\t\tETA_HOUR\tETA_MINUTE");
  const auto timeFields = [&](std::optional<std::int64_t> ms) {
    return ms ? utcText(*ms, "%Y\t%m\t%d\t%H\t%M") : std::string("0000\t00\t00\t00\t00");
  };
  std::optional<std::int64_t> eta;
  if (route.etdMs) eta = etaMs(*route.etdMs, route.wpts.back());
  lines.push_back(timeFields(route.etdMs) + "\t" + timeFields(eta));
  lines.push_back(std::string("NAME\tLAT\tLON\tLEG_TYPE\tTURN_RADIUS\t") +
                  (oneLimit ? "CHN_LIMIT" : "CHN_LIMIT_PORT\tCHN_LIMIT_STBD") +
                  "\tPLANNED_SPEED\tSPEED_MIN\t\t\tSPEED_MAX\tCOURSE\tLENGTH\t\tDO_PLAN\tHFO_PLAN\tHFO_LEFT\tDO_LEFT"
                  "\tETA_DAY\tETA_TIME");
  for (std::size_t i = 0; i < route.wpts.size(); ++i) {
    const ExportWaypoint& p = route.wpts[i];
    std::vector<std::string> row{cut(spaced(p.name, "\t\r\n"), 8), dm(p.lat, true), dm(p.lon, false), "RHUMBLINE",
                                 z(p.radiusNm, w.radius, 1), z(static_cast<double>(metres(p.xtdPortNm)), 5, 0)};
    if (!oneLimit) row.push_back(z(static_cast<double>(metres(p.xtdStbdNm)), 5, 0));
    for (double kn : {legSpeedKn(route, p), p.speedMinKn, p.speedMaxKn}) row.push_back(z(kn, w.speed, 1));
    row.push_back(z(i == 0 ? 0 : legCourseDeg(route, i), w.course, 1));
    row.push_back(z(i == 0 ? 0 : legNm(route, i), w.length, 2));
    row.insert(row.end(), {"00000.0", "00000.0", "00000", "00000"});
    if (route.etdMs) {
      const std::int64_t at = etaMs(*route.etdMs, p);
      row.insert(row.end(), {utcText(at, "%Y.%m.%d"), utcText(at, "%H:%M")});
    } else {
      row.insert(row.end(), {"0000.00.00", "00:00"});
    }
    lines.push_back(joinFields(row, "\t"));
  }
  return joinLines(lines, kCrLf);
}

// ---- CSV Position ----

std::string writeCsvPosition(const ExportRoute& route, std::int64_t nowMs) {
  const auto clean = [](std::string_view name) { return trimmed(spaced(name, "\",\r\n")); };
  constexpr const char* kStamp = "%Y-%m-%d %H:%M:%S";
  std::vector<std::string> lines;
  lines.push_back(clean(route.name) + ",," + utcText(route.etdMs.value_or(0), kStamp) + "," + utcText(nowMs, kStamp));
  for (const ExportWaypoint& p : route.wpts) lines.push_back(clean(p.name) + "," + f(p.lat, 6) + "," + f(p.lon, 6) + ",");
  return joinLines(lines, kCrLf);
}

// ---- Spreadsheet (Excel, Numbers, Sheets) ----

std::string writeSpreadsheet(const ExportRoute& route) {
  // A quoted text cell that a spreadsheet never takes for a formula.
  const auto cell = [](std::string_view text) {
    const std::string v = spaced(text, "\r\n\t");
    std::string out(1, '"');
    if (!v.empty() && (v[0] == '=' || v[0] == '+' || v[0] == '-' || v[0] == '@')) out += '\'';
    for (char c : v) {
      out += c;
      if (c == '"') out += '"';
    }
    out += '"';
    return out;
  };
  std::vector<std::string> lines;
  std::vector<std::string> header;
  for (const char* h : {"No.", "Name", "Latitude", "Longitude", "Course", "Leg (NM)", "Total (NM)", "Turn radius (NM)",
                        "XTD port (NM)", "XTD stbd (NM)", "Speed (kn)", "Hours from ETD"}) {
    header.push_back(cell(h));
  }
  lines.push_back(joinFields(header, ","));
  double totalNm = 0;
  for (std::size_t i = 0; i < route.wpts.size(); ++i) {
    const ExportWaypoint& p = route.wpts[i];
    std::string course;
    std::string leg;
    if (i > 0) {
      const double nm = legNm(route, i);
      totalNm += nm;
      course = f(legCourseDeg(route, i), 1);
      leg = f(nm, 3);
    }
    lines.push_back(joinFields({std::to_string(i + 1), cell(p.name), cell(dm(p.lat, true)), cell(dm(p.lon, false)), course,
                                leg, f(totalNm, 3), f(p.radiusNm, 3), f(p.xtdPortNm, 3), f(p.xtdStbdNm, 3),
                                f(legSpeedKn(route, p), 1), f(p.hoursFromEtd, 2)},
                               ","));
  }
  return "\xEF\xBB\xBF" + joinLines(lines, kCrLf);
}

// ---- Admiralty Digital Catalogue ----

std::string writeAdmiralty(const ExportRoute& route) {
  std::vector<std::string> lines;
  for (const ExportWaypoint& p : route.wpts) lines.push_back(f(p.lat, 6) + "\t" + f(p.lon, 6));
  return joinLines(lines, kCrLf);
}

// ---- SevenCs eGlobe CB ----

std::string writeEglobeCb(const ExportRoute& route) {
  std::vector<std::string> lines;
  for (const ExportWaypoint& p : route.wpts) {
    lines.push_back(geo::decimalText(p.lat, 12) + ";" + geo::decimalText(p.lon, 12) + ";RhumbLine;" +
                    trimmed(spaced(p.name, "\r\n\t")));
  }
  return joinLines(lines, kCrLf, false);
}

// ---- Chart Pilot 1100 ----

std::string writeChartPilot(const ExportRoute& route, std::int64_t nowMs) {
  const std::int64_t t = route.etdMs.value_or(nowMs);
  std::vector<std::string> lines;
  lines.push_back("#;CatalogName;" + utcText(t, "%Y") + ";");
  lines.push_back("#;MapName;" + trimmed(spaced(route.name, ";\r\n")) + ";");
  lines.push_back("#;MapNumber;" + std::to_string(std::stoi(utcText(t, "%S"))) + ";");
  lines.push_back("@;No.;Remark;Latitude    Longitude;Dist;TrkDst;Track;ETA;");
  double totalNm = 0;
  for (std::size_t i = 0; i < route.wpts.size(); ++i) {
    const ExportWaypoint& p = route.wpts[i];
    std::string row = fmt::format("{:04};{};{} {};", i + 1, padRight(trimmed(cut(spaced(p.name, ";\r\n\t"), 18)), 18),
                                  dm(p.lat, true, 3, ":"), dm(p.lon, false, 3, ":"));
    if (i == 0) {
      row += "      ;   0.00;     ;              ;";
    } else {
      const double nm = legNm(route, i);
      totalNm += nm;
      row += padLeft(f(nm, 2), 6) + ";" + padLeft(f(totalNm, 2), 6) + ";" + z(legCourseDeg(route, i), 3, 1) + ";" +
             utcText(etaMs(t, p), "%d.%m.%y %H:%M") + ";";
    }
    lines.push_back(row);
  }
  return joinLines(lines, kCrLf);
}

// ---- TOTEM Plus ----

std::string writeTotem(const ExportRoute& route) {
  constexpr std::size_t kRows = 299;  // the file's fixed table
  const auto name = [](std::string_view text) {
    std::string v = trimmed(cut(spaced(text, ",\r\n\t", "\""), 20));
    return v.empty() ? std::string("---") : v;
  };
  std::vector<std::string> lines;
  lines.push_back(
      "Route Name/WPT Num,WPT Name,WPT Latitude,WPT Longtitude,From,To,XTE(NM),PlnSpd(kn),ROT(Deg/Min),Radius(NM),Type");
  for (std::size_t i = 0; i < route.wpts.size(); ++i) {
    const ExportWaypoint& p = route.wpts[i];
    std::string row = fmt::format("{},{},{},{},", i + 1, name(p.name), sig(p.lat, 15), sig(p.lon, 15));
    if (i + 1 == route.wpts.size()) {
      row += R"("","","","","","","")";
    } else {
      // The row's leg runs from this waypoint to the next, and carries that leg's values.
      const ExportWaypoint& next = route.wpts[i + 1];
      const std::string speed = f(legSpeedKn(route, next), 1);
      const std::string radius = f(p.radiusNm, 2);
      const double writtenRadius = std::stod(radius);
      const std::string rot = writtenRadius > 0 ? f(rateOfTurn(std::stod(speed), writtenRadius), 2) : "40.00";
      row += joinFields({name(p.name), name(next.name), f(std::max(next.xtdPortNm, next.xtdStbdNm), 5), speed, rot,
                         radius, "Rhumb"},
                        ",");
    }
    lines.push_back(row);
  }
  for (std::size_t i = route.wpts.size(); i < kRows; ++i) lines.push_back(R"("","","","","","","","","","","")");
  return joinLines(lines, kCrLf);
}

// ---- JRC route sheet ----

std::string writeJrcCsv(const ExportRoute& route) {
  // Double quotes removed, runs of commas and white space made one space.
  const auto clean = [](std::string_view text) {
    std::string out;
    for (char c : text) {
      if (c == '"') continue;
      const bool gap = c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
      if (gap) {
        if (out.empty() || out.back() != ' ') out += ' ';
      } else {
        out += c;
      }
    }
    return trimmed(out);
  };
  const auto coordinate = [](double value, bool isLat) {
    const geo::DegMin d = geo::splitDegMin(value, isLat, 3);
    return fmt::format("{:0{}},{},{}", d.deg, isLat ? 2 : 3, z(d.min, 2, 3), d.hemi);
  };
  const std::string routeName = clean(route.name);
  std::vector<std::string> lines;
  lines.push_back("// ROUTE SHEET exported by JRC ECDIS.");
  lines.push_back("// <<NOTE>>This strings // indicate comment column/cells. You can edit freely.");
  lines.push_back("// " + cut(routeName, 10) + ",<Normal>," + cut(routeName, 32));
  lines.push_back("// WPT No.,LAT,,,LON,,,PORT[NM],STBD[NM],Arr. Rad[NM],Speed[kn],Sail(RL/GC),ROT[deg/min],"
                  "Turn Rad[NM],Time Zone,,Name");
  for (std::size_t i = 0; i < route.wpts.size(); ++i) {
    const ExportWaypoint& p = route.wpts[i];
    std::string row = fmt::format("{:03},{},{},", i, coordinate(p.lat, true), coordinate(p.lon, false));
    if (i == 0) {
      row += "***,***,***,***,***,***,***";
    } else {
      const double speed = std::clamp(legSpeedKn(route, p), 1.0, 99.9);
      const double turnNm = std::clamp(p.radiusNm, 0.1, 9.99);
      row += joinFields({f(std::clamp(p.xtdPortNm, 0.01, 5.0), 2), f(std::clamp(p.xtdStbdNm, 0.01, 5.0), 2),
                         f(std::clamp(p.radiusNm, 0.01, 9.99), 2), z(speed, 3, 1), "RL", f(rateOfTurn(speed, turnNm), 2),
                         f(turnNm, 2)},
                        ",");
    }
    lines.push_back(row + ",00:00,E," + cut(clean(p.name), 32));
  }
  return joinLines(lines, kCrLf);
}

}  // namespace korvanta::exchange::text
