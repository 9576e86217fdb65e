// Load run of korvanta-services on loopback, by hand (not part of the test suite):
//
//   build/bin/services_load [--backend sqlite|postgres] [--clients 200] [--seconds 30]
//
// Starts the services in this process over a fresh database (PostgreSQL: a throw-away cluster),
// opens sessions for 20 accounts, then runs the clients, each saving and reading back its own
// voyages as fast as it can. At the end every voyage is read once more: the count of lost or
// stale saves must be 0. Prints throughput and the 50th and 99th percentile latency.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app.hpp"
#include "pg_cluster.hpp"

using Json = nlohmann::json;
namespace ks = korvanta::services;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kAccounts = 20;
constexpr int kIdsPerClient = 5;

double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

}  // namespace

int main(int argc, char** argv) {
  std::string backend = "sqlite";
  int clients = 200, seconds = 30;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i];
    if (k == "--backend") backend = argv[i + 1];
    if (k == "--clients") clients = std::max(1, std::atoi(argv[i + 1]));
    if (k == "--seconds") seconds = std::clamp(std::atoi(argv[i + 1]), 1, 120);
  }

  std::unique_ptr<ks::testing::PgCluster> cluster;
  std::string target;
  char pattern[] = "/tmp/korvanta-load-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(pattern);
  if (backend == "postgres") {
    const auto bin = ks::testing::postgresBin();
    if (!bin) {
      std::fprintf(stderr, "PostgreSQL binaries are not installed\n");
      return 2;
    }
    cluster = std::make_unique<ks::testing::PgCluster>(*bin);
    target = cluster->url();
  } else {
    target = (dir / "korvanta.sqlite3").string();
  }

  constexpr std::size_t kThreads = 64;
  auto db = ks::Database::open(target, kThreads + 2);
  ks::ServiceOptions options;
  options.logRequests = false;
  options.sessionAttempts = 1000;
  ks::App app(*db, options);
  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  app.mount(server);
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });

  std::vector<std::string> tokens;
  for (int a = 0; a < kAccounts; ++a) {
    const auto c = app.store().addAccount("load" + std::to_string(a) + "@ship.example", 0);
    httplib::Client http("127.0.0.1", port);
    auto res = http.Post("/desk/session", Json{{"credential", c->credential}}.dump(), "application/json");
    if (!res || res->status != 200) {
      std::fprintf(stderr, "no session\n");
      return 1;
    }
    tokens.push_back(Json::parse(res->body)["session"]);
  }

  std::atomic<bool> stop{false};
  std::atomic<long> failures{0};
  std::mutex merge;
  std::vector<double> putMs, getMs;
  std::vector<std::vector<long>> lastSaved(static_cast<std::size_t>(clients), std::vector<long>(kIdsPerClient, -1));
  std::vector<std::thread> workers;
  const auto started = Clock::now();
  for (int c = 0; c < clients; ++c) {
    workers.emplace_back([&, c] {
      httplib::Client http("127.0.0.1", port);
      http.set_keep_alive(true);
      http.set_read_timeout(60, 0);
      const httplib::Headers auth = {{"Authorization", "Bearer " + tokens[static_cast<std::size_t>(c % kAccounts)]}};
      std::vector<double> puts, gets;
      for (long n = 0; !stop; ++n) {
        const int slot = static_cast<int>(n % kIdsPerClient);
        const std::string id = "c" + std::to_string(c) + "v" + std::to_string(slot);
        const Json voyage = {{"name", "Load " + id},
                             {"meta", {{"from", "Rotterdam"}, {"to", "Singapore"}, {"nm", 8288.4}}},
                             {"body", {{"v", 1}, {"p", {"NLRTM", "SGSIN"}}, {"s", 14}, {"n", n}}}};
        auto t0 = Clock::now();
        auto put = http.Put("/api/voyages/" + id, auth, voyage.dump(), "application/json");
        auto t1 = Clock::now();
        if (!put || put->status != 200) {
          if (failures++ < 5) {
            std::fprintf(stderr, "PUT failed: %d %s\n", put ? put->status : 0,
                         put ? put->body.c_str() : httplib::to_string(put.error()).c_str());
          }
          continue;
        }
        lastSaved[static_cast<std::size_t>(c)][static_cast<std::size_t>(slot)] = n;
        auto get = http.Get("/api/voyages/" + id, auth);
        auto t2 = Clock::now();
        if (!get || get->status != 200 || Json::parse(get->body)["body"]["n"] != n) {
          if (failures++ < 5) {
            std::fprintf(stderr, "GET failed: %d %s\n", get ? get->status : 0,
                         get ? get->body.c_str() : httplib::to_string(get.error()).c_str());
          }
        }
        puts.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        gets.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
      }
      std::lock_guard lock(merge);
      putMs.insert(putMs.end(), puts.begin(), puts.end());
      getMs.insert(getMs.end(), gets.begin(), gets.end());
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (auto& w : workers) w.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();

  // Every last save must read back.
  long lost = 0;
  httplib::Client http("127.0.0.1", port);
  for (int c = 0; c < clients; ++c) {
    const httplib::Headers auth = {{"Authorization", "Bearer " + tokens[static_cast<std::size_t>(c % kAccounts)]}};
    for (int slot = 0; slot < kIdsPerClient; ++slot) {
      const long n = lastSaved[static_cast<std::size_t>(c)][static_cast<std::size_t>(slot)];
      if (n < 0) continue;
      auto get = http.Get("/api/voyages/c" + std::to_string(c) + "v" + std::to_string(slot), auth);
      if (!get || get->status != 200 || Json::parse(get->body)["body"]["n"] != n) ++lost;
    }
  }
  server.stop();
  serving.join();

  std::vector<double> all = putMs;
  all.insert(all.end(), getMs.begin(), getMs.end());
  std::printf("%s: %d clients, %.1f s, %zu requests (%.0f/s), failures %ld, lost %ld\n", backend.c_str(), clients,
              elapsed, all.size(), static_cast<double>(all.size()) / elapsed, failures.load(), lost);
  std::printf("  PUT p50 %.1f ms p99 %.1f ms; GET p50 %.1f ms p99 %.1f ms; all p50 %.1f ms p99 %.1f ms\n",
              percentile(putMs, 0.5), percentile(putMs, 0.99), percentile(getMs, 0.5), percentile(getMs, 0.99),
              percentile(all, 0.5), percentile(all, 0.99));
  db.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return failures == 0 && lost == 0 ? 0 : 1;
}
