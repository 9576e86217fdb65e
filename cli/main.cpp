// korvanta: the command-line twin of the planner's core, for scripting and shore staff.
#include <cstdio>
#include <string_view>
#include <vector>

#include "commands.hpp"
#include "korvanta_version.hpp"

namespace {

// One entry of the dispatch table: the word typed after korvanta, the line shown for it in the
// help list, and the function that takes the arguments after that word and returns the exit
// status.
struct Command {
  std::string_view name;
  std::string_view usage;
  int (*run)(korvanta::cli::Args);
};

// The help list prints the entries in this order, and main matches the first word against each
// name in turn and stops at the first match, so a repeated name would leave the later entry
// unreachable. The usage texts are printed as written, so their column padding is kept by hand.
constexpr Command kCommands[] = {
    {"position", "position TEXT            read a position and print it in every display form",
     korvanta::cli::positionCommand},
    {"ports", "ports search|show TEXT   search the port list, or print a port's card (id or UN/LOCODE)",
     korvanta::cli::portsCommand},
    {"graph-info", "graph-info               print the lane graph's node, edge and passage counts and passage names",
     korvanta::cli::graphInfoCommand},
    {"nodes-route", "nodes-route FROM TO      shortest route between two lane-graph nodes: nm and node count",
     korvanta::cli::nodesRouteCommand},
    {"route", "route FROM TO [VIA...]   plan a voyage: ports, UN/LOCODEs or positions [--speed KN] [--etd ISO8601] [--avoid NAME]... [--optimise] [--json]",
     korvanta::cli::routeCommand},
    {"passages", "passages                 list the passages (canals, straits, locks) of the lane graph with their positions",
     korvanta::cli::passagesCommand},
    {"routeing-info", "routeing-info            count the routeing measures (traffic separation schemes, ...) by source and kind",
     korvanta::cli::routeingInfoCommand},
    {"table", "table FROM... [--to TO...]  distances and sea times between every pair [--from-file FILE] [--to-file FILE] [--csv] [--speed KN] [--avoid NAME]...",
     korvanta::cli::tableCommand},
    {"export", "export FROM TO [VIA...]  plan a voyage and write it as a route file --format ID [--out FILE|-] [--speed KN] [--etd ISO8601] [--avoid NAME]...",
     korvanta::cli::exportCommand},
    {"edit-check", "edit-check FILE | FROM TO [VIA...]  the route editor's waypoint table and checks of a route JSON file or a planned voyage",
     korvanta::cli::editCheckCommand},
    {"import", "import FILE [--json]     read a route file as Import does: its format, waypoints and checks (exit 2 when refused)",
     korvanta::cli::importCommand},
    {"formats", "formats                  list the route file formats that export writes",
     korvanta::cli::formatsCommand},
    {"clock", "clock FROM TO [VIA...]   ETD and ETA in UTC and local time, clock changes and night stretches --etd ISO8601 [--speed KN] [--json]",
     korvanta::cli::clockCommand},
    {"loadline", "loadline FROM TO [VIA...] load-line zone and season at departure, arrival and along the track --etd ISO8601",
     korvanta::cli::loadlineCommand},
    {"zones", "zones FROM TO [VIA...]    risk and environmental zones on the route, with the distance inside",
     korvanta::cli::zonesCommand},
    {"stations", "stations FROM TO [VIA...] NAVAREAs in route order, the departure's pilot boarding places, NAVTEX and DSC stations in reach [--band intl|local|both] [--dsc-range NM]",
     korvanta::cli::stationsCommand},
    {"report", "report FROM TO [VIA...]   write the voyage's passage plan as PDF and/or Word [--etd ISO8601] [--speed KN] [--pdf FILE] [--docx FILE]",
     korvanta::cli::reportCommand},
    {"warnings-report", "warnings-report [FROM TO [VIA...]] --feed FILE  the NAVAREA warnings report (route, --area N or --areas N,N) as PDF and/or Word [--corridor NM] [--ended] [--now ISO8601] [--pdf FILE] [--docx FILE]",
     korvanta::cli::warningsReportCommand},
    {"pack", "pack FROM TO [VIA...]     write the passage pack ZIP: route file, zone user charts, warnings chart and list --target ID --out FILE.zip [--chart ID] [--feed FILE] [--corridor NM]",
     korvanta::cli::packCommand},
    {"currents", "currents import FILE.nc  install a monthly surface-current climatology (CF NetCDF) for current-optimised routing [--source TEXT] [--data DIR]",
     korvanta::cli::currentsCommand},
    {"chart-formats", "chart-formats            list the user-chart and GIS formats of warnings and zones",
     korvanta::cli::chartFormatsCommand},
};

// Writes the command summary to the stream given: requests for help send it to stdout, while a
// missing or unknown command sends it to stderr.
void printUsage(std::FILE* out) {
  std::fputs("usage: korvanta COMMAND [ARGS]\n       korvanta --version\n\ncommands:\n", out);
  for (const Command& c : kCommands) std::fprintf(out, "  %.*s\n", static_cast<int>(c.usage.size()), c.usage.data());
}

}  // namespace

// args leaves out argv[0], the program path, so args[0] is the command word and args may be empty.
int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  // With no arguments at all the summary goes to stderr and the exit is 2 (bad usage). An explicit
  // --help, -h or help prints it to stdout and exits 0. Only the first word is tested, so
  // "korvanta --help --version" prints the help.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    printUsage(args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  // The version is a string_view, so it is printed with a length (%.*s) rather than as a
  // null-terminated string.
  if (args[0] == "--version") {
    std::printf("korvanta %.*s\n", static_cast<int>(korvanta::kProgramVersion.size()), korvanta::kProgramVersion.data());
    return 0;
  }
  for (const Command& c : kCommands) {
    // The command gets the arguments after its own name as a subspan over the same vector, which
    // stays alive until main returns; its return value becomes the process exit status.
    if (c.name == args[0]) return c.run(korvanta::cli::Args(args).subspan(1));
  }
  // An unknown command is named, then the full summary follows on stderr, with exit 2 like the
  // commands' own bad-usage status.
  std::fprintf(stderr, "korvanta: unknown command '%.*s'\n", static_cast<int>(args[0].size()), args[0].data());
  printUsage(stderr);
  return 2;
}
