#include "exchange/route_import.hpp"

#include <cmath>
#include <exception>

#include <fmt/format.h>

#include "exchange/ascii_fold.hpp"
#include "exchange/import_readers.hpp"
#include "exchange/route_formats.hpp"
#include "geo/coord_text.hpp"
#include "geo/geodesy.hpp"
#include "text/utf8.hpp"

namespace korvanta::exchange {
namespace {

using import::Read;
using import::Source;

constexpr std::size_t kHeadChars = 8192;

std::string thousands(std::size_t n) { return noteNumber(static_cast<double>(n)); }

// The first `n` characters of UTF-8 text.
std::string_view headOf(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < text.size(); ++k) text::nextCodePoint(text, i);
  return text.substr(0, i);
}

struct Attempt {
  std::string id;
  Read read;
};

// Recognition in catalogue order, then the generic readers.
std::optional<Attempt> recognise(const Source& src, const ImportDefaults& d) {
  for (const RouteFormat& f : routeFormats()) {
    const import::Entry* e = import::findEntry(f.id);
    if (!e || !e->test(src)) continue;
    if (std::optional<Read> r = e->read(src, d)) return Attempt{std::string(f.id), std::move(*r)};
  }
  if (auto g = import::readGeneric(src, d)) return Attempt{g->first, std::move(g->second)};
  return std::nullopt;
}

void countHours(Read& r) {
  if (r.hoursDone) return;
  double hours = 0;
  for (std::size_t i = 0; i < r.route.wpts.size(); ++i) {
    ExportWaypoint& w = r.route.wpts[i];
    if (i > 0) {
      const ExportWaypoint& p = r.route.wpts[i - 1];
      double speed = w.speedKn > 0 ? w.speedKn : (r.fallbackSpeedKn > 0 ? r.fallbackSpeedKn : r.route.speedKn);
      const double nm = geo::rhumbDistanceNm(p.lat, p.lon, w.lat, w.lon);
      if (speed > 0 && std::isfinite(nm)) hours += nm / speed;
    }
    w.hoursFromEtd = hours;
  }
}

bool onGlobe(const ExportWaypoint& w) {
  return std::isfinite(w.lat) && std::isfinite(w.lon) && std::abs(w.lat) <= 90 && std::abs(w.lon) <= 180;
}

// Probe defaults that differ from the user's.
ImportDefaults probeOf(const ImportDefaults& d) {
  return {d.radiusNm == 1.2345 ? 2.3456 : 1.2345, d.xtdNm == 0.8765 ? 0.6543 : 0.8765,
          d.speedKn == 12.345 ? 13.579 : 12.345};
}

std::optional<double> held(double a, double b) { return a == b ? std::optional<double>(a) : std::nullopt; }

}  // namespace

std::optional<std::string> decodeRouteText(std::string_view bytes) {
  std::string out;
  if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
    const bool le = bytes[0] == '\xFF';
    const auto unit = [&](std::size_t i) {
      const auto a = static_cast<unsigned char>(bytes[i]);
      const auto b = static_cast<unsigned char>(bytes[i + 1]);
      return static_cast<char32_t>(le ? (a | (b << 8)) : ((a << 8) | b));
    };
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      char32_t u = unit(i);
      if (u >= 0xD800 && u <= 0xDBFF) {
        if (i + 3 >= bytes.size()) return std::nullopt;
        const char32_t lo = unit(i + 2);
        if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
        u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      } else if (u >= 0xDC00 && u <= 0xDFFF) {
        return std::nullopt;
      }
      text::appendUtf8(out, u);
    }
  } else {
    std::string_view b = bytes;
    if (b.starts_with("\xEF\xBB\xBF")) b.remove_prefix(3);
    out.assign(b);
  }
  std::string text;
  text.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r' && (i + 1 >= out.size() || out[i + 1] != '\n')) text += '\n';
    else text += out[i];
  }
  return text;
}

ImportResult importRouteFile(std::string_view fileName, std::string_view bytes, const ImportDefaults& defaults) {
  ImportResult res;
  if (bytes.size() > kImportMaxBytes) {
    res.error = std::string(kImportTooLarge);
    return res;
  }
  const std::optional<std::string> text = decodeRouteText(bytes);
  if (!text) {
    res.error = std::string(kImportUnreadable);
    return res;
  }
  const Source src{*text, headOf(*text, kHeadChars), bytes, fileName};
  std::optional<Attempt> a;
  std::optional<Attempt> probe;
  try {
    a = recognise(src, defaults);
    // The same file read with the probe defaults tells which values the file held.
    if (a) probe = recognise(src, probeOf(defaults));
  } catch (const std::exception&) {
    res.error = std::string(kImportDamaged);
    return res;
  }
  if (!a) {
    res.error = std::string(kImportUnknown);
    return res;
  }
  if (probe && (probe->id != a->id || probe->read.route.wpts.size() != a->read.route.wpts.size())) probe.reset();

  Read& r = a->read;
  res.formatId = a->id;
  // Positions off the globe.
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < r.route.wpts.size(); ++i) {
    if (onGlobe(r.route.wpts[i])) kept.push_back(i);
  }
  res.checks.dropped = r.route.wpts.size() - kept.size();
  if (kept.size() < 2) {
    res.error = std::string(res.checks.dropped > 0 ? kImportOffGlobe : kImportNoRoute);
    return res;
  }
  if (kept.size() > kImportMaxWaypoints) {
    const bool track = a->id == "gpx" && !import::hasElement(*text, "rtept");
    if (!track) {
      res.checks.tooMany = kept.size();
      res.error = fmt::format("That file has {} waypoints. Korvanta imports up to 20,000.", thousands(kept.size()));
      return res;
    }
    res.checks.thinnedFrom = kept.size();
    std::vector<std::size_t> thin;
    const double span = static_cast<double>(kept.size() - 1);
    for (std::size_t i = 0; i < kImportMaxWaypoints; ++i) {
      thin.push_back(kept[static_cast<std::size_t>(std::llround(static_cast<double>(i) * span / (kImportMaxWaypoints - 1)))]);
    }
    kept = std::move(thin);
  }
  ExportRoute route;
  route.name = r.route.name;
  route.etdMs = r.route.etdMs;
  route.speedKn = r.route.speedKn > 0 ? r.route.speedKn : defaults.speedKn;
  route.imported = true;
  for (std::size_t k : kept) {
    ExportWaypoint w = r.route.wpts[k];
    if (w.name.empty() && k < r.madeUpName.size() && r.madeUpName[k]) w.name = fmt::format("WP {}", k + 1);
    route.wpts.push_back(std::move(w));
    const ExportWaypoint& got = r.route.wpts[k];
    ImportedWaypoint iw;
    iw.name = (k < r.madeUpName.size() && r.madeUpName[k]) ? std::string() : got.name;
    iw.lat = got.lat;
    iw.lon = got.lon;
    iw.gc = got.legGc.value_or(false);
    if (probe) {
      const ExportWaypoint& q = probe->read.route.wpts[k];
      iw.radiusNm = held(got.radiusNm, q.radiusNm);
      iw.xtdPortNm = held(got.xtdPortNm, q.xtdPortNm);
      iw.xtdStbdNm = held(got.xtdStbdNm, q.xtdStbdNm);
      iw.speedKn = held(got.speedKn, q.speedKn);
      iw.speedMinKn = held(got.speedMinKn, q.speedMinKn);
      iw.speedMaxKn = held(got.speedMaxKn, q.speedMaxKn);
      if (iw.speedMinKn == 0.1) iw.speedMinKn.reset();
      if (res.imported.wpts.size() > 0) {
        if (iw.speedKn == 0.0) iw.speedKn.reset();
        if (iw.speedMaxKn == 0.0) iw.speedMaxKn.reset();
      }
    }
    res.imported.wpts.push_back(std::move(iw));
  }
  if (probe) res.imported.speedKn = held(r.route.speedKn, probe->read.route.speedKn);
  if (res.imported.speedKn && !(*res.imported.speedKn > 0)) res.imported.speedKn.reset();
  if (route.name.empty()) {
    std::string base(fileName);
    if (const std::size_t slash = base.find_last_of("/\\"); slash != std::string::npos) base.erase(0, slash + 1);
    if (const std::size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.erase(dot);
    route.name = import::trim(base);
    if (route.name.empty()) route.name = "Imported route";
  }
  Read counted{std::move(route), {}, r.hoursDone, r.fallbackSpeedKn};
  countHours(counted);
  res.route = std::move(counted.route);

  double totalNm = 0;
  for (std::size_t i = 1; i < res.route.wpts.size(); ++i) {
    const ExportWaypoint& p = res.route.wpts[i - 1];
    const ExportWaypoint& w = res.route.wpts[i];
    totalNm += geo::gcDistanceNm(p.lat, p.lon, w.lat, w.lon);
  }
  res.message = fmt::format("Imported {} waypoints \u00B7 {}", res.route.wpts.size(),
                            geo::distanceText(totalNm, geo::DistanceUnit::Nm));
  if (res.checks.dropped > 0) {
    res.message += fmt::format(" \u00B7 {} position{} off the globe left out", res.checks.dropped,
                               res.checks.dropped == 1 ? "" : "s");
  }
  if (res.checks.thinnedFrom) res.message += fmt::format(" \u00B7 track thinned from {} points", thousands(*res.checks.thinnedFrom));
  return res;
}

}  // namespace korvanta::exchange
