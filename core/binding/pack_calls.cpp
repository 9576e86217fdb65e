/*
 * Turns the page's export choices into a passage pack and into the pack dialog's view of it.
 * passagePackJson checks the call's arguments, fills a PackInput from the export input, the first
 * and last stops, the zone table and an optional warnings feed, and calls buildPassagePack; it
 * answers with a file list and, on request, the file bytes and the zip in base64. packViewJson
 * works out zone crossings on an export track built with every zone type switched on, then calls
 * passagePackJson with the same input and derives the step summaries, checks, folder tree,
 * warnings card and voyage card from its JSON answer. chartFormatsJson and packTexts hand the page
 * fixed lists and wording.
 */
#include "binding/pack_calls.hpp"

#include <fmt/format.h>

#include <map>
#include <stdexcept>
#include <string>

#include "binding/json_args.hpp"
#include "binding/risk_zone_calls.hpp"
#include "exchange/ascii_fold.hpp"
#include "exchange/export_track.hpp"
#include "exchange/gis_exports.hpp"
#include "exchange/passage_pack.hpp"
#include "exchange/route_formats.hpp"
#include "exchange/user_chart.hpp"
#include "geo/coord_text.hpp"
#include "reports/warnings_report.hpp"
#include "services/navwarn_feed.hpp"
#include "text/base64.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;
using args::field;
using args::text;

// A stop record of the page ({id, name, lat, lon, locode?, pilot?, portName?}), checked.
reports::ReportStop stopOf(const json& s, const std::string& where) {
  // Every failure throws invalid_argument prefixed with the caller's label, such as
  // "reportStops[0]", so the page can tell which stop was bad.
  if (!s.is_object()) throw std::invalid_argument(where + " must be a stop record");
  reports::ReportStop r;
  const bool pilot = args::flag(s, "pilot");
  // A pilot stop takes its portName when that is non-empty: {pilot: true, portName: "A", name:
  // "B"} gives "A", and an empty portName falls back to "B".
  r.name = pilot && !text(s, "portName").empty() ? text(s, "portName") : text(s, "name");
  r.locode = text(s, "locode");
  r.lat = args::number(s, "lat");
  r.lon = args::number(s, "lon");
  // Throws for an out-of-range position, with the message prefixed "reportStops[0]: " and so on.
  args::checkPosition(r.lat, r.lon, where + ": ");
  // Only ids that begin with "wp:" set free; any other id, including an empty one, leaves it
  // false.
  r.free = text(s, "id").starts_with("wp:");
  return r;
}

}  // namespace

// One object per entry of chartFormats(), in that order; each string_view is copied into a
// std::string so the JSON owns its text.
json chartFormatsJson() {
  json out = json::array();
  for (const exchange::ChartFormat& f : exchange::chartFormats())
    out.push_back({{"id", std::string(f.id)},
                   {"label", std::string(f.label)},
                   {"ext", std::string(f.ext)},
                   {"group", std::string(f.group)},
                   {"warningsSub", std::string(f.warningsSub)},
                   {"zonesSub", std::string(f.zonesSub)}});
  return out;
}

// Fixed English wording for the pack dialog. The brace placeholders ({d}, {n}, {refused} and the
// rest) are not filled here. packViewJson builds several of the same sentences itself, such as the
// ENC check and the unread-warnings line, so changing a string here does not change those checks.
json packTexts() {
  return {
      {"menuLabel", "Passage pack"},
      {"menuSub", "Route file, zone and warning user charts, in one zip for the ECDIS stick"},
      {"title", "Passage pack"},
      {"close", "Close"},
      {"steps", json::array({"Route", "User charts", "Review"})},
      {"noVoyageEyebrow", "No voyage yet"},
      {"noVoyage",
       "Plan a voyage first. Export then makes the route file with a waypoint at every zone entry and exit, and the user charts for the "
       "warnings along it."},
      {"planVoyage", "Plan a voyage"},
      {"imported", "imported route"},
      {"planned", "planned in Korvanta"},
      {"noEtd", "No ETD set"},
      {"routeFileFor", "Route file for"},
      {"zoneWpts", "Waypoint where the route enters or leaves"},
      {"saved", "Your choices are saved for next time"},
      {"nextCharts", "Next: User charts"},
      {"nextReview", "Next: Review"},
      {"back", "Back"},
      {"chartFormat", "User charts for"},
      {"furunoBadge", "Loaded on a real FMD-3300"},
      {"warnings", "Navigational warnings"},
      {"warningsFailed", "The warnings could not be read just now. The rest of the pack still works; try again in a minute."},
      {"environmental", "Environmental"},
      {"security", "Security"},
      {"scopeCross", "Only areas the route crosses"},
      {"scopeNear", "Areas within {d} nm of the route"},
      {"scopeAll", "All areas"},
      {"splitChart", "One user chart per area type"},
      {"splitFile", "One file per area type"},
      {"envFooter",
       "An area that meets the coast goes in as its seaward limit line, the line the ship crosses (the coast closes it); an area at "
       "sea goes in whole."},
      {"secFooter", "High Risk, piracy, war-risk and warlike areas go in marked as danger; reporting areas do not."},
      {"choiceSaved", "Your choice is saved for next time."},
      {"checks", "Checks"},
      {"noRouteFile", "No route file: {refused}"},
      {"warningsNotRead", "The warnings could not be read, so their user chart is not in the pack."},
      {"notInPack", "Not in the pack: {labels} ({reason})."},
      {"fileWarning", "{file}: {warning}."},
      {"zonesIn", "{n} zone(s) in {k} zone user chart(s), as of today's zone data."},
      {"zonesInFiles", "{n} zone(s) in {k} zone file(s), as of today's zone data."},
      {"checkEncs", "Check everything against the ENCs before use. Korvanta is a planning tool."},
      {"inThePack", "In the pack"},
      {"fileCount", "{n} file(s)"},
      {"download", "Download pack"},
      {"buildFailed", "Something went wrong building the files: {error}"},
      {"packFailed", "The pack could not be made: {error}"},
      {"doneTitle", "Pack downloaded"},
      {"loading", "Loading it on the ECDIS"},
      {"doneUnzip", "Unzip it and copy the folder to the ECDIS USB stick."},
      {"doneRoute", "Import the route from the ROUTE folder"},
      {"doneUserchart", "Add each file in USERCHART as an overlay."},
      {"doneCheck", "Check everything against the ENCs before use."},
      {"backToReview", "Back to review"},
      {"downloaded", "Downloaded"},
      {"waypoints", "{label} · {n} waypoint(s)"},
      {"charts", "{n} user chart(s)"},
      {"chartFiles", "{n} file(s)"},
      {"showOnChart", "Show on the chart"},
      {"warnOther", "Other"},
      {"warnHint",
       "Each warning is labelled with its number, so you can find it on the ECDIS later. Your distance is saved for next time, and the "
       "Warnings tool uses it too."},
      {"coTitle", "Fuel changeover point"},
      {"coSub", "Before each ECA entry. Set by the Master or company policy."},
      {"coFinish", "Finish changeover"},
      {"coBefore", "before ECA entry"},
      {"coLess", "−"},
      {"coMore", "+"},
      {"coHint",
       "MARPOL Annex VI, Reg. 14: changeover must be finished before entering the ECA, following the ship's written changeover "
       "procedure. Set this to that time or more. Changing back may start after the ECA exit, so no waypoint is added there."},
      {"namesTitle", "Waypoint names"},
      {"namesLimit", "Names like ECA-OUT NSEA and HRA-IN SOMAL: 14 characters at most, so every ECDIS shows them whole."},
      {"namesMerge",
       "Points less than 0.5 nm apart become one waypoint. A point within 0.1 nm of a waypoint already on the route names that "
       "waypoint instead of adding one."},
      {"nearNm", "Distance in nm"},
      {"oneByOne", "Download files one by one"},
      {"oneByOneSub", "For an ECDIS that will not open a zip: the same files, unzipped."},
      {"voyageReport", "Voyage report"},
      {"voyageReportSub",
       "The passage plan in five pages: the route map and the figures; ports with local times, the strip map, ship's clock and load "
       "lines; the areas crossed; the NAVAREA warnings; the ADMIRALTY publications. To print on board; Word is the same report, to "
       "edit."},
      {"downloadPdf", "Download PDF"},
      {"downloadWord", "Download Word"},
      {"making", "Making it…"},
      {"missingEcdis", "Missing your ECDIS? Request a format and send us a sample file."},
      {"doneExchangeNacos",
       "Move the RouteExchange folder to the top level of the stick: NACOS Platinum looks for routes only there. Then open Route "
       "Explorer from Tools, choose the catalog to store the route in, right-click, Import Routes, choose Korvanta and press Import."},
      {"doneExchange",
       "Move the RouteExchange folder to the top level of the stick, then import the route from RouteExchange\\Korvanta with the "
       "CHARTPILOT's route import."},
  };
}

// Takes the export input by value because the input is changed and finally moved into the pack
// input. Throws invalid_argument for a bad argument; a pack that fails while building comes back
// as an "error" field instead.
json passagePackJson(exchange::ExportInput in, const json& a) {
  in.todayUtc = text(a, "today");
  // Only the length is checked: any 10-character text passes, whatever its digits.
  if (in.todayUtc.size() != 10) throw std::invalid_argument("today must be YYYY-MM-DD");
  // The number is truncated toward zero on the way to a whole millisecond count.
  in.nowMs = static_cast<std::int64_t>(args::number(a, "nowMs"));
  // A missing or non-object jrcSaves is ignored, and any entry whose count is not an integer is
  // skipped without error.
  if (const json* saves = field(a, "jrcSaves"); saves != nullptr && saves->is_object()) {
    for (const auto& [key, count] : saves->items())
      if (count.is_number_integer()) in.jrcSaves[key] = count.get<int>();
  }
  const json* stops = field(a, "reportStops");
  // At least two stops are needed. Only the first and last become from and to; stops in between
  // are not read here.
  if (stops == nullptr || !stops->is_array() || stops->size() < 2) throw std::invalid_argument("reportStops must list the voyage's stops");

  exchange::PackInput p;
  p.from = stopOf(stops->front(), "reportStops[0]");
  // The label names the real index, so with three stops the last one is reported as
  // "reportStops[2]".
  p.to = stopOf(stops->back(), "reportStops[" + std::to_string(stops->size() - 1) + "]");
  // The shared_ptr holds the zone table alive until the function returns, while p.zones keeps only
  // a raw pointer into it for buildPassagePack.
  const std::shared_ptr<const zones::RiskZoneSet> zoneTable = riskZoneTable();
  p.zones = zoneTable.get();
  // The warnings corridor comes from the same navwarnNm setting that packViewJson's warnings card
  // uses, so the card and the pack count the same corridor.
  p.corridorNm = in.settings.navwarnNm;

  // The parsed feed lives in this scope and p.feed points into it, so it must outlast
  // buildPassagePack. An absent or null feed leaves p.feed null; a non-string or unreadable feed
  // throws.
  std::optional<services::NavwarnFeed> feed;
  if (const json* f = field(a, "feed"); f != nullptr && !f->is_null()) {
    if (!f->is_string()) throw std::invalid_argument("feed must be the feed's text");
    std::string error;
    feed = services::readNavwarnFeed(f->get<std::string>(), error);
    if (!feed) throw std::invalid_argument(error);
  }
  p.feed = feed ? &*feed : nullptr;
  // The warnings route takes points in lon, lat order, the reverse of the export line's fields.
  for (const auto& pt : in.line) p.warnRoute.coords.push_back({pt.lon, pt.lat});
  // A missing totalNm counts as 0 rather than failing.
  p.warnRoute.totalNm = args::numberOr(a, "totalNm", 0);
  p.warnRoute.speedKn = in.speedKn;
  p.warnRoute.etdMs = in.etdMs;
  p.warnRoute.from = p.from;
  p.warnRoute.to = p.to;

  // Each report must be an object with a non-empty name and dataB64 that decodes; any other entry
  // throws, naming its index.
  std::vector<exchange::PackReport> reports;
  if (const json* list = field(a, "reports"); list != nullptr && !list->is_null()) {
    if (!list->is_array()) throw std::invalid_argument("reports must be a list of {name, dataB64}");
    for (std::size_t i = 0; i < list->size(); ++i) {
      const json& r = (*list)[i];
      const std::string where = "reports[" + std::to_string(i) + "]";
      if (!r.is_object()) throw std::invalid_argument(where + " must be {name, dataB64}");
      const std::optional<std::string> bytes = korvanta::text::fromBase64(text(r, "dataB64"));
      if (!bytes || text(r, "name").empty()) throw std::invalid_argument(where + " must be {name, dataB64}");
      reports.push_back({text(r, "name"), *bytes});
    }
  }
  // Moved last, because the lines above still read in.line, in.speedKn and in.etdMs. From here on
  // the input is reached only through p.route, as the zip call below does.
  p.route = std::move(in);

  const exchange::PassagePack pack = exchange::buildPassagePack(p, reports);
  json files = json::array();
  for (const auto& f : pack.files) {
    // bytes is the raw file size; the base64 data is added only when the call sets the "files"
    // flag, so a plain call stays small.
    json o{{"path", f.path}, {"tag", f.tag}, {"bytes", f.data.size()}};
    if (f.warning) o["warning"] = *f.warning;
    if (args::flag(a, "files")) o["dataB64"] = korvanta::text::base64(f.data);
    files.push_back(std::move(o));
  }
  json skipped = json::array();
  for (const auto& [id, reason] : pack.skipped) skipped.push_back({{"id", id}, {"reason", reason}});
  // route.refused is null when a route file was made and holds the reason text when it was not.
  json out{{"name", pack.name},
           {"zipName", pack.zipName},
           {"files", files},
           {"route",
            {{"name", pack.route.name},
             {"notes", pack.route.notes},
             {"refused", pack.route.refused ? json(*pack.route.refused) : json(nullptr)},
             {"jrcKey", pack.route.jrcKey},
             {"waypoints", pack.route.waypoints},
             {"zoneWaypoints", pack.route.zoneWaypoints}}},
           {"skipped", skipped},
           {"textOnly", pack.textOnly},
           {"cancelled", pack.cancelledLeftOut},
           {"warnings", pack.warnings},
           {"zoneCharts", pack.zoneCharts},
           {"zones", pack.zonesIn}};
  // An error does not remove the file list; the answer still carries whatever files the pack
  // holds.
  if (!pack.error.empty()) out["error"] = pack.error;
  // The zip is built only on request, with no error and at least one file, and is stamped with the
  // call's nowMs.
  if (args::flag(a, "zip") && pack.error.empty() && !pack.files.empty())
    out["zipB64"] = korvanta::text::base64(exchange::passagePackZip(pack, p.route.nowMs));
  return out;
}

namespace {

// Picks the word by count: 1 gives "1 waypoint", while 0 and 3 give "0 waypoints" and "3
// waypoints".
std::string counted(std::size_t n, std::string_view one, std::string_view many) { return fmt::format("{} {}", n, n == 1 ? one : many); }

// The folder tree of the pack: the pack folder, then each folder once before its files.
json packTree(const std::string& name, const json& files) {
  // The first row is the pack folder at depth 0. Each path is split on '/', so "ROUTE/a.rtz" gives
  // the parts "ROUTE" and "a.rtz".
  json tree = json::array({{{"depth", 0}, {"name", name}, {"folder", true}}});
  std::vector<std::string> open;
  for (const json& f : files) {
    const std::string path = f["path"].get<std::string>();
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
      const std::size_t slash = path.find('/', at);
      parts.push_back(path.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
      if (slash == std::string::npos) break;
      at = slash + 1;
    }
    // Counts how many leading folders this path shares with the previous file's folders, so a
    // folder is written only when the path leaves it. For "USERCHART/a", "USERCHART/b", "ROUTE/r"
    // the rows are the pack (0), USERCHART (1), a (2), b (2), ROUTE (1), r (2). A folder is
    // written again if its files are not next to each other in the list.
    std::size_t same = 0;
    while (same < open.size() && same + 1 < parts.size() && open[same] == parts[same]) ++same;
    // Drops the deeper folders the new path has left before opening its own.
    open.resize(same);
    for (std::size_t i = same; i + 1 < parts.size(); ++i) {
      tree.push_back({{"depth", i + 1}, {"name", parts[i]}, {"folder", true}});
      open.push_back(parts[i]);
    }
    // A file's depth is its number of parts, so a file at the top of the pack sits at depth 1
    // under the pack row.
    tree.push_back({{"depth", parts.size()}, {"name", parts.back()}, {"folder", false}, {"path", path}});
  }
  return tree;
}

}  // namespace

// Builds the whole dialog in one answer. It runs passagePackJson inside, so it throws for the same
// bad arguments, and it reads the pack's JSON rather than its structs.
json packViewJson(exchange::ExportInput in, const json& a) {
  const settings::Exp exp = in.settings.exp;
  const geo::DistanceUnit unit = geo::distanceUnitOf(in.settings.units);
  const geo::CoordFormat coords = geo::coordFormatOf(in.settings.coords);
  const exchange::RouteFormat* routeFmt = exchange::findRouteFormat(exp.routeFmt);
  const exchange::ChartFormat* chartFmt = exchange::findChartFormat(exp.chartFmt);
  // Chooses the wording throughout: "user chart" for an ECDIS chart format and "file" for any
  // other.
  const bool ecdis = exchange::ecdisChartFormat(exp.chartFmt);

  // The crossings: every zone entry and exit of the eligible types on the route's track, those of
  // the chosen types listed with their switches.
  json chips = json::array();
  json crossings = json::array();
  json changeover = json::array();
  // Counts crossing rows that are switched on and not merged into an existing waypoint; it feeds
  // the "added" sentence at the end.
  std::size_t added = 0;
  // Crossings need a zone table, at least two stops and a route that is not fixed; otherwise
  // chips, crossings and changeover stay empty.
  if (in.zones && in.stops.size() >= 2 && !in.fixed) {
    // This copy has every zone type on and nothing switched off, so the chips can count crossings
    // of types the user has not chosen, and the rows can list crossings the user has switched off.
    exchange::ExportInput every = in;
    every.settings.exp.zoneWpts = true;
    every.settings.exp.zoneCats.assign(settings::kZoneCategories.begin(), settings::kZoneCategories.end());
    every.zoneWptsOff.clear();
    const exchange::ExportTrack track = exchange::buildExportTrack(exchange::trackInputOf(every, exchange::TrackKind::Rtz));
    const exchange::TrackZoneWaypoints all = exchange::trackZoneWaypoints(track, every);
    std::map<std::string, std::size_t> counts;
    // Tallies crossings per category, such as 4 for an ECA entered and left twice.
    for (const auto& w : all.zone) ++counts[w.category];
    for (const std::string_view cat : settings::kZoneCategories) {
      const std::string id(cat);
      const bool chosen = std::find(exp.zoneCats.begin(), exp.zoneCats.end(), id) != exp.zoneCats.end();
      // A category gets a chip when it is chosen or crossed. A chosen type with no crossings still
      // shows, with count 0.
      if (!chosen && !counts.contains(id)) continue;
      const zones::ZoneCategory* c = zones::zoneCategory(id);
      // The chip label falls back to the category id when the id is not a known category.
      chips.push_back({{"id", id}, {"label", c ? std::string(c->chip) : id}, {"count", counts[id]}, {"on", chosen}});
    }
    if (exp.zoneWpts) {
      for (const auto& w : all.zone) {
        // Only crossings of the chosen types get a row, though the chips count every type.
        if (std::find(exp.zoneCats.begin(), exp.zoneCats.end(), w.category) == exp.zoneCats.end()) continue;
        json row{{"key", w.key},
                 {"name", w.name},
                 {"zone", w.zoneLabel},
                 {"lat", w.lat},
                 {"lon", w.lon},
                 {"position", geo::positionText(w.lat, w.lon, coords, " ")},
                 {"on", !in.zoneWptsOff.contains(w.key)},
                 {"add", fmt::format("Add {}", w.name)}};
        // ETA is ETD plus along-track distance over speed: 120 nm at 12 kn is 10 h, which adds
        // 36,000,000 ms. It is left out with no ETD or a speed of 0 or less.
        if (in.etdMs && in.speedKn > 0)
          row["eta"] = exchange::longUtc(*in.etdMs + static_cast<std::int64_t>(w.alongNm / in.speedKn * 3600000.0));
        // A merged row never counts toward added, even while switched on.
        if (w.mergedInto) {
          row["merged"] = fmt::format("Same spot as {}, so it joins that waypoint", *w.mergedInto);
          row["tag"] = "Merged";
        } else if (!in.zoneWptsOff.contains(w.key)) {
          ++added;
        }
        crossings.push_back(std::move(row));
      }
    }
    if (exp.co) {
      // Changeover points come from the user's real choices in, not from the all-types copy above.
      const exchange::TrackZoneWaypoints chosen = exchange::trackZoneWaypoints(track, in);
      for (const auto& c : chosen.changeover)
        changeover.push_back(fmt::format("Adds {} · {} h · {} before {}", c.name, exp.coH,
                                         geo::distanceText(in.speedKn * exp.coH, unit), c.forName));
    }
  }
  // The cases are tried in order. When the crossing step is off, that message wins. When no chips
  // were made (nothing crossed, or the zones, stops or fixed test failed), the second message
  // shows. An empty string here becomes null in the answer.
  std::string crossingsEmpty;
  if (!exp.zoneWpts) {
    crossingsEmpty = "Off: the route goes out with its own waypoints only.";
  } else if (chips.empty()) {
    crossingsEmpty = "This route enters no ECA, special area, PSSA or security area, so nothing is added.";
  } else if (exp.zoneCats.empty()) {
    crossingsEmpty = "Pick a zone type above to add its entry and exit points.";
  } else if (crossings.empty()) {
    crossingsEmpty = "This route does not enter or leave the zone types picked.";
  }

  // Builds the real pack from a copy of in. An invalid argument throws out of this function before
  // any view is returned.
  const json pack = passagePackJson(in, a);
  if (pack.contains("error") && !pack.contains("files")) return pack;
  const json& route = pack["route"];
  const bool refused = !route["refused"].is_null();
  const std::size_t wpts = route["waypoints"].get<std::size_t>();
  const std::size_t zoneWpts = route["zoneWaypoints"].get<std::size_t>();
  // Once the waypoint count is known, the "Off" message is rewritten with it: "1 waypoint" or "3
  // waypoints".
  if (!exp.zoneWpts && crossingsEmpty.starts_with("Off")) {
    crossingsEmpty = fmt::format("Off: the route goes out with its own {} waypoint{} only.", wpts, wpts == 1 ? "" : "s");
  }

  // Expected files are the route file, unless it was refused, plus each env, sec and warn file.
  // Files with other tags are not counted in the third step's summary.
  std::size_t expected = refused ? 0 : 1;
  bool warnChart = false;
  for (const json& f : pack["files"]) {
    const std::string tag = f["tag"].get<std::string>();
    if (tag == "env" || tag == "sec" || tag == "warn") ++expected;
    if (tag == "warn") warnChart = true;
  }
  // Charts: the zone charts and the warnings chart (not the warnings list beside it).
  const std::size_t charts = pack["zoneCharts"].get<std::size_t>() + (warnChart ? 1 : 0);
  const std::size_t warnings = pack["warnings"].get<std::size_t>();
  // The route step shows "–" with fewer than two stops or a route format id that is not found.
  std::string step1 = in.stops.size() < 2 || !routeFmt ? "–" : fmt::format("{} · {}", routeFmt->label, counted(wpts, "waypoint", "waypoints"));
  std::string step2 = counted(charts, ecdis ? "user chart" : "file", ecdis ? "user charts" : "files");
  if (warnings > 0) step2 += fmt::format(" · {}", counted(warnings, "warning", "warnings"));
  const std::string step3 = counted(expected, "file", "files");

  // The checks, in order.
  json checks = json::array();
  // "look" marks a check the user must act on and "tick" one that is fine. Checks appear in the
  // order they are pushed.
  const auto look = [&](const std::string& t) { checks.push_back({{"kind", "look"}, {"text", t}}); };
  const auto tick = [&](const std::string& t) { checks.push_back({{"kind", "tick"}, {"text", t}}); };
  if (refused) look(fmt::format("No route file: {}", route["refused"].get<std::string>()));
  for (const json& n : route["notes"]) look(n.get<std::string>());
  if (!refused) {
    std::string t = fmt::format("{} in the route file", counted(wpts, "waypoint", "waypoints"));
    if (zoneWpts > 0) t += fmt::format(", {} of them at zone entry and exit", zoneWpts);
    t += '.';
    // A format that keeps fewer than 14 characters of a name gets sample names cut to its limit. A
    // limit of 0 (or no format) or 14 and up gets the "fits" sentence.
    const std::size_t m = routeFmt ? routeFmt->trackNameChars : 0;
    if (m > 0 && m < 14) {
      t += fmt::format(" This format keeps {} characters of a name, so they read {}, {} and so on.", m,
                       exchange::shortenedName("ECA-IN MED", m), exchange::shortenedName("HRA-OUT SOMAL", m));
    } else {
      t += " Every name fits in 14 characters.";
    }
    tick(t);
    if (zoneWpts > 0) tick("The new waypoints sit on the existing legs. The track does not move.");
  }
  // Rebuilds the same track and changeover points as the changeover list above, under the same
  // conditions, so both show the same points.
  if (exp.co && in.zones && in.stops.size() >= 2 && !in.fixed) {
    const exchange::ExportTrack track = exchange::buildExportTrack(exchange::trackInputOf(in, exchange::TrackKind::Rtz));
    for (const auto& c : exchange::trackZoneWaypoints(track, in).changeover)
      tick(fmt::format("{}: changeover finished {} h before {}.", c.name, exp.coH, c.forName));
  }
  // The warnings are counted as read only when the call carries the feed as text; with warnings
  // switched on and no text, the missing user chart is flagged.
  const bool feed = a.contains("feed") && a["feed"].is_string();
  if (exp.warn && !feed) look("The warnings could not be read, so their user chart is not in the pack.");
  if (const std::size_t n = pack["textOnly"].get<std::size_t>(); n > 0) {
    look(n == 1 ? "1 warning gives no position. It is in the list for you to check by hand."
                : fmt::format("{} warnings give no position. They are in the list for you to check by hand.", n));
  }
  std::size_t furunoFiles = 0;
  for (const json& f : pack["files"]) {
    if (f.contains("warning")) look(fmt::format("{}: {}.", f["path"].get<std::string>(), f["warning"].get<std::string>()));
    // Counts files under USERCHART/. For the Furuno format more than 5 of them raises a warning,
    // e.g. 7 files reads "7 Furuno user chart files".
    if (f["path"].get<std::string>().starts_with("USERCHART/")) ++furunoFiles;
  }
  if (exp.chartFmt == "furuno-xml" && furunoFiles > 5) {
    look(fmt::format("{} Furuno user chart files: the FMD takes 5 with a route. Load the ones nearest the route first, or pick a "
                     "shorter distance.",
                     furunoFiles));
  }
  if (const std::size_t k = pack["zoneCharts"].get<std::size_t>(); k > 0) {
    tick(fmt::format("{} in {}, as of today's zone data.", counted(pack["zones"].get<std::size_t>(), "zone", "zones"),
                     counted(k, ecdis ? "zone user chart" : "zone file", ecdis ? "zone user charts" : "zone files")));
  }
  // Groups skipped zones by reason in first-seen order, swapping each zone id for its label when
  // the table has it. Two zones left out for one reason give "Not in the pack: A, B (reason)."
  std::vector<std::pair<std::string, std::string>> reasons;
  const std::shared_ptr<const zones::RiskZoneSet> zoneTable = riskZoneTable();
  for (const json& sk : pack["skipped"]) {
    std::string label = sk["id"].get<std::string>();
    if (zoneTable)
      for (const auto& z : zoneTable->zones)
        if (z.id == label) label = z.label;
    const std::string reason = sk["reason"].get<std::string>();
    auto it = std::find_if(reasons.begin(), reasons.end(), [&](const auto& r) { return r.first == reason; });
    if (it == reasons.end()) {
      reasons.push_back({reason, label});
    } else {
      it->second += ", ";
      it->second += label;
    }
  }
  for (const auto& [reason, labels] : reasons) look(fmt::format("Not in the pack: {} ({}).", labels, reason));
  // The ENC reminder is always the last check.
  look("Check everything against the ENCs before use. Korvanta is a planning tool.");

  json files = json::array();
  for (const json& f : pack["files"]) {
    const std::string path = f["path"].get<std::string>();
    // The display name is the part after the last '/', or the whole path when there is none.
    files.push_back({{"path", path}, {"name", path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1)}});
  }
  // The warnings card: the warnings within the corridor and those that end before the ship gets
  // there, counted with the ended ones included whatever the switch says.
  json warnCard{{"inForce", nullptr}, {"line", nullptr}, {"switch", nullptr}, {"failed", false}};
  // The feed is read again here for the route report; an unreadable feed leaves the card's texts
  // null and failed false.
  if (const json* f = field(a, "feed"); f != nullptr && f->is_string()) {
    std::string error;
    if (const std::optional<services::NavwarnFeed> parsed = services::readNavwarnFeed(f->get<std::string>(), error)) {
      reports::WarnRouteInput wr;
      for (const auto& pt : in.line) wr.coords.push_back({pt.lon, pt.lat});
      wr.totalNm = args::numberOr(a, "totalNm", 0);
      wr.speedKn = in.speedKn;
      wr.etdMs = in.etdMs;
      wr.corridorNm = in.settings.navwarnNm;
      // Warnings that end before the ship arrives are always included, so the switch label can
      // show how many there are whatever the switch is set to.
      wr.includeEnded = true;
      const reports::WarningsReport r = reports::buildRouteReport(*parsed, wr, static_cast<std::int64_t>(args::number(a, "nowMs")));
      std::size_t ended = 0;
      for (const auto& g : r.groups)
        for (const auto& it : g.items)
          if (it.atEta == "ends") ++ended;
      warnCard["inForce"] = fmt::format("{} in force", r.worldwide);
      std::string line = fmt::format("{} within {} nm of the route", counted(r.total, "warning", "warnings"), in.settings.navwarnNm);
      // The verb agrees with the count through counted: "1 ends", "2 end".
      if (ended > 0) line += fmt::format(" \u00b7 {} before you get there", counted(ended, "ends", "end"));
      warnCard["line"] = line;
      warnCard["switch"] = fmt::format("Include warnings that end before you get there ({})", ended);
    }
  } else if (const std::string state = text(a, "warnState"); state == "failed" || state == "offline") {
    warnCard["line"] = "The warnings could not be read just now. The rest of the pack still works; try again in a minute.";
    warnCard["failed"] = true;
  } else {
    warnCard["line"] = "Reading the warnings\u2026";
  }
  // The voyage card.
  json voyage;
  // With fewer than two stops the voyage card stays null.
  if (const json* stops = field(a, "reportStops"); stops != nullptr && stops->is_array() && stops->size() >= 2) {
    // The title uses each stop's plain name, not the pilot portName that stopOf prefers.
    voyage["title"] = fmt::format("{} → {}", text(stops->front(), "name"), text(stops->back(), "name"));
    voyage["line"] = fmt::format("{} · {} kn", geo::distanceText(args::numberOr(a, "totalNm", 0), unit), exchange::noteNumber(in.speedKn));
    voyage["etd"] = in.etdMs ? fmt::format("ETD {}", exchange::longUtc(*in.etdMs)) : std::string("No ETD set");
    voyage["origin"] = args::flag(a, "imported") ? "imported route" : "planned in Korvanta";
  }
  // Empty messages go out as null. The added sentence agrees with its count: "1 new waypoint
  // sits", "3 new waypoints sit".
  return json{{"voyage", voyage},
              {"chips", chips},
              {"crossings", crossings},
              {"crossingsEmpty", crossingsEmpty.empty() ? json(nullptr) : json(crossingsEmpty)},
              {"added", added > 0 ? json(fmt::format("{} sit{} on the existing legs. The track does not move.",
                                                     counted(added, "new waypoint", "new waypoints"), added == 1 ? "s" : ""))
                                  : json(nullptr)},
              {"changeover", changeover},
              {"changeoverNone", exp.co && changeover.empty() ? json("This route enters no ECA, so nothing is added.") : json(nullptr)},
              {"summaries", json::array({step1, step2, step3})},
              {"checks", checks},
              {"tree", packTree(pack["name"].get<std::string>(), pack["files"])},
              {"files", files},
              {"name", pack["name"]},
              {"chartSub", chartFmt ? std::string(chartFmt->warningsSub) : std::string()},
              {"warnCard", warnCard},
              {"error", pack.contains("error") ? pack["error"] : json(nullptr)}};
}

}  // namespace korvanta::binding
