// What the services keep, all of it in the database so that several service processes can
// share one: accounts and their hashed credentials, sessions (by digest), saved voyages,
// the collected feeds, forecast runs and their images, and rate-limit counters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db.hpp"

namespace korvanta::services {

struct Credential {
  std::string email;
  std::string credential;  // shown once to the administrator; only its hash is kept
};

struct Session {
  std::string token;
  std::string email;
};

struct VoyageRecord {
  std::string id;
  std::string name;
  std::string meta;  // JSON text
  std::string body;  // JSON text (empty in list rows)
  std::int64_t updatedAt = 0;
};

struct FeedRow {
  std::optional<std::string> doc;
  std::int64_t readAt = 0;   // last successful read (0: never)
  std::int64_t triedAt = 0;  // last attempt
  std::optional<std::string> error;
};

struct StoredFile {
  std::string name;
  std::string bytes;
};

class Store {
 public:
  explicit Store(Database& db) : db_(db) {}

  // Accounts. addAccount fails (nullopt) when the e-mail is taken; reissue replaces the
  // credential and ends every session of the account.
  std::optional<Credential> addAccount(const std::string& email, std::int64_t now);
  std::optional<Credential> reissue(const std::string& email);
  bool removeAccount(const std::string& email);
  std::vector<std::pair<std::string, std::int64_t>> accounts();

  // Sessions: a credential ("kv1.<account>.<secret>") opens one that lasts `ttlMs`.
  std::optional<Session> openSession(const std::string& credential, std::int64_t now, std::int64_t ttlMs);
  // The account a bearer token belongs to while its session lasts.
  std::optional<std::string> sessionAccount(const std::string& token, std::int64_t now);

  // Voyages of one account.
  std::vector<VoyageRecord> voyages(const std::string& account);
  std::optional<VoyageRecord> voyage(const std::string& account, const std::string& id);
  // Saves (creating or replacing) one voyage; nullopt when it would be a new one beyond
  // `limit`. The answer carries the stored updatedAt.
  std::optional<VoyageRecord> putVoyage(const std::string& account, VoyageRecord record, std::int64_t now,
                                        std::int64_t limit);
  bool deleteVoyage(const std::string& account, const std::string& id);

  // Feeds collected by the ingesters.
  void feedRead(const std::string& name, const std::string& doc, std::int64_t now);
  void feedFailed(const std::string& name, const std::string& error, std::int64_t now);
  FeedRow feed(const std::string& name);

  // Forecast runs: a new run with its images; runs beyond the newest `keep` are dropped.
  void saveRun(const std::string& runId, std::int64_t runMs, const std::string& manifest,
               const std::vector<StoredFile>& files, std::int64_t now, int keep);
  std::optional<std::string> latestManifest();
  std::optional<std::string> wxFile(const std::string& name);

  // Fixed-window rate limit: true while `bucket` has had at most `limit` hits in this window.
  bool allow(const std::string& bucket, std::int64_t limit, std::int64_t windowMs, std::int64_t now);
  // The hits `bucket` has had in the current window, without counting one.
  std::int64_t hits(const std::string& bucket, std::int64_t windowMs, std::int64_t now);

 private:
  Database& db_;
};

}  // namespace korvanta::services
