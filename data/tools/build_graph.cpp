// build_graph: the "graph" and "ports" data sets and the build summary.
//   build_graph --lanes marnet_plus_20km.geojson --pass pass.geojson --passages passages.geojson
//               --water water.kvsm --mask seamask.bin --land-asset land.geojson
//               --wpi UpdatedPub150.csv --overrides port_overrides.csv
//               --iso iso_3166-1.json --aliases country_aliases.csv
//               --lakes ne_10m_lakes.json --marine ne_10m_geography_marine_polys.json
//               --graph graph.json --ports ports.json --graph-enc graph.enc --ports-enc ports.enc
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "dataset/container.hpp"
#include "file_io.hpp"
#include "graph_document.hpp"
#include "kvsm_writer.hpp"
#include "lane_network.hpp"
#include "passages.hpp"
#include "port_join.hpp"
#include "ports_document.hpp"
#include "tool_args.hpp"
#include "wpi_ports.hpp"

using namespace korvanta;
using namespace korvanta::databuild;
using nlohmann::json;

namespace {

std::vector<PortJoin> joinAll(const PortJoiner& joiner, const std::vector<PortRecord>& ports) {
  std::vector<PortJoin> joins(ports.size());
  const unsigned threads = std::max(1u, std::min(2u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (std::size_t i = t; i < ports.size(); i += threads) joins[i] = joiner.join({ports[i].lat, ports[i].lon});
    });
  }
  for (auto& th : pool) th.join();
  return joins;
}

// The name of the closed water a cut-off port lies on: the lake holding the port or its first
// water cell ("lake" for a lake without a name), else the named sea holding that water cell,
// else "inland waters".
std::string waterBodyName(const PortRecord& port, const PortJoin& join, const std::vector<Polygon>& lakes,
                          const std::vector<Polygon>& seas) {
  for (const auto& lake : lakes) {
    if (pointInPolygon(lake, {port.lon, port.lat}) || pointInPolygon(lake, {join.water.lon, join.water.lat}))
      return lake.name.empty() ? std::string("lake") : lake.name;
  }
  for (const auto& sea : seas) {
    if (!sea.name.empty() && pointInPolygon(sea, {join.water.lon, join.water.lat})) return sea.name;
  }
  return "inland waters";
}

std::string megabytes(std::uintmax_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f MB", static_cast<double>(bytes) / 1e6);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const ToolArgs args(argc, argv);
    const Stopwatch clock;

    // --- Lanes ----------------------------------------------------------------------------
    LaneBuildStats laneStats;
    LaneNetwork net = buildLaneNetwork(readLineStrings(json::parse(readFile(args.get("lanes"))), "pass"),
                                       marnetPassageName, &laneStats);
    int componentCount = 0;
    components(net, &componentCount);
    const std::size_t droppedNodes = componentCount > 1 ? keepLargestComponent(net) : 0;
    std::map<std::string, std::size_t> labelledByArea;
    std::map<std::string, geo::LatLon> passageCentres;  // where the locks go
    for (const auto& area : readPassageAreas(json::parse(readFile(args.get("passages"))))) {
      if (!area.label) continue;
      labelledByArea[area.name] += labelEdgesTouching(net, area.polygon, area.name);
      passageCentres[area.name] = ringMiddle(area.polygon);
    }
    const json passAreas = json::parse(readFile(args.get("pass")));
    for (const auto& feature : passAreas.at("features")) {
      const std::string name = marnetPassageName(feature.at("properties").value("id", ""));
      const auto polygons = readPolygons(feature);
      if (!name.empty() && !polygons.empty()) passageCentres.try_emplace(name, ringMiddle(polygons.front()));
    }
    const std::size_t laneNodes = net.nodes.size();
    const std::size_t laneEdges = net.edges.size();
    const double laneSeconds = clock.seconds();

    // --- Ports ----------------------------------------------------------------------------
    CountryCodes codes;
    codes.addIsoCodes(readFile(args.get("iso")));
    codes.addAliases(readFile(args.get("aliases")));
    PortReadReport portReport;
    std::vector<PortRecord> ports = readWorldPortIndex(readFile(args.get("wpi")), codes,
                                                       parseOverrides(readFile(args.get("overrides"))), &portReport);
    for (const auto& note : portReport.notes) std::printf("  note: %s\n", note.c_str());

    const CellFlags water = decodeKvsmFlags(readFile(args.get("water")));
    const PortJoiner joiner(net, water);
    const std::vector<PortJoin> joins = joinAll(joiner, ports);
    const double joinSeconds = clock.seconds();

    std::vector<Polygon> lakes, seas;
    if (std::any_of(joins.begin(), joins.end(), [](const PortJoin& j) { return j.kind == JoinKind::Cutoff; })) {
      lakes = readPolygons(json::parse(readFile(args.get("lakes"))));
      seas = readPolygons(json::parse(readFile(args.get("marine"))));
    }

    // Approach nodes and edges, in port order; then every port's node id.
    std::vector<PortEntry> entries;
    std::map<JoinKind, std::size_t> kinds;
    std::size_t approachNodes = 0;
    std::size_t within[3] = {0, 0, 0};
    const double limits[3] = {5, 20, 50};
    double longestJoin = 0;
    std::string longestJoinPort;
    for (std::size_t i = 0; i < ports.size(); ++i) {
      const PortJoin& j = joins[i];
      PortEntry entry{ports[i], {}, std::nullopt, {}};
      int node = j.node;
      if (!j.approach.empty()) {
        int prev = -1;
        for (const auto& p : j.approach) {
          const int n = addNode(net, p);
          if (prev >= 0) addEdge(net, prev, n);
          else node = n;
          prev = n;
          ++approachNodes;
        }
        addEdge(net, prev, j.node);
      }
      entry.node = nodeId(static_cast<std::size_t>(node));
      const geo::LatLon at = net.nodes[static_cast<std::size_t>(node)];
      if (j.kind == JoinKind::LaneEnd) entry.laneEnd = at;
      if (j.kind == JoinKind::Cutoff) entry.cutoff = waterBodyName(ports[i], j, lakes, seas);
      ++kinds[j.kind];
      if (j.kind != JoinKind::Cutoff && j.kind != JoinKind::LaneEnd) {
        const double d = geo::gcDistanceNm(ports[i].lat, ports[i].lon, at.lat, at.lon);
        for (int k = 0; k < 3; ++k) within[k] += d <= limits[k] ? 1 : 0;
        if (d > longestJoin) {
          longestJoin = d;
          longestJoinPort = ports[i].id + " " + ports[i].name;
        }
      }
      if (j.kind == JoinKind::Cutoff || j.kind == JoinKind::LaneEnd) {
        std::printf("  %s: %s %s (%s), %.1f nm from the lanes\n", j.kind == JoinKind::Cutoff ? "cutoff" : "laneEnd",
                    ports[i].id.c_str(), ports[i].name.c_str(),
                    j.kind == JoinKind::Cutoff ? entry.cutoff.c_str() : ports[i].countryName.c_str(),
                    geo::gcDistanceNm(ports[i].lat, ports[i].lon, at.lat, at.lon));
      }
      entries.push_back(std::move(entry));
    }
    int finalComponents = 0;
    components(net, &finalComponents);
    if (finalComponents != 1) throw std::runtime_error("the network with its port approaches is not one connected component");

    // --- Documents ------------------------------------------------------------------------
    const std::vector<PassagePlace> places = passagePlaces(net, passageCentres);
    const std::string graphDoc = writeGraphDocument(net, places);
    const std::string portsDoc = writePortsDocument(entries);
    const std::string graphEnc = dataset::encodeContainer(graphDoc, true);
    const std::string portsEnc = dataset::encodeContainer(portsDoc, true);
    writeFileAtomic(args.get("graph"), graphDoc);
    writeFileAtomic(args.get("ports"), portsDoc);
    writeFileAtomic(args.get("graph-enc"), graphEnc);
    writeFileAtomic(args.get("ports-enc"), portsEnc);

    // --- Summary --------------------------------------------------------------------------
    const std::string maskBytes = readFile(args.get("mask"));
    const CellFlags safe = decodeKvsmFlags(maskBytes);
    const KvsmStats maskStats = kvsmStats(safe);
    std::size_t laneNodesSafe = 0, laneNodesWater = 0;
    for (std::size_t i = 0; i < laneNodes; ++i) {
      const geo::LatLon& p = net.nodes[i];
      const std::size_t cell = safe.shape.index(safe.shape.rowOf(p.lat), safe.shape.colOf(p.lon));
      laneNodesSafe += safe.on[cell];
      laneNodesWater += water.on[cell];
    }
    const auto pct = [](std::size_t a, std::size_t b) { return b ? 100.0 * static_cast<double>(a) / static_cast<double>(b) : 0.0; };

    std::printf("\nData build summary\n");
    std::printf("  lanes      %zu MARNET lines, %zu segments: %zu vertices wrapped past ±180°, %zu zero-length and %zu repeated segments dropped\n",
                laneStats.lines, laneStats.segments, laneStats.wrappedVertices, laneStats.zeroLength, laneStats.repeated);
    std::printf("  graph      %zu nodes, %zu edges (lanes %zu nodes, %zu edges; port approaches %zu nodes); %d source component(s), %zu nodes dropped; one connected component\n",
                net.nodes.size(), net.edges.size(), laneNodes, laneEdges, approachNodes, componentCount, droppedNodes);
    std::printf("  passages   %zu:", places.size());
    for (const auto& p : places) std::printf(" %s (%zu),", p.name.c_str(), p.edges);
    std::printf("\n");
    std::printf("  ports      %zu total; joined within 5 nm %zu, 20 nm %zu, 50 nm %zu; laneEnd %zu; cutoff %zu; longest join %.1f nm (%s)\n",
                entries.size(), within[0], within[1], within[2], kinds[JoinKind::LaneEnd], kinds[JoinKind::Cutoff], longestJoin,
                longestJoinPort.c_str());
    std::printf("             direct %zu, by approach %zu, river/canal near %zu; %zu rows skipped, %zu bad UN/LOCODEs dropped, %zu countries from the name, %zu without country\n",
                kinds[JoinKind::Direct], kinds[JoinKind::Approach], kinds[JoinKind::Near], portReport.skipped,
                portReport.badLocodes, portReport.countryFromName, portReport.noCountry);
    std::printf("  sea mask   %.1f %% of cells safe, at most %zu toggles per row (%zu in all); lane nodes in safe cells %.1f %%, in water cells %.1f %%\n",
                pct(maskStats.safeCells, maskStats.cells), maskStats.maxTogglesPerRow, maskStats.toggles,
                pct(laneNodesSafe, laneNodes), pct(laneNodesWater, laneNodes));
    namespace fs = std::filesystem;
    std::printf("  sizes      graph.json %s, graph.enc %s, ports.json %s, ports.enc %s, seamask.bin %s, land.geojson %s\n",
                megabytes(graphDoc.size()).c_str(), megabytes(graphEnc.size()).c_str(), megabytes(portsDoc.size()).c_str(),
                megabytes(portsEnc.size()).c_str(), megabytes(maskBytes.size()).c_str(),
                megabytes(fs::file_size(args.get("land-asset"))).c_str());
    std::printf("  time       lanes %.1f s, port joins %.1f s, total %.1f s\n", laneSeconds, joinSeconds - laneSeconds, clock.seconds());
    for (const auto& [name, count] : labelledByArea)
      if (count == 0) std::printf("  warning: passage area \"%s\" touches no lane edge\n", name.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "build_graph: %s\n", e.what());
    return 1;
  }
}
