// Desk sessions: issue, expiry, refusal, rate limit; the version and assistant answers.
#include "service_fixture.hpp"

namespace korvanta::services::testing {
namespace {

class AccountsTest : public ServiceTest {
  void configure(ServiceOptions& o) override {
    o.sessionTtlMs = 3600 * 1000;
    o.sessionAttempts = 6;
    o.latestVersion = "1.0.9";
    o.downloadPage = "https://korvanta.example/download";
  }
};

TEST_P(AccountsTest, SessionIsIssuedForTheCredentialAndExpires) {
  const auto credential = app_->store().addAccount("mate@ship.example", clock_->load());
  ASSERT_TRUE(credential);
  EXPECT_TRUE(credential->credential.starts_with("kv1."));
  // A second account with the same address is refused.
  EXPECT_FALSE(app_->store().addAccount("mate@ship.example", clock_->load()));

  auto c = client();
  auto res = c.Post("/desk/session", Json{{"credential", credential->credential}}.dump(), "application/json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  const Json body = Json::parse(res->body);
  EXPECT_EQ(body["email"], "mate@ship.example");
  const std::string token = body["session"];
  EXPECT_EQ(token.size(), 64u);

  EXPECT_EQ(c.Get("/api/voyages", bearer(token))->status, 200);
  *clock_ += 3600 * 1000 - 1;
  EXPECT_EQ(c.Get("/api/voyages", bearer(token))->status, 200);
  *clock_ += 1;
  EXPECT_EQ(c.Get("/api/voyages", bearer(token))->status, 401) << "expired session";

  // A reissued credential replaces the old one and ends its sessions.
  *clock_ -= 10;
  const auto again = app_->store().reissue("mate@ship.example");
  ASSERT_TRUE(again);
  EXPECT_EQ(c.Get("/api/voyages", bearer(token))->status, 401);
  EXPECT_EQ(c.Post("/desk/session", Json{{"credential", credential->credential}}.dump(), "application/json")->status,
            401);
  EXPECT_EQ(c.Post("/desk/session", Json{{"credential", again->credential}}.dump(), "application/json")->status, 200);
}

TEST_P(AccountsTest, WrongCredentialsAndTokensGet401Or400) {
  const auto good = app_->store().addAccount("a@ship.example", clock_->load());
  auto c = client();
  const std::string wrongSecret = good->credential.substr(0, good->credential.size() - 4) + "0000";
  struct Case {
    std::string body;
    int status;
  };
  const std::vector<Case> cases = {
      {Json{{"credential", wrongSecret}}.dump(), 401},
      {Json{{"credential", "kv1.0000000000000000.ab"}}.dump(), 401},
      {Json{{"credential", "' OR 1=1 --"}}.dump(), 401},
      {Json{{"credential", 42}}.dump(), 400},
      {"{not json", 400},
      {"[]", 400},
  };
  for (const auto& k : cases) {
    auto res = c.Post("/desk/session", k.body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, k.status) << k.body;
    EXPECT_EQ(Json::parse(res->body, nullptr, false).contains("session"), false);
  }
  for (const std::string header : {"", "Bearer", "Bearer ", "Bearer nope", "Basic abc", "Bearer a b"}) {
    httplib::Headers h;
    if (!header.empty()) h.emplace("Authorization", header);
    EXPECT_EQ(c.Get("/api/voyages", h)->status, 401) << header;
  }
}

TEST_P(AccountsTest, SessionRequestsAreRateLimitedPerAddress) {
  auto c = client();
  int refused = 0;
  for (int i = 0; i < 8; ++i) {
    auto res = c.Post("/desk/session", R"({"credential":"kv1.x.y"})", "application/json");
    if (res->status == 429) ++refused;
  }
  EXPECT_EQ(refused, 2);
  *clock_ += 60 * 1000;  // the next window
  EXPECT_EQ(c.Post("/desk/session", R"({"credential":"kv1.x.y"})", "application/json")->status, 401);
}

TEST_P(AccountsTest, VersionAndAssistantAnswers) {
  auto c = client();
  auto v = c.Get("/desk/version");
  ASSERT_EQ(v->status, 200);
  EXPECT_EQ(Json::parse(v->body), (Json{{"version", "1.0.9"}, {"page", "https://korvanta.example/download"}}));

  EXPECT_EQ(c.Get("/velmo/thread")->status, 401);
  const Session s = signIn("velmo@ship.example");
  EXPECT_EQ(c.Get("/velmo/thread", bearer(s.token))->status, 503);
  auto chat = c.Post("/velmo/chat", bearer(s.token), R"({"text":"hi","ctx":{}})", "application/json");
  EXPECT_EQ(chat->status, 503);
  EXPECT_EQ(Json::parse(chat->body)["error"], "unavailable");
}

KORVANTA_BOTH_BACKENDS(AccountsTest);

}  // namespace
}  // namespace korvanta::services::testing
