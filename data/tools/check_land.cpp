// check_land: plans seeded random voyages between large and medium ports with the program's own
// router and measures how far each runs over land on the fine shoreline.
//   check_land --graph graph.enc --ports ports.enc --mask seamask.bin --shoreline shoreline_h.txt
//              --pass pass.geojson --passages passages.geojson --no-water lanes_without_water.txt
//              [--voyages 200] [--seed 1] [--skip-nm 40] [--step-nm 0.5] [--over-nm 1] [--most 2]
//              [--samples yes]
// Each voyage's drawn line is sampled every step (the first and last skip-nm left out, where
// river approaches lie); a sample on land stands for one step over land. Samples the shoreline
// cannot judge are passed over: those inside the canals (MARNET's polygons of the canal
// passages) and the areas of passages.geojson, those on the lane edges the data build's land
// check passes over (the canals' edges and those it found no water path for: rivers and sounds
// the shoreline draws as land), and, as in that check, a run of land from a lane node that is
// itself on land. Voyages with more than
// over-nm over land are listed. Exits 1 when more than `most` percent of the voyages are.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dataset/container.hpp"
#include "engine/graph_loader.hpp"
#include "engine/sea_mask.hpp"
#include "engine/voyage_router.hpp"
#include "file_io.hpp"
#include "geojson_shapes.hpp"
#include "passages.hpp"
#include "shoreline.hpp"
#include "tool_args.hpp"
#include "voyage/ports.hpp"

using namespace korvanta;
using namespace korvanta::databuild;
using nlohmann::json;

namespace {

std::string openDataSet(const std::string& path) {
  dataset::Opened opened = dataset::openContainer(readFile(path));
  if (!opened.error.empty()) throw std::runtime_error(path + ": " + opened.error);
  return opened.bytes;
}

bool largeOrMedium(const voyage::Port& p) {
  std::string size = p.size;
  std::transform(size.begin(), size.end(), size.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return size == "large" || size == "medium" || size == "major";
}

// What the shoreline cannot judge: the canals, the passage areas and the edges without a water
// path.
class Unjudged {
 public:
  Unjudged(const nlohmann::json& marnetAreas, const std::vector<PassageArea>& areas, const std::string& noWaterText) {
    for (const auto& feature : marnetAreas.value("features", nlohmann::json::array())) {
      const std::string tag = feature.at("properties").value("id", "");
      for (const auto& p : marnetPassages())
        if (p.tag == tag && p.canal)
          for (auto& polygon : readPolygons(feature)) polygons_.push_back(std::move(polygon));
    }
    for (const auto& area : areas) polygons_.push_back(area.polygon);
    std::istringstream in(noWaterText);
    geo::LatLon a, b;
    while (in >> a.lat >> a.lon >> b.lat >> b.lon) edges_.push_back({a, b});
  }

  // On one of the listed edges (within 0.25 nm: the drawn line is densified and smoothed between
  // the nodes, so its points are matched to the edges, not its segments).
  bool onEdge(geo::LatLon p) const {
    for (const auto& [x, y] : edges_) {
      const double c = std::cos(p.lat * geo::kDegToRad);
      const double ax = geo::wrapLon(x.lon - p.lon) * c, ay = x.lat - p.lat;
      const double bx = geo::wrapLon(y.lon - p.lon) * c, by = y.lat - p.lat;
      const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
      const double t = len2 > 0 ? std::clamp(-(ax * dx + ay * dy) / len2, 0.0, 1.0) : 0.0;
      if (std::hypot(ax + t * dx, ay + t * dy) * 60.0 < 0.25) return true;
    }
    return false;
  }
  bool area(geo::LatLon p) const {
    for (const auto& polygon : polygons_)
      if (pointInPolygon(polygon, {p.lon, p.lat})) return true;
    return false;
  }

 private:
  std::vector<Polygon> polygons_;
  std::vector<std::pair<geo::LatLon, geo::LatLon>> edges_;
};

struct LandRun {
  double landNm = 0;
  geo::LatLon first;                // the first land sample
  std::vector<geo::LatLon> samples;  // every land sample, for --samples
};

// Samples the line every `step` nm from `skip` nm after its start to `skip` nm before its end.
LandRun landAlong(const std::vector<geo::LonLat>& line, const Shoreline& shore, const Unjudged& unjudged, double step,
                  double skip) {
  double total = 0;
  for (std::size_t i = 1; i < line.size(); ++i)
    total += geo::gcDistanceNm(line[i - 1].lat, line[i - 1].lon, line[i].lat, line[i].lon);
  LandRun run;
  double at = skip, start = 0;  // `at`: the next sample's distance from the line's start
  for (std::size_t i = 1; i < line.size() && at <= total - skip; ++i) {
    const geo::LatLon a{line[i - 1].lat, line[i - 1].lon}, b{line[i].lat, line[i].lon};
    const double len = geo::gcDistanceNm(a.lat, a.lon, b.lat, b.lon);
    // As in the data build's check, a run of land from an end that is itself on land (a lane
    // node in a river or harbour the shoreline draws as land) is that end's, not a crossing.
    std::vector<geo::LatLon> land;  // this segment's land samples, in order
    std::vector<bool> onLand;
    for (; at <= start + len && at <= total - skip; at += step) {
      const geo::LatLon p = len > 0 ? geo::gcInterpolate(a, b, (at - start) / len) : a;
      const geo::LatLon here{p.lat, geo::wrapLon(p.lon)};
      onLand.push_back(shore.isLand(here.lat, here.lon) && !unjudged.area(here) && !unjudged.onEdge(here));
      land.push_back(here);
    }
    std::size_t first = 0, last = onLand.size();
    if (shore.isLand(a.lat, geo::wrapLon(a.lon)))
      while (first < last && onLand[first]) ++first;
    if (shore.isLand(b.lat, geo::wrapLon(b.lon)))
      while (last > first && onLand[last - 1]) --last;
    for (std::size_t k = first; k < last; ++k) {
      if (!onLand[k]) continue;
      if (run.landNm == 0) run.first = land[k];
      run.landNm += step;
      run.samples.push_back(land[k]);
    }
    start += len;
  }
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const ToolArgs args(argc, argv);
    const int voyages = std::stoi(args.get("voyages", "200"));
    const unsigned seed = static_cast<unsigned>(std::stoul(args.get("seed", "1")));
    const double skip = std::stod(args.get("skip-nm", "40"));
    const double step = std::stod(args.get("step-nm", "0.5"));
    const double over = std::stod(args.get("over-nm", "1"));
    const double most = std::stod(args.get("most", "2"));
    const bool samples = args.get("samples", "no") == "yes";

    engine::GraphLoad load = engine::loadLaneGraph(openDataSet(args.get("graph")));
    if (!load.graph) throw std::runtime_error(load.error);
    voyage::ParsedPorts parsed = voyage::parsePorts(openDataSet(args.get("ports")));
    if (!parsed.ok) throw std::runtime_error(parsed.error);
    engine::SeaMaskDecode mask = engine::decodeSeaMask(readFile(args.get("mask")));
    if (!mask.mask) throw std::runtime_error("seamask: " + mask.error);
    const Shoreline shore = Shoreline::fromGmtText(readFile(args.get("shoreline")));
    const Unjudged unjudged(json::parse(readFile(args.get("pass"))),
                            readPassageAreas(json::parse(readFile(args.get("passages")))), readFile(args.get("no-water")));

    std::vector<const voyage::Port*> ports;
    for (const auto& p : parsed.ports)
      if (largeOrMedium(p) && !p.node.empty() && load.graph->hasNode(p.node)) ports.push_back(&p);
    if (ports.size() < 2) throw std::runtime_error("fewer than two large or medium ports with a lane node");

    const engine::SeaMask* maskPtr = &*mask.mask;
    engine::VoyageRouter router(*load.graph, [maskPtr] { return maskPtr; });
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> pick(0, ports.size() - 1);
    int overLand = 0;
    double landTotal = 0;
    for (int v = 0; v < voyages; ++v) {
      const voyage::Port* from = ports[pick(rng)];
      const voyage::Port* to = ports[pick(rng)];
      while (to == from) to = ports[pick(rng)];
      engine::VoyageQuery query;
      for (const voyage::Port* p : {from, to}) {
        const geo::LatLon at = p->laneEnd ? *p->laneEnd : geo::LatLon{p->lat, p->lon};
        query.stops.push_back({p->id, at.lat, at.lon, p->node});
      }
      const engine::VoyageAnswer answer = router.voyage(query);
      if (!answer.route) continue;
      const LandRun run = landAlong(answer.route->coords, shore, unjudged, step, skip);
      landTotal += run.landNm;
      if (run.landNm > over) {
        ++overLand;
        std::printf("over land  %6.1f nm  %s (%s) → %s (%s), %.0f nm; first at %.4f %.4f\n", run.landNm,
                    from->name.c_str(), from->locode.c_str(), to->name.c_str(), to->locode.c_str(), answer.route->totalNm,
                    run.first.lat, run.first.lon);
        if (samples)
          for (const geo::LatLon& p : run.samples) std::printf("  land sample %.5f %.5f\n", p.lat, p.lon);
      }
    }
    const double share = voyages ? 100.0 * overLand / voyages : 0;
    std::printf("%d voyages between %zu large and medium ports (seed %u): %d (%.1f %%) run more than %.1f nm over land, "
                "%.1f nm over land in all\n",
                voyages, ports.size(), seed, overLand, share, over, landTotal);
    return share > most ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "check_land: %s\n", e.what());
    return 2;
  }
}
