// Sperry Marine VisionMaster route data set: a data-set document that carries its own schema
// (three tables: Summaries, ControlPoints, CriticalPoints) ahead of the rows. CRLF line ends.
//
// Units as VisionMaster stores them: positions in radians (rad12), speeds in metres per second
// (r17 of kn × 1852 / 3600), turn radii in metres rounded to 3 decimals, off-track limits in whole
// metres. Names: anything outside printable ASCII made "?", cut to 32, & < > escaped.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "exchange/ascii_fold.hpp"
#include "exchange/writer_text.hpp"
#include "exchange/xml_formats.hpp"
#include "geo/coord_text.hpp"
#include "geo/geodesy.hpp"
#include "text/utf8.hpp"

namespace korvanta::exchange {
namespace {

constexpr std::size_t kSperryNameChars = 32;
constexpr double kFallbackSpeedKn = 10;  // when neither leg nor route has a speed
constexpr double kMaxSpeedKn = 99;       // the speed window's upper end is held below this

std::string sperryName(std::string_view name) {
  std::string clean;
  for (std::size_t i = 0; i < name.size();) {
    const char32_t cp = text::nextCodePoint(name, i);
    clean += (cp >= 0x20 && cp <= 0x7E) ? static_cast<char>(cp) : '?';
  }
  if (clean.size() > kSperryNameChars) clean.resize(kSperryNameChars);
  return xmlEscape(clean, kXmlMarkup);
}

std::string sperryTime(std::int64_t ms) {
  const UtcFields t = utcFields(ms);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.000+00:00", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string metresPerSecond(double kn) { return r17(kn * geo::kMetresPerNm / 3600); }
std::string wholeMetres(double nm) { return fmt::format("{}", std::llround(nm * geo::kMetresPerNm)); }

// The inline schema: one field of a table.
struct Field {
  std::string_view name;
  std::string_view type;    // "string" or an xs type
  std::string_view length;  // maxLength of a string
  bool optional = false;
};

void schemaTable(LineWriter& out, std::string_view table, std::initializer_list<Field> fields) {
  out.line(fmt::format("          <xs:element name=\"{}\" msdata:Locale=\"\">", table));
  out.line("            <xs:complexType>");
  out.line("              <xs:sequence>");
  for (const Field& f : fields) {
    const std::string_view optional = f.optional ? " minOccurs=\"0\"" : "";
    if (f.type != "string") {
      out.line(fmt::format("                <xs:element name=\"{}\" type=\"xs:{}\"{} />", f.name, f.type, optional));
      continue;
    }
    out.line(fmt::format("                <xs:element name=\"{}\"{}>", f.name, optional));
    out.line("                  <xs:simpleType>");
    out.line("                    <xs:restriction base=\"xs:string\">");
    out.line(fmt::format("                      <xs:maxLength value=\"{}\" />", f.length));
    out.line("                    </xs:restriction>");
    out.line("                  </xs:simpleType>");
    out.line("                </xs:element>");
  }
  out.line("              </xs:sequence>");
  out.line("            </xs:complexType>");
  out.line("          </xs:element>");
}

void schemaKey(LineWriter& out, std::string_view table, std::initializer_list<std::string_view> fields) {
  if (table == "Summaries") {
    out.line("      <xs:unique name=\"Constraint1\" msdata:PrimaryKey=\"true\">");
  } else {
    out.line(fmt::format("      <xs:unique name=\"{}_Constraint1\" msdata:ConstraintName=\"Constraint1\" "
                         "msdata:PrimaryKey=\"true\">",
                         table));
  }
  out.line(fmt::format("        <xs:selector xpath=\".//{}\" />", table));
  for (std::string_view f : fields) out.line(fmt::format("        <xs:field xpath=\"{}\" />", f));
  out.line("      </xs:unique>");
}

void schema(LineWriter& out) {
  constexpr std::string_view kLong = "2147483647";
  out.line(fmt::format("  <xs:schema id=\"NewDataSet\" xmlns=\"\" xmlns:xs=\"{}\" "
                       "xmlns:msdata=\"urn:schemas-microsoft-com:xml-msdata\">",
                       kXsdNamespace));
  out.line("    <xs:element name=\"NewDataSet\" msdata:IsDataSet=\"true\" msdata:Locale=\"\">");
  out.line("      <xs:complexType>");
  out.line("        <xs:choice minOccurs=\"0\" maxOccurs=\"unbounded\">");
  schemaTable(out, "Summaries",
              {{"Name", "string", "120"},
               {"DepartureTime", "dateTime", ""},
               {"Distance", "double", ""},
               {"Description", "string", kLong, true},
               {"Notes", "string", kLong, true},
               {"Valid", "boolean", "", true},
               {"LastModified", "dateTime", ""},
               {"ReadOnly", "boolean", "", true}});
  schemaTable(out, "ControlPoints",
              {{"RouteName", "string", "120"},
               {"SequenceNumber", "int", ""},
               {"Name", "string", "32", true},
               {"Latitude", "double", ""},
               {"Longitude", "double", ""},
               {"TurnRadius", "double", ""},
               {"TurnSpeed", "double", ""},
               {"OffTrackAlarmLimitForTurn", "double", ""},
               {"DepartingTrackSpeed", "double", ""},
               {"OffTrackAlarmLimitForDepartingTrack", "double", ""},
               {"DepartingControlLineType", "string", "16"},
               {"MinTurnSpeed", "double", "", true},
               {"MaxTurnSpeed", "double", "", true},
               {"MinDepartingTrackSpeed", "double", "", true},
               {"MaxDepartingTrackSpeed", "double", "", true},
               {"AdditionalData", "string", "1073741823", true},
               {"LeftOffTrackAlarmLimitForTurn", "double", "", true},
               {"RightOffTrackAlarmLimitForTurn", "double", "", true},
               {"LeftOffTrackAlarmLimitForDepartingTrack", "double", "", true},
               {"RightOffTrackAlarmLimitForDepartingTrack", "double", "", true}});
  schemaTable(out, "CriticalPoints",
              {{"RouteName", "string", "120"},
               {"SequenceNumber", "int", ""},
               {"Name", "string", "32", true},
               {"Latitude", "double", ""},
               {"Longitude", "double", ""},
               {"AlertType", "string", "8", true},
               {"AlarmValue", "double", ""},
               {"NotificationType", "string", "8", true},
               {"Description", "string", kLong, true}});
  out.line("        </xs:choice>");
  out.line("      </xs:complexType>");
  schemaKey(out, "Summaries", {"Name"});
  schemaKey(out, "ControlPoints", {"RouteName", "SequenceNumber"});
  schemaKey(out, "CriticalPoints", {"RouteName", "SequenceNumber"});
  out.line("    </xs:element>");
  out.line("  </xs:schema>");
}

}  // namespace

std::string writeSperryRoute(const ExportRoute& r, std::int64_t nowMs) {
  const std::string routeName = sperryName(r.name);
  double totalNm = 0;
  for (std::size_t i = 1; i < r.wpts.size(); ++i) {
    totalNm += geo::rhumbDistanceNm(r.wpts[i - 1].lat, r.wpts[i - 1].lon, r.wpts[i].lat, r.wpts[i].lon);
  }
  LineWriter out(kCrlf);
  out.line("<NewDataSet>");
  schema(out);
  out.line("  <Summaries>");
  out.line(fmt::format("    <Name>{}</Name>", routeName));
  out.line(fmt::format("    <DepartureTime>{}</DepartureTime>", sperryTime(r.etdMs.value_or(nowMs))));
  out.line(fmt::format("    <Distance>{}</Distance>", r17(totalNm * geo::kMetresPerNm)));
  out.line("    <Description>Generated by Korvanta</Description>");
  out.line("    <Notes>Converted from Korvanta</Notes>");
  out.line("    <Valid>true</Valid>");
  out.line(fmt::format("    <LastModified>{}</LastModified>", sperryTime(nowMs)));
  out.line("    <ReadOnly>false</ReadOnly>");
  out.line("  </Summaries>");
  for (std::size_t i = 0; i < r.wpts.size(); ++i) {
    const ExportWaypoint& w = r.wpts[i];
    const ExportWaypoint& next = i + 1 < r.wpts.size() ? r.wpts[i + 1] : w;
    double u = kFallbackSpeedKn;
    for (double s : {next.speedKn, w.speedKn, r.speedKn}) {
      if (s > 0) {
        u = s;
        break;
      }
    }
    const double maxSpeed = std::max(u, std::min(kMaxSpeedKn, 1.2 * u));
    const double radiusNm = (i == 0 && w.radiusNm == 0 && r.wpts.size() > 1) ? r.wpts[1].radiusNm : w.radiusNm;
    const auto element = [&](std::string_view tag, std::string_view value) {
      out.line(fmt::format("    <{0}>{1}</{0}>", tag, value));
    };
    out.line("  <ControlPoints>");
    element("RouteName", routeName);
    element("SequenceNumber", std::to_string(i + 1));
    if (const std::string name = sperryName(foldedName(w)); !name.empty()) element("Name", name);
    element("Latitude", geo::radiansText(w.lat));
    element("Longitude", geo::radiansText(w.lon));
    element("TurnRadius", r17(std::round(radiusNm * geo::kMetresPerNm * 1000) / 1000));
    element("TurnSpeed", metresPerSecond(u));
    element("OffTrackAlarmLimitForTurn", wholeMetres(std::min(w.xtdPortNm, w.xtdStbdNm)));
    element("DepartingTrackSpeed", metresPerSecond(u));
    element("OffTrackAlarmLimitForDepartingTrack", wholeMetres(std::min(next.xtdPortNm, next.xtdStbdNm)));
    element("DepartingControlLineType", "RhumbLine");
    element("MinTurnSpeed", metresPerSecond(0.8 * u));
    element("MaxTurnSpeed", metresPerSecond(maxSpeed));
    element("MinDepartingTrackSpeed", metresPerSecond(0.8 * u));
    element("MaxDepartingTrackSpeed", metresPerSecond(maxSpeed));
    element("AdditionalData", "&lt;AllAdditionalData /&gt;");
    element("LeftOffTrackAlarmLimitForTurn", wholeMetres(w.xtdPortNm));
    element("RightOffTrackAlarmLimitForTurn", wholeMetres(w.xtdStbdNm));
    element("LeftOffTrackAlarmLimitForDepartingTrack", wholeMetres(next.xtdPortNm));
    element("RightOffTrackAlarmLimitForDepartingTrack", wholeMetres(next.xtdStbdNm));
    out.line("  </ControlPoints>");
  }
  out.line("</NewDataSet>");
  return std::move(out).text(true);
}

}  // namespace korvanta::exchange
