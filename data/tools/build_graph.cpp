// build_graph: the "graph" and "ports" data sets and the build summary.
//   build_graph --lanes marnet_plus_20km.geojson --pass pass.geojson --passages passages.geojson
//               --water water.kvsm --mask seamask.bin --land-asset land.geojson --shoreline shoreline_h.txt
//               --no-water-out lanes_without_water.txt [--repair no]
//               --wpi UpdatedPub150.csv --overrides port_overrides.csv
//               --iso iso_3166-1.json --aliases country_aliases.csv
//               --lakes ne_10m_lakes.json --marine ne_10m_geography_marine_polys.json
//               --graph graph.json --ports ports.json --graph-enc graph.enc --ports-enc ports.enc
//               --osm-routeing osm_tss_world.geojson --noaa-routeing us_shipping_lanes_2020.geojson
//               --routeing routeing_merged.json --timezones timezones.json
// "--repair no" leaves the lanes as MARNET draws them, over land or not (to compare routes).
#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <filesystem>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "arctic_limits.hpp"
#include "dataset/container.hpp"
#include "file_io.hpp"
#include "graph_document.hpp"
#include "kvsm_writer.hpp"
#include "lane_network.hpp"
#include "lane_repair.hpp"
#include "passages.hpp"
#include "port_attach.hpp"
#include "port_join.hpp"
#include "port_time_zones.hpp"
#include "ports_document.hpp"
#include "routeing_step.hpp"
#include "shoreline.hpp"
#include "tool_args.hpp"
#include "wpi_ports.hpp"

using namespace korvanta;
using namespace korvanta::databuild;
using nlohmann::json;

namespace {

std::string megabytes(std::uintmax_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f MB", static_cast<double>(bytes) / 1e6);
  return buf;
}

double percent(std::size_t part, std::size_t whole) {
  return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const ToolArgs args(argc, argv);
    const Stopwatch clock;
    const unsigned threads = std::max(1u, std::min(2u, std::thread::hardware_concurrency()));

    // The lanes, as one network, with their passages.
    LaneBuildStats laneStats;
    LaneNetwork net = buildLaneNetwork(readLineStrings(json::parse(readFile(args.get("lanes"))), "pass"),
                                       marnetPassageName, &laneStats);
    int sourceComponents = 0;
    components(net, &sourceComponents);
    const std::size_t droppedNodes = sourceComponents > 1 ? keepLargestComponent(net) : 0;
    std::map<std::string, std::size_t> labelled;
    const auto lockCentres = labelPassages(net, readPassageAreas(json::parse(readFile(args.get("passages")))),
                                           json::parse(readFile(args.get("pass"))), &labelled);
    const bool repair = args.get("repair", "yes") != "no";
    std::optional<Shoreline> shore;
    std::string withoutWater;
    if (repair) {
      shore = Shoreline::fromGmtText(readFile(args.get("shoreline")));
      withoutWater = keepLanesOffLand(net, *shore, threads);
    }
    const std::size_t laneNodes = net.nodes.size();
    const std::size_t laneEdges = net.edges.size();
    const double laneSeconds = clock.seconds();

    // The ports, joined to it.
    CountryCodes codes;
    codes.addIsoCodes(readFile(args.get("iso")));
    codes.addAliases(readFile(args.get("aliases")));
    PortReadReport portReport;
    const std::vector<PortRecord> ports = readWorldPortIndex(
        readFile(args.get("wpi")), codes, parseOverrides(readFile(args.get("overrides"))), &portReport);
    for (const auto& note : portReport.notes) std::printf("  note: %s\n", note.c_str());
    const CellFlags water = decodeKvsmFlags(readFile(args.get("water")));
    std::vector<geo::LatLon> positions;
    for (const auto& p : ports) positions.push_back({p.lat, p.lon});
    const std::vector<PortJoin> joins = joinAll(PortJoiner(net, water), positions, threads);
    std::vector<Polygon> lakes, seas;
    if (std::any_of(joins.begin(), joins.end(), [](const PortJoin& j) { return j.kind == JoinKind::Cutoff; })) {
      lakes = readPolygons(json::parse(readFile(args.get("lakes"))));
      seas = readPolygons(json::parse(readFile(args.get("marine"))));
    }
    PortAttachStats portStats;
    std::vector<PortEntry> entries = attachPorts(
        net, ports, joins, [&](const PortRecord& p, const PortJoin& j) { return closedWaterName(p, j, lakes, seas); },
        &portStats);
    for (const auto& line : portStats.shortOfLanes) std::printf("  %s\n", line.c_str());
    const PortZoneStats zoneStats = assignTimeZones(entries, json::parse(readFile(args.get("timezones"))));
    const std::string routeingSummary = routeingStep(
        net, water, {args.get("osm-routeing"), args.get("noaa-routeing"), args.get("passages"), args.get("pass"), args.get("routeing")});
    // The port approaches were laid over the coarse water grid and the traffic lanes joined to
    // the network in straight lines: both are held off the fine shoreline as the lanes were.
    if (repair) {
      withoutWater += keepLanesOffLand(net, *shore, threads, laneNodes);
      writeFileAtomic(args.get("no-water-out"), withoutWater);
    }
    int finalComponents = 0;
    components(net, &finalComponents);
    if (finalComponents != 1) throw std::runtime_error("the network with its port approaches is not one connected component");
    const double joinSeconds = clock.seconds();

    // The Arctic route limits: every lane and approach edge inside them joins its passage.
    const std::vector<ArcticTagCount> arctic = tagArcticLanes(net);

    // The documents.
    const std::vector<PassagePlace> places = passagePlaces(net, lockCentres);
    const std::string graphDoc = writeGraphDocument(net, places);
    const std::string portsDoc = writePortsDocument(entries);
    const std::string graphEnc = dataset::encodeContainer(graphDoc, true);
    const std::string portsEnc = dataset::encodeContainer(portsDoc, true);
    writeFileAtomic(args.get("graph"), graphDoc);
    writeFileAtomic(args.get("ports"), portsDoc);
    writeFileAtomic(args.get("graph-enc"), graphEnc);
    writeFileAtomic(args.get("ports-enc"), portsEnc);

    // The summary, with the mask's figures.
    const std::string maskBytes = readFile(args.get("mask"));
    const CellFlags safe = decodeKvsmFlags(maskBytes);
    const KvsmStats maskStats = kvsmStats(safe);
    std::size_t laneNodesSafe = 0, laneNodesWater = 0;
    for (std::size_t i = 0; i < laneNodes; ++i) {
      const std::size_t cell = safe.shape.index(safe.shape.rowOf(net.nodes[i].lat), safe.shape.colOf(net.nodes[i].lon));
      laneNodesSafe += safe.on[cell];
      laneNodesWater += water.on[cell];
    }
    auto kind = [&](JoinKind k) { return portStats.kinds[k]; };
    std::printf("\nData build summary\n");
    std::printf("  lanes      %zu MARNET lines, %zu segments: %zu vertices wrapped past ±180°, %zu zero-length and %zu repeated segments dropped\n",
                laneStats.lines, laneStats.segments, laneStats.wrappedVertices, laneStats.zeroLength, laneStats.repeated);
    std::printf("  graph      %zu nodes, %zu edges (lanes %zu nodes, %zu edges; port approaches %zu nodes); "
                "%d source component(s), %zu nodes dropped; one connected component\n",
                net.nodes.size(), net.edges.size(), laneNodes, laneEdges, portStats.approachNodes, sourceComponents, droppedNodes);
    std::printf("  passages   %zu, with their edges:", places.size());
    for (std::size_t k = 0; k < places.size(); ++k)
      std::printf("%s %s (%zu)", k ? "," : "", places[k].name.c_str(), places[k].edges);
    std::printf("\n");
    std::printf("  arctic    ");
    for (std::size_t k = 0; k < arctic.size(); ++k)
      std::printf("%s %zu edges named %s", k ? "," : "", arctic[k].edges, arctic[k].passage.c_str());
    std::printf(" (inside the Arctic route limits)\n");
    std::printf("  ports      %zu total: %zu joined (within 5 nm %zu, 20 nm %zu, 50 nm %zu; longest join %.1f nm, %s), laneEnd %zu, cutoff %zu\n",
                entries.size(), portStats.joined, portStats.within5, portStats.within20, portStats.within50,
                portStats.longestJoinNm, portStats.longestJoinPort.c_str(), kind(JoinKind::LaneEnd), kind(JoinKind::Cutoff));
    std::printf("             joins: direct %zu, by approach %zu, river/canal near %zu; records: %zu rows skipped, "
                "%zu bad UN/LOCODEs dropped, %zu countries from the name, %zu without country\n",
                kind(JoinKind::Direct), kind(JoinKind::Approach), kind(JoinKind::Near), portReport.skipped,
                portReport.badLocodes, portReport.countryFromName, portReport.noCountry);
    std::printf("             time zones: %zu inside a zone, %zu from an outline within 20 nm, %zu nautical time\n",
                zoneStats.inside, zoneStats.near, zoneStats.none);
    std::printf("%s\n", routeingSummary.c_str());
    std::printf("  sea mask   %.1f %% of cells safe, at most %zu toggles per row (%zu in all); lane nodes in safe cells %.1f %%, in approach water %.1f %%\n",
                percent(maskStats.safeCells, maskStats.cells), maskStats.maxTogglesPerRow, maskStats.toggles,
                percent(laneNodesSafe, laneNodes), percent(laneNodesWater, laneNodes));
    std::printf("  sizes      graph.json %s, graph.enc %s, ports.json %s, ports.enc %s, seamask.bin %s, land.geojson %s\n",
                megabytes(graphDoc.size()).c_str(), megabytes(graphEnc.size()).c_str(), megabytes(portsDoc.size()).c_str(),
                megabytes(portsEnc.size()).c_str(), megabytes(maskBytes.size()).c_str(),
                megabytes(std::filesystem::file_size(args.get("land-asset"))).c_str());
    std::printf("  time       lanes %.1f s, port joins %.1f s, total %.1f s\n", laneSeconds, joinSeconds - laneSeconds, clock.seconds());
    for (const auto& [name, count] : labelled)
      if (count == 0) std::printf("  warning: passage area \"%s\" touches no lane edge\n", name.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "build_graph: %s\n", e.what());
    return 1;
  }
}
