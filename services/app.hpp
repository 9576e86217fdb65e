// The HTTP side of korvanta-services: the account service's routes (desk session and version,
// saved voyages, the NAVAREA warnings and incidents feeds, incident pictures, the assistant)
// and the weather service's (the latest forecast manifest and its step images), over one
// database, plus the ingest runs that fill the feeds.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db.hpp"
#include "store.hpp"
#include "velmo.hpp"
#include "weather.hpp"

namespace korvanta::services {

struct ServiceOptions {
  bool auth = true;  // serve the account service's paths
  bool wx = true;    // serve the weather service's paths
  std::int64_t sessionTtlMs = 7LL * 24 * 3600 * 1000;
  std::int64_t voyageLimit = 500;                 // voyages one account may hold
  std::size_t maxRequestBytes = 2 * 1024 * 1024;  // any request body
  std::size_t maxVoyageBytes = 1024 * 1024;       // one voyage's name, meta and body together
  std::int64_t sessionAttempts = 10;              // desk sessions one address may ask for …
  std::int64_t sessionWindowMs = 60 * 1000;       // … in this window
  std::int64_t staleAfterMs = 6LL * 3600 * 1000;  // a feed source older than this is "stale"
  std::vector<std::string> imageOrigins;          // where incident pictures may come from
  std::size_t maxImageBytes = 5 * 1024 * 1024;
  std::string latestVersion = KORVANTA_SERVICES_VERSION;
  std::string downloadPage;
  VelmoOptions velmo;                             // the assistant (unavailable without a model)
  bool logRequests = true;
  std::function<std::int64_t()> now;  // ms since the epoch; the system clock when empty
};

class App {
 public:
  App(Database& db, ServiceOptions options);
  // Installs the routes, limits, logging and error answers on `server`.
  void mount(httplib::Server& server);
  std::int64_t now() const;
  Store& store() { return store_; }
  const ServiceOptions& options() const { return options_; }

 private:
  Database& db_;
  Store store_;
  ServiceOptions options_;
};

// One ingest run each; a failure is recorded against the feed (its last good copy stays) and
// thrown as std::runtime_error. The answer is a one-line summary.
std::string ingestNavwarn(Store& store, const std::string& source, std::int64_t now);
std::string ingestIncidents(Store& store, const std::string& source, std::int64_t now, int keepDays = 100);
std::string ingestWeather(Store& store, const std::vector<std::string>& gribFiles, std::int64_t now,
                          const WeatherGrid& grid = {});

}  // namespace korvanta::services
