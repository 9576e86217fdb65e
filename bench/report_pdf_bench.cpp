// The voyage report as a PDF, natively: Rotterdam → Singapore planned on the data build at 14 kn
// with the zone table, the load-line zones and the small-scale coastline. Times the whole making
// of the file from the planned voyage (route-file figures, report model, page layouts, PDF with
// subset fonts) and, apart, the PDF writing alone; reports the file's size in bytes (counter
// "bytes"). Asserts nothing. Targets: the whole report within 300 ms, at most 400 KB.
//
//   build/bin/bench_report_pdf
//
// Needs the data build's files and the report fonts copied beside the programs.
#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <sstream>

#include "bench_data.hpp"
#include "pdf/pdf_writer.hpp"
#include "reports/passage_plan.hpp"
#include "reports/report_input.hpp"
#include "zones/zone_waypoints.hpp"

namespace {

using namespace korvanta;

struct Setup {
  bench::PlannedVoyage planned;
  std::shared_ptr<const zones::RiskZoneSet> zones;
  std::vector<zones::LoadLineZone> loadLines;
  reports::Coastline coastline;
  std::optional<reports::FontSet> fonts;
  bool ok = false;
};

const Setup& setup() {
  static const Setup s = [] {
    Setup x;
    x.planned = bench::planRotterdamSingapore();
    x.zones = std::make_shared<const zones::RiskZoneSet>(zones::readRiskZones(bench::readDataText("zones.json")).set);
    x.loadLines = zones::readLoadLines(bench::readDataText("loadline.json")).zones;
    std::string error;
    x.coastline = reports::readCoastline(bench::readDataText("land_overview.geojson"), error).value_or(reports::Coastline{});
    std::array<std::string, reports::kFaceCount> files;
    for (std::size_t i = 0; i < reports::kFaceCount; ++i) {
      std::ifstream in(std::string(KORVANTA_REPORT_FONT_DIR) + "/" + std::string(reports::faceFile(static_cast<reports::Face>(i))),
                       std::ios::binary);
      std::ostringstream b;
      b << in.rdbuf();
      files[i] = b.str();
    }
    x.fonts = reports::FontSet::read(files, error);
    x.planned.input.zones = std::make_shared<const zones::ZoneCrossingIndex>(x.zones);
    x.planned.input.etdMs = 1'797'753'600'000;
    x.ok = x.planned.ok && x.fonts && !x.zones->zones.empty();
    return x;
  }();
  return s;
}

reports::DrawDoc drawReport(const Setup& s) {
  const exchange::ExportInput& in = s.planned.input;
  const reports::ExportFigures figures = reports::exportFigures(in);
  reports::VoyageReportInput r;
  for (const geo::LatLon& p : in.line) r.coords.push_back({p.lon, p.lat});
  for (std::size_t i = 1; i < in.line.size(); ++i)
    r.totalNm += geo::gcDistanceNm(in.line[i - 1].lat, in.line[i - 1].lon, in.line[i].lat, in.line[i].lon);
  r.speedKn = 14;
  r.etdMs = in.etdMs;
  r.from = {in.stops.front().name, "", "NLRTM", in.stops.front().pos.lon, in.stops.front().pos.lat, "Europe/Amsterdam", false};
  r.to = {in.stops.back().name, "", "SGSIN", in.stops.back().pos.lon, in.stops.back().pos.lat, "Asia/Singapore", false};
  r.file = figures.file;
  r.points = figures.points;
  r.zones = s.zones.get();
  r.loadline = &s.loadLines;
  r.plannedMs = 1'797'753'600'000;
  return reports::passagePlan(reports::buildVoyageReport(r), {&*s.fonts, &s.coastline, std::nullopt});
}

void BM_VoyageReportPdf(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("data build, zone table or report fonts missing");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string error;
    const std::optional<std::string> pdf = pdf::pdfBytes(drawReport(s), *s.fonts, error);
    bytes = pdf ? pdf->size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_VoyageReportPdf)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PdfWriterOnly(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("data build, zone table or report fonts missing");
    return;
  }
  const reports::DrawDoc doc = drawReport(s);
  for (auto _ : state) {
    std::string error;
    benchmark::DoNotOptimize(pdf::pdfBytes(doc, *s.fonts, error));
  }
}
BENCHMARK(BM_PdfWriterOnly)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
