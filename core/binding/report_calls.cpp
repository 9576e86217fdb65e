// The report functions of the call surface.
//
// Shapes used below:
//   Stop   as voyage_calls.cpp; read here: id, name, tz, locode, pilot, portName, facilityName
//   Doc    the drawing list as reports/draw_json.hpp writes it
//
// | fn            | arguments                                              | answer                              |
// |---------------|--------------------------------------------------------|-------------------------------------|
// | "reportFonts" | {}                                                     | {files: [name], faces: {disp: name, |
// |               |                                                        |  …}, loaded: every file handed over}|
// | "passagePlan" | as the session's "exportRoute" without format, plus    | {name: "VOYAGE REPORT … .pdf",      |
// |               |  reportStops: [Stop] (first and last), passages: [name]|  doc: Doc, pages}                   |
// |               |  (the route's), totalNm, totalHours? (the route's own  |  | {error} (fonts, zone table or    |
// |               |  timing), nowMs (the planned date), format?: "pdf"     |  load lines not loaded, fewer than  |
// |               |  (default) | "docx"                                    |  two stops); "docx": {name: "… .docx"|
// |               |                                                        |  , dataB64} (the Word version)      |
//
// Loads (kv_load): "reportFont:<name>" with the bytes of one file of "reportFonts"; "reportCoast"
// with the map's land polygons (land_overview.geojson). A voyage report without the coastline
// draws the map's sea and track only.
#include "binding/report_calls.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>

#include "binding/json_args.hpp"
#include "binding/risk_zone_calls.hpp"
#include "binding/zone_calls.hpp"
#include "reports/draw_json.hpp"
#include "reports/passage_plan.hpp"
#include "reports/report_input.hpp"
#include "reports/report_model.hpp"
#include "reports/voyage_docx.hpp"
#include "text/base64.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;
using args::field;
using args::text;

constexpr std::string_view kFontKind = "reportFont:";
constexpr const char* kFontsMissing = "the report fonts are not loaded";
// Without its tables the report would say the route crosses no area and the ports lie ashore.
constexpr const char* kZonesMissing = "the zone table is not loaded";
constexpr const char* kLoadLinesMissing = "the load-line zones are not loaded";

struct ReportData {
  std::array<std::string, reports::kFaceCount> files;  // bytes per face, as handed over
  std::shared_ptr<const reports::FontSet> fonts;       // once every face has its file
  std::shared_ptr<const reports::Coastline> coast;
};

ReportData& reportData() {
  static ReportData d;
  return d;
}

// A departure or arrival for the report: a pilot stop is named after its port, with the pilot
// boarding place beside it.
reports::ReportStop reportStop(const json& s, const std::string& where) {
  if (!s.is_object()) throw std::invalid_argument(where + " must be a stop record");
  reports::ReportStop r;
  const bool pilot = args::flag(s, "pilot");
  r.name = pilot && !text(s, "portName").empty() ? text(s, "portName") : text(s, "name");
  if (pilot) r.pilot = text(s, "facilityName", text(s, "name"));
  r.locode = text(s, "locode");
  r.lat = args::number(s, "lat");
  r.lon = args::number(s, "lon");
  args::checkPosition(r.lat, r.lon, where + ": ");
  r.tz = text(s, "tz");
  r.free = text(s, "id").starts_with("wp:");
  return r;
}

}  // namespace

std::optional<json> reportAnswer(std::string_view fn, const json&) {
  if (fn != "reportFonts") return std::nullopt;
  json files = json::array();
  json faces = json::object();
  for (std::size_t i = 0; i < reports::kFaceCount; ++i) {
    const auto face = static_cast<reports::Face>(i);
    const std::string file(reports::faceFile(face));
    faces[std::string(reports::faceKey(face))] = file;
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
  }
  return json{{"files", files}, {"faces", faces}, {"loaded", reportData().fonts != nullptr}};
}

std::optional<json> loadReportData(std::string_view kind, std::string_view bytes) {
  ReportData& d = reportData();
  if (kind == "reportCoast") {
    std::string error;
    std::optional<reports::Coastline> coast = reports::readCoastline(bytes, error);
    if (!coast) return json{{"error", error}};
    d.coast = std::make_shared<const reports::Coastline>(std::move(*coast));
    return json{{"rings", d.coast->size()}};
  }
  if (!kind.starts_with(kFontKind)) return std::nullopt;
  const std::string_view file = kind.substr(kFontKind.size());
  bool known = false;
  for (std::size_t i = 0; i < reports::kFaceCount; ++i) {
    if (reports::faceFile(static_cast<reports::Face>(i)) != file) continue;
    d.files[i] = std::string(bytes);
    known = true;
  }
  if (!known) return json{{"error", std::string(file) + ": not a report font"}};
  std::string error;
  for (const std::string& f : d.files) {
    if (f.empty()) return json{{"loaded", false}};
  }
  std::optional<reports::FontSet> set = reports::FontSet::read(d.files, error);
  if (!set) {
    // The file just handed over is the one to blame when the others read before.
    for (std::size_t i = 0; i < reports::kFaceCount; ++i) {
      if (reports::faceFile(static_cast<reports::Face>(i)) == file) d.files[i].clear();
    }
    return json{{"error", error}};
  }
  d.fonts = std::make_shared<const reports::FontSet>(std::move(*set));
  return json{{"loaded", true}};
}

json passagePlanJson(const exchange::ExportInput& in, const json& a) {
  const ReportData& d = reportData();
  if (!d.fonts) throw std::invalid_argument(kFontsMissing);
  const json* stops = field(a, "reportStops");
  if (stops == nullptr || !stops->is_array() || stops->size() < 2)
    throw std::invalid_argument("reportStops must list the departure and the arrival");

  const std::shared_ptr<const zones::RiskZoneSet> zoneTable = riskZoneTable();
  if (!zoneTable) throw std::invalid_argument(kZonesMissing);
  const std::vector<zones::LoadLineZone>& loadLines = loadLineTable();
  if (loadLines.empty()) throw std::invalid_argument(kLoadLinesMissing);
  const reports::ExportFigures figures = reports::exportFigures(in);

  reports::VoyageReportInput r;
  r.coords = args::coordList(a, "coords");
  r.totalNm = args::number(a, "totalNm");
  // The route's own timing where it has one (a current-optimised route), else the set speed.
  const std::optional<double> hours = args::optionalNumber(a, "totalHours");
  r.speedKn = hours && *hours > 0 ? r.totalNm / *hours : in.speedKn;
  r.etdMs = in.etdMs;
  r.from = reportStop(stops->front(), "reportStops[0]");
  r.to = reportStop(stops->back(), "reportStops[" + std::to_string(stops->size() - 1) + "]");
  if (const json* via = field(a, "passages")) r.via = args::textsOf(*via, "passages");
  r.file = figures.file;
  r.points = figures.points;
  r.coH = in.settings.exp.coH;
  r.zones = zoneTable.get();
  r.loadline = &loadLines;
  r.corridorNm = in.settings.navwarnNm;
  r.plannedMs = static_cast<std::int64_t>(args::number(a, "nowMs"));
  const reports::VoyageReport report = reports::buildVoyageReport(r);
  const std::string base = reports::voyageFileBase(r.from, r.to, r.plannedMs);
  if (text(a, "format", "pdf") == "docx") {
    // The Word version: the report fonts embedded; the pictures' places hold their texts (the
    // page has no raster of the drawing list).
    reports::DocxAssets assets;
    assets.fonts = reports::wordFonts(*d.fonts);
    return {{"name", base + ".docx"}, {"dataB64", korvanta::text::base64(reports::voyageDocx(report, assets))}};
  }
  const reports::DrawDoc doc = reports::passagePlan(report, {d.fonts.get(), d.coast.get(), std::nullopt});
  return {{"name", base + ".pdf"},
          {"pages", doc.pages.size()},
          {"doc", reports::drawDocJson(doc)}};
}

}  // namespace korvanta::binding
