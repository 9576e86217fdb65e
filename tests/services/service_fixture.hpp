// The services on a loopback port over a fresh database, once with SQLite and once with
// PostgreSQL (a throw-away cluster shared by the whole test program). The clock is the test's.
#pragma once

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "app.hpp"
#include "crypto.hpp"
#include "pg_cluster.hpp"

namespace korvanta::services::testing {

using Json = nlohmann::json;

// The cluster starts on first use and stops when the program ends.
inline PgCluster* sharedCluster(std::string& why) {
  static std::unique_ptr<PgCluster> cluster;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    const auto bin = postgresBin();
    if (!bin) {
      failure = "PostgreSQL binaries are not installed (Debian package postgresql); scripts/setup installs them";
    } else {
      try {
        cluster = std::make_unique<PgCluster>(*bin);
      } catch (const std::exception& e) {
        failure = e.what();
      }
    }
  }
  why = failure;
  return cluster.get();
}

// httplib's stop() does nothing until the listening loop has started, so a server stopped too
// early would listen on and its thread never end: wait for the loop (at most 10 s).
inline void waitUntilListening(const httplib::Server& server) {
  for (int i = 0; i < 10'000 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class ServiceTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    setSecretHashCost(1, 8192);  // libsodium's minimum: the tests are about the flow, not the cost
    clock_ = std::make_shared<std::atomic<std::int64_t>>(1'760'000'000'000);  // 2025-10-09
    std::string target;
    if (GetParam() == "postgres") {
      std::string why;
      PgCluster* cluster = sharedCluster(why);
      if (!cluster) {
        if (!postgresBin()) GTEST_SKIP() << why;
        FAIL() << why;
      }
      static int counter = 0;
      const std::string name = "kvtest_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
      cluster->createDatabase(name);
      target = cluster->url(name);
    } else {
      char pattern[] = "/tmp/korvanta-svc-XXXXXX";
      ASSERT_NE(::mkdtemp(pattern), nullptr);
      dir_ = pattern;
      target = (dir_ / "korvanta.sqlite3").string();
    }
    db_ = Database::open(target, 8);
    options_.logRequests = false;
    auto clock = clock_;
    options_.now = [clock] { return clock->load(); };
    configure(options_);
    app_ = std::make_unique<App>(*db_, options_);
    server_ = std::make_unique<httplib::Server>();
    app_->mount(*server_);
    port_ = server_->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    waitUntilListening(*server_);
  }

  void TearDown() override {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    app_.reset();
    db_.reset();
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

  // Lets a test change the options before the service starts.
  virtual void configure(ServiceOptions&) {}

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(30, 0);
    return c;
  }

  // A new account and an open session for it: {token, email}.
  Session signIn(const std::string& email) {
    const auto c = app_->store().addAccount(email, clock_->load());
    EXPECT_TRUE(c.has_value());
    auto res = client().Post("/desk/session", Json{{"credential", c->credential}}.dump(), "application/json");
    EXPECT_TRUE(res && res->status == 200);
    const Json body = Json::parse(res->body);
    return {body["session"].get<std::string>(), body["email"].get<std::string>()};
  }

  static httplib::Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

  std::shared_ptr<std::atomic<std::int64_t>> clock_;
  std::filesystem::path dir_;
  std::unique_ptr<Database> db_;
  ServiceOptions options_;
  std::unique_ptr<App> app_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

inline std::string backendName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

#define KORVANTA_BOTH_BACKENDS(Suite) \
  INSTANTIATE_TEST_SUITE_P(Storage, Suite, ::testing::Values("sqlite", "postgres"), backendName)

}  // namespace korvanta::services::testing
