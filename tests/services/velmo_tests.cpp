// The assistant's endpoints against a stand-in chat-completions model on loopback that answers
// from a script and keeps every request it received.
#include <mutex>
#include <sstream>

#include "service_fixture.hpp"

namespace korvanta::services::testing {
namespace {

struct Received {
  std::string path;
  httplib::Headers headers;
  std::string body;
};

// A chat-completions endpoint: each request takes the next scripted answer ({status, body}).
class StandInModel {
 public:
  StandInModel() {
    server_.Post(R"(/v1/chat/completions)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      received_.push_back({req.path, req.headers, req.body});
      if (script_.empty()) {
        res.status = 500;
        return;
      }
      auto [status, body] = script_.front();
      script_.erase(script_.begin());
      res.status = status;
      res.set_content(body.dump(), "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    waitUntilListening(server_);
  }
  ~StandInModel() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

  void say(const std::string& text) {
    push(200, Json{{"choices", {{{"message", {{"role", "assistant"}, {"content", text}}}}}}});
  }
  // Tool calls: {id, name, arguments object}.
  void call(const std::vector<std::tuple<std::string, std::string, Json>>& calls, const std::string& text = "") {
    Json list = Json::array();
    for (const auto& [id, name, args] : calls) {
      list.push_back({{"id", id}, {"type", "function"}, {"function", {{"name", name}, {"arguments", args.dump()}}}});
    }
    Json message{{"role", "assistant"}, {"content", text.empty() ? Json() : Json(text)}, {"tool_calls", list}};
    push(200, Json{{"choices", {{{"message", message}}}}});
  }
  void push(int status, Json body) {
    std::lock_guard lock(mutex_);
    script_.emplace_back(status, std::move(body));
  }
  std::vector<Received> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  Json request(std::size_t i) { return Json::parse(received().at(i).body); }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::pair<int, Json>> script_;
  std::vector<Received> received_;
};

std::vector<Json> events(const std::string& body) {
  std::vector<Json> out;
  std::istringstream in(body);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(Json::parse(line));
  }
  return out;
}

std::vector<std::string> kinds(const std::vector<Json>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e["t"].get<std::string>());
  return out;
}

constexpr const char* kModelKey = "sk-standin-0123456789";

class VelmoTest : public ServiceTest {
 protected:
  void configure(ServiceOptions& o) override {
    o.velmo.model = {model_.url(), "stand-in", kModelKey, 20};
    o.velmo.dailyReplies = 3;
    o.velmo.dailyFiles = 2;
    o.velmo.maxFileBytes = 64 * 1024;
    o.maxRequestBytes = 8 * 1024;
  }

  // A new account with its credential kept, and a session for it.
  Session signInKeeping(const std::string& email, std::string& credential) {
    const auto c = app_->store().addAccount(email, clock_->load());
    credential = c->credential;
    auto res = client().Post("/desk/session", Json{{"credential", c->credential}}.dump(), "application/json");
    const Json body = Json::parse(res->body);
    return {body["session"].get<std::string>(), body["email"].get<std::string>()};
  }

  httplib::Result chat(const std::string& token, const Json& body) {
    return client().Post("/velmo/chat", bearer(token), body.dump(), "application/json");
  }

  StandInModel model_;
};

TEST_P(VelmoTest, ToolCallsGoToThePageAndResultsBackToTheModel) {
  std::string credential;
  const Session s = signInKeeping("officer@ship.example", credential);
  model_.call({{"call_1", "plan_route", {{"from", "Rotterdam"}, {"to", "Singapore"}}},
               {"call_2", "export_route", {{"format", "rtz"}}}},
              "Planning it now.");
  model_.say("The route is planned and the RTZ file is ready.");

  const Json ctx{{"tool", "planner"}, {"route", false}, {"phone", false}};
  auto first = chat(s.token, {{"text", "  plan Rotterdam to Singapore at 14 knots and export it as RTZ "}, {"ctx", ctx}});
  ASSERT_EQ(first->status, 200);
  EXPECT_EQ(first->get_header_value("Content-Type"), "application/x-ndjson");
  const auto one = events(first->body);
  ASSERT_EQ(kinds(one), (std::vector<std::string>{"start", "text", "call", "call", "done"}));
  EXPECT_EQ(one[0]["left"], 2);
  EXPECT_EQ(one[1]["d"], "Planning it now.");
  EXPECT_EQ(one[2], (Json{{"t", "call"}, {"k", "call_1"}, {"name", "plan_route"},
                          {"input", {{"from", "Rotterdam"}, {"to", "Singapore"}}}}));
  EXPECT_EQ(one[3]["input"], (Json{{"format", "rtz"}}));

  // The model saw the trimmed message, the screen and all eight tools.
  const Json asked = model_.request(0);
  EXPECT_EQ(asked["model"], "stand-in");
  EXPECT_EQ(asked["messages"].back(),
            (Json{{"role", "user"}, {"content", "plan Rotterdam to Singapore at 14 knots and export it as RTZ"}}));
  std::vector<std::string> tools;
  for (const auto& t : asked["tools"]) tools.push_back(t["function"]["name"]);
  EXPECT_EQ(tools, (std::vector<std::string>{"plan_route", "open_tool", "set_layers", "show_navarea", "export_route",
                                             "export_warnings", "rename_file", "edit_route"}));

  auto second = chat(s.token, {{"results",
                                {{{"id", "call_1"}, {"content", "Rotterdam to Singapore: 8,300 nm"}, {"is_error", false}},
                                 {{"id", "call_2"}, {"content", "No route is planned."}, {"is_error", true}}}},
                               {"ctx", ctx}});
  ASSERT_EQ(second->status, 200);
  const auto two = events(second->body);
  ASSERT_EQ(kinds(two), (std::vector<std::string>{"start", "text", "done"}));
  EXPECT_EQ(two[1]["d"], "The route is planned and the RTZ file is ready.");
  EXPECT_GT(two[2]["id"].get<std::int64_t>(), one[4]["id"].get<std::int64_t>());

  // The second request carries the calls and their results, in order.
  const Json messages = model_.request(1)["messages"];
  const auto n = messages.size();
  ASSERT_GE(n, 3u);
  EXPECT_EQ(messages[n - 3]["tool_calls"].size(), 2u);
  EXPECT_EQ(messages[n - 2], (Json{{"role", "tool"}, {"tool_call_id", "call_1"}, {"content", "Rotterdam to Singapore: 8,300 nm"}}));
  EXPECT_EQ(messages[n - 1], (Json{{"role", "tool"}, {"tool_call_id", "call_2"}, {"content", "Error: No route is planned."}}));

  // The thread shows the person's message and the two answers' texts, not the tool traffic.
  auto thread = client().Get("/velmo/thread", bearer(s.token));
  ASSERT_EQ(thread->status, 200);
  const Json t = Json::parse(thread->body);
  ASSERT_EQ(t["messages"].size(), 3u);
  EXPECT_EQ(t["messages"][0]["role"], "user");
  EXPECT_EQ(t["messages"][2]["text"], "The route is planned and the RTZ file is ready.");
  EXPECT_EQ(t["team"], (Json{{"active", false}, {"asked", false}}));

  // Only the configured key went to the model: never the person's credential or session.
  const auto received = model_.received();
  ASSERT_EQ(received.size(), 2u);
  for (const auto& r : received) {
    EXPECT_EQ(r.path, "/v1/chat/completions");
    std::string all = r.body;
    for (const auto& [k, v] : r.headers) all += "\n" + k + ": " + v;
    EXPECT_EQ(all.find(s.token), std::string::npos);
    EXPECT_EQ(all.find(credential), std::string::npos);
    EXPECT_EQ(all.find(credential.substr(credential.rfind('.') + 1)), std::string::npos);
    EXPECT_EQ(all.find(s.email), std::string::npos);
    EXPECT_EQ(r.headers.find("Authorization")->second, std::string("Bearer ") + kModelKey);
  }
}

TEST_P(VelmoTest, RefusedRequestsAndFailures) {
  const Session s = signIn("refused@ship.example");
  const Session other = signIn("other@ship.example");
  // Results with nothing pending, and results for calls that were not made.
  EXPECT_EQ(chat(s.token, {{"results", Json::array()}})->status, 400);
  model_.call({{"c1", "open_tool", {{"tool", "warnings"}}}});
  ASSERT_EQ(chat(s.token, {{"text", "open warnings"}})->status, 200);
  EXPECT_EQ(chat(s.token, {{"results", {{{"id", "c9"}, {"content", "x"}}}}})->status, 400);
  EXPECT_EQ(chat(other.token, {{"results", {{{"id", "c1"}, {"content", "x"}}}}})->status, 400);
  for (const char* bad : {R"([1,2])", R"({"text":5})", R"({"text":"   "})", R"({})", "not json"}) {
    EXPECT_EQ(client().Post("/velmo/chat", bearer(s.token), bad, "application/json")->status, 400) << bad;
  }

  // A model that fails or is busy: the stream says so and nothing is lost.
  model_.push(500, Json::object());
  auto failed = chat(s.token, {{"results", {{{"id", "c1"}, {"content", "Warnings is open in the sidebar."}}}}});
  ASSERT_EQ(failed->status, 200);
  EXPECT_EQ(events(failed->body).back(), (Json{{"t", "error"}, {"code", "failed"}}));
  model_.push(429, Json::object());
  auto busy = chat(s.token, {{"retry", true}});
  EXPECT_EQ(events(busy->body).back(), (Json{{"t", "error"}, {"code", "busy"}}));
  model_.say("Warnings is open.");
  auto retried = chat(s.token, {{"retry", true}});
  EXPECT_EQ(kinds(events(retried->body)), (std::vector<std::string>{"start", "text", "done"}));
  // The retry sent the tool result that was stored before the failure.
  EXPECT_EQ(model_.request(3)["messages"].back()["content"], "Warnings is open in the sidebar.");

  // The day's messages: three, then the limit answer.
  model_.say("two");
  model_.say("three");
  EXPECT_EQ(chat(s.token, {{"text", "two"}})->status, 200);
  EXPECT_EQ(events(chat(s.token, {{"text", "three"}})->body).front()["left"], 0);
  auto limited = chat(s.token, {{"text", "four"}});
  EXPECT_EQ(limited->status, 429);
  EXPECT_EQ(Json::parse(limited->body), (Json{{"error", "limit"}, {"scope", "day"}, {"limit", 3}}));
  *clock_ += 24LL * 3600 * 1000;
  model_.say("a new day");
  EXPECT_EQ(chat(s.token, {{"text", "four"}})->status, 200);
}

TEST_P(VelmoTest, AFourthToolRoundIsNotOffered) {
  const Session s = signIn("rounds@ship.example");
  for (int i = 1; i <= 4; ++i) model_.call({{"r" + std::to_string(i), "set_layers", {{"changes", Json::array()}}}});
  auto res = chat(s.token, {{"text", "switch layers"}});
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(kinds(events(res->body)), (std::vector<std::string>{"start", "call", "done"})) << i;
    res = chat(s.token, {{"results", {{{"id", "r" + std::to_string(i)}, {"content", "done"}}}}});
  }
  // After three rounds the model is asked without tools and any call it makes is dropped.
  EXPECT_FALSE(model_.request(3).contains("tools"));
  EXPECT_TRUE(model_.request(2).contains("tools"));
  EXPECT_EQ(kinds(events(res->body)), (std::vector<std::string>{"start", "done"}));
}

TEST_P(VelmoTest, AttachmentsVotesTeamAndClear) {
  const Session s = signIn("files@ship.example");
  const Session other = signIn("nosy@ship.example");
  auto c = client();
  const std::string bytes("\x89PNG\r\n\x1a\n-picture-", 18);
  auto up = c.Post("/velmo/upload?name=bridge%20photo.png", bearer(s.token), bytes, "application/octet-stream");
  ASSERT_EQ(up->status, 200);
  const Json file = Json::parse(up->body)["file"];
  EXPECT_EQ(file["name"], "bridge photo.png");
  EXPECT_EQ(file["bytes"], 18);
  EXPECT_EQ(file["kind"], "image");
  const std::string id = file["id"];

  EXPECT_EQ(c.Get(("/velmo/file?id=" + id).c_str(), bearer(s.token))->body, bytes);
  EXPECT_EQ(c.Get(("/velmo/file?id=" + id).c_str(), bearer(other.token))->status, 404);
  EXPECT_EQ(c.Post("/velmo/upload?name=..%2Fx", bearer(s.token), "x", "application/octet-stream")->status, 400);
  auto big = c.Post("/velmo/upload?name=a.txt", bearer(s.token), std::string(65 * 1024, 'x'), "application/octet-stream");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);
  EXPECT_EQ(Json::parse(big->body)["error"], "too_big");
  ASSERT_EQ(c.Post("/velmo/upload?name=b.txt", bearer(s.token), "b", "application/octet-stream")->status, 200);
  auto third = c.Post("/velmo/upload?name=c.txt", bearer(s.token), "c", "application/octet-stream");
  EXPECT_EQ(third->status, 429);
  EXPECT_EQ(Json::parse(third->body), (Json{{"error", "file_limit"}, {"limit", 2}}));
  // Other requests keep the smaller cap.
  auto long_ = c.Post("/velmo/vote", bearer(s.token), std::string(9 * 1024, ' '), "application/json");
  ASSERT_TRUE(long_);
  EXPECT_EQ(long_->status, 413);

  model_.say("A fine picture.");
  EXPECT_EQ(chat(other.token, {{"text", "see"}, {"files", {id}}})->status, 400);  // not theirs
  auto answered = chat(s.token, {{"text", "what is this"}, {"files", {id}}});
  ASSERT_EQ(answered->status, 200);
  EXPECT_NE(model_.request(0)["messages"].back()["content"].get<std::string>().find("bridge photo.png"),
            std::string::npos);
  const Json thread = Json::parse(c.Get("/velmo/thread", bearer(s.token))->body);
  EXPECT_EQ(thread["messages"][0]["ui"]["files"][0], file);

  const auto replyId = events(answered->body).back()["id"].get<std::int64_t>();
  EXPECT_EQ(c.Post("/velmo/vote", bearer(s.token), Json{{"id", replyId}, {"vote", "up"}}.dump(), "application/json")->status, 200);
  EXPECT_EQ(c.Post("/velmo/vote", bearer(other.token), Json{{"id", replyId}, {"vote", "up"}}.dump(), "application/json")->status, 404);
  EXPECT_EQ(c.Post("/velmo/vote", bearer(s.token), Json{{"id", replyId}, {"vote", "maybe"}}.dump(), "application/json")->status, 400);

  EXPECT_EQ(Json::parse(c.Post("/velmo/team", bearer(s.token), "{}", "application/json")->body)["already"], false);
  EXPECT_EQ(Json::parse(c.Post("/velmo/team", bearer(s.token), "{}", "application/json")->body)["already"], true);
  EXPECT_EQ(Json::parse(c.Get("/velmo/thread", bearer(s.token))->body)["team"]["asked"], true);

  EXPECT_EQ(c.Post("/velmo/clear", bearer(s.token), "{}", "application/json")->status, 200);
  EXPECT_TRUE(Json::parse(c.Get("/velmo/thread", bearer(s.token))->body)["messages"].empty());
  EXPECT_EQ(c.Get(("/velmo/file?id=" + id).c_str(), bearer(s.token))->status, 404);
  EXPECT_EQ(c.Get("/velmo/thread")->status, 401);
}

KORVANTA_BOTH_BACKENDS(VelmoTest);

// Without a model every assistant path answers "unavailable" to a signed-in request.
class VelmoUnconfiguredTest : public ServiceTest {};

TEST_P(VelmoUnconfiguredTest, EveryPathIsUnavailable) {
  const Session s = signIn("nomodel@ship.example");
  auto c = client();
  for (const char* path : {"/velmo/thread", "/velmo/file?id=x"}) {
    auto res = c.Get(path, bearer(s.token));
    EXPECT_EQ(res->status, 503) << path;
    EXPECT_EQ(Json::parse(res->body)["error"], "unavailable") << path;
    EXPECT_EQ(c.Get(path)->status, 401) << path;
  }
  for (const char* path : {"/velmo/chat", "/velmo/upload?name=a", "/velmo/vote", "/velmo/team", "/velmo/clear"}) {
    auto res = c.Post(path, bearer(s.token), "{}", "application/json");
    EXPECT_EQ(res->status, 503) << path;
    EXPECT_EQ(Json::parse(res->body)["error"], "unavailable") << path;
  }
}

KORVANTA_BOTH_BACKENDS(VelmoUnconfiguredTest);

}  // namespace
}  // namespace korvanta::services::testing
