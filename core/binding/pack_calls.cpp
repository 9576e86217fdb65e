#include "binding/pack_calls.hpp"

#include <stdexcept>
#include <string>

#include "binding/json_args.hpp"
#include "binding/risk_zone_calls.hpp"
#include "exchange/gis_exports.hpp"
#include "exchange/passage_pack.hpp"
#include "services/navwarn_feed.hpp"
#include "text/base64.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;
using args::field;
using args::text;

// A stop record of the page ({id, name, lat, lon, locode?, pilot?, portName?}), checked.
reports::ReportStop stopOf(const json& s, const std::string& where) {
  if (!s.is_object()) throw std::invalid_argument(where + " must be a stop record");
  reports::ReportStop r;
  const bool pilot = args::flag(s, "pilot");
  r.name = pilot && !text(s, "portName").empty() ? text(s, "portName") : text(s, "name");
  r.locode = text(s, "locode");
  r.lat = args::number(s, "lat");
  r.lon = args::number(s, "lon");
  args::checkPosition(r.lat, r.lon, where + ": ");
  r.free = text(s, "id").starts_with("wp:");
  return r;
}

}  // namespace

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
  };
}

json passagePackJson(exchange::ExportInput in, const json& a) {
  in.todayUtc = text(a, "today");
  if (in.todayUtc.size() != 10) throw std::invalid_argument("today must be YYYY-MM-DD");
  in.nowMs = static_cast<std::int64_t>(args::number(a, "nowMs"));
  if (const json* saves = field(a, "jrcSaves"); saves != nullptr && saves->is_object()) {
    for (const auto& [key, count] : saves->items())
      if (count.is_number_integer()) in.jrcSaves[key] = count.get<int>();
  }
  const json* stops = field(a, "reportStops");
  if (stops == nullptr || !stops->is_array() || stops->size() < 2) throw std::invalid_argument("reportStops must list the voyage's stops");

  exchange::PackInput p;
  p.from = stopOf(stops->front(), "reportStops[0]");
  p.to = stopOf(stops->back(), "reportStops[" + std::to_string(stops->size() - 1) + "]");
  const std::shared_ptr<const zones::RiskZoneSet> zoneTable = riskZoneTable();
  p.zones = zoneTable.get();
  p.corridorNm = in.settings.navwarnNm;

  std::optional<services::NavwarnFeed> feed;
  if (const json* f = field(a, "feed"); f != nullptr && !f->is_null()) {
    if (!f->is_string()) throw std::invalid_argument("feed must be the feed's text");
    std::string error;
    feed = services::readNavwarnFeed(f->get<std::string>(), error);
    if (!feed) throw std::invalid_argument(error);
  }
  p.feed = feed ? &*feed : nullptr;
  for (const auto& pt : in.line) p.warnRoute.coords.push_back({pt.lon, pt.lat});
  p.warnRoute.totalNm = args::numberOr(a, "totalNm", 0);
  p.warnRoute.speedKn = in.speedKn;
  p.warnRoute.etdMs = in.etdMs;
  p.warnRoute.from = p.from;
  p.warnRoute.to = p.to;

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
  p.route = std::move(in);

  const exchange::PassagePack pack = exchange::buildPassagePack(p, reports);
  json files = json::array();
  for (const auto& f : pack.files) {
    json o{{"path", f.path}, {"tag", f.tag}, {"bytes", f.data.size()}};
    if (f.warning) o["warning"] = *f.warning;
    if (args::flag(a, "files")) o["dataB64"] = korvanta::text::base64(f.data);
    files.push_back(std::move(o));
  }
  json skipped = json::array();
  for (const auto& [id, reason] : pack.skipped) skipped.push_back({{"id", id}, {"reason", reason}});
  json out{{"name", pack.name},
           {"zipName", pack.zipName},
           {"files", files},
           {"route",
            {{"name", pack.route.name},
             {"notes", pack.route.notes},
             {"refused", pack.route.refused ? json(*pack.route.refused) : json(nullptr)},
             {"jrcKey", pack.route.jrcKey}}},
           {"skipped", skipped},
           {"textOnly", pack.textOnly},
           {"cancelled", pack.cancelledLeftOut},
           {"warnings", pack.warnings},
           {"zoneCharts", pack.zoneCharts},
           {"zones", pack.zonesIn}};
  if (!pack.error.empty()) out["error"] = pack.error;
  if (args::flag(a, "zip") && pack.error.empty() && !pack.files.empty())
    out["zipB64"] = korvanta::text::base64(exchange::passagePackZip(pack, p.route.nowMs));
  return out;
}

}  // namespace korvanta::binding
