// Saved voyages per account: the list, one voyage, save, delete; accounts never see each
// other's voyages; a full account answers 409; malformed requests change nothing.
#include "service_fixture.hpp"

namespace korvanta::services::testing {
namespace {

class VoyagesTest : public ServiceTest {
 protected:
  void configure(ServiceOptions& o) override {
    o.voyageLimit = 3;
    o.maxRequestBytes = 64 * 1024;
    o.maxVoyageBytes = 16 * 1024;
  }

  static Json voyage(const std::string& name, int nm = 100) {
    return {{"name", name},
            {"meta", {{"from", "Rotterdam"}, {"to", "Singapore"}, {"nm", nm}}},
            {"body", {{"v", 1}, {"p", {"NLRTM", "SGSIN"}}, {"s", 14}}}};
  }

  httplib::Result put(const Session& s, const std::string& id, const std::string& body) {
    return client().Put("/api/voyages/" + id, bearer(s.token), body, "application/json");
  }

  Json list(const Session& s) {
    auto res = client().Get("/api/voyages", bearer(s.token));
    EXPECT_EQ(res->status, 200);
    return Json::parse(res->body);
  }
};

TEST_P(VoyagesTest, SaveListGetUpdateDelete) {
  const Session s = signIn("a@ship.example");
  EXPECT_EQ(list(s), (Json{{"voyages", Json::array()}, {"limit", 3}}));

  auto saved = put(s, "vAAAAAAAAAAAA", voyage("Rotterdam → Singapore").dump());
  ASSERT_EQ(saved->status, 200) << saved->body;
  const Json first = Json::parse(saved->body);
  EXPECT_EQ(first["updatedAt"], clock_->load());
  EXPECT_EQ(first["name"], "Rotterdam → Singapore");

  *clock_ += 1000;
  ASSERT_EQ(put(s, "vBBBBBBBBBBBB", voyage("Hamburg → Santos").dump())->status, 200);
  const Json l = list(s);
  ASSERT_EQ(l["voyages"].size(), 2u);
  EXPECT_EQ(l["voyages"][0]["id"], "vBBBBBBBBBBBB") << "newest first";
  EXPECT_EQ(l["voyages"][1]["meta"]["from"], "Rotterdam");
  EXPECT_FALSE(l["voyages"][0].contains("body"));

  auto one = client().Get("/api/voyages/vAAAAAAAAAAAA", bearer(s.token));
  ASSERT_EQ(one->status, 200);
  const Json got = Json::parse(one->body);
  EXPECT_EQ(got["body"], voyage("x")["body"]);
  EXPECT_EQ(got["updatedAt"], first["updatedAt"]);

  // An update within the same millisecond still moves updatedAt on.
  auto updated = put(s, "vAAAAAAAAAAAA", voyage("Rotterdam → Singapore · Office reco", 101).dump());
  ASSERT_EQ(updated->status, 200);
  EXPECT_GT(Json::parse(updated->body)["updatedAt"].get<std::int64_t>(), first["updatedAt"].get<std::int64_t>());
  EXPECT_EQ(list(s)["voyages"][0]["name"], "Rotterdam → Singapore · Office reco");

  EXPECT_EQ(client().Delete("/api/voyages/vAAAAAAAAAAAA", bearer(s.token))->status, 200);
  EXPECT_EQ(client().Delete("/api/voyages/vAAAAAAAAAAAA", bearer(s.token))->status, 404);
  EXPECT_EQ(client().Get("/api/voyages/vAAAAAAAAAAAA", bearer(s.token))->status, 404);
  EXPECT_EQ(list(s)["voyages"].size(), 1u);
}

TEST_P(VoyagesTest, AccountsNeverSeeEachOthersVoyages) {
  const Session a = signIn("a@ship.example");
  const Session b = signIn("b@ship.example");
  ASSERT_EQ(put(a, "vSHAREDIDXXXX", voyage("A's voyage").dump())->status, 200);
  EXPECT_EQ(list(b)["voyages"].size(), 0u);
  EXPECT_EQ(client().Get("/api/voyages/vSHAREDIDXXXX", bearer(b.token))->status, 404);
  EXPECT_EQ(client().Delete("/api/voyages/vSHAREDIDXXXX", bearer(b.token))->status, 404);
  // The same id in B's account is B's own voyage and leaves A's alone.
  ASSERT_EQ(put(b, "vSHAREDIDXXXX", voyage("B's voyage").dump())->status, 200);
  EXPECT_EQ(list(a)["voyages"][0]["name"], "A's voyage");
  EXPECT_EQ(list(b)["voyages"][0]["name"], "B's voyage");
}

TEST_P(VoyagesTest, FullAccountAnswers409ButUpdatesStillGo) {
  const Session s = signIn("a@ship.example");
  for (const char* id : {"v1", "v2", "v3"}) ASSERT_EQ(put(s, id, voyage(id).dump())->status, 200);
  auto full = put(s, "v4", voyage("one too many").dump());
  EXPECT_EQ(full->status, 409);
  EXPECT_EQ(Json::parse(full->body), (Json{{"error", "full"}, {"limit", 3}}));
  EXPECT_EQ(put(s, "v2", voyage("v2 renamed").dump())->status, 200);
  ASSERT_EQ(client().Delete("/api/voyages/v1", bearer(s.token))->status, 200);
  EXPECT_EQ(put(s, "v4", voyage("now it fits").dump())->status, 200);
  EXPECT_EQ(list(s)["voyages"].size(), 3u);
}

TEST_P(VoyagesTest, MalformedRequestsGetClean4xxAndChangeNothing) {
  const Session s = signIn("a@ship.example");
  ASSERT_EQ(put(s, "vKEEP", voyage("keep me").dump())->status, 200);
  const Json before = list(s);

  Json noMeta = voyage("x");
  noMeta.erase("meta");
  Json bodyNotObject = voyage("x");
  bodyNotObject["body"] = "text";
  struct Case {
    std::string id;
    std::string body;
    int status;
  };
  const std::vector<Case> cases = {
      {"vKEEP", "{not json", 400},
      {"vKEEP", "[1,2]", 400},
      {"vKEEP", noMeta.dump(), 400},
      {"vKEEP", bodyNotObject.dump(), 400},
      {"vKEEP", voyage("").dump(), 400},
      {"vKEEP", voyage(std::string(81, 'n')).dump(), 400},
      {"vKEEP", Json{{"name", "big"}, {"meta", Json::object()}, {"body", {{"x", std::string(20000, 'b')}}}}.dump(), 413},
      {"vKEEP", std::string(70 * 1024, ' '), 413},  // beyond the request cap
      {"v'%3B DROP TABLE voyages%3B--", voyage("x").dump(), 400},
      {std::string(65, 'v'), voyage("x").dump(), 400},
  };
  for (const auto& k : cases) {
    auto res = put(s, k.id, k.body);
    ASSERT_TRUE(res) << k.id;
    EXPECT_EQ(res->status, k.status) << k.id << " " << k.body.substr(0, 60);
    EXPECT_TRUE(Json::parse(res->body, nullptr, false).contains("error")) << res->body;
  }
  // Wrong tokens change nothing either.
  EXPECT_EQ(client().Put("/api/voyages/vKEEP", bearer("forged"), voyage("stolen").dump(), "application/json")->status,
            401);
  EXPECT_EQ(client().Delete("/api/voyages/vKEEP", bearer("forged"))->status, 401);
  EXPECT_EQ(list(s), before);
}

TEST_P(VoyagesTest, SqlLikeTextIsStoredAsPlainText) {
  const Session s = signIn("a@ship.example");
  const std::string sql = "'); DROP TABLE voyages; -- \" \\ %_ $1 ?1";
  const Json record = {{"name", sql},
                       {"meta", {{"from", sql}, {"to", "x' OR '1'='1"}, {"via", sql}}},
                       {"body", {{"v", 1}, {"p", {sql, "SGSIN"}}, {"n", {sql, sql}}}}};
  ASSERT_EQ(put(s, "vSQL", record.dump())->status, 200);
  auto got = client().Get("/api/voyages/vSQL", bearer(s.token));
  ASSERT_EQ(got->status, 200);
  const Json back = Json::parse(got->body);
  EXPECT_EQ(back["name"], sql);
  EXPECT_EQ(back["meta"], record["meta"]);
  EXPECT_EQ(back["body"], record["body"]);
  // The tables are all still there and another account is untouched.
  const Session other = signIn("b@ship.example");
  EXPECT_EQ(list(other)["voyages"].size(), 0u);
  EXPECT_EQ(list(s)["voyages"].size(), 1u);
}

KORVANTA_BOTH_BACKENDS(VoyagesTest);

}  // namespace
}  // namespace korvanta::services::testing
