// The NAVAREA warnings and incidents feeds built from hand-written NGA-format fixtures, their
// source status over time, and incident pictures from allowed origins only.
#include <fstream>

#include "feeds.hpp"
#include "service_fixture.hpp"

namespace korvanta::services::testing {
namespace {

std::string fixture(const std::string& name) { return std::string(KORVANTA_SERVICES_FIXTURES) + "/" + name; }

class FeedsTest : public ServiceTest {
 protected:
  void configure(ServiceOptions& o) override {
    o.staleAfterMs = 6LL * 3600 * 1000;
    pictures_.Get("/pic.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("\x89PNG\r\n\x1a\nfake", 12), "image/png");
    });
    pictures_.Get("/big.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(300 * 1024, 'x'), "image/png");
    });
    pictures_.Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html></html>", "text/html");
    });
    pictures_.Get("/moved.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://169.254.169.254/latest/meta-data");
    });
    picturesPort_ = pictures_.bind_to_any_port("127.0.0.1");
    picturesThread_ = std::thread([this] { pictures_.listen_after_bind(); });
    waitUntilListening(pictures_);
    o.imageOrigins = {origin()};
    o.maxImageBytes = 256 * 1024;
  }
  void TearDown() override {
    pictures_.stop();
    if (picturesThread_.joinable()) picturesThread_.join();
    ServiceTest::TearDown();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(picturesPort_); }

  Json get(const std::string& path) {
    auto res = client().Get(path);
    EXPECT_TRUE(res && res->status == 200) << path;
    return res ? Json::parse(res->body, nullptr, false) : Json();
  }

  httplib::Server pictures_;
  std::thread picturesThread_;
  int picturesPort_ = 0;
};

TEST_P(FeedsTest, NavwarnFeedFromNgaBroadcastWarnings) {
  // Before anything was read NGA's own areas are listed as unavailable.
  Json empty = get("/navwarn");
  EXPECT_EQ(empty["v"], 1);
  EXPECT_EQ(empty["areas"]["IV"]["status"], "unavailable");
  EXPECT_EQ(empty["warnings"].size(), 0u);

  const std::string summary = ingestNavwarn(app_->store(), fixture("nga_broadcast_warn.json"), clock_->load());
  EXPECT_EQ(summary, "NAVAREA warnings: 4 kept");
  const Json feed = get("/navwarn");
  EXPECT_EQ(feed["generated"], "2025-10-09T08:53:20Z");
  ASSERT_EQ(feed["warnings"].size(), 4u);
  EXPECT_EQ(feed["areas"]["IV"]["status"], "current");
  EXPECT_EQ(feed["areas"]["IV"]["asOf"], "2025-10-09T08:53:20Z");
  EXPECT_EQ(feed["areas"]["XII"]["att"], "US NGA Maritime Safety Information");
  EXPECT_EQ(feed["areas"]["III"]["relay"], true);

  const Json& area = feed["warnings"][0];
  EXPECT_EQ(area["id"], "nga-4-2025-1021");
  EXPECT_EQ(area["a"], "IV");
  EXPECT_EQ(area["s"], "NAVAREA IV");
  EXPECT_EQ(area["n"], 1021);
  EXPECT_EQ(area["y"], 2025);
  EXPECT_EQ(area["iss"], "2025-10-08T16:53:00Z");
  EXPECT_EQ(area["cx"], "2025-10-10T18:00:00Z") << "cancel time read from the text";
  EXPECT_EQ(area["f"], Json::parse(R"([{"k":"a","c":[[-76.28333,36.83333],[-75.83333,36.66667],[-75.91667,36.33333]]}])"));
  const std::string text = area["x"];
  const auto at = text.find("36-40.00N 075-50.00W");
  EXPECT_EQ(area["ps"][1], (Json{at, at + 20, 0, 1}));

  const Json& point = feed["warnings"][1];
  EXPECT_EQ(point["a"], "XII");
  EXPECT_EQ(point["f"], Json::parse(R"([{"k":"p","c":[-119.75333,33.175]}])"));

  const Json& relayed = feed["warnings"][2];
  EXPECT_EQ(relayed["a"], "III");
  EXPECT_EQ(relayed["s"], "HYDROLANT");
  EXPECT_EQ(relayed["r"], true);
  EXPECT_EQ(relayed["cx"], "2025-10-14T15:00:00Z");
  EXPECT_EQ(relayed["f"], Json::parse(R"([{"k":"c","c":[33.16667,34.5],"r":5.0}])"));

  EXPECT_EQ(feed["warnings"][3]["f"], Json::array()) << "no position";

  // A failed read keeps the last good copy; after six hours the areas read as stale.
  EXPECT_THROW(ingestNavwarn(app_->store(), fixture("missing.json"), clock_->load() + 1000), std::runtime_error);
  EXPECT_EQ(get("/navwarn")["warnings"].size(), 4u);
  *clock_ += 6LL * 3600 * 1000 + 1;
  EXPECT_EQ(get("/navwarn")["areas"]["IV"]["status"], "stale");
}

TEST_P(FeedsTest, IncidentsFeedFromAsam) {
  EXPECT_EQ(get("/incidents")["sources"]["asam"]["status"], "unavailable");
  EXPECT_EQ(ingestIncidents(app_->store(), fixture("nga_asam.json"), clock_->load()), "incidents: 3 kept");
  const Json feed = get("/incidents");
  EXPECT_EQ(feed["v"], 1);
  EXPECT_EQ(feed["sources"]["asam"]["status"], "current");
  ASSERT_EQ(feed["incidents"].size(), 3u);
  const Json& robbery = feed["incidents"][0];
  EXPECT_EQ(robbery["id"], "asam:2025-210");
  EXPECT_EQ(robbery["t"], "boarded");
  EXPECT_EQ(robbery["title"], "Robbery: Bulk carrier");
  EXPECT_EQ(robbery["place"], "SINGAPORE STRAIT");
  EXPECT_EQ(robbery["ship"], "Bulk carrier");
  EXPECT_EQ(robbery["ref"], "2025-210");
  EXPECT_EQ(robbery["d"], "2025-10-05T00:00Z");
  EXPECT_EQ(robbery["dd"], true);
  EXPECT_EQ(robbery["p"], (Json{103.85, 1.23333}));
  EXPECT_EQ(robbery["src"], "asam");
  EXPECT_EQ(feed["incidents"][1]["t"], "suspicious");
  EXPECT_EQ(feed["incidents"][2]["t"], "hijack");
  EXPECT_EQ(feed["incidents"][2]["p"], (Json{6.9, 4.1}));
}

TEST_P(FeedsTest, MalformedSourcesAreRefusedAndKeepTheLastCopy) {
  ASSERT_NO_THROW(ingestIncidents(app_->store(), fixture("nga_asam.json"), clock_->load()));
  char pattern[] = "/tmp/korvanta-bad-XXXXXX";
  const int fd = ::mkstemp(pattern);
  ASSERT_GE(fd, 0);
  ::close(fd);
  for (const std::string bad : {"{not json", "{\"asam\": 5}", "[1, \"x\", null]"}) {
    std::ofstream(pattern) << bad;
    if (bad.front() == '[') {
      // A list of records that are not reports reads as an empty source.
      EXPECT_NO_THROW(ingestNavwarn(app_->store(), pattern, clock_->load()));
    } else {
      EXPECT_THROW(ingestIncidents(app_->store(), pattern, clock_->load()), std::runtime_error) << bad;
    }
  }
  std::remove(pattern);
  EXPECT_EQ(get("/incidents")["incidents"].size(), 3u);
}

TEST_P(FeedsTest, IncidentPicturesOnlyFromAllowedOrigins) {
  auto c = client();
  auto img = [&](const std::string& u) { return c.Get("/incidents/img", httplib::Params{{"u", u}}, {}); };
  auto ok = img(origin() + "/pic.png");
  ASSERT_EQ(ok->status, 200);
  EXPECT_EQ(ok->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(ok->body.size(), 12u);
  struct Case {
    std::string u;
    int status;
  };
  const std::vector<Case> cases = {
      {"https://images.elsewhere.example/pic.png", 403},
      {"http://127.0.0.1:1/pic.png", 403},
      {"http://user@127.0.0.1:" + std::to_string(picturesPort_) + "/pic.png", 400},
      {"file:///etc/passwd", 400},
      {"", 400},
      {origin() + "/big.png", 502},
      {origin() + "/page", 502},
      {origin() + "/moved.png", 502},
  };
  for (const auto& k : cases) {
    auto res = img(k.u);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, k.status) << k.u;
  }
}

KORVANTA_BOTH_BACKENDS(FeedsTest);

}  // namespace
}  // namespace korvanta::services::testing
