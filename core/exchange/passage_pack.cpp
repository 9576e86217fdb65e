#include "exchange/passage_pack.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "exchange/gis_exports.hpp"
#include "exchange/zip.hpp"
#include "reports/report_model.hpp"

namespace korvanta::exchange {
namespace {

struct Xy {
  double x, y;
};
Xy local(geo::LonLat p, double refLat, double refLon) {
  return {geo::nearestLon(p.lon, refLon) * std::cos(refLat * std::numbers::pi / 180) * 60, p.lat * 60};
}
double segDist(Xy p, Xy a, Xy b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len = dx * dx + dy * dy;
  double t = len > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Whether a ring comes within `nm` of the track, in a local plane of nautical miles.
bool ringNear(const std::vector<geo::LonLat>& ring, const std::vector<geo::LonLat>& track, double nm) {
  if (ring.empty() || track.empty()) return false;
  // Quick box test in degrees.
  double s = 90, n = -90;
  for (const auto& p : ring) s = std::min(s, p.lat), n = std::max(n, p.lat);
  const double padDeg = nm / 60 + 0.1;
  for (std::size_t i = 0; i + 1 < track.size(); ++i) {
    const geo::LonLat a = track[i], b = track[i + 1];
    if (std::max(a.lat, b.lat) < s - padDeg || std::min(a.lat, b.lat) > n + padDeg) continue;
    const double refLat = (a.lat + b.lat) / 2, refLon = a.lon;
    const Xy pa = local(a, refLat, refLon), pb = local(b, refLat, refLon);
    for (std::size_t k = 0; k < ring.size(); ++k) {
      const Xy v = local(ring[k], refLat, refLon);
      if (segDist(v, pa, pb) <= nm) return true;
      const Xy w = local(ring[(k + 1) % ring.size()], refLat, refLon);
      if (segDist(pa, v, w) <= nm || segDist(pb, v, w) <= nm) return true;
    }
  }
  return false;
}

std::string userChartFolder(std::string_view fmtId) { return ecdisChartFormat(fmtId) ? "USERCHART/" : ""; }

}  // namespace

std::string zoneCategoryCode(std::string_view c) {
  static const std::vector<std::pair<std::string_view, std::string_view>> codes{
      {"eca", "ECA"}, {"special-area", "SA"}, {"pssa", "PSSA"}, {"hra", "HRA"}, {"war-risk", "WR"},      {"warlike", "WOA"},
      {"piracy", "PIR"}, {"vra", "VRA"},      {"corridor", "TC"}, {"speed-zone", "WHL"}, {"scrubber-ban", "SCR"}, {"hfo-ban", "HFO"}};
  for (const auto& [id, code] : codes)
    if (id == c) return std::string(code);
  std::string u(c);
  for (char& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return u;
}

std::vector<std::size_t> packZones(const zones::RiskZoneSet& set, std::string_view group, const settings::ExportScope& scope,
                                   const std::vector<geo::LonLat>& track, double tolNm) {
  const auto inGroup = [&](const zones::RiskZone& z) {
    const zones::ZoneCategory* c = zones::zoneCategory(z.category);
    return c && c->group == group;
  };
  std::set<std::size_t> chosen;
  if (scope.scope == "all") {
    for (std::size_t i = 0; i < set.zones.size(); ++i)
      if (inGroup(set.zones[i])) chosen.insert(i);
  } else {
    for (const auto& z : zones::zonesOnRoute(set, track).zones)
      if (inGroup(set.zones[z.zone])) chosen.insert(z.zone);
    if (scope.scope == "near") {
      std::vector<geo::LatLon> ll;
      for (const auto& p : track) ll.push_back({p.lat, p.lon});
      std::vector<geo::LonLat> thin;
      for (const auto& p : geo::thinPolylinePoints(ll, tolNm)) thin.push_back({p.lon, p.lat});
      for (std::size_t i = 0; i < set.zones.size(); ++i) {
        if (chosen.contains(i) || !inGroup(set.zones[i])) continue;
        for (const auto& r : set.zones[i].rings)
          if (ringNear(r.pts, thin, scope.nm)) {
            chosen.insert(i);
            break;
          }
      }
    }
  }
  std::vector<std::size_t> out(chosen.begin(), chosen.end());
  std::stable_sort(out.begin(), out.end(), [&](std::size_t a, std::size_t b) {
    return zones::categoryOrder(set.zones[a].category) < zones::categoryOrder(set.zones[b].category);
  });
  return out;
}

PassagePack buildPassagePack(const PackInput& in, const std::vector<PackReport>& reports) {
  PassagePack pack;
  const settings::Exp& exp = in.route.settings.exp;
  const std::string from = reports::stopFileWord(in.from), to = reports::stopFileWord(in.to);
  const std::string leg = from + "-" + to;
  pack.name = in.route.todayUtc + " " + leg;
  pack.zipName = pack.name + " PASSAGE PACK.zip";
  const std::int64_t nowMs = in.route.nowMs;

  // 1. The route file.
  pack.route = buildRouteFile(exp.routeFmt, in.route);
  if (!pack.route.refused) {
    const bool exchangeFolder = exp.routeFmt == "sam" || exp.routeFmt == "nacos";
    pack.files.push_back({(exchangeFolder ? "RouteExchange/Korvanta/" : "ROUTE/") + pack.route.name, pack.route.data, std::nullopt, "route"});
  }

  const std::string folder = userChartFolder(exp.chartFmt);
  std::set<std::string> skippedSeen;
  const auto addCharts = [&](const ChartExport& ex, const std::string& tag) {
    if (!ex.error.empty() && pack.error.empty()) pack.error = ex.error;
    for (const auto& f : ex.files) pack.files.push_back({folder + f.name, f.data, f.warning, tag});
    for (const auto& s : ex.skipped)
      if (skippedSeen.insert(s.first).second) pack.skipped.push_back(s);
  };

  // 2. Zone user charts.
  std::vector<geo::LonLat> track;
  for (const auto& p : in.route.line) track.push_back({p.lon, p.lat});
  if (in.zones) {
    const auto zoneChart = [&](const std::vector<std::size_t>& list, const std::string& name, const std::string& tag) {
      ZonesExport z{in.zones, list, name, nowMs, in.route.todayUtc};
      const ChartExport ex = exportZones(exp.chartFmt, z);
      addCharts(ex, tag);
      ++pack.zoneCharts;
      pack.zonesIn += list.size();
      for (const auto& s : ex.skipped) (void)s, --pack.zonesIn;
    };
    if (exp.env.on) {
      const auto list = packZones(*in.zones, "env", exp.env, track, in.route.settings.rtz.tolNm);
      std::vector<std::string> cats;
      for (const std::size_t i : list)
        if (std::find(cats.begin(), cats.end(), in.zones->zones[i].category) == cats.end()) cats.push_back(in.zones->zones[i].category);
      if (exp.env.split) {
        for (const auto& c : cats) {
          std::vector<std::size_t> one;
          for (const std::size_t i : list)
            if (in.zones->zones[i].category == c) one.push_back(i);
          zoneChart(one, "ENV " + zoneCategoryCode(c) + " " + leg, "env");
        }
      } else if (!list.empty()) {
        zoneChart(list, cats.size() == 1 ? "ENV " + zoneCategoryCode(cats[0]) + " " + leg : "ENV " + leg, "env");
      }
    }
    if (exp.sec.on) {
      const auto list = packZones(*in.zones, "sec", exp.sec, track, in.route.settings.rtz.tolNm);
      if (!list.empty()) zoneChart(list, "SEC " + leg, "sec");
    }
  }

  // 3. Warnings.
  if (exp.warn && in.feed) {
    reports::WarnRouteInput wr = in.warnRoute;
    wr.corridorNm = in.corridorNm;
    wr.includeEnded = exp.incEnded;
    const reports::WarningsReport report = reports::buildRouteReport(*in.feed, wr, nowMs);
    std::vector<services::NavWarning> chosen;
    for (const auto& g : report.groups)
      for (const auto& it : g.items)
        for (const auto& w : in.feed->warnings)
          if (w.area == it.area && w.number == it.number && w.year == it.year &&
              std::none_of(chosen.begin(), chosen.end(), [&](const services::NavWarning& c) { return c.id == w.id; }))
            chosen.push_back(w);
    const std::string name = fmt::format("NAVWARN {}NM {}", reports::groupedNumber(in.corridorNm), leg);
    WarningsExport we{in.feed, chosen, name, nowMs};
    const ChartExport ex = exportWarnings(exp.chartFmt, we);
    pack.warnings = ex.inForce;
    pack.textOnly = ex.textOnly;
    pack.cancelledLeftOut = ex.cancelled;
    addCharts(ex, "warn");
    if (!listChartFormat(exp.chartFmt)) {
      const ChartFile list = warningsText(we);
      pack.files.push_back({list.name, list.data, std::nullopt, "warn"});
    }
  }
  // 4. The reports that exist.
  for (const PackReport& r : reports) {
    const std::string name = cleanFileBase(r.name, "report");
    if (std::none_of(pack.files.begin(), pack.files.end(), [&](const PackFile& f) { return f.path == name; }))
      pack.files.push_back({name, r.data, std::nullopt, "report"});
  }
  return pack;
}

std::string passagePackZip(const PassagePack& pack, std::int64_t nowMs) {
  std::vector<ZipEntry> entries;
  for (const auto& f : pack.files) entries.push_back({pack.name + "/" + f.path, f.data, nowMs});
  return writeZip(entries);
}

}  // namespace korvanta::exchange
