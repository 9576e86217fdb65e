#include "binding/velmo_calls.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>
#include <string>

#include "binding/call_text.hpp"
#include "binding/engine_session.hpp"
#include "binding/json_args.hpp"
#include "binding/station_calls.hpp"
#include "exchange/ascii_fold.hpp"
#include "exchange/file_naming.hpp"
#include "exchange/gis_exports.hpp"
#include "exchange/jrc_charts.hpp"
#include "reports/report_model.hpp"
#include "reports/warnings_report.hpp"
#include "services/navwarn_feed.hpp"
#include "text/base64.hpp"
#include "geo/coord_text.hpp"
#include "voyage/countries.hpp"
#include "voyage/port_search.hpp"
#include "voyage/ports.hpp"
#include "voyage/voyage_text.hpp"

namespace korvanta::binding {
namespace {

using nlohmann::json;
using args::field;
using args::text;

constexpr int kMaxToolRounds = 3;
constexpr std::size_t kLookupHits = 8;
constexpr std::size_t kMaxCandidates = 4;
constexpr std::size_t kMaxVia = 8;

constexpr const char* kBusy = "Velmo is busy right now. Try again in a minute.";
constexpr const char* kCouldNotAnswer = "Velmo could not answer just now. Try again.";
constexpr const char* kUnknownTool = "The planner on this page cannot do that.";
constexpr const char* kSamePort =
    "Two ports next to each other in the list are the same port. Ask the person which ports they mean.";
constexpr const char* kNoRoute = "The planner found no sea route between these two ports.";
constexpr const char* kOffline =
    "No connection, so that was not sent. It is back in the box: send it again when you are online.";
constexpr const char* kUnavailable =
    "Velmo is not available right now. Try again in a minute, or talk to the team (the person icon above).";
constexpr const char* kStopped = "(stopped)";
constexpr const char* kMapLoading = "The map is still loading. Ask the person to try again in a moment.";

// The tools the chat runs; "edit_route" only where the planner offers route editing.
constexpr const char* kTools[] = {"plan_route",  "open_tool",       "set_layers",  "show_navarea",
                                  "export_route", "export_warnings", "rename_file", "edit_route"};

struct ToolLabel {
  const char* name;   // the tool's name in calls
  const char* id;     // the rail's tool id
  const char* label;  // how the chat names it
};
constexpr ToolLabel kRailTools[] = {
    {"planner", "plan", "the Planner"}, {"warnings", "warn", "Warnings"},      {"security", "sec", "Piracy & security"},
    {"environment", "env", "Environment"}, {"weather", "wx", "Weather"},       {"adps", "adc", "ADPs"},
    {"dsc", "dsc", "DSC"},
};

// Whole groups a change may name.
struct GroupAlias {
  const char* name;
  const char* group;
};
constexpr GroupAlias kWholeGroups[] = {
    {"all_chart", "chart"}, {"all_warnings", "warn"}, {"all_security", "sec"}, {"all_environment", "env"}};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string trim(std::string_view s) {
  std::size_t a = 0;
  std::size_t b = s.size();
  while (a < b && isSpace(s[a])) ++a;
  while (b > a && isSpace(s[b - 1])) --b;
  return std::string(s.substr(a, b - a));
}

// Lower case (ASCII letters) with runs of white space made one space, trimmed.
std::string collapsed(std::string_view s) {
  std::string out;
  bool gap = false;
  for (char c : s) {
    if (isSpace(c)) {
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// The name without the words that only say what kind of place it is.
std::string withoutPlaceWords(const std::string& name) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at <= name.size()) {
    const auto sp = name.find(' ', at);
    words.push_back(name.substr(at, sp == std::string::npos ? std::string::npos : sp - at));
    if (sp == std::string::npos) break;
    at = sp + 1;
  }
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    const std::string next = i + 1 < words.size() ? words[i + 1] : std::string();
    if ((w == "port" && next == "of") || (w == "pilot" && next == "station")) {
      ++i;
      continue;
    }
    if (w == "port" || w == "pilot" || w == "anchorage" || w == "harbour" || w == "harbor") continue;
    kept.push_back(w);
  }
  std::string out;
  for (const auto& w : kept) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

std::string grouped(std::int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}


const voyage::PortList& sessionPorts() {
  const voyage::PortList* list = engineSession().portList();
  if (list == nullptr) throw std::invalid_argument("the port list is not loaded yet");
  return *list;
}

json emptyAnswer() {
  return json{{"text", ""},       {"steps", json::array()}, {"calls", json::array()}, {"chips", json::array()},
              {"left", nullptr},  {"id", nullptr},          {"toolRan", false},       {"error", nullptr},
              {"show", nullptr},  {"handoff", false}};
}

json outcome(const json& a) {
  const bool stopped = args::flag(a, "stopped");
  if (args::flag(a, "failed")) return json{{"outcome", stopped ? "stopped" : "offline"}};
  const int status = static_cast<int>(args::number(a, "status"));
  const std::string body = text(a, "body");
  if (status == 401) return json{{"outcome", "signed-out"}};
  if (status == 429) {
    const json j = json::parse(body, nullptr, false);
    json out{{"outcome", "limit"}, {"scope", "day"}, {"limit", 0}};
    if (j.is_object()) {
      if (j.contains("scope") && j["scope"].is_string()) out["scope"] = j["scope"];
      if (j.contains("limit") && j["limit"].is_number()) out["limit"] = j["limit"];
    }
    return out;
  }
  if (status < 200 || status > 299) return json{{"outcome", "unavailable"}};
  if (text(a, "contentType").find("application/json") != std::string::npos) {
    const json j = json::parse(body, nullptr, false);
    if (j.is_object() && j.contains("paused") && j["paused"] == true) {
      return json{{"outcome", "paused"}, {"id", j.value("id", json())}, {"left", j.value("left", json())}};
    }
    return json{{"outcome", "unavailable"}};
  }
  // The stream; a stop pressed while it was read leaves what came so far.
  json events = json::array();
  for (auto& e : velmoEvents(body)) events.push_back(std::move(e));
  return json{{"outcome", stopped ? "stopped" : "ok"}, {"events", events}};
}

// One event's effect on the answer bubble.
void apply(json& answer, const json& e) {
  const std::string t = e["t"].get<std::string>();
  if (t == "call") {
    answer["calls"].push_back(json{{"k", e.value("k", json(""))}, {"name", e.value("name", json(""))},
                                   {"input", e.contains("input") && e["input"].is_object() ? e["input"] : json::object()}});
  } else if (t == "start") {
    if (e.contains("left") && e["left"].is_number()) answer["left"] = e["left"];
  } else if (t == "text") {
    if (!e.contains("d") || !e["d"].is_string()) return;
    std::string so = answer["text"].get<std::string>();
    if (answer["toolRan"] == true && !so.empty() && !isSpace(so.back())) so += "\n\n";
    so += e["d"].get<std::string>();
    answer["text"] = so;
    answer["toolRan"] = false;
  } else if (t == "step") {
    answer["steps"].push_back(json{{"k", e.value("k", json(""))}, {"label", e.value("label", json(""))},
                                   {"sub", ""}, {"done", false}, {"failed", false}});
  } else if (t == "stepdone") {
    for (auto& s : answer["steps"]) {
      if (s["k"] == e.value("k", json(""))) {
        s["done"] = true;
        s["sub"] = e.contains("sub") && e["sub"].is_string() ? e["sub"] : json("");
      }
    }
  } else if (t == "show") {
    if (e.contains("target") && e["target"].is_string()) answer["show"] = e["target"];
  } else if (t == "chips") {
    json options = json::array();
    if (e.contains("options") && e["options"].is_array()) {
      for (const auto& o : e["options"]) {
        if (o.is_string()) options.push_back(o);
      }
    }
    answer["chips"] = options;
  } else if (t == "handoff") {
    answer["handoff"] = true;
  } else if (t == "done") {
    if (e.contains("id")) answer["id"] = e["id"];
    if (e.contains("left") && e["left"].is_number()) answer["left"] = e["left"];
  } else if (t == "error") {
    answer["error"] = e.value("code", json("")) == "busy" ? kBusy : kCouldNotAnswer;
  }
}

json failure(const json& a) {
  const std::string what = text(a, "outcome");
  if (what == "offline") return json{{"lines", {{{"text", kOffline}, {"bold", false}}}}, {"restore", true}, {"teamButton", false}, {"counter", nullptr}};
  if (what == "limit") {
    const auto n = static_cast<std::int64_t>(std::llround(args::numberOr(a, "limit", 0)));
    json lines = json::array();
    if (text(a, "scope", "day") == "month") {
      lines.push_back({{"text", fmt::format("That's this month's {} Velmo replies.", grouped(n))}, {"bold", true}});
      lines.push_back({{"text", "The team can still help."}, {"bold", false}});
    } else {
      lines.push_back({{"text", fmt::format("That's today's {} Velmo replies.", n)}, {"bold", true}});
      lines.push_back({{"text", "Velmo is back at 00:00 UTC. The team can still help."}, {"bold", false}});
    }
    return json{{"lines", lines}, {"restore", false}, {"teamButton", true}, {"counter", 0}};
  }
  if (what == "signed-out") return json{{"lines", json::array()}, {"restore", true}, {"teamButton", false}, {"counter", nullptr}};
  if (what == "unavailable") return json{{"lines", {{{"text", kUnavailable}, {"bold", false}}}}, {"restore", false}, {"teamButton", false}, {"counter", nullptr}};
  return json{{"lines", json::array()}, {"restore", false}, {"teamButton", false}, {"counter", nullptr}};
}

std::string countryOf(const voyage::Port& p) { return voyage::countryName(p.locode, p.country); }

json planPorts(const voyage::PortList& list, const json& a) {
  std::vector<std::string> names{text(a, "from")};
  std::vector<std::string> via = args::texts(a, "via");
  if (via.size() > kMaxVia) via.resize(kMaxVia);
  names.insert(names.end(), via.begin(), via.end());
  names.push_back(text(a, "to"));
  json ports = json::array();
  for (const auto& name : names) {
    json found = velmoFindPort(list, name);
    if (found["ok"] != true) {
      found["step"] = fmt::format("Finding {}", trim(name));
      return found;
    }
    ports.push_back(std::move(found));
  }
  // Neighbouring stops that are the same port cannot be planned: said before any planning.
  for (std::size_t i = 1; i < ports.size(); ++i) {
    if (ports[i]["id"] == ports[i - 1]["id"]) return json{{"ok", false}, {"error", "same-port"}, {"text", kSamePort}};
  }
  return json{{"ok", true}, {"ports", ports}};
}

json planText(const json& a) {
  const geo::DistanceUnit nm = geo::DistanceUnit::Nm;
  const std::string from = text(a, "from");
  const std::string to = text(a, "to");
  const double totalNm = args::number(a, "totalNm");
  const double speed = args::number(a, "speedKn");
  const double hours = args::numberOr(a, "hours", speed > 0 ? totalNm / speed : 0);
  std::vector<std::string> lines;
  lines.push_back(fmt::format("From: {}", from));
  lines.push_back(fmt::format("To: {}", to));
  lines.push_back(fmt::format("Distance: {}", geo::distanceText(totalNm, nm)));
  lines.push_back(fmt::format("Sea time: {}", voyage::durationText(hours)));
  lines.push_back(fmt::format("Speed: {}", geo::speedText(speed, nm)));
  const auto passages = args::texts(a, "passages");
  lines.push_back(fmt::format("Passages: {}", passages.empty() ? std::string("none") : joinList(passages, ", ")));
  lines.push_back(fmt::format("Stops: {}", joinList(args::texts(a, "stops"), " → ")));
  if (const json* legs = field(a, "legs"); legs != nullptr && legs->is_array()) {
    for (const auto& leg : *legs) {
      lines.push_back(fmt::format("{} → {}: {}", text(leg, "from"), text(leg, "to"),
                                  geo::distanceText(args::number(leg, "nm"), nm)));
    }
  }
  for (const auto& note : args::texts(a, "notes")) lines.push_back(fmt::format("Note: {}", note));
  return json{{"content", joinList(lines, "\n")},
              {"sub", fmt::format("{} · {}", geo::distanceText(totalNm, nm), voyage::durationText(hours))}};
}

json openTool(const json& a) {
  const std::string tool = collapsed(text(a, "tool"));
  for (const auto& t : kRailTools) {
    if (tool != t.name) continue;
    const json* opened = field(a, "opened");
    json out{{"id", t.id}, {"label", t.label}, {"step", fmt::format("Opening {}", t.label)}};
    if (opened == nullptr) return out;
    const bool ok = opened->is_boolean() && opened->get<bool>();
    std::string label = t.label;
    if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    out["content"] = ok ? fmt::format("{} is open in the sidebar.", label)
                        : fmt::format("{} did not open. The person may need to sign in first.", label);
    out["is_error"] = !ok;
    return out;
  }
  return json{{"step", fmt::format("Opening {}", text(a, "tool"))},
              {"content", fmt::format("There is no \"{}\" tool on the rail.", text(a, "tool"))},
              {"is_error", true}};
}

json layers(const json& a) {
  if (args::flag(a, "loading")) return json{{"apply", json::array()}, {"content", kMapLoading}, {"is_error", true}, {"steps", json::array()}};
  const json* groups = field(a, "groups");
  const json* changes = field(a, "changes");
  json apply = json::array();
  json steps = json::array();
  std::vector<std::string> lines;
  bool anyError = false;
  if (changes == nullptr || !changes->is_array() || changes->empty()) {
    return json{{"apply", apply}, {"content", "No layer was named."}, {"is_error", true}, {"steps", steps}};
  }
  for (const auto& c : *changes) {
    const std::string layer = c.is_object() ? text(c, "layer") : std::string();
    const bool on = c.is_object() && c.contains("on") && c["on"].is_boolean() ? c["on"].get<bool>() : true;
    const std::string key = collapsed(layer);
    const char* state = on ? "ON" : "OFF";
    steps.push_back(fmt::format("Switching {} {}", on ? "on" : "off", layer));
    bool found = false;
    for (const auto& g : kWholeGroups) {
      if (key != g.name) continue;
      if (groups != nullptr) {
        for (const auto& grp : *groups) {
          if (grp.value("id", "") == g.group) {
            apply.push_back({{"group", g.group}, {"on", on}});
            lines.push_back(fmt::format("{} (all layers): now {} on the chart.", grp.value("name", ""), state));
            found = true;
          }
        }
      }
    }
    if (!found && groups != nullptr) {
      for (const auto& grp : *groups) {
        if (!grp.contains("items") || !grp["items"].is_array()) continue;
        for (const auto& item : grp["items"]) {
          if (collapsed(item.value("key", "")) == key || collapsed(item.value("label", "")) == key) {
            apply.push_back({{"group", grp.value("id", "")}, {"key", item.value("key", "")}, {"on", on}});
            lines.push_back(fmt::format("{} ({}): now {} on the chart.", item.value("label", ""), grp.value("name", ""), state));
            found = true;
            break;
          }
        }
        if (found) break;
      }
    }
    if (!found) {
      lines.push_back(fmt::format("\"{}\" is not a layer on this chart.", layer));
      anyError = true;
    }
  }
  return json{{"apply", apply}, {"content", joinList(lines, "\n")}, {"is_error", anyError && apply.empty()}, {"steps", steps}};
}

// The NAVAREA a call names: a numeral I … XXI (any case, "NAVAREA" before it allowed) or its
// number 1 … 21; "ALL" or nothing means every area.
std::optional<std::string> navareaNamed(std::string_view given) {
  std::string key;
  for (char c : trim(given)) key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (key.rfind("NAVAREA", 0) == 0) key = trim(std::string_view(key).substr(7));
  if (key.empty() || key == "ALL") return std::string();
  if (services::navareaIndex(key) >= 0) return key;
  if (key.size() <= 2 && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const auto n = static_cast<std::size_t>(std::stoi(key));
    const auto& all = services::navareas();
    if (n >= 1 && n <= all.size()) return std::string(all[n - 1].numeral);
  }
  return std::nullopt;
}

// "show_navarea": which area to select, then what the chat is told once it is shown.
json navarea(const json& a) {
  const std::string given = text(a, "area");
  const std::string near = trim(text(a, "near"));
  std::optional<std::string> area = navareaNamed(given);
  json nearAnswer;
  if (area && area->empty() && !near.empty()) {
    const auto* areas = loadedNavareas();
    if (areas == nullptr) return json{{"ok", false}, {"needAreas", true}, {"step", fmt::format("Finding {}", near)}};
    nearAnswer = velmoNavareaNear(sessionPorts(), *areas, near);
    if (nearAnswer["ok"] != true) {
      return json{{"ok", false}, {"step", fmt::format("Finding {}", near)}, {"content", nearAnswer["text"]}, {"is_error", true}};
    }
    area = nearAnswer["area"].get<std::string>();
  }
  if (!area) {
    return json{{"ok", false},
                {"step", fmt::format("Showing NAVAREA {}", trim(given))},
                {"content", fmt::format("There is no NAVAREA \"{}\". The areas are I to XXI.", trim(given))},
                {"is_error", true}};
  }
  const std::string name = area->empty() ? std::string("every NAVAREA") : fmt::format("NAVAREA {}", *area);
  json out{{"ok", true}, {"area", *area}, {"step", fmt::format("Showing {}", name)}};
  if (!args::flag(a, "shown")) return out;
  const json* feedText = field(a, "feed");
  if (feedText == nullptr || !feedText->is_string()) {
    out["content"] = fmt::format("{} is shown on the chart, but the warnings could not be loaded just now.",
                                 area->empty() ? std::string("Every NAVAREA") : name);
    out["sub"] = "Warnings not loaded";
    return out;
  }
  std::string error;
  const auto feed = services::readNavwarnFeed(feedText->get<std::string>(), error);
  if (!feed) throw std::invalid_argument(error);
  const auto now = static_cast<std::int64_t>(args::number(a, "nowMs"));
  std::size_t count = 0;
  // The chart is fitted to the charted warnings of the area.
  double west = 180, south = 90, east = -180, north = -90;
  const auto take = [&](double lon, double lat) {
    west = std::min(west, lon);
    east = std::max(east, lon);
    south = std::min(south, lat);
    north = std::max(north, lat);
  };
  for (const auto& w : feed->warnings) {
    if (!services::inForce(w, now) || (!area->empty() && w.area != *area)) continue;
    ++count;
    for (const auto& f : w.features) {
      for (const auto& p : f.coords) {
        const double dLat = f.kind == 'c' ? f.radiusNm / 60.0 : 0;
        const double dLon = f.kind == 'c' ? dLat / std::max(0.01, std::cos(p.lat * M_PI / 180)) : 0;
        take(p.lon - dLon, std::max(-90.0, p.lat - dLat));
        take(p.lon + dLon, std::min(90.0, p.lat + dLat));
      }
    }
  }
  if (west <= east) {
    out["fit"] = json{{"bounds", json::array({west, south, east, north})}, {"padding", 80}, {"maxZoom", 6}, {"ms", 900}};
  }
  const std::string warnings = fmt::format("{} {} in force", count, count == 1 ? "warning" : "warnings");
  out["content"] = area->empty() ? fmt::format("The Warnings tool shows every NAVAREA: {}.", warnings)
                                 : fmt::format("The Warnings tool shows {}{}: {}.", name,
                                               args::flag(a, "only") ? " alone" : "", warnings);
  out["sub"] = warnings;
  if (nearAnswer.is_object()) out["content"] = fmt::format("{} {}", nearAnswer["text"].get<std::string>(), out["content"].get<std::string>());
  return out;
}

// A size as the download card shows it.
std::string sizeText(double bytes) {
  if (bytes < 1024) return fmt::format("{} B", static_cast<long long>(bytes));
  if (bytes < 1024 * 1024) return fmt::format("{:.1f} KB", bytes / 1024);
  return fmt::format("{:.1f} MB", bytes / (1024 * 1024));
}

json exportText(const json& a) {
  const std::string format = text(a, "format");
  const std::string error = text(a, "error");
  const std::string step = fmt::format("Building the {} route file", text(a, "label", format));
  if (error == "no-route") {
    return json{{"step", step}, {"content", "No route is planned. Plan a route first."}, {"is_error", true}};
  }
  if (error == "format") {
    return json{{"step", step}, {"content", fmt::format("There is no \"{}\" route format.", format)}, {"is_error", true}};
  }
  if (error == "refused") {
    return json{{"step", step}, {"content", text(a, "reason", "The target cannot take this route.")}, {"is_error", true}};
  }
  const std::string name = text(a, "name");
  const std::string card = fmt::format("{} · {}", name, sizeText(args::number(a, "bytes")));
  return json{{"step", step},
              {"content", fmt::format("The file {} is offered as a download card in the chat.", name)},
              {"is_error", false},
              {"card", card}};
}

// "export_warnings": the NAVAREA warnings near the route, in force worldwide, in the area picked
// in Warnings, or in the Warnings list, written as user-chart files offered as download cards.
json warningsExport(const json& a) {
  constexpr const char* kStep = "Collecting the warnings";
  const auto fail = [&](std::string content) {
    return json{{"step", kStep}, {"content", std::move(content)}, {"is_error", true}, {"files", json::array()}};
  };
  const std::string formatId = trim(text(a, "format"));
  const exchange::ChartFormat* format = exchange::findChartFormat(formatId);
  if (format == nullptr) {
    for (const auto& f : exchange::chartFormats()) {
      if (collapsed(f.id) == collapsed(formatId)) format = &f;
    }
  }
  if (format == nullptr) return fail(fmt::format("There is no \"{}\" user-chart format.", formatId));
  const std::string what = collapsed(text(a, "what", "world"));
  if (what != "route" && what != "world" && what != "area" && what != "list") {
    return fail(fmt::format("\"{}\" is not one of route, world, area or list.", text(a, "what")));
  }
  const json* feedText = field(a, "feed");
  if (feedText == nullptr || !feedText->is_string()) return fail("The NAVAREA warnings could not be loaded just now.");
  std::string error;
  const auto feed = services::readNavwarnFeed(feedText->get<std::string>(), error);
  if (!feed) return fail("The NAVAREA warnings could not be read just now.");
  const auto now = static_cast<std::int64_t>(args::number(a, "nowMs"));
  const std::string date = text(a, "today");
  const std::string area = text(a, "area");
  const json* route = field(a, "route");
  const bool hasRoute = route != nullptr && route->is_object();
  if (what == "route" && !hasRoute) return fail("No route is planned. Plan a route first.");
  if (what == "area" && services::navareaIndex(area) < 0) {
    return fail("No NAVAREA is picked in Warnings. Show a NAVAREA first.");
  }

  std::string name;
  std::vector<geo::LonLat> coords;
  double totalNm = 0;
  const double corridorNm = args::numberOr(a, "corridorNm", 50);
  if (what == "route") {
    if (const json* c = field(*route, "coords"); c != nullptr && c->is_array()) {
      for (const auto& p : *c) {
        if (p.is_array() && p.size() >= 2 && p[0].is_number() && p[1].is_number()) {
          coords.push_back(geo::LonLat{p[0].get<double>(), p[1].get<double>()});
        }
      }
    }
    totalNm = args::number(*route, "totalNm");
    std::vector<std::string> ends;
    for (const char* end : {"from", "to"}) {
      reports::ReportStop stop;
      const json* s = field(*route, end);
      stop.name = s != nullptr && s->is_object() ? text(*s, "name") : std::string();
      stop.free = s != nullptr && s->is_object() && text(*s, "id").starts_with("wp:");
      ends.push_back(reports::stopFileWord(stop));
    }
    name = fmt::format("NAVWARN {}NM {}-{}", std::llround(corridorNm), ends[0], ends[1]);
  } else if (what == "world") {
    name = fmt::format("NAVWARN WORLD {}", date);
  } else if (what == "area") {
    name = fmt::format("NAVWARN {} {}", area, date);
  } else {
    name = fmt::format("NAVWARN {}", date);
  }
  if (const std::string asked = trim(text(a, "name")); !asked.empty()) name = asked;

  const bool listFormat = exchange::listChartFormat(format->id);
  const std::vector<std::string> listed = args::texts(a, "list");
  std::vector<services::NavWarning> chosen;
  for (const auto& w : feed->warnings) {
    if (!services::inForce(w, now) || (!listFormat && w.features.empty())) continue;
    if (what == "area" && w.area != area) continue;
    if (what == "list" && std::find(listed.begin(), listed.end(), w.id) == listed.end()) continue;
    if (what == "route" && (w.features.empty() || !reports::nearestApproach(w.features, coords, totalNm, corridorNm))) continue;
    chosen.push_back(w);
  }
  if (chosen.empty()) {
    return json{{"step", kStep},
                {"content", listFormat ? std::string("No NAVAREA warning in force matches, so no file was built.")
                                       : std::string("No charted NAVAREA warning in force matches, so no file was built.")},
                {"is_error", false},
                {"sub", "No warnings"},
                {"files", json::array()}};
  }
  const exchange::ChartExport ex = exchange::exportWarnings(format->id, exchange::WarningsExport{&*feed, chosen, name, now});
  if (!ex.error.empty()) return fail(ex.error);
  json files = json::array();
  std::vector<std::string> names;
  for (const auto& f : ex.files) {
    files.push_back({{"name", f.name},
                     {"dataB64", korvanta::text::base64(f.data)},
                     {"card", fmt::format("{} · {}", f.name, sizeText(static_cast<double>(f.data.size())))}});
    names.push_back(f.name);
  }
  const std::string count = fmt::format("{} {}", chosen.size(), chosen.size() == 1 ? "warning" : "warnings");
  return json{{"step", kStep},
              {"content", fmt::format("{} in {} offered as download cards in the chat: {}.", count, format->label, joinList(names, ", "))},
              {"is_error", false},
              {"sub", count},
              {"files", files}};
}

// "rename_file": the new name of an attached file whose bytes stay as they are. The extension
// stays the file's own; the base name follows the rules of ECDIS file names: the older JRC units'
// user map (.uch) takes at most 8 letters and digits (no new name: its standard base name), their
// route files (.rtm .rtn .rta) at most 8 letters, digits or dashes, as does any file with
// `short_8`; any other name the plain rule.
json rename(const json& a) {
  const std::string old = trim(text(a, "name"));
  const auto dot = old.rfind('.');
  const bool hasExt = dot != std::string::npos && dot > 0 && dot + 1 < old.size();
  const std::string oldBase = hasExt ? old.substr(0, dot) : old;
  const std::string ext = hasExt ? old.substr(dot + 1) : std::string();
  const std::string lowerExt = collapsed(ext);
  std::string asked = trim(text(a, "new_name"));
  // A new name written with the file's own extension.
  if (hasExt && asked.size() > ext.size() + 1 && collapsed(asked.substr(asked.size() - ext.size() - 1)) == "." + lowerExt) {
    asked.resize(asked.size() - ext.size() - 1);
  }
  const bool short8 = args::flag(a, "short_8");
  const std::string step = fmt::format("Renaming {}", old);
  std::string base;
  std::string why;
  if (lowerExt == "uch") {
    std::string kept;
    for (char c : exchange::asciiFold(asked)) {
      if (std::isalnum(static_cast<unsigned char>(c)) && kept.size() < 8) kept += c;
    }
    base = kept.empty() ? exchange::uchFileBase(oldBase) : kept;
    if (!asked.empty() && kept != asked) {
      why = "An older JRC ECDIS (JAN-701B / 901B / 2000) loads a user map only when its file name is at most 8 letters and digits";
    }
  } else if (short8 || lowerExt == "rtm" || lowerExt == "rtn" || lowerExt == "rta") {
    if (asked.empty() && !short8) {
      return json{{"step", step}, {"content", fmt::format("No new name was given for {}.", old)}, {"is_error", true}};
    }
    const exchange::PlainName n = exchange::jrcFileName(asked.empty() ? oldBase : asked, oldBase);
    base = n.name;
    if (!asked.empty() && base != asked) why = n.why;
  } else {
    if (asked.empty()) return json{{"step", step}, {"content", fmt::format("No new name was given for {}.", old)}, {"is_error", true}};
    const exchange::PlainName n = exchange::plainFileName(asked);
    base = n.name.empty() ? oldBase : n.name;
    why = n.why;
  }
  const std::string name = hasExt ? fmt::format("{}.{}", base, ext) : base;
  const double bytes = args::numberOr(a, "bytes", 0);
  std::string content = fmt::format("{} is offered as {} in the chat, its bytes unchanged.", old, name);
  if (!why.empty()) content += fmt::format(" {}.", why);
  return json{{"step", step}, {"name", name}, {"content", content}, {"is_error", false},
              {"card", fmt::format("{} · {}", name, sizeText(bytes))}};
}

// Attachments: at most 4 on one message, none over 10 MB; pictures over 2400 pixels on their
// longer side or 4.5 MB, and every HEIC/HEIF picture, are redrawn as JPEG.
constexpr std::size_t kMaxAttachments = 4;
constexpr double kMaxAttachmentBytes = 10.0 * 1024 * 1024;
constexpr double kMaxPictureBytes = 4.5 * 1024 * 1024;
constexpr int kMaxPictureSide = 2400;
constexpr double kJpegQuality = 0.88;
constexpr const char* kOver10Mb = "Over 10 MB";

// What becomes of a file the person adds: refused with its label, or uploaded (a picture maybe
// redrawn first).
json attach(const json& a) {
  const std::string name = trim(text(a, "name"));
  const std::string type = collapsed(text(a, "type"));
  const auto count = static_cast<std::size_t>(args::numberOr(a, "count", 0));
  if (count >= kMaxAttachments) {
    return json{{"ok", false}, {"note", fmt::format("Up to {} pictures or files on one message.", kMaxAttachments)}};
  }
  const auto dot = name.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : collapsed(name.substr(dot + 1));
  const std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const bool heic = ext == "heic" || ext == "heif" || type == "image/heic" || type == "image/heif";
  const bool picture = heic || ext == "jpg" || ext == "jpeg" || ext == "png" || ext == "webp" || type == "image/jpeg" ||
                       type == "image/png" || type == "image/webp";
  const double bytes = args::number(a, "bytes");
  json out{{"ok", true}, {"picture", picture}};
  if (picture) {
    out["redraw"] = json{{"always", heic || bytes > kMaxPictureBytes},
                         {"maxSide", kMaxPictureSide},
                         {"quality", kJpegQuality},
                         {"name", fmt::format("{}.jpg", base.empty() ? std::string("picture") : base)}};
  }
  return out;
}

// The attachment's upload answer: its file, or the label of its failure.
json uploaded(const json& a) {
  if (args::flag(a, "failed")) return json{{"ok", false}, {"label", "No connection"}};
  const int status = static_cast<int>(args::number(a, "status"));
  if (status == 401) return json{{"ok", false}, {"label", "Sign in first"}, {"signedOut", true}};
  if (status == 413) return json{{"ok", false}, {"label", kOver10Mb}};
  if (status == 429) return json{{"ok", false}, {"label", "Today's files are used up"}};
  const json j = json::parse(text(a, "body"), nullptr, false);
  if (status >= 200 && status <= 299 && j.is_object() && j.contains("file") && j["file"].is_object() && j["file"].contains("id")) {
    return json{{"ok", true}, {"file", j["file"]}};
  }
  return json{{"ok", false}, {"label", "Could not attach"}};
}

// Where each named control of the desktop layout is, and what must be open for it to show.
struct ShowTarget {
  const char* target;
  const char* selector;  // empty: not on this page
  bool last;             // the last match rather than the first
  const char* needs;     // "planner", "route", "weather" or ""
};
constexpr ShowTarget kShowTargets[] = {
    {"tool_planner", ".rail-plan", false, ""},       {"tool_warnings", ".rail-warn", false, ""},
    {"tool_security", ".rail-sec", false, ""},       {"tool_environment", ".rail-env", false, ""},
    {"tool_weather", ".rail-wx", false, ""},         {"tool_adps", ".rail-adc", false, ""},
    {"tool_dsc", ".rail-dsc", false, ""},            {"departure_field", "#portForm input", false, "planner"},
    {"arrival_field", "#portForm input", true, "planner"}, {"port_coord_switch", "", false, "planner"},
    {"add_stop", "#addPort", false, "planner"},      {"plan_button", "#go", false, "planner"},
    {"import_route", "", false, "planner"},          {"voyage_summary", "#voyageSummary", false, "route"},
    {"speed_input", "#speedKn", false, "route"},     {"etd_eta", "#etd", false, "route"},
    {"lt_utc_switch", "", false, "route"},           {"share_button", "", false, "route"},
    {"save_voyage", "#hsSave", false, "route"},      {"saved_voyages", "#savedVoyages", false, ""},
    {"routes_card", "#routesPanel", false, "route"}, {"export_button", "#exportBtn", false, "route"},
    {"chokepoints_card", "", false, "route"},        {"optimize_currents", "", false, "route"},
    {"forecast_tile", "", false, "weather"},         {"currents_tile", "", false, "weather"},
    {"layers_button", "", false, ""},                {"globe_toggle", "", false, ""},
    {"account_button", "", false, ""},               {"theme_button", "", false, ""},
    {"feedback_tab", "", false, ""},                 {"playback_bar", "", false, "route"},
};

// The control to highlight, or why it cannot be shown now.
json show(const json& a) {
  const std::string target = text(a, "target");
  const std::string tool = text(a, "tool");
  const bool route = args::flag(a, "route");
  const bool phone = args::flag(a, "phone");
  constexpr const char* kNotOnScreen = "It is not on your screen right now.";
  for (const auto& t : kShowTargets) {
    if (target != t.target) continue;
    const std::string needs = t.needs;
    if (needs == "planner" && tool != "plan") return json{{"reason", "Open the Planner first."}};
    if (needs == "route" && !route) return json{{"reason", "It shows after you plan a route."}};
    if (needs == "weather" && tool != "wx") return json{{"reason", "Open the Weather tool first."}};
    if (std::string_view(t.selector).empty()) return json{{"reason", phone ? "On a phone it is under More." : kNotOnScreen}};
    return json{{"selector", t.selector}, {"last", t.last}, {"ms", 3500}, {"hidden", kNotOnScreen}};
  }
  return json{{"reason", kNotOnScreen}};
}

// What the team request answered, as the chat says it.
json team(const json& a) {
  const std::string state = text(a, "state");
  if (state == "active") return json{{"text", fmt::format("{} from Korvanta is here: just type.", text(a, "name", "Someone"))}};
  if (state == "already") return json{{"text", "The team has already been asked. They will reply here, or by email if you leave."}};
  if (state == "asked") {
    return json{{"text", "The Korvanta team has been asked to join. They reply here, or by email if you have left."}};
  }
  return json{{"text", fmt::format("The team could not be reached from here. Please email {}", text(a, "support"))}};
}

json texts() {
  return json{{"busy", kBusy},
              {"couldNotAnswer", kCouldNotAnswer},
              {"unknownTool", kUnknownTool},
              {"offline", kOffline},
              {"unavailable", kUnavailable},
              {"stopped", kStopped},
              {"signedOut", "Sign in to talk to Velmo."},
              {"newConversation", "New conversation"},
              {"maxRounds", kMaxToolRounds},
              {"pollMs", 20000},
              {"openDelayMs", 1500},
              {"storeKey", "korvanta.velmo"},
              {"failedMark", "failed"},
              {"teamButton", "Talk to the team"},
              {"title", "Velmo"},
              {"placeholder", "Ask Velmo"},
              {"send", "Send"},
              {"stop", "Stop"},
              {"close", "Close"},
              {"thinking", "Velmo is thinking"},
              {"team", "Talk to the Korvanta team"},
              {"voteUp", "Helpful"},
              {"voteDown", "Not helpful"},
              {"attach", "Attach a picture or file"},
              {"remove", "Remove"}};
}

}  // namespace

json velmoPlanPorts(const voyage::PortList& list, const json& args) { return planPorts(list, args); }

json velmoNavareaNear(const voyage::PortList& list, const std::vector<services::Navarea>& areas, std::string_view near) {
  constexpr std::size_t kMaxPorts = 400;
  const std::string q = collapsed(near);
  std::vector<const voyage::Port*> ports;
  for (const auto& p : list.ports) {
    if (p.poi || (collapsed(p.name) != q && collapsed(countryOf(p)) != q)) continue;
    ports.push_back(&p);
    if (ports.size() == kMaxPorts) break;
  }
  if (ports.empty()) {
    const json found = velmoFindPort(list, near);
    if (found["ok"] != true) return found;
    for (const auto& p : list.ports) {
      if (p.id == found["id"]) ports.push_back(&p);
    }
  }
  // Each port counts for the area it lies in; one outside every area for the area whose
  // boundary passes within 2 degrees of it (the nearest such offset first).
  std::vector<std::size_t> counts(areas.size(), 0);
  std::size_t counted = 0;
  for (const auto* p : ports) {
    std::optional<std::size_t> in;
    for (int reach = 0; reach <= 2 && !in; ++reach) {
      for (int dy = -reach; dy <= reach && !in; ++dy) {
        for (int dx = -reach; dx <= reach && !in; ++dx) {
          if (std::max(std::abs(dx), std::abs(dy)) != reach) continue;
          for (std::size_t i = 0; i < areas.size(); ++i) {
            if (services::inNavarea(areas[i], std::clamp(p->lat + dy, -90.0, 90.0), p->lon + dx)) {
              in = i;
              break;
            }
          }
        }
      }
    }
    if (!in) continue;
    ++counts[*in];
    ++counted;
  }
  const std::string shown = trim(near);
  if (counted == 0) {
    return json{{"ok", false}, {"text", fmt::format("{} lies in no NAVAREA of the shipped limits.", shown)}};
  }
  std::size_t best = 0;
  for (std::size_t i = 1; i < areas.size(); ++i) {
    if (counts[i] > counts[best]) best = i;
  }
  std::vector<std::string> others;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    if (i != best && counts[i] > 0 && counts[i] * 5 >= counted) {
      others.push_back(fmt::format("NAVAREA {} ({} of {} ports)", areas[i].id, counts[i], counted));
    }
  }
  std::string said = fmt::format("{} is in NAVAREA {}.", shown, areas[best].id);
  if (!others.empty()) said += fmt::format(" Some of its ports are in {}.", joinList(others, ", "));
  return json{{"ok", true}, {"area", areas[best].id}, {"text", said}};
}

std::vector<json> velmoEvents(std::string_view body) {
  std::vector<json> out;
  std::size_t at = 0;
  while (at < body.size()) {
    auto nl = body.find('\n', at);
    if (nl == std::string_view::npos) nl = body.size();
    const std::string line = trim(body.substr(at, nl - at));
    at = nl + 1;
    if (line.empty()) continue;
    json e = json::parse(line, nullptr, false);
    if (e.is_discarded() || !e.is_object() || !e.contains("t") || !e["t"].is_string()) continue;
    out.push_back(std::move(e));
  }
  return out;
}

json velmoFindPort(const voyage::PortList& list, std::string_view name) {
  const std::string given = collapsed(name);
  std::vector<std::string> tries{given};
  const std::string bare = withoutPlaceWords(given);
  if (!bare.empty() && bare != given) tries.push_back(bare);
  for (const auto& q : tries) {
    std::vector<std::uint32_t> hits;
    for (const auto& h : voyage::searchPorts(list, q)) {
      if (list.ports[h.port].poi) continue;
      hits.push_back(h.port);
      if (hits.size() == kLookupHits) break;
    }
    if (hits.empty()) continue;
    const voyage::Port& first = list.ports[hits[0]];
    const std::string firstName = collapsed(first.name);
    if (q == firstName) {
      json candidates = json::array({fmt::format("{} · {}", first.name, countryOf(first))});
      std::vector<std::string> countries{countryOf(first)};
      for (std::size_t i = 1; i < hits.size(); ++i) {
        const voyage::Port& p = list.ports[hits[i]];
        const std::string country = countryOf(p);
        if (collapsed(p.name) != firstName || std::find(countries.begin(), countries.end(), country) != countries.end()) {
          continue;
        }
        countries.push_back(country);
        if (candidates.size() < kMaxCandidates) candidates.push_back(fmt::format("{} · {}", p.name, country));
      }
      if (candidates.size() > 1) {
        return json{{"ok", false},
                    {"error", "ambiguous"},
                    {"candidates", candidates},
                    {"text", fmt::format("There are several ports called \"{}\": {}. Ask the person which one they mean.",
                                         first.name, joinList(candidates.get<std::vector<std::string>>(), "; "))}};
      }
    }
    return json{{"ok", true}, {"id", first.id}, {"name", first.name}, {"country", countryOf(first)}};
  }
  return json{{"ok", false},
              {"error", "not-found"},
              {"text", fmt::format("No port called \"{}\" was found. Ask the person for another name of the port.", trim(name))}};
}

std::optional<json> velmoAnswer(std::string_view fn, const json& a) {
  if (fn == "velmoOutcome") return outcome(a);
  if (fn == "velmoApply") {
    json answer = a.contains("answer") && a["answer"].is_object() ? a["answer"] : emptyAnswer();
    const json blank = emptyAnswer();
    for (auto it = blank.begin(); it != blank.end(); ++it) {
      if (!answer.contains(it.key())) answer[it.key()] = it.value();
    }
    if (const json* events = field(a, "events"); events != nullptr && events->is_array()) {
      for (const auto& e : *events) {
        if (e.is_object() && e.contains("t") && e["t"].is_string()) apply(answer, e);
      }
    }
    return answer;
  }
  if (fn == "velmoNextRound") {
    const bool run = text(a, "outcome") == "ok" && args::number(a, "calls") > 0 && args::number(a, "round") < kMaxToolRounds;
    return json{{"run", run}};
  }
  if (fn == "velmoFinish") {
    const json* answer = field(a, "answer");
    const bool empty = answer == nullptr ||
                       (text(*answer, "text").empty() && (!answer->contains("chips") || (*answer)["chips"].empty()));
    if (!empty) return json{{"placeholder", nullptr}, {"remove", false}};
    if (args::flag(a, "stopped")) return json{{"placeholder", kStopped}, {"remove", false}};
    return json{{"placeholder", nullptr}, {"remove", true}};
  }
  if (fn == "velmoTool") {
    const std::string name = text(a, "name");
    const bool canEdit = args::flag(a, "canEdit");
    const bool known = std::any_of(std::begin(kTools), std::end(kTools), [&](const char* t) {
      return name == t && (name != "edit_route" || canEdit);
    });
    return known ? json{{"known", true}} : json{{"known", false}, {"error", kUnknownTool}};
  }
  if (fn == "velmoFailure") return failure(a);
  if (fn == "velmoFindPort") return velmoFindPort(sessionPorts(), text(a, "name"));
  if (fn == "velmoPlanPorts") return planPorts(sessionPorts(), a);
  if (fn == "velmoPlanText") return planText(a);
  if (fn == "velmoOpenTool") return openTool(a);
  if (fn == "velmoLayers") return layers(a);
  if (fn == "velmoExportText") return exportText(a);
  if (fn == "velmoNavarea") return navarea(a);
  if (fn == "velmoNoAreas") return json{{"content", "The NAVAREA limits could not be loaded, so the place was not found in them."}};
  if (fn == "velmoWarningsExport") return warningsExport(a);
  if (fn == "velmoRename") return rename(a);
  if (fn == "velmoAttach") return attach(a);
  if (fn == "velmoNoFile") {
    const std::string file = trim(text(a, "file"));
    if (args::flag(a, "fetch")) return json{{"content", fmt::format("The file {} could not be fetched just now.", file)}};
    if (file.empty()) return json{{"content", "No file is attached in this conversation."}};
    return json{{"content", fmt::format("No file called \"{}\" is attached in this conversation.", file)}};
  }
  if (fn == "velmoUploaded") return uploaded(a);
  if (fn == "velmoAttachSize") {
    // Checked on the bytes that would go up, after any redraw.
    if (args::number(a, "bytes") > kMaxAttachmentBytes) return json{{"ok", false}, {"label", kOver10Mb}};
    return json{{"ok", true}};
  }
  if (fn == "velmoNoRoute") return json{{"content", kNoRoute}, {"is_error", true}};
  if (fn == "velmoShow") return show(a);
  if (fn == "velmoTeam") return team(a);
  if (fn == "velmoTexts") return texts();
  return std::nullopt;
}

}  // namespace korvanta::binding
