#include "velmo.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "crypto.hpp"
#include "fetch.hpp"

namespace korvanta::services {
namespace {

using Json = nlohmann::json;

constexpr const char* kJson = "application/json";
constexpr const char* kEventStream = "application/x-ndjson";
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
constexpr std::size_t kMaxTextBytes = 8000;
constexpr std::size_t kMaxResultBytes = 20000;
constexpr std::size_t kMaxFilesPerMessage = 4;
constexpr std::size_t kMaxFileNameChars = 200;
constexpr const char* kNoResult = "No result came back from the planner for this call.";

constexpr const char* kSystemPrompt =
    "You are Velmo, the assistant inside Korvanta, a desktop voyage planner for ships' officers and shore "
    "staff. Answer briefly and plainly. You can act on the planner through the tools: plan a route between "
    "ports, open a sidebar tool, switch chart layers, show NAVAREA warnings, build route files and warning "
    "user charts, rename an attached file and edit the planned route's waypoints. Use a tool only when the "
    "person asks for what it does; after a tool ran, say in one or two sentences what happened. Never invent "
    "ports, positions, warnings or figures: what a tool did not return, you do not know. You are not a "
    "substitute for the ship's official charts and publications.";

void answer(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), kJson);
}

void refuse(httplib::Response& res, int status, std::string_view error) { answer(res, status, Json{{"error", error}}); }

Json parseObject(const std::string& text) {
  Json j = Json::parse(text, nullptr, false);
  return j.is_object() ? j : Json();
}

std::string trimmed(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  const auto b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// Cuts `s` to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string cut(std::string s, std::size_t bytes) {
  if (s.size() <= bytes) return s;
  std::size_t n = bytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
  return s;
}

std::size_t codePoints(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

Json fn(const char* name, const char* description, Json properties, Json required) {
  return Json{{"type", "function"},
              {"function",
               {{"name", name},
                {"description", description},
                {"parameters", {{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}}}}}};
}

Json str(const char* description) { return Json{{"type", "string"}, {"description", description}}; }
Json num(const char* description) { return Json{{"type", "number"}, {"description", description}}; }
Json flag(const char* description) { return Json{{"type", "boolean"}, {"description", description}}; }
Json oneOf(std::initializer_list<const char*> values, const char* description) {
  Json list = Json::array();
  for (const char* v : values) list.push_back(v);
  return Json{{"type", "string"}, {"enum", list}, {"description", description}};
}

// ---- Storage -----------------------------------------------------------------------------

struct Message {
  std::int64_t seq = 0;
  std::string role;  // "user", "assistant" or "tool"
  Json body;         // the chat-completions message
  std::string text;  // what the thread shows
  Json files;        // attachments of a user message
  std::int64_t at = 0;
};

struct Attachment {
  std::string id, name, kind;
  std::int64_t size = 0;
  Json json() const { return Json{{"id", id}, {"name", name}, {"bytes", size}, {"kind", kind}}; }
};

class VelmoStore {
 public:
  explicit VelmoStore(Database& db) : db_(db) {}

  std::vector<Message> messages(const std::string& account) {
    std::vector<Message> out;
    for (const auto& r : db_.lease()->query(
             "SELECT seq, role, body, text, files, at FROM velmo_messages WHERE account_id = $1 ORDER BY seq",
             {account})) {
      Message m;
      m.seq = asInt(r, 0);
      m.role = r[1].value_or("");
      m.body = Json::parse(r[2].value_or("{}"), nullptr, false);
      m.text = r[3].value_or("");
      m.files = Json::parse(r[4].value_or("[]"), nullptr, false);
      if (!m.files.is_array()) m.files = Json::array();
      m.at = asInt(r, 5);
      out.push_back(std::move(m));
    }
    return out;
  }

  // Appends messages in order; the answer is the sequence number of the last one.
  std::int64_t append(const std::string& account, const std::vector<Message>& list, std::int64_t now) {
    return db_.transaction(true, [&](Connection& c) {
      auto rows = c.query("SELECT MAX(seq) FROM velmo_messages WHERE account_id = $1", {account});
      std::int64_t seq = rows.empty() ? 0 : asInt(rows[0], 0);
      for (const auto& m : list) {
        ++seq;
        c.query("INSERT INTO velmo_messages (account_id, seq, role, body, text, files, at)"
                " VALUES ($1, $2, $3, $4, $5, $6, $7)",
                {account, seq, m.role, m.body.dump(), m.text, m.files.dump(), now});
      }
      return seq;
    });
  }

  void removeMessage(const std::string& account, std::int64_t seq) {
    db_.lease()->query("DELETE FROM velmo_messages WHERE account_id = $1 AND seq = $2", {account, seq});
  }

  bool vote(const std::string& account, std::int64_t seq, std::int64_t vote) {
    return db_.transaction(true, [&](Connection& c) {
      if (c.query("SELECT 1 FROM velmo_messages WHERE account_id = $1 AND seq = $2 AND role = 'assistant'",
                  {account, seq})
              .empty()) {
        return false;
      }
      c.query("UPDATE velmo_messages SET vote = $1 WHERE account_id = $2 AND seq = $3", {vote, account, seq});
      return true;
    });
  }

  void clear(const std::string& account) {
    db_.transaction(true, [&](Connection& c) {
      c.query("DELETE FROM velmo_messages WHERE account_id = $1", {account});
      c.query("DELETE FROM velmo_files WHERE account_id = $1", {account});
    });
  }

  void addFile(const std::string& account, const Attachment& a, std::string bytes, std::int64_t now) {
    db_.lease()->query(
        "INSERT INTO velmo_files (id, account_id, name, kind, size, bytes, at) VALUES ($1, $2, $3, $4, $5, $6, $7)",
        {a.id, account, a.name, a.kind, a.size, Param::blob(std::move(bytes)), now});
  }

  std::optional<Attachment> file(const std::string& account, const std::string& id) {
    auto rows = db_.lease()->query("SELECT id, name, kind, size FROM velmo_files WHERE account_id = $1 AND id = $2",
                                   {account, id});
    if (rows.empty()) return std::nullopt;
    return Attachment{rows[0][0].value_or(""), rows[0][1].value_or(""), rows[0][2].value_or(""), asInt(rows[0], 3)};
  }

  std::optional<std::string> fileBytes(const std::string& account, const std::string& id) {
    auto rows = db_.lease()->query("SELECT bytes FROM velmo_files WHERE account_id = $1 AND id = $2", {account, id});
    if (rows.empty() || !rows[0][0]) return std::nullopt;
    return rows[0][0];
  }

  bool asked(const std::string& account) {
    return !db_.lease()->query("SELECT 1 FROM velmo_team WHERE account_id = $1", {account}).empty();
  }

  // True when the team had been asked already.
  bool ask(const std::string& account, std::int64_t now) {
    return db_.transaction(true, [&](Connection& c) {
      if (!c.query("SELECT 1 FROM velmo_team WHERE account_id = $1", {account}).empty()) return true;
      c.query("INSERT INTO velmo_team (account_id, asked) VALUES ($1, $2)", {account, now});
      return false;
    });
  }

 private:
  Database& db_;
};

// ---- The model ---------------------------------------------------------------------------

struct ModelReply {
  int status = 0;      // 0: no answer came
  Json message;        // choices[0].message on success
};

ModelReply askModel(const ModelSettings& m, const Json& request) {
  ModelReply out;
  const auto target = parseHttpUrl(m.url);
  if (!target) return out;
  std::string prefix = target->path.substr(0, target->path.find('?'));
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  httplib::Client client(target->scheme + "://" + target->host + ":" + std::to_string(target->port));
  client.set_follow_location(false);
  client.set_connection_timeout(10, 0);
  client.set_read_timeout(m.timeoutS, 0);
  client.set_write_timeout(30, 0);
  if (target->scheme == "https") client.enable_server_certificate_verification(true);
  httplib::Headers headers{{"User-Agent", "korvanta-services/" KORVANTA_SERVICES_VERSION}};
  if (!m.key.empty()) headers.emplace("Authorization", "Bearer " + m.key);
  auto res = client.Post((prefix + "/chat/completions").c_str(), headers, request.dump(), kJson);
  if (!res) return out;
  out.status = res->status;
  if (res->status != 200) return out;
  const Json body = Json::parse(res->body, nullptr, false);
  if (body.is_object() && body.contains("choices") && body["choices"].is_array() && !body["choices"].empty() &&
      body["choices"][0].is_object() && body["choices"][0].contains("message") &&
      body["choices"][0]["message"].is_object()) {
    out.message = body["choices"][0]["message"];
  } else {
    out.status = 502;  // an answer of the wrong shape counts as a failed one
  }
  return out;
}

// The tool calls of an assistant message that are well formed: {id, name, arguments text}.
Json toolCallsOf(const Json& message) {
  Json out = Json::array();
  if (!message.contains("tool_calls") || !message["tool_calls"].is_array()) return out;
  for (const auto& call : message["tool_calls"]) {
    if (!call.is_object() || !call.contains("id") || !call["id"].is_string() || !call.contains("function") ||
        !call["function"].is_object() || !call["function"].contains("name") ||
        !call["function"]["name"].is_string()) {
      continue;
    }
    std::string arguments = "{}";
    if (call["function"].contains("arguments") && call["function"]["arguments"].is_string()) {
      arguments = call["function"]["arguments"].get<std::string>();
    }
    out.push_back(Json{{"id", call["id"]},
                       {"type", "function"},
                       {"function", {{"name", call["function"]["name"]}, {"arguments", arguments}}}});
  }
  return out;
}

// The ids of the tool calls of the last assistant message that have no result yet.
std::vector<std::string> pendingCalls(const std::vector<Message>& history) {
  std::vector<std::string> pending;
  for (const auto& m : history) {
    if (m.role == "user") {
      pending.clear();
    } else if (m.role == "assistant") {
      pending.clear();
      for (const auto& call : toolCallsOf(m.body)) pending.push_back(call["id"].get<std::string>());
    } else if (m.role == "tool" && m.body.contains("tool_call_id") && m.body["tool_call_id"].is_string()) {
      const std::string id = m.body["tool_call_id"].get<std::string>();
      pending.erase(std::remove(pending.begin(), pending.end(), id), pending.end());
    }
  }
  return pending;
}

Message toolMessage(const std::string& id, const std::string& content) {
  Message m;
  m.role = "tool";
  m.body = Json{{"role", "tool"}, {"tool_call_id", id}, {"content", content}};
  m.files = Json::array();
  return m;
}

// Tool rounds the model has had since the person's last message.
int roundsSinceUser(const std::vector<Message>& history) {
  int rounds = 0;
  for (auto it = history.rbegin(); it != history.rend() && it->role != "user"; ++it) {
    if (it->role == "assistant" && !toolCallsOf(it->body).empty()) ++rounds;
  }
  return rounds;
}

std::string contextNote(const Json& ctx) {
  if (!ctx.is_object()) return {};
  std::string note = "The person's screen: ";
  const bool phone = ctx.contains("phone") && ctx["phone"].is_boolean() && ctx["phone"].get<bool>();
  note += phone ? "phone layout" : "desktop layout";
  if (ctx.contains("tool") && ctx["tool"].is_string() && !ctx["tool"].get<std::string>().empty()) {
    note += "; the open sidebar tool is \"" + cut(ctx["tool"].get<std::string>(), 40) + "\"";
  }
  const bool route = ctx.contains("route") && ctx["route"].is_boolean() && ctx["route"].get<bool>();
  note += route ? "; a planned route is shown." : "; no route is planned yet.";
  return note;
}

// The request to the model: instructions, the screen, and the newest part of the conversation
// (starting at one of the person's messages so that no tool result loses its call).
Json modelRequest(const VelmoOptions& o, const std::vector<Message>& history, const Json& ctx, bool tools) {
  Json messages = Json::array();
  messages.push_back(Json{{"role", "system"}, {"content", kSystemPrompt}});
  if (const auto note = contextNote(ctx); !note.empty()) messages.push_back(Json{{"role", "system"}, {"content", note}});
  std::size_t from = history.size() > o.historyMessages ? history.size() - o.historyMessages : 0;
  while (from < history.size() && history[from].role != "user") ++from;
  for (std::size_t i = from; i < history.size(); ++i) messages.push_back(history[i].body);
  Json request{{"model", o.model.model}, {"messages", messages}};
  if (tools) request["tools"] = velmoTools();
  return request;
}

std::string kindOf(const std::string& name, const std::string& bytes) {
  auto lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto dot = lower.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : lower.substr(dot + 1);
  static const std::vector<std::string> images = {"jpg", "jpeg", "png", "webp", "heic", "heif", "gif"};
  if (std::find(images.begin(), images.end(), ext) != images.end()) return "image";
  if (bytes.starts_with("\x89PNG") || bytes.starts_with("\xFF\xD8\xFF")) return "image";
  return "file";
}

bool validFileName(const std::string& name) {
  if (name.empty() || codePoints(name) > kMaxFileNameChars || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c < 32 || c == 127 || c == '/' || c == '\\') return false;
  }
  return true;
}

void addEvent(std::string& stream, const Json& event) {
  stream += event.dump();
  stream += '\n';
}

}  // namespace

Json velmoTools() {
  static const Json tools = Json::array({
      fn("plan_route",
         "Fill the planner's stops with ports found by name and plan the voyage; returns distance, sea time, "
         "passages and legs.",
         {{"from", str("departure port name")},
          {"to", str("arrival port name")},
          {"via", {{"type", "array"}, {"items", {{"type", "string"}}}, {"description", "ports to call on the way"}}}},
         {"from", "to"}),
      fn("open_tool", "Open one tool of the sidebar.",
         {{"tool", oneOf({"planner", "warnings", "security", "environment", "weather", "adps", "dsc"}, "the tool")}},
         {"tool"}),
      fn("set_layers", "Switch chart layers or whole layer groups on or off.",
         {{"changes",
           {{"type", "array"},
            {"items",
             {{"type", "object"},
              {"properties", {{"layer", str("layer name, or all_chart, all_warnings, all_security, all_environment")},
                              {"on", flag("true to show")}}},
              {"required", {"layer", "on"}}}}}}},
         {"changes"}),
      fn("show_navarea", "Show the NAVAREA warnings of one area (I to XXI) or of the area near a place.",
         {{"area", str("NAVAREA numeral I to XXI, or ALL")},
          {"only", flag("hide the other areas")},
          {"near", str("a port or country whose NAVAREA is meant")}},
         Json::array()),
      fn("export_route", "Build a route file of the planned route for a chart system and offer it for download.",
         {{"format", str("route format id of the target catalogue, for example rtz, gpx, csv")},
          {"name", str("file name without extension (optional)")}},
         {"format"}),
      fn("export_warnings", "Build user-chart files of NAVAREA warnings and offer them for download.",
         {{"format", str("user-chart format id")},
          {"what", oneOf({"route", "world", "area", "list"}, "which warnings")},
          {"name", str("file name (optional)")}},
         {"format", "what"}),
      fn("rename_file", "Offer a renamed copy of a file the person attached, following ECDIS file-name rules.",
         {{"file", str("attached file name; empty for the latest")},
          {"new_name", str("new file name")},
          {"short_8", flag("use an eight-character base name")}},
         Json::array()),
      fn("edit_route", "Show or change the planned route's waypoints.",
         {{"action", oneOf({"show", "set", "move", "insert", "delete", "reverse", "undo"}, "what to do")},
          {"from_wp", {{"type", "integer"}, {"description", "first waypoint number"}}},
          {"to_wp", {{"type", "integer"}, {"description", "last waypoint number"}}},
          {"speed_kn", num("leg speed, 1 to 40 knots")},
          {"xtd_port_nm", num("cross-track distance to port")},
          {"xtd_stbd_nm", num("cross-track distance to starboard")},
          {"radius_nm", num("turn radius")},
          {"leg_type", oneOf({"rhumb", "great_circle"}, "leg type")},
          {"lock_speed", oneOf({"lock", "unlock"}, "speed lock")},
          {"name", str("waypoint name")},
          {"lat", num("latitude, decimal degrees")},
          {"lon", num("longitude, decimal degrees")}},
         {"action"}),
  });
  return tools;
}

void mountVelmo(httplib::Server& server, Database& db, Store& store, const VelmoOptions& options,
                std::function<std::int64_t()> now, AccountOf account) {
  auto velmo = std::make_shared<VelmoStore>(db);
  const auto o = std::make_shared<VelmoOptions>(options);

  // Without a model every request with a session is answered "unavailable".
  auto ready = [o, account](const httplib::Request& req, httplib::Response& res) -> std::optional<std::string> {
    auto who = account(req, res);
    if (!who) return std::nullopt;
    if (!o->model.configured()) {
      refuse(res, 503, "unavailable");
      return std::nullopt;
    }
    return who;
  };
  auto repliesLeft = [o, &store, now](const std::string& who) {
    return std::max<std::int64_t>(0, o->dailyReplies - store.hits("velmo:" + who, kDayMs, now()));
  };

  server.Get("/velmo/thread", [velmo, ready](const httplib::Request& req, httplib::Response& res) {
    const auto who = ready(req, res);
    if (!who) return;
    Json list = Json::array();
    for (const auto& m : velmo->messages(*who)) {
      if (m.role == "tool" || (m.text.empty() && m.files.empty())) continue;
      list.push_back(Json{{"id", m.seq},
                          {"role", m.role},
                          {"who", m.role == "assistant" ? "Velmo" : "you"},
                          {"text", m.text},
                          {"at", m.at},
                          {"ui", {{"files", m.files}}}});
    }
    answer(res, 200, Json{{"messages", list}, {"team", {{"active", false}, {"asked", velmo->asked(*who)}}}});
  });

  server.Post("/velmo/chat", [velmo, o, ready, repliesLeft, &store, now](const httplib::Request& req,
                                                                         httplib::Response& res) {
    const auto who = ready(req, res);
    if (!who) return;
    const Json body = parseObject(req.body);
    if (body.is_null()) return refuse(res, 400, "bad_request");
    const Json ctx = body.contains("ctx") ? body["ctx"] : Json::object();
    std::vector<Message> history = velmo->messages(*who);
    const auto pending = pendingCalls(history);
    std::vector<Message> added;

    if (body.contains("results")) {
      if (!body["results"].is_array() || pending.empty()) return refuse(res, 400, "bad_request");
      std::vector<std::string> open = pending;
      for (const auto& r : body["results"]) {
        if (!r.is_object() || !r.contains("id") || !r["id"].is_string()) return refuse(res, 400, "bad_request");
        const std::string id = r["id"].get<std::string>();
        const auto it = std::find(open.begin(), open.end(), id);
        if (it == open.end()) return refuse(res, 400, "bad_request");  // not a call of this round
        open.erase(it);
        std::string content = r.contains("content") && r["content"].is_string() ? r["content"].get<std::string>() : "";
        content = cut(std::move(content), kMaxResultBytes);
        if (r.contains("is_error") && r["is_error"].is_boolean() && r["is_error"].get<bool>()) {
          content = "Error: " + content;
        }
        added.push_back(toolMessage(id, content));
      }
      for (const auto& id : open) added.push_back(toolMessage(id, kNoResult));
    } else if (body.contains("retry")) {
      for (const auto& id : pending) added.push_back(toolMessage(id, kNoResult));
      // A finished answer is asked for again: the model answers the same question anew.
      if (pending.empty() && !history.empty() && history.back().role == "assistant") {
        velmo->removeMessage(*who, history.back().seq);
        history.pop_back();
      }
      if (history.empty()) return refuse(res, 400, "bad_request");
    } else if (body.contains("text")) {
      if (!body["text"].is_string()) return refuse(res, 400, "bad_request");
      const std::string text = trimmed(body["text"].get<std::string>());
      if (text.size() > kMaxTextBytes) return refuse(res, 413, "too_big");
      std::vector<Attachment> files;
      if (body.contains("files")) {
        if (!body["files"].is_array() || body["files"].size() > kMaxFilesPerMessage) {
          return refuse(res, 400, "bad_request");
        }
        for (const auto& id : body["files"]) {
          if (!id.is_string()) return refuse(res, 400, "bad_request");
          auto f = velmo->file(*who, id.get<std::string>());
          if (!f) return refuse(res, 400, "unknown_file");
          files.push_back(std::move(*f));
        }
      }
      if (text.empty() && files.empty()) return refuse(res, 400, "bad_request");
      // The day's replies: counted when a message is taken, refused once they are used up.
      if (store.hits("velmo:" + *who, kDayMs, now()) >= o->dailyReplies ||
          !store.allow("velmo:" + *who, o->dailyReplies, kDayMs, now())) {
        return answer(res, 429, Json{{"error", "limit"}, {"scope", "day"}, {"limit", o->dailyReplies}});
      }
      for (const auto& id : pending) added.push_back(toolMessage(id, kNoResult));
      std::string content = text;
      Json fileList = Json::array();
      if (!files.empty()) {
        content += content.empty() ? "" : "\n\n";
        content += "Attached files:";
        for (const auto& f : files) {
          content += "\n- " + f.name + " (" + f.kind + ", " + std::to_string(f.size) + " bytes)";
          fileList.push_back(f.json());
        }
      }
      Message user;
      user.role = "user";
      user.body = Json{{"role", "user"}, {"content", content}};
      user.text = text;
      user.files = fileList;
      added.push_back(std::move(user));
    } else {
      return refuse(res, 400, "bad_request");
    }

    if (!added.empty()) velmo->append(*who, added, now());
    history.insert(history.end(), added.begin(), added.end());

    const bool tools = roundsSinceUser(history) < o->toolRounds;
    const ModelReply reply = askModel(o->model, modelRequest(*o, history, ctx, tools));
    const std::int64_t left = repliesLeft(*who);
    std::string stream;
    addEvent(stream, Json{{"t", "start"}, {"left", left}});
    if (reply.status != 200) {
      // The reason goes to the log without anything of the request in it.
      std::fprintf(stderr, "korvanta-services: the assistant's model %s\n",
                   reply.status == 0 ? "did not answer" : ("answered " + std::to_string(reply.status)).c_str());
      addEvent(stream, Json{{"t", "error"}, {"code", reply.status == 429 ? "busy" : "failed"}});
      res.status = 200;
      res.set_header("Cache-Control", "no-store");
      res.set_content(stream, kEventStream);
      return;
    }
    const std::string text =
        reply.message.contains("content") && reply.message["content"].is_string() ? reply.message["content"].get<std::string>() : "";
    const Json calls = tools ? toolCallsOf(reply.message) : Json::array();
    Message assistant;
    assistant.role = "assistant";
    assistant.body = Json{{"role", "assistant"}, {"content", text}};
    if (!calls.empty()) assistant.body["tool_calls"] = calls;
    assistant.text = text;
    assistant.files = Json::array();
    const std::int64_t id = velmo->append(*who, {assistant}, now());

    if (!text.empty()) addEvent(stream, Json{{"t", "text"}, {"d", text}});
    for (const auto& call : calls) {
      Json input = Json::parse(call["function"]["arguments"].get<std::string>(), nullptr, false);
      if (!input.is_object()) input = Json::object();
      addEvent(stream, Json{{"t", "call"}, {"k", call["id"]}, {"name", call["function"]["name"]}, {"input", input}});
    }
    addEvent(stream, Json{{"t", "done"}, {"id", id}, {"left", left}});
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_content(stream, kEventStream);
  });

  server.Post("/velmo/upload", [velmo, o, ready, &store, now](const httplib::Request& req, httplib::Response& res) {
    const auto who = ready(req, res);
    if (!who) return;
    const std::string name = req.get_param_value("name");
    if (!validFileName(name)) return refuse(res, 400, "bad_name");
    if (req.body.empty()) return refuse(res, 400, "empty_file");
    if (req.body.size() > o->maxFileBytes) return refuse(res, 413, "too_big");
    if (store.hits("velmo-files:" + *who, kDayMs, now()) >= o->dailyFiles ||
        !store.allow("velmo-files:" + *who, o->dailyFiles, kDayMs, now())) {
      return answer(res, 429, Json{{"error", "file_limit"}, {"limit", o->dailyFiles}});
    }
    Attachment a{randomHex(12), name, kindOf(name, req.body), static_cast<std::int64_t>(req.body.size())};
    velmo->addFile(*who, a, req.body, now());
    answer(res, 200, Json{{"file", a.json()}});
  });

  server.Get("/velmo/file", [velmo, ready](const httplib::Request& req, httplib::Response& res) {
    const auto who = ready(req, res);
    if (!who) return;
    const std::string id = req.get_param_value("id");
    auto bytes = id.empty() || id.size() > 64 ? std::nullopt : velmo->fileBytes(*who, id);
    if (!bytes) return refuse(res, 404, "not_found");
    res.status = 200;
    res.set_header("Cache-Control", "private, no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(std::move(*bytes), "application/octet-stream");
  });

  server.Post("/velmo/vote", [velmo, ready](const httplib::Request& req, httplib::Response& res) {
    const auto who = ready(req, res);
    if (!who) return;
    const Json body = parseObject(req.body);
    if (body.is_null() || !body.contains("id") || !body["id"].is_number_integer() || !body.contains("vote")) {
      return refuse(res, 400, "bad_request");
    }
    std::int64_t vote = 0;
    const Json& v = body["vote"];
    if (v.is_number_integer() && v.get<std::int64_t>() >= -1 && v.get<std::int64_t>() <= 1) {
      vote = v.get<std::int64_t>();
    } else if (v == "up") {
      vote = 1;
    } else if (v == "down") {
      vote = -1;
    } else if (!(v.is_null() || v == "")) {
      return refuse(res, 400, "bad_request");
    }
    if (!velmo->vote(*who, body["id"].get<std::int64_t>(), vote)) return refuse(res, 404, "not_found");
    answer(res, 200, Json{{"id", body["id"]}, {"vote", vote}});
  });

  server.Post("/velmo/team", [velmo, ready, now](const httplib::Request& req, httplib::Response& res) {
    const auto who = ready(req, res);
    if (!who) return;
    const bool already = velmo->ask(*who, now());
    answer(res, 200, Json{{"asked", true}, {"active", false}, {"already", already}});
  });

  server.Post("/velmo/clear", [velmo, ready](const httplib::Request& req, httplib::Response& res) {
    const auto who = ready(req, res);
    if (!who) return;
    velmo->clear(*who);
    answer(res, 200, Json{{"cleared", true}});
  });

  // Anything else under /velmo.
  auto other = [ready](const httplib::Request& req, httplib::Response& res) {
    if (!ready(req, res)) return;
    refuse(res, 404, "not_found");
  };
  server.Get(R"(/velmo/.*)", other);
  server.Post(R"(/velmo/.*)", other);
}

}  // namespace korvanta::services
