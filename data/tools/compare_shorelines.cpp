// compare_shorelines: how many World Port Index positions and OpenStreetMap pilot boarding
// places each coastline puts on land: the shipped Natural Earth 1:10m coastline (land.bin, the
// land test of the page and the CLI) against the GSHHG high-resolution shoreline.
//   compare_shorelines --land land.bin --shoreline shoreline_h.txt --wpi UpdatedPub150.csv
//                      --pilots osm_pilot_boarding_2022.geojson
// A pilot boarding place lies at sea by its nature, so each one a coastline puts on land is a
// fault of that coastline; a port position may lie on the quay, so those counts only compare the
// two. Prints the counts and the places where the two disagree by kind. A measurement tool, run
// by hand: nothing in the build depends on it.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/land_test.hpp"
#include "file_io.hpp"
#include "shoreline.hpp"
#include "tool_args.hpp"
#include "wpi_ports.hpp"

using namespace korvanta;
using namespace korvanta::databuild;

namespace {

struct Place {
  double lat, lon;
  std::string name;
};

struct Counts {
  std::size_t all = 0, naturalEarth = 0, gshhg = 0, both = 0;
};

Counts compare(const char* what, const std::vector<Place>& places, engine::LandTest& ne, const Shoreline& gshhg) {
  Counts c;
  std::size_t shown = 0;
  for (const Place& p : places) {
    ++c.all;
    const bool a = ne.isLand(p.lat, p.lon), b = gshhg.isLand(p.lat, p.lon);
    c.naturalEarth += a;
    c.gshhg += b;
    c.both += a && b;
    if (a != b && shown < 12) {
      ++shown;
      std::printf("    %-34.34s %9.5f %10.5f  land by %s only\n", p.name.c_str(), p.lat, p.lon, a ? "Natural Earth" : "GSHHG");
    }
  }
  std::printf("  %s: %zu; on land by Natural Earth 1:10m %zu (%.1f %%), by GSHHG high %zu (%.1f %%), by both %zu\n", what,
              c.all, c.naturalEarth, 100.0 * static_cast<double>(c.naturalEarth) / static_cast<double>(c.all), c.gshhg,
              100.0 * static_cast<double>(c.gshhg) / static_cast<double>(c.all), c.both);
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const ToolArgs args(argc, argv);
    engine::LandTestBuild land = engine::buildLandTest(readFile(args.get("land")));
    if (!land.test) throw std::runtime_error(land.error);
    const Shoreline shoreline = Shoreline::fromGmtText(readFile(args.get("shoreline")));

    std::vector<Place> ports;
    for (const PortRecord& r : readWorldPortIndex(readFile(args.get("wpi")), CountryCodes{}, {})) {
      ports.push_back({r.lat, r.lon, r.name});
    }
    std::vector<Place> pilots;
    const auto doc = nlohmann::json::parse(readFile(args.get("pilots")));
    for (const auto& f : doc.at("features")) {
      const auto& g = f.at("geometry");
      if (g.is_null() || g.value("type", "") != "Point") continue;
      const auto tags = f["properties"].value("other_tags", std::string());
      const auto at = tags.find("\"seamark:name\"=>\"");
      std::string name = "pilot boarding " + f["properties"].value("osm_id", std::string());
      if (at != std::string::npos) {
        const auto start = at + 17;
        name = tags.substr(start, tags.find('"', start) - start);
      }
      pilots.push_back({g["coordinates"][1].get<double>(), g["coordinates"][0].get<double>(), name});
    }
    std::printf("coastlines compared: Natural Earth 1:10m land + minor islands (%zu polygons), GSHHG high (%zu vertices)\n",
                land.test->polygonCount(), shoreline.vertexCount());
    compare("World Port Index positions", ports, *land.test, shoreline);
    compare("pilot boarding places (OpenStreetMap)", pilots, *land.test, shoreline);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "compare_shorelines: %s\n", e.what());
    return 1;
  }
}
