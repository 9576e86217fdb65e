#include "binding/forecast_calls.hpp"

#include <date/date.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "binding/json_args.hpp"
#include "geo/geodesy.hpp"
#include "reports/report_model.hpp"
#include "services/forecast.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;
using services::ForecastImage;
using services::ForecastManifest;
using services::PointForecast;

constexpr std::int64_t kManifestReuseMs = 30LL * 60 * 1000;
constexpr std::size_t kCachedSteps = 8;
constexpr double kHourMs = 3600e3;
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// What the page handed over: the run's manifest and its decoded low-resolution images by file.
struct Handed {
  std::optional<ForecastManifest> manifest;
  std::string manifestText;
  std::map<std::string, std::shared_ptr<const ForecastImage>> images;
};

Handed& handed() {
  static Handed h;
  return h;
}

const ForecastManifest& manifestOrThrow() {
  if (!handed().manifest) throw std::invalid_argument("no forecast manifest has been handed over");
  return *handed().manifest;
}

std::string numberText(double v) { return fmt::format("{}", std::round(v * 100) / 100); }
std::string oneDecimal(double v) { return fmt::format("{:.1f}", v); }

std::string durationText(std::int64_t ms) {
  const auto hours = static_cast<long long>(std::llround(static_cast<double>(ms) / kHourMs));
  if (hours < 24) return fmt::format("{} h", hours);
  const long long d = hours / 24, h = hours % 24;
  return h == 0 ? fmt::format("{} d", d) : fmt::format("{} d {} h", d, h);
}

// The arrow of the direction the waves travel toward.
std::string towardArrow(double fromDeg) {
  static constexpr std::array<const char*, 8> kArrows = {"\u2191", "\u2197", "\u2192", "\u2198", "\u2193", "\u2199", "\u2190", "\u2196"};
  const double toward = std::fmod(fromDeg + 180, 360);
  return kArrows[static_cast<std::size_t>(std::llround(toward / 45)) % 8];
}

std::string gustNumber(double knots, std::string_view unit) {
  if (unit == "ms") return oneDecimal(knots / services::kMsToKn);
  if (unit == "bft") return std::to_string(beaufort(knots));
  return std::to_string(std::llround(knots));
}

json pointJson(const std::optional<PointForecast>& p) {
  if (!p) return nullptr;
  const auto opt = [](const std::optional<double>& v) { return v ? json(*v) : json(nullptr); };
  return {{"timeMs", p->timeMs},          {"windKn", opt(p->windKn)},   {"windFromDeg", opt(p->windFromDeg)},
          {"gustKn", opt(p->gustKn)},     {"waveM", opt(p->waveM)},     {"waveFromDeg", opt(p->waveFromDeg)},
          {"wavePeriodS", opt(p->wavePeriodS)}, {"currentKn", nullptr}, {"currentTowardDeg", nullptr}};
}

// The weather words of one point: wind, then the sea.
std::string weatherText(const PointForecast& p, std::string_view unit) {
  std::vector<std::string> parts;
  if (p.windKn) {
    std::string w = windSpeedText(*p.windKn, unit);
    if (p.gustKn && *p.gustKn > *p.windKn + 3) w += " G" + gustNumber(*p.gustKn, unit);
    if (p.windFromDeg) w += " " + compassPoint(*p.windFromDeg);
    parts.push_back(w);
  }
  if (p.waveM) {
    std::string s = oneDecimal(*p.waveM) + " m";
    if (p.wavePeriodS && *p.wavePeriodS > 0) s += fmt::format(" {} s", std::llround(*p.wavePeriodS));
    if (p.waveFromDeg) s += " " + towardArrow(*p.waveFromDeg);
    parts.push_back(s);
  } else if (p.windKn) {
    parts.push_back("no sea state");
  }
  std::string out;
  for (const auto& s : parts) out += (out.empty() ? "" : " \u00b7 ") + s;
  return out;
}

// The route sampler over [from, to] from the images handed over; none when any is missing.
std::optional<services::RouteSampler> samplerFor(const ForecastManifest& m, std::int64_t from, std::int64_t to) {
  std::vector<services::RouteSampler::Step> steps;
  for (const std::size_t i : services::chooseSteps(m, from, to)) {
    const auto& s = m.steps[i];
    const auto find = [&](const std::string& f) -> std::shared_ptr<const ForecastImage> {
      if (f.empty()) return nullptr;
      const auto it = handed().images.find(f);
      return it == handed().images.end() ? nullptr : it->second;
    };
    steps.push_back({s.timeMs, find(s.windLo), find(s.waveLo)});
  }
  if (steps.empty()) return std::nullopt;
  return services::RouteSampler(m, std::move(steps));
}

json needs(const json& a) {
  const ForecastManifest& m = manifestOrThrow();
  const auto from = static_cast<std::int64_t>(args::number(a, "fromMs"));
  const auto to = static_cast<std::int64_t>(args::number(a, "toMs"));
  json files = json::array();
  for (const std::size_t i : services::chooseSteps(m, from, to)) {
    for (const std::string* f : {&m.steps[i].windLo, &m.steps[i].waveLo})
      if (!f->empty() && !handed().images.contains(*f)) files.push_back(*f);
  }
  return {{"files", files}};
}

json route(const json& a) {
  const ForecastManifest& m = manifestOrThrow();
  const std::vector<geo::LonLat> line = args::coordList(a, "coords");
  const auto etd = static_cast<std::int64_t>(args::number(a, "etdMs"));
  const double speed = args::number(a, "speedKn");
  double threshold = args::numberOr(a, "thresholdM", 4);
  if (threshold != 2.5 && threshold != 4 && threshold != 6) threshold = 4;
  std::string unit = args::text(a, "wind", "kn");
  if (unit != "kn" && unit != "ms" && unit != "bft") unit = "kn";
  const bool clock24 = args::flag(a, "clock24");

  const std::vector<services::RouteSample> samples = services::routeSamples(line, etd, speed);
  std::vector<std::optional<PointForecast>> forecasts(samples.size());
  std::optional<services::RouteSampler> sampler;
  if (!samples.empty()) sampler = samplerFor(m, samples.front().timeMs, samples.back().timeMs);
  if (sampler)
    for (std::size_t k = 0; k < samples.size(); ++k) forecasts[k] = sampler->sampleAt(samples[k].lon, samples[k].lat, samples[k].timeMs);
  const services::RouteWeather w = services::routeWeather(samples, forecasts, threshold);
  const std::string hText = numberText(threshold);

  json out;
  json samplesJson = json::array();
  for (std::size_t k = 0; k < samples.size(); ++k)
    samplesJson.push_back({{"lon", samples[k].lon}, {"lat", samples[k].lat}, {"nm", samples[k].nm}, {"timeMs", samples[k].timeMs}, {"forecast", pointJson(w.forecasts[k])}});
  out["samples"] = samplesJson;
  out["maxWaveM"] = w.maxWaveM ? json(*w.maxWaveM) : json(nullptr);
  out["maxWindKn"] = w.maxWindKn ? json(*w.maxWindKn) : json(nullptr);
  out["unforecastFromNm"] = w.unforecastFromNm ? json(*w.unforecastFromNm) : json(nullptr);
  out["thresholdM"] = threshold;

  // The summary.
  const bool any = std::any_of(w.forecasts.begin(), w.forecasts.end(), [](const auto& f) { return f.has_value(); });
  std::string summary;
  if (!any) {
    summary = "No forecast for this route.";
  } else {
    summary = w.rough.empty() ? fmt::format("No seas over {} m", hText)
                              : fmt::format("{} rough {} over {} m", w.rough.size(), w.rough.size() == 1 ? "stretch" : "stretches", hText);
    std::vector<std::string> tail;
    if (w.maxWaveM) tail.push_back(fmt::format("peak sea {} m", oneDecimal(*w.maxWaveM)));
    if (w.maxWindKn) {
      std::string wind = fmt::format("max wind {}", windSpeedText(*w.maxWindKn, unit));
      if (unit == "kn") wind += fmt::format(" (BF {})", beaufort(*w.maxWindKn));
      tail.push_back(wind);
    }
    if (!tail.empty()) summary += " \u2014 " + tail[0] + (tail.size() > 1 ? ", " + tail[1] : "") + ".";
  }
  out["eyebrow"] = "Along your route";
  out["summary"] = summary;
  out["beyond"] = w.unforecastFromNm
                      ? json(fmt::format("Beyond the forecast horizon after {} nm \u2014 that stretch is unforecast.", reports::groupedNumber(std::round(*w.unforecastFromNm))))
                      : json(nullptr);
  out["badge"] = {{"count", w.rough.size()}, {"alert", !w.rough.empty()}};

  json rough = json::array();
  for (const auto& r : w.rough) {
    rough.push_back({{"fromMs", r.fromMs},
                     {"toMs", r.toMs},
                     {"fromNm", r.fromNm},
                     {"toNm", r.toNm},
                     {"peakM", r.peakM},
                     {"peakWindKn", r.peakWindKn ? json(*r.peakWindKn) : json(nullptr)},
                     {"lat", r.lat},
                     {"lon", r.lon},
                     {"name", fmt::format("{} \u00b7 {} m", seaStateName(r.peakM), oneDecimal(r.peakM))},
                     {"start", forecastTime(r.fromMs, clock24)},
                     {"duration", durationText(r.toMs - r.fromMs)},
                     {"wind", r.peakWindKn ? json(windSpeedText(*r.peakWindKn, unit)) : json(nullptr)}});
  }
  out["rough"] = rough;

  // Route segments where the sea at the midpoint, when the ship is there, reaches the threshold.
  json orange = json::array();
  if (sampler && speed > 0) {
    double cum = 0;
    json run = json::array();
    for (std::size_t i = 1; i < line.size(); ++i) {
      const geo::LonLat& p = line[i - 1];
      const geo::LonLat& q = line[i];
      const double seg = geo::gcDistanceNm(p.lat, p.lon, q.lat, q.lon);
      const double midLon = geo::wrapLon(p.lon + geo::wrapLon(q.lon - p.lon) / 2);
      const auto t = etd + static_cast<std::int64_t>(std::llround((cum + seg / 2) / speed * kHourMs));
      const auto f = sampler->sampleAt(midLon, (p.lat + q.lat) / 2, t);
      cum += seg;
      if (f && f->waveM && *f->waveM >= threshold) {
        if (run.empty()) run.push_back({p.lon, p.lat});
        run.push_back({q.lon, q.lat});
      } else if (!run.empty()) {
        orange.push_back(run);
        run = json::array();
      }
    }
    if (!run.empty()) orange.push_back(run);
  }
  out["orange"] = {{"type", "Feature"}, {"properties", json::object()}, {"geometry", {{"type", "MultiLineString"}, {"coordinates", orange}}}};

  // Waypoint rows: the departure and the end of every leg, each with the sample nearest in
  // distance (the first to come keeps a shared one).
  json rows = json::array();
  if (const json* stops = args::field(a, "stops"); stops && stops->is_array() && line.size() >= 2) {
    std::vector<double> cumAt(line.size(), 0);
    for (std::size_t i = 1; i < line.size(); ++i) cumAt[i] = cumAt[i - 1] + geo::gcDistanceNm(line[i - 1].lat, line[i - 1].lon, line[i].lat, line[i].lon);
    std::size_t from = 0;
    std::optional<std::size_t> lastSample;
    for (std::size_t n = 0; n < stops->size(); ++n) {
      const json& s = (*stops)[n];
      const double lon = args::number(s, "lon"), lat = args::number(s, "lat");
      std::size_t best = from;
      double bestD = 1e18;
      for (std::size_t i = from; i < line.size(); ++i) {
        const double d = geo::gcDistanceNm(lat, lon, line[i].lat, line[i].lon);
        if (d < bestD) {
          bestD = d;
          best = i;
        }
      }
      from = best;
      const double nm = n == 0 ? 0 : cumAt[best];
      std::string name = args::text(s, "name");
      if (name.empty()) name = fmt::format("Waypoint {}", n + 1);
      const auto timeMs = etd + static_cast<std::int64_t>(std::llround(nm / speed * kHourMs));
      json row{{"name", name}, {"nm", nm}, {"time", speed > 0 ? json(forecastTime(timeMs, clock24)) : json(nullptr)}};
      std::optional<std::size_t> k;
      for (std::size_t j = 0; j < samples.size(); ++j)
        if (!k || std::abs(samples[j].nm - nm) < std::abs(samples[*k].nm - nm)) k = j;
      // A waypoint reached after the horizon has no sample of its own.
      if (speed > 0 && nm / speed > services::kForecastHorizonHours) k.reset();
      if (k && lastSample == k) k.reset();
      if (k) lastSample = k;
      const bool beyond = !k || !sampler || (w.unforecastFromNm.has_value() && samples[*k].nm >= *w.unforecastFromNm);
      if (k && w.forecasts[*k]) {
        row["weather"] = weatherText(*w.forecasts[*k], unit);
        row["forecast"] = pointJson(w.forecasts[*k]);
      } else {
        row["weather"] = beyond ? "beyond forecast" : "no data for this position";
        row["forecast"] = nullptr;
      }
      rows.push_back(row);
    }
  }
  out["waypoints"] = rows;
  out["texts"] = {{"waypointsHead", "At each waypoint"}, {"waypointsSub", "when you get there"}, {"roughHead", "Rough stretches"}, {"roughSub", "orange on the chart"}};
  return out;
}

// The colour ramps: stops (value, r, g, b) of each variable.
struct Stop {
  double v, r, g, b;
};
const std::vector<Stop>& rampOf(std::string_view variable) {
  static const std::vector<Stop> kWind = {{0, .05, .09, .19},  {7, .07, .22, .36},  {11, .07, .34, .40}, {17, .11, .40, .30},
                                          {22, .28, .45, .20}, {28, .62, .52, .20}, {34, .94, .48, .13}, {41, .86, .27, .16},
                                          {48, .70, .13, .18}, {56, .49, .07, .22}, {64, .29, .05, .20}, {90, .16, .04, .16}};
  static const std::vector<Stop> kGust = {{0, .06, .08, .17},  {7, .10, .21, .33},  {11, .13, .32, .36}, {17, .19, .39, .27},
                                          {22, .38, .44, .19}, {28, .72, .51, .19}, {34, .97, .47, .12}, {41, .90, .26, .15},
                                          {48, .74, .13, .17}, {56, .52, .07, .21}, {64, .31, .05, .19}, {90, .17, .04, .15}};
  static const std::vector<Stop> kWave = {{0, .04, .08, .16},   {0.5, .05, .15, .27}, {1.25, .05, .26, .38}, {2, .05, .34, .40},
                                          {2.5, .09, .38, .33}, {3.2, .24, .44, .22}, {4, .85, .65, .23},    {5, .92, .48, .12},
                                          {6, .85, .25, .16},   {9, .62, .11, .20},   {14, .39, .06, .24},   {20, .18, .04, .15}};
  static const std::vector<Stop> kRain = {{0, .05, .09, .16}, {0.1, .08, .22, .30}, {0.5, .10, .42, .42}, {1, .13, .55, .35}, {2.5, .35, .68, .25},
                                          {5, .85, .75, .22}, {10, .93, .50, .14},  {20, .85, .22, .20},  {35, .72, .25, .62}, {50, .92, .85, .95}};
  if (variable == "wind") return kWind;
  if (variable == "gust") return kGust;
  if (variable == "rain") return kRain;
  return kWave;
}

// The position of a value on the legend bar: each band between stops has the same width.
double barPosition(const std::vector<Stop>& stops, double v) {
  const double bands = static_cast<double>(stops.size() - 1);
  if (v <= stops.front().v) return 0;
  for (std::size_t i = 1; i < stops.size(); ++i)
    if (v <= stops[i].v) return (static_cast<double>(i - 1) + (v - stops[i - 1].v) / (stops[i].v - stops[i - 1].v)) / bands;
  return 1;
}

json frame(const json& a) {
  const ForecastManifest& m = manifestOrThrow();
  std::string variable = args::text(a, "variable", "wave");
  if (variable != "wave" && variable != "wind" && variable != "gust" && variable != "rain") variable = "wave";
  std::string unit = args::text(a, "wind", "kn");
  if (unit != "kn" && unit != "ms" && unit != "bft") unit = "kn";
  double threshold = args::numberOr(a, "thresholdM", 4);
  if (threshold != 2.5 && threshold != 4 && threshold != 6) threshold = 4;
  const auto t = static_cast<std::int64_t>(args::number(a, "timeMs"));
  const bool clock24 = args::flag(a, "clock24");
  const auto fileOf = [&](const services::ForecastStep& s) -> const std::string& {
    return variable == "wave" ? s.wave : variable == "rain" ? s.atm : s.wind;
  };
  std::vector<std::size_t> usable;
  for (std::size_t i = 0; i < m.steps.size(); ++i)
    if (!fileOf(m.steps[i]).empty()) usable.push_back(i);
  json out{{"variable", variable}};
  if (usable.empty()) {
    out["a"] = nullptr;
    out["tile"] = "Unavailable right now";
    return out;
  }
  std::size_t ia = usable.front(), ib = usable.front();
  double f = 0;
  bool held = false;
  if (t <= m.steps[usable.front()].timeMs) {
    held = t < m.steps[usable.front()].timeMs;
  } else if (t >= m.steps[usable.back()].timeMs) {
    ia = ib = usable.back();
    held = t > m.steps[usable.back()].timeMs;
  } else {
    for (std::size_t k = 0; k + 1 < usable.size(); ++k) {
      if (m.steps[usable[k + 1]].timeMs >= t) {
        ia = usable[k];
        ib = usable[k + 1];
        f = static_cast<double>(t - m.steps[ia].timeMs) / static_cast<double>(m.steps[ib].timeMs - m.steps[ia].timeMs);
        break;
      }
    }
  }
  const std::int64_t shownMs = held ? m.steps[ia].timeMs : t;
  // The usable steps either side of the pair, fetched ahead.
  json around = json::array();
  const auto at = std::find(usable.begin(), usable.end(), ia);
  if (at != usable.begin()) around.push_back(fileOf(m.steps[*(at - 1)]));
  const auto bt = std::find(usable.begin(), usable.end(), ib);
  if (bt != usable.end() && bt + 1 != usable.end()) around.push_back(fileOf(m.steps[*(bt + 1)]));
  out["around"] = around;
  // The pressure images for the isobars at the same time (steps without one are skipped).
  std::vector<std::size_t> withAtm;
  for (std::size_t i = 0; i < m.steps.size(); ++i)
    if (!m.steps[i].atm.empty()) withAtm.push_back(i);
  json isobars = nullptr;
  if (!withAtm.empty()) {
    std::size_t pa = withAtm.front(), pb = withAtm.front();
    double pf = 0;
    if (t >= m.steps[withAtm.back()].timeMs) {
      pa = pb = withAtm.back();
    } else if (t > m.steps[withAtm.front()].timeMs) {
      for (std::size_t k = 0; k + 1 < withAtm.size(); ++k) {
        if (m.steps[withAtm[k + 1]].timeMs >= t) {
          pa = withAtm[k];
          pb = withAtm[k + 1];
          pf = static_cast<double>(t - m.steps[pa].timeMs) / static_cast<double>(m.steps[pb].timeMs - m.steps[pa].timeMs);
          break;
        }
      }
    }
    isobars = {{"a", m.steps[pa].atm}, {"b", m.steps[pb].atm}, {"f", pf}, {"intervalHpa", 4}};
  }
  out["isobars"] = isobars;
  out["a"] = fileOf(m.steps[ia]);
  out["b"] = fileOf(m.steps[ib]);
  out["f"] = f;
  out["held"] = held;
  out["decode"] = {{"uvMax", m.uvMax}, {"gustMax", m.gustMax}, {"hsMax", m.hsMax}, {"periodMax", m.periodMax},
                   {"prmslMin", m.prmslMin}, {"prmslMax", m.prmslMax}, {"prateMax", m.prateMax}};
  // The ramp in the variable's drawing unit: wind and gusts in knots, waves in metres, rain in mm/h.
  const auto& stops = rampOf(variable);
  json ramp = json::array();
  for (const auto& s : stops) ramp.push_back({s.v, s.r, s.g, s.b});
  out["ramp"] = ramp;

  static const std::map<std::string, std::vector<double>> kTicks = {
      {"wind", {0, 11, 22, 34, 48, 64}}, {"gust", {0, 11, 22, 34, 48, 64}}, {"wave", {0, 1.25, 2.5, 4, 6, 9}}, {"rain", {0, 0.5, 2.5, 10, 20, 50}}};
  static const std::map<std::string, std::vector<std::pair<const char*, double>>> kMarks = {
      {"wind", {{"BF 4", 14}, {"BF 6", 25}, {"Gale", 37.5}, {"Storm", 52}, {"Hurricane", 77}}},
      {"gust", {{"BF 4", 14}, {"BF 6", 25}, {"Gale", 37.5}, {"Storm", 52}, {"Hurricane", 77}}},
      {"wave", {{"Slight", 1.6}, {"Moderate", 2.8}, {"Rough", 4.5}, {"High", 11}}},
      {"rain", {{"Light", 0.7}, {"Moderate", 1.7}, {"Heavy", 7}, {"Torrential", 27}}}};
  const bool windy = variable == "wind" || variable == "gust";
  json ticks = json::array();
  for (const double v : kTicks.at(variable)) {
    std::string label = numberText(v);
    if (windy && unit == "ms") label = oneDecimal(v / services::kMsToKn);
    if (windy && unit == "bft") label = std::to_string(beaufort(v));
    ticks.push_back({{"at", barPosition(stops, v)}, {"label", label}});
  }
  json marks = json::array();
  for (const auto& [name, v] : kMarks.at(variable)) marks.push_back({{"at", barPosition(stops, v)}, {"label", name}});
  if (variable == "wave") marks.push_back({{"at", barPosition(stops, threshold)}, {"label", fmt::format("Rough seas over {} m", numberText(threshold))}, {"threshold", true}});
  static const std::map<std::string, const char*> kNames = {{"wind", "Wind speed"}, {"gust", "Wind gusts"}, {"wave", "Wave height"}, {"rain", "Precipitation"}};
  static const std::map<std::string, const char*> kShowing = {{"wind", "wind"}, {"gust", "gusts"}, {"wave", "waves"}, {"rain", "rain"}};
  const char* unitText = variable == "wave" ? "m" : variable == "rain" ? "mm/h" : unit == "ms" ? "m/s" : unit == "bft" ? "Beaufort" : "kn";
  // The foot: "<source> <D> <Mon> <HH>Z · +<h> h · valid <time>".
  const date::sys_time<std::chrono::milliseconds> run{std::chrono::milliseconds(m.runMs)};
  const auto runDay = std::chrono::floor<date::days>(run);
  const date::year_month_day ymd{runDay};
  const auto runHour = std::chrono::floor<std::chrono::hours>(run - runDay).count();
  const auto lead = static_cast<long long>(std::llround(static_cast<double>(shownMs - m.runMs) / kHourMs));
  const std::string foot = fmt::format("{} {} {} {:02}Z \u00b7 +{} h \u00b7 valid {}", m.source, static_cast<unsigned>(ymd.day()),
                                       kMonths[static_cast<unsigned>(ymd.month()) - 1], runHour, lead, forecastTime(shownMs, clock24));
  out["legend"] = {{"name", kNames.at(variable)}, {"unit", unitText}, {"ticks", ticks}, {"marks", marks}, {"foot", foot},
                   {"held", held ? json("Outside the animated forecast \u2014 frame held.") : json(nullptr)}};
  out["tile"] = fmt::format("Showing {}", kShowing.at(variable));
  out["thresholdM"] = threshold;
  return out;
}

}  // namespace

std::string seaStateName(double m) {
  if (m < 0.1) return "Calm";
  if (m < 0.5) return "Smooth";
  if (m < 1.25) return "Slight";
  if (m < 2.5) return "Moderate";
  if (m < 4) return "Rough";
  if (m < 6) return "Very rough";
  if (m < 9) return "High";
  if (m < 14) return "Very high";
  return "Phenomenal";
}

int beaufort(double knots) {
  static constexpr std::array<double, 12> kLimits = {1, 4, 7, 11, 17, 22, 28, 34, 41, 48, 56, 64};
  return static_cast<int>(std::count_if(kLimits.begin(), kLimits.end(), [&](double l) { return knots >= l; }));
}

std::string windSpeedText(double knots, std::string_view unit) {
  if (unit == "ms") return oneDecimal(knots / services::kMsToKn) + " m/s";
  if (unit == "bft") return fmt::format("BF {}", beaufort(knots));
  return fmt::format("{} kn", std::llround(knots));
}

std::string compassPoint(double fromDeg) {
  static constexpr std::array<const char*, 16> kPoints = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                                          "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
  const double d = std::fmod(std::fmod(fromDeg, 360) + 360, 360);
  return kPoints[static_cast<std::size_t>(std::llround(d / 22.5)) % 16];
}

std::string forecastTime(std::int64_t ms, bool clock24) {
  const date::sys_time<std::chrono::milliseconds> t{std::chrono::milliseconds(ms)};
  const auto day = std::chrono::floor<date::days>(t);
  const date::year_month_day ymd{day};
  const date::weekday wd{day};
  const date::hh_mm_ss hms{std::chrono::floor<std::chrono::minutes>(t - day)};
  const auto h = hms.hours().count();
  const auto mi = hms.minutes().count();
  const std::string head = fmt::format("{} {:02} {}", kDays[wd.c_encoding()], static_cast<unsigned>(ymd.day()), kMonths[static_cast<unsigned>(ymd.month()) - 1]);
  if (clock24) return fmt::format("{} {:02}:{:02}Z", head, h, mi);
  return fmt::format("{} {}:{:02} {} Z", head, h % 12 == 0 ? 12 : h % 12, mi, h < 12 ? "AM" : "PM");
}

std::optional<json> loadForecastData(std::string_view kind, std::string_view bytes) {
  if (kind == "forecast") {
    std::string error;
    auto m = services::readForecastManifest(bytes, error);
    if (!m) throw std::invalid_argument(error);
    Handed& h = handed();
    if (h.manifestText != bytes) {
      h.images.clear();
      h.manifestText = std::string(bytes);
    }
    json out{{"steps", m->steps.size()}, {"runMs", m->runMs}, {"source", m->source},
             {"credit", m->attribution.empty() ? std::string(services::kDefaultForecastCredit) : m->attribution}};
    h.manifest = std::move(m);
    return out;
  }
  if (kind.rfind("forecast/", 0) == 0) {
    const ForecastManifest& m = manifestOrThrow();
    const std::string file(kind.substr(9));
    const bool named = std::any_of(m.steps.begin(), m.steps.end(), [&](const auto& s) { return s.windLo == file || s.waveLo == file; });
    if (!named) throw std::invalid_argument("the forecast manifest names no low-resolution image " + file);
    std::string error;
    auto img = services::decodeForecastImage(bytes, m.loWidth, m.loHeight, error);
    if (!img) throw std::invalid_argument(error);
    handed().images[file] = std::make_shared<const ForecastImage>(std::move(*img));
    return json{{"file", file}, {"width", m.loWidth}, {"height", m.loHeight}};
  }
  return std::nullopt;
}

std::optional<json> forecastAnswer(std::string_view fn, const json& a) {
  if (fn == "forecastClient") {
    return json{{"manifestMs", kManifestReuseMs},
                {"cacheSteps", kCachedSteps},
                {"horizonHours", services::kForecastHorizonHours},
                {"credit", services::kDefaultForecastCredit},
                {"manifestLog", "forecast manifest unavailable"},
                {"fieldLog", "forecast field unavailable"},
                {"unavailableLog", "forecast unavailable:"},
                {"stepLog", "forecast overlay step unavailable:"},
                {"isobarLog", "isobar field unavailable:"},
                {"texts",
                 {{"panel", "Marine forecast"},
                  {"variables", json::array({{{"id", "wave"}, {"label", "Waves"}}, {{"id", "wind"}, {"label", "Wind"}}, {{"id", "gust"}, {"label", "Gusts"}}, {{"id", "rain"}, {"label", "Rain"}}})},
                  {"roughFor", "Rough for"},
                  {"sizes", json::array({{{"m", 2.5}, {"label", "Small (<5,000 GT)"}}, {{"m", 4}, {"label", "Handysize / Supramax"}}, {{"m", 6}, {"label", "Panamax and above"}}})},
                  {"wash", "Wash"},
                  {"isobars", "Isobars"},
                  {"isobarsNote", "Every 4 hPa"},
                  {"swell", "Swell arrows"},
                  {"swellNote", "Which way the swell is going"},
                  {"tileEta", "Weather at your ETA"},
                  {"tileOff", "Unavailable right now"},
                  {"unavailableHead", "Forecast unavailable"},
                  {"unavailable", "No forecast run is available right now, so the sea can\u2019t be painted or checked along your route."},
                  {"unavailableNote", "A new run is published once a day. Ocean currents don\u2019t depend on it."},
                  {"retry", "Try again"}}}};
  }
  if (fn == "forecastNeeds") return needs(a);
  if (fn == "forecastRoute") return route(a);
  if (fn == "forecastFrame") return frame(a);
  if (fn == "forecastPoint") {
    const ForecastManifest& m = manifestOrThrow();
    const auto t = static_cast<std::int64_t>(args::number(a, "timeMs"));
    const auto sampler = samplerFor(m, t, t);
    return sampler ? pointJson(sampler->sampleAt(args::number(a, "lon"), args::number(a, "lat"), t)) : json(nullptr);
  }
  return std::nullopt;
}

}  // namespace korvanta::binding
