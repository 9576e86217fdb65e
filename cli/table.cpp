// korvanta table: distances and sea times between every departure and every destination, for
// shore staff who price voyages in a spreadsheet.
//
//   korvanta table FROM... [--to TO...] [--from-file FILE] [--to-file FILE] [--csv]
//                  [--speed KN] [--avoid NAME]... [--allow-arctic] [--progress]
//                  [--graph FILE] [--ports FILE] [--mask FILE] [--land FILE]
//
// Stops are read as `route` reads them. Without destinations the table is square (every stop to
// every other). A stop that cannot be read is reported with where it came from ("FILE line N" or
// the argument) and left out; the rest of the table is still worked out, and the exit status is
// then 2. Each pair is planned as `route FROM TO` plans it, so a cell always equals that route
// (but for a tie between equally long ways, which may be taken the other way).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "commands.hpp"
#include "engine/arctic_routes.hpp"
#include "engine/passage_avoidance.hpp"
#include "engine/voyage_router.hpp"
#include "route_data.hpp"
#include "settings/settings.hpp"
#include "voyage/ports.hpp"
#include "voyage_plan.hpp"

namespace korvanta::cli {
namespace {

constexpr const char* kUsage =
    "usage: korvanta table FROM... [--to TO...] [--from-file FILE] [--to-file FILE] [--csv] [--speed KN]\n"
    "                      [--avoid NAME]... [--allow-arctic] [--progress] [--graph FILE] [--ports FILE]\n"
    "                      [--mask FILE] [--land FILE]\n";
// Tables of at least this many pairs show their progress on a terminal.
constexpr std::size_t kProgressPairs = 100;

struct StopText {
  std::string text;
  std::string where;  // "argument 3" or "ports.txt line 12"
};

struct TableOptions {
  std::vector<StopText> from, to;
  std::optional<std::string> fromFile, toFile;
  bool csv = false;
  bool progress = false;
  PlanOptions plan;  // speed, avoid, Arctic, data files
};

// One stop per line; blank lines and lines starting with "#" are skipped; a trailing CR is dropped.
bool readStopFile(const std::string& file, std::vector<StopText>& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos || line[a] == '#') continue;
    const std::size_t b = line.find_last_not_of(" \t");
    out.push_back({line.substr(a, b - a + 1), fmt::format("{} line {}", file, n)});
  }
  return true;
}

bool parseTableOptions(Args args, TableOptions& o) {
  bool toList = false;
  auto value = [&](std::size_t& i, std::string_view name) -> std::optional<std::string> {
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "korvanta table: %.*s needs a value\n", static_cast<int>(name.size()), name.data());
      return std::nullopt;
    }
    return std::string(args[++i]);
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    std::optional<std::string> v;
    if (a == "--to") {
      toList = true;
    } else if (a == "--csv") {
      o.csv = true;
    } else if (a == "--progress") {
      o.progress = true;
    } else if (a == "--allow-arctic") {
      o.plan.allowArctic = true;
    } else if (a == "--from-file" || a == "--to-file" || a == "--speed" || a == "--avoid" || a == "--graph" ||
               a == "--ports" || a == "--mask" || a == "--land") {
      if (!(v = value(i, a))) return false;
      if (a == "--from-file") o.fromFile = *v;
      else if (a == "--to-file") o.toFile = *v;
      else if (a == "--avoid") o.plan.avoid.push_back(*v);
      else if (a == "--graph") o.plan.graphFile = *v;
      else if (a == "--ports") o.plan.portsFile = *v;
      else if (a == "--mask") o.plan.maskFile = *v;
      else if (a == "--land") o.plan.landFile = *v;
      else {
        char* end = nullptr;
        o.plan.speedKn = std::strtod(v->c_str(), &end);
        if (end == v->c_str() || *end != '\0' ||
            !(o.plan.speedKn >= settings::kMinSpeedKn && o.plan.speedKn <= settings::kMaxSpeedKn)) {
          std::fprintf(stderr, "korvanta table: the speed must be a number of knots from 1 to 40 (got '%s')\n", v->c_str());
          return false;
        }
      }
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      std::fprintf(stderr, "korvanta table: unknown option %.*s\n", static_cast<int>(a.size()), a.data());
      return false;
    } else {
      (toList ? o.to : o.from).push_back({std::string(a), fmt::format("argument {}", i + 1)});
    }
  }
  for (const auto& [file, list] : {std::pair{o.fromFile, &o.from}, std::pair{o.toFile, &o.to}}) {
    if (file && !readStopFile(*file, *list)) {
      std::fprintf(stderr, "korvanta table: cannot read %s\n", file->c_str());
      return false;
    }
  }
  if (o.plan.speedKn == 0) o.plan.speedKn = settings::kDefaultSpeedKn;
  if (o.from.empty()) {
    std::fprintf(stderr, "korvanta table: no departures given\n");
    return false;
  }
  return true;
}

struct Cell {
  std::optional<double> nm, hours;
  std::vector<std::string> passages;
  std::string error;  // why there is no route
};

std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// "25d 08h", "14h".
std::string seaTime(double hours) {
  const auto h = static_cast<long long>(std::llround(hours));
  return h >= 24 ? fmt::format("{}d {:02}h", h / 24, h % 24) : fmt::format("{}h", h);
}

// The column heading of a stop: its UN/LOCODE, else its name.
std::string shortLabel(const ResolvedStop& s) { return s.locode.empty() ? s.name : s.locode; }

void printMatrix(const std::vector<ResolvedStop>& from, const std::vector<ResolvedStop>& to,
                 const std::vector<std::vector<Cell>>& cells, const char* title,
                 std::string (*text)(const Cell&)) {
  std::size_t rowWidth = 0;
  for (const ResolvedStop& s : from) rowWidth = std::max(rowWidth, stopLabel(s).size());
  std::vector<std::size_t> widths;
  for (std::size_t j = 0; j < to.size(); ++j) {
    std::size_t w = shortLabel(to[j]).size();
    for (std::size_t i = 0; i < from.size(); ++i) w = std::max(w, text(cells[i][j]).size());
    widths.push_back(w);
  }
  std::printf("%s\n%-*s", title, static_cast<int>(rowWidth), "");
  for (std::size_t j = 0; j < to.size(); ++j) std::printf("  %*s", static_cast<int>(widths[j]), shortLabel(to[j]).c_str());
  std::printf("\n");
  for (std::size_t i = 0; i < from.size(); ++i) {
    std::printf("%-*s", static_cast<int>(rowWidth), stopLabel(from[i]).c_str());
    for (std::size_t j = 0; j < to.size(); ++j) std::printf("  %*s", static_cast<int>(widths[j]), text(cells[i][j]).c_str());
    std::printf("\n");
  }
}

}  // namespace

int tableCommand(Args args) {
  TableOptions o;
  if (!parseTableOptions(args, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::optional<engine::LaneGraph> graph = readGraph("table", o.plan.graphFile);
  if (!graph) return 1;
  std::optional<voyage::PortList> ports = readPorts("table", o.plan.portsFile);
  if (!ports) return 1;
  MaskRead maskRead = readMask(o.plan.maskFile);
  const engine::SeaMask* mask = maskRead.mask ? &*maskRead.mask : nullptr;
  const engine::SeaMaskGetter maskGetter = [mask] { return mask; };
  engine::VoyageRouter router(*graph, maskGetter);

  const std::vector<std::string> userBlocked = engine::mergePassageNames(o.plan.avoid);
  if (!passagesKnown("table", *graph, userBlocked)) return 2;
  const std::vector<std::string> blocked = engine::effectiveBlocked(userBlocked, *graph, o.plan.allowArctic);

  // Stops: read each once; a bad one is reported where it came from and left out.
  bool badStop = false;
  int typedCount = 0;
  std::shared_ptr<engine::LandTest> land;
  bool landRead = false;
  engine::PositionClassifier classifier(*graph, maskGetter);
  const auto resolveAll = [&](const std::vector<StopText>& texts) {
    std::vector<ResolvedStop> out;
    for (const StopText& t : texts) {
      std::string error;
      std::optional<ResolvedStop> r = resolveStop(*ports, t.text, typedCount, error);
      if (r && r->typed) {
        if (!landRead) land = readLand("table", o.plan.landFile), landRead = true;
        std::string note;
        if (std::optional<std::string> refusal = checkTypedStop(classifier, land.get(), *r, note)) {
          error = "'" + t.text + "': " + *refusal;
          r.reset();
        }
      }
      if (r && !o.plan.allowArctic) {
        if (std::optional<std::string> passage = engine::arcticPassageAt(*graph, router.resolve(r->stop).node)) {
          error = engine::arcticRefusalText(stopLabel(*r), *passage, engine::AllowHint::CommandLine);
          r.reset();
        }
      }
      if (!r) {
        std::fprintf(stderr, "korvanta table: %s: %s\n", t.where.c_str(), error.c_str());
        badStop = true;
        continue;
      }
      out.push_back(std::move(*r));
    }
    return out;
  };
  const std::vector<ResolvedStop> from = resolveAll(o.from);
  const std::vector<ResolvedStop> to = o.to.empty() && !o.toFile ? from : resolveAll(o.to);
  if (from.empty() || to.empty()) {
    std::fprintf(stderr, "korvanta table: no %s left to work out\n", from.empty() ? "departures" : "destinations");
    return 2;
  }

  // Port to port, each departure's distances to every destination come from one search of the
  // graph; a typed position joins the lanes by a search of its own, which the contraction
  // hierarchy answers in microseconds.
  const auto typed = [](const ResolvedStop& s) { return engine::isFreeStop(s.stop); };
  if (std::any_of(from.begin(), from.end(), typed) || std::any_of(to.begin(), to.end(), typed)) graph->prepareHierarchy();
  graph->setBlocked(blocked);
  std::vector<int> toNodes;
  for (const ResolvedStop& s : to) {
    if (!typed(s)) toNodes.push_back(graph->nodeNumber(router.resolve(s.stop).node));
  }

  const std::size_t pairs = from.size() * to.size();
  const bool showProgress = o.progress || (pairs >= kProgressPairs && isatty(STDERR_FILENO));
  std::vector<std::vector<Cell>> cells(from.size(), std::vector<Cell>(to.size()));
  std::size_t done = 0;
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (!typed(from[i])) graph->settleFrom(graph->nodeNumber(router.resolve(from[i].stop).node), toNodes);
    for (std::size_t j = 0; j < to.size(); ++j) {
      Cell& c = cells[i][j];
      engine::VoyageQuery q;
      q.stops = {from[i].stop, to[j].stop};
      q.blocked = blocked;
      q.withHours = true;
      q.speedKn = o.plan.speedKn;
      const bool same = from[i].stop.id == to[j].stop.id && from[i].stop.lat == to[j].stop.lat &&
                        from[i].stop.lon == to[j].stop.lon;
      if (same) {
        c.nm = 0, c.hours = 0;
      } else if (engine::VoyageAnswer a = router.voyage(q); a.route) {
        c.nm = a.route->totalNm;
        c.hours = a.route->totalHours ? *a.route->totalHours : a.route->totalNm / o.plan.speedKn;
        c.passages = a.route->passages;
      } else {
        c.error = a.error.empty() ? "no route" : a.error;
      }
      ++done;
      if (showProgress && (done % 50 == 0 || done == pairs))
        std::fprintf(stderr, "\rkorvanta table: %zu/%zu pairs", done, pairs);
    }
  }
  if (showProgress) std::fputc('\n', stderr);

  if (o.csv) {
    std::printf("from,from_locode,to,to_locode,distance_nm,sea_time_h,via\n");
    for (std::size_t i = 0; i < from.size(); ++i) {
      for (std::size_t j = 0; j < to.size(); ++j) {
        const Cell& c = cells[i][j];
        std::string via;
        for (const std::string& p : c.passages) via += (via.empty() ? "" : "; ") + p;
        std::printf("%s,%s,%s,%s,%s,%s,%s\n", csvField(from[i].name).c_str(), csvField(from[i].locode).c_str(),
                    csvField(to[j].name).c_str(), csvField(to[j].locode).c_str(),
                    c.nm ? fmt::format("{:.1f}", *c.nm).c_str() : "", c.hours ? fmt::format("{:.1f}", *c.hours).c_str() : "",
                    csvField(c.nm ? via : c.error).c_str());
      }
    }
  } else {
    printMatrix(from, to, cells, "Distance (nm)", [](const Cell& c) { return c.nm ? voyage::groupedCount(static_cast<std::size_t>(std::llround(*c.nm))) : std::string("no route"); });
    std::printf("\n");
    const std::string title = fmt::format("Sea time at {} kn", o.plan.speedKn);
    printMatrix(from, to, cells, title.c_str(), [](const Cell& c) { return c.hours ? seaTime(*c.hours) : std::string("-"); });
    if (!userBlocked.empty()) {
      std::string avoided;
      for (const std::string& n : userBlocked) avoided += (avoided.empty() ? "" : ", ") + n;
      std::printf("\nAvoiding: %s\n", avoided.c_str());
    }
  }
  return badStop ? 2 : 0;
}

}  // namespace korvanta::cli
