#include "binding/chart_export_calls.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/json_args.hpp"
#include "binding/risk_zone_calls.hpp"
#include "exchange/gis_exports.hpp"
#include "exchange/passage_pack.hpp"
#include "reports/report_model.hpp"
#include "services/navwarn_feed.hpp"
#include "text/base64.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;
using args::field;
using args::text;

json cardTexts() {
  return {{"title", "Export as user chart"},
          {"close", "×"},
          {"closeLabel", "Close"},
          {"button", "Export as user chart"},
          {"for", "For"},
          {"files", "Files"},
          {"warnings", "Warnings"},
          {"allAreas", "All NAVAREAs"},
          {"summaryLabel", "In the user chart"},
          {"hint", "The same file the Export tool makes. For the route, warnings and report together, "},
          {"hintLink", "open Export"},
          {"hintEnd", "."},
          {"notLoaded", "The NAVAREAs appear here once the live warnings have loaded."}};
}

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

const exchange::ChartFormat& chartFormat(const json& a) {
  const std::string id = text(a, "format");
  const exchange::ChartFormat* f = exchange::findChartFormat(id);
  if (f == nullptr) throw std::invalid_argument("format must be a user-chart format id");
  return *f;
}

std::string today(const json& a) {
  const std::string d = text(a, "today");
  if (d.size() != 10) throw std::invalid_argument("today must be YYYY-MM-DD");
  return d;
}

std::int64_t nowMs(const json& a) { return static_cast<std::int64_t>(args::number(a, "nowMs")); }

// The noun of one file of the format: "user chart" for ECDIS user charts, else "file".
std::string_view fileNoun(const exchange::ChartFormat& f) { return exchange::ecdisChartFormat(f.id) ? "user chart" : "file"; }

std::string downloadButton(const exchange::ChartFormat& f, std::size_t files) {
  if (files <= 1) return fmt::format("Download {}", fileNoun(f));
  return fmt::format("Download {} {}s", files, fileNoun(f));
}

// The files of exports as JSON (Base64 bytes) and the notes after a download.
void addFiles(json& out, const std::vector<exchange::ChartExport>& exports, const std::map<std::string, std::string>& labels) {
  json files = json::array();
  json notes = json::array();
  std::vector<std::pair<std::string, std::vector<std::string>>> reasons;
  std::set<std::string> seen;
  for (const auto& ex : exports) {
    if (!ex.error.empty()) out["error"] = ex.error;
    for (const auto& f : ex.files) {
      json o{{"name", f.name}, {"dataB64", korvanta::text::base64(f.data)}};
      if (f.warning) {
        o["warning"] = *f.warning;
        notes.push_back(fmt::format("{}: {}.", f.name, *f.warning));
      }
      files.push_back(std::move(o));
    }
    for (const auto& skip : ex.skipped) {
      const std::string& id = skip.first;
      const std::string& reason = skip.second;
      if (!seen.insert(id).second) continue;
      const auto it = labels.find(id);
      const std::string label = it != labels.end() ? it->second : id;
      auto r = std::find_if(reasons.begin(), reasons.end(), [&](const auto& x) { return x.first == reason; });
      if (r == reasons.end()) reasons.push_back({reason, {label}});
      else r->second.push_back(label);
    }
  }
  for (const auto& [reason, list] : reasons) {
    std::string joined;
    for (const auto& l : list) {
      if (!joined.empty()) joined += ", ";
      joined += l;
    }
    notes.push_back(fmt::format("Not in the file: {} ({}).", joined, reason));
  }
  out["files"] = std::move(files);
  out["notes"] = std::move(notes);
}

const char* scopeHeading(std::string_view scope) {
  if (scope == "route") return "Areas crossed";
  if (scope == "view") return "Areas in view";
  if (scope == "point") return "Areas at this spot";
  if (scope == "world") return "All areas";
  throw std::invalid_argument("scope must be \"route\", \"view\", \"point\" or \"world\"");
}

json zoneExport(const json& a) {
  const std::string group = text(a, "group");
  if (group != "env" && group != "sec") throw std::invalid_argument("group must be \"env\" or \"sec\"");
  const std::string scope = text(a, "scope");
  const char* heading = scopeHeading(scope);
  const exchange::ChartFormat& fmtInfo = chartFormat(a);
  const std::string date = today(a);
  const std::int64_t now = nowMs(a);
  const std::vector<std::string> ids = args::texts(a, "ids");
  const std::vector<std::string> off = args::texts(a, "off");
  const bool split = group == "env" && args::flag(a, "split");

  // FROM-TO for a planned route.
  std::string leg;
  if (const json* stops = field(a, "stops"); stops != nullptr && !stops->is_null()) {
    if (!stops->is_array() || stops->size() < 2) throw std::invalid_argument("stops must be the first and last stop");
    std::vector<reports::ReportStop> ends;
    for (const json* s : {&stops->front(), &stops->back()}) {
      if (!s->is_object()) throw std::invalid_argument("stops must be the first and last stop");
      reports::ReportStop r;
      r.name = text(*s, "name");
      r.free = text(*s, "id").starts_with("wp:");
      ends.push_back(r);
    }
    leg = reports::stopFileWord(ends[0]);
    leg += '-';
    leg += reports::stopFileWord(ends[1]);
  }
  const std::string prefix = group == "env" ? "ENV" : "SEC";
  std::string name = prefix;
  if (scope == "route" && !leg.empty()) {
    name += ' ';
    name += leg;
  } else {
    name += scope == "point" ? " SPOT " : scope == "view" ? " IN VIEW " : " WORLD ";
    name += date;
  }

  const std::shared_ptr<const zones::RiskZoneSet> set = riskZoneTable();
  std::map<std::string, std::size_t> index;
  std::map<std::string, std::string> labels;
  if (set)
    for (std::size_t i = 0; i < set->zones.size(); ++i) {
      index.emplace(set->zones[i].id, i);
      labels.emplace(set->zones[i].id, set->zones[i].label);
    }

  // The listed zones of this group, in the category table's order; the chips count them.
  std::vector<std::size_t> listed;
  for (const std::string& id : ids) {
    const auto it = index.find(id);
    if (it == index.end()) continue;
    const zones::ZoneCategory* c = zones::zoneCategory(set->zones[it->second].category);
    if (c && c->group == group && std::find(listed.begin(), listed.end(), it->second) == listed.end()) listed.push_back(it->second);
  }
  std::stable_sort(listed.begin(), listed.end(), [&](std::size_t x, std::size_t y) {
    return zones::categoryOrder(set->zones[x].category) < zones::categoryOrder(set->zones[y].category);
  });
  json chips = json::array();
  std::vector<std::size_t> chosen;
  std::vector<std::string> cats;
  bool corridors = false;
  for (const zones::ZoneCategory& c : zones::zoneCategories()) {
    if (c.group != group) continue;
    const auto count = static_cast<std::size_t>(
        std::count_if(listed.begin(), listed.end(), [&](std::size_t i) { return set->zones[i].category == c.id; }));
    if (count == 0) continue;
    const bool on = std::find(off.begin(), off.end(), std::string(c.id)) == off.end();
    chips.push_back({{"id", std::string(c.id)}, {"chip", std::string(c.chip)}, {"count", count}, {"on", on}});
    if (!on) continue;
    cats.emplace_back(c.id);
    if (c.id == "corridor") corridors = true;
    for (const std::size_t i : listed)
      if (set->zones[i].category == c.id) chosen.push_back(i);
  }

  // One export, or one per category; a category's code goes after the name's first word.
  std::vector<std::pair<std::string, std::vector<std::size_t>>> parts;
  if (split) {
    for (const std::string& c : cats) {
      std::vector<std::size_t> one;
      for (const std::size_t i : chosen)
        if (set->zones[i].category == c) one.push_back(i);
      std::string partName = name;
      std::string code = " ";
      code += exchange::zoneCategoryCode(c);
      partName.insert(prefix.size(), code);
      parts.push_back({partName, one});
    }
  } else if (!chosen.empty()) {
    parts.push_back({name, chosen});
  }

  const bool ecdis = exchange::ecdisChartFormat(fmtInfo.id);
  json out{{"texts", cardTexts()},
           {"summary", fmt::format("{}: {}", heading, plural(chosen.size(), "area", "areas"))},
           {"chips", chips},
           {"corridors", corridors ? json("Transit corridors are left out: they are on the ENC charts already.") : json(nullptr)},
           {"split", split},
           {"splitLabel", {{"label", "Files"}, {"one", ecdis ? "One user chart" : "One file"}, {"per", "One per type"}}},
           {"button", downloadButton(fmtInfo, parts.size())},
           {"disabled", parts.empty() || !set}};
  json names = json::array();
  for (const auto& p : parts) names.push_back(p.first);
  out["names"] = names;
  if (args::flag(a, "write") && set && !parts.empty()) {
    std::vector<exchange::ChartExport> exports;
    for (const auto& [partName, list] : parts)
      exports.push_back(exchange::exportZones(fmtInfo.id, exchange::ZonesExport{set.get(), list, partName, now, date}));
    addFiles(out, exports, labels);
  }
  return out;
}

std::string coordinator(const services::NavwarnFeed& feed, const std::string& a) {
  const auto it = feed.areas.find(a);
  if (it != feed.areas.end() && !it->second.attribution.empty()) return it->second.attribution;
  return "NAVAREA " + a + " Coordinator";
}

json warningsExport(const json& a) {
  const json* f = field(a, "feed");
  if (f == nullptr || !f->is_string()) throw std::invalid_argument("feed must be the feed's text");
  std::string error;
  const std::optional<services::NavwarnFeed> feed = services::readNavwarnFeed(f->get<std::string>(), error);
  if (!feed) throw std::invalid_argument(error);
  const exchange::ChartFormat& fmtInfo = chartFormat(a);
  const std::string date = today(a);
  const std::int64_t now = nowMs(a);
  const json* picked = field(a, "navareas");
  const bool all = picked == nullptr || picked->is_null();
  const std::vector<std::string> ticked = all ? std::vector<std::string>{} : args::texts(a, "navareas");

  // The NAVAREAs with warnings that have a position and are in force, in numeral order.
  std::map<std::string, std::size_t> counts;
  for (const auto& w : feed->warnings)
    if (!w.features.empty() && services::inForce(w, now)) ++counts[w.area];
  for (const auto& [area, info] : feed->areas) counts.emplace(area, 0);
  std::vector<std::string> areas;
  for (const auto& [area, n] : counts) areas.push_back(area);
  std::stable_sort(areas.begin(), areas.end(), [](const std::string& x, const std::string& y) {
    return services::navareaIndex(x) < services::navareaIndex(y);
  });
  json areaList = json::array();
  for (const auto& area : areas) areaList.push_back({{"a", area}, {"coordinator", coordinator(*feed, area)}, {"count", counts[area]}});

  std::vector<std::string> chosenAreas;
  for (const auto& area : areas)
    if (all || std::find(ticked.begin(), ticked.end(), area) != ticked.end()) chosenAreas.push_back(area);
  std::vector<services::NavWarning> chosen;
  for (const auto& w : feed->warnings)
    if (!w.features.empty() && services::inForce(w, now) && std::find(chosenAreas.begin(), chosenAreas.end(), w.area) != chosenAreas.end())
      chosen.push_back(w);

  std::string name = "NAVWARN WORLD ";
  name += date;
  std::string summary;
  const std::string count = plural(chosen.size(), "warning", "warnings");
  if (all || chosenAreas.size() == areas.size()) {
    summary = "Every NAVAREA: " + count;
  } else if (chosenAreas.empty()) {
    summary = "Tick at least one NAVAREA";
  } else if (chosenAreas.size() == 1) {
    summary = fmt::format("NAVAREA {} · {}: {}", chosenAreas[0], coordinator(*feed, chosenAreas[0]), count);
  } else {
    std::string list;
    for (const auto& area : chosenAreas) {
      if (!list.empty()) list += ", ";
      list += area;
    }
    summary = fmt::format("NAVAREAs {}: {}", list, count);
  }
  if (!all && !chosenAreas.empty() && chosenAreas.size() < areas.size()) {
    name = "NAVWARN";
    for (const auto& area : chosenAreas) {
      name += ' ';
      name += area;
    }
    name += " " + date;
  }
  json out{{"texts", cardTexts()},
           {"summary", summary},
           {"areas", areaList},
           {"name", name},
           {"button", downloadButton(fmtInfo, 1)},
           {"disabled", chosenAreas.empty()}};
  if (args::flag(a, "write") && !chosenAreas.empty())
    addFiles(out, {exchange::exportWarnings(fmtInfo.id, exchange::WarningsExport{&*feed, chosen, name, now})}, {});
  return out;
}

}  // namespace

std::optional<json> chartExportAnswer(std::string_view fn, const json& a) {
  if (fn == "chartExportTexts") return cardTexts();
  if (fn == "zoneExport") return zoneExport(a);
  if (fn == "warningsExport") return warningsExport(a);
  return std::nullopt;
}

}  // namespace korvanta::binding
