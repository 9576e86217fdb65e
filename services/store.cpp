#include "store.hpp"

#include "crypto.hpp"

namespace korvanta::services {
namespace {

constexpr std::string_view kCredentialPrefix = "kv1.";

std::string makeCredential(const std::string& account, std::string& secret) {
  secret = randomHex(32);
  return std::string(kCredentialPrefix) + account + "." + secret;
}

VoyageRecord voyageOf(const Row& r, bool withBody) {
  VoyageRecord v;
  v.id = r[0].value_or("");
  v.name = r[1].value_or("");
  v.meta = r[2].value_or("{}");
  v.updatedAt = asInt(r, 3);
  if (withBody) v.body = r[4].value_or("{}");
  return v;
}

}  // namespace

std::optional<Credential> Store::addAccount(const std::string& email, std::int64_t now) {
  const std::string account = randomHex(8);
  std::string secret;
  const std::string credential = makeCredential(account, secret);
  const std::string hash = hashSecret(secret);
  const bool added = db_.transaction(true, [&](Connection& c) {
    if (!c.query("SELECT 1 FROM accounts WHERE email = $1", {email}).empty()) return false;
    c.query("INSERT INTO accounts (id, email, secret_hash, created_at) VALUES ($1, $2, $3, $4)",
            {account, email, hash, now});
    return true;
  });
  if (!added) return std::nullopt;
  return Credential{email, credential};
}

std::optional<Credential> Store::reissue(const std::string& email) {
  auto rows = db_.lease()->query("SELECT id FROM accounts WHERE email = $1", {email});
  if (rows.empty()) return std::nullopt;
  const std::string account = rows[0][0].value_or("");
  std::string secret;
  const std::string credential = makeCredential(account, secret);
  const std::string hash = hashSecret(secret);
  db_.transaction(true, [&](Connection& c) {
    c.query("UPDATE accounts SET secret_hash = $1 WHERE id = $2", {hash, account});
    c.query("DELETE FROM sessions WHERE account_id = $1", {account});
  });
  return Credential{email, credential};
}

bool Store::removeAccount(const std::string& email) {
  return db_.transaction(true, [&](Connection& c) {
    auto rows = c.query("SELECT id FROM accounts WHERE email = $1", {email});
    if (rows.empty()) return false;
    const std::string account = rows[0][0].value_or("");
    c.query("DELETE FROM sessions WHERE account_id = $1", {account});
    c.query("DELETE FROM voyages WHERE account_id = $1", {account});
    c.query("DELETE FROM velmo_messages WHERE account_id = $1", {account});
    c.query("DELETE FROM velmo_files WHERE account_id = $1", {account});
    c.query("DELETE FROM velmo_team WHERE account_id = $1", {account});
    c.query("DELETE FROM accounts WHERE id = $1", {account});
    return true;
  });
}

std::vector<std::pair<std::string, std::int64_t>> Store::accounts() {
  std::vector<std::pair<std::string, std::int64_t>> out;
  for (const auto& r : db_.lease()->query("SELECT email, created_at FROM accounts ORDER BY email")) {
    out.emplace_back(r[0].value_or(""), asInt(r, 1));
  }
  return out;
}

std::optional<Session> Store::openSession(const std::string& credential, std::int64_t now, std::int64_t ttlMs) {
  // "kv1.<account>.<secret>"
  std::string account;
  std::string secret;
  if (credential.starts_with(kCredentialPrefix)) {
    const std::string rest = credential.substr(kCredentialPrefix.size());
    const auto dot = rest.find('.');
    if (dot != std::string::npos) {
      account = rest.substr(0, dot);
      secret = rest.substr(dot + 1);
    }
  }
  std::optional<std::pair<std::string, std::string>> found;  // hash, email
  if (!account.empty() && !secret.empty()) {
    auto rows = db_.lease()->query("SELECT secret_hash, email FROM accounts WHERE id = $1", {account});
    if (!rows.empty()) found.emplace(rows[0][0].value_or(""), rows[0][1].value_or(""));
  }
  if (!found) {
    verifyNothing(secret);
    return std::nullopt;
  }
  if (!verifySecret(found->first, secret)) return std::nullopt;
  Session s{randomHex(32), found->second};
  db_.transaction(true, [&](Connection& c) {
    c.query("DELETE FROM sessions WHERE account_id = $1 AND expires_at <= $2", {account, now});
    c.query("INSERT INTO sessions (token_hash, account_id, created_at, expires_at) VALUES ($1, $2, $3, $4)",
            {sha256Hex(s.token), account, now, now + ttlMs});
  });
  return s;
}

std::optional<std::string> Store::sessionAccount(const std::string& token, std::int64_t now) {
  auto rows = db_.lease()->query("SELECT account_id FROM sessions WHERE token_hash = $1 AND expires_at > $2",
                                 {sha256Hex(token), now});
  if (rows.empty() || !rows[0][0]) return std::nullopt;
  return rows[0][0];
}

std::vector<VoyageRecord> Store::voyages(const std::string& account) {
  std::vector<VoyageRecord> out;
  for (const auto& r : db_.lease()->query(
           "SELECT id, name, meta, updated_at FROM voyages WHERE account_id = $1 ORDER BY updated_at DESC, id",
           {account})) {
    out.push_back(voyageOf(r, false));
  }
  return out;
}

std::optional<VoyageRecord> Store::voyage(const std::string& account, const std::string& id) {
  auto rows = db_.lease()->query(
      "SELECT id, name, meta, updated_at, body FROM voyages WHERE account_id = $1 AND id = $2", {account, id});
  if (rows.empty()) return std::nullopt;
  return voyageOf(rows[0], true);
}

std::optional<VoyageRecord> Store::putVoyage(const std::string& account, VoyageRecord record, std::int64_t now,
                                             std::int64_t limit) {
  return db_.transaction(true, [&](Connection& c) -> std::optional<VoyageRecord> {
    // Saves of one account take turns, so that the count below stays true until the insert.
    if (c.dialect() == Dialect::Postgres) c.query("SELECT id FROM accounts WHERE id = $1 FOR UPDATE", {account});
    auto existing =
        c.query("SELECT updated_at FROM voyages WHERE account_id = $1 AND id = $2", {account, record.id});
    if (existing.empty()) {
      auto count = c.query("SELECT COUNT(*) FROM voyages WHERE account_id = $1", {account});
      if (asInt(count[0], 0) >= limit) return std::nullopt;
      record.updatedAt = now;
      c.query("INSERT INTO voyages (account_id, id, name, meta, body, updated_at) VALUES ($1, $2, $3, $4, $5, $6)",
              {account, record.id, record.name, record.meta, record.body, record.updatedAt});
    } else {
      // A later save always carries a later time, even within one millisecond.
      record.updatedAt = std::max(now, asInt(existing[0], 0) + 1);
      c.query("UPDATE voyages SET name = $1, meta = $2, body = $3, updated_at = $4 WHERE account_id = $5 AND id = $6",
              {record.name, record.meta, record.body, record.updatedAt, account, record.id});
    }
    return record;
  });
}

bool Store::deleteVoyage(const std::string& account, const std::string& id) {
  return db_.transaction(true, [&](Connection& c) {
    if (c.query("SELECT 1 FROM voyages WHERE account_id = $1 AND id = $2", {account, id}).empty()) return false;
    c.query("DELETE FROM voyages WHERE account_id = $1 AND id = $2", {account, id});
    return true;
  });
}

void Store::feedRead(const std::string& name, const std::string& doc, std::int64_t now) {
  db_.lease()->query(
      "INSERT INTO feeds (name, doc, read_at, tried_at, error) VALUES ($1, $2, $3, $3, NULL)"
      " ON CONFLICT (name) DO UPDATE SET doc = excluded.doc, read_at = excluded.read_at,"
      " tried_at = excluded.tried_at, error = NULL",
      {name, doc, now});
}

void Store::feedFailed(const std::string& name, const std::string& error, std::int64_t now) {
  db_.lease()->query(
      "INSERT INTO feeds (name, doc, read_at, tried_at, error) VALUES ($1, NULL, NULL, $2, $3)"
      " ON CONFLICT (name) DO UPDATE SET tried_at = excluded.tried_at, error = excluded.error",
      {name, now, error});
}

FeedRow Store::feed(const std::string& name) {
  FeedRow f;
  auto rows = db_.lease()->query("SELECT doc, read_at, tried_at, error FROM feeds WHERE name = $1", {name});
  if (rows.empty()) return f;
  f.doc = rows[0][0];
  f.readAt = asInt(rows[0], 1);
  f.triedAt = asInt(rows[0], 2);
  f.error = rows[0][3];
  return f;
}

void Store::saveRun(const std::string& runId, std::int64_t runMs, const std::string& manifest,
                    const std::vector<StoredFile>& files, std::int64_t now, int keep) {
  db_.transaction(true, [&](Connection& c) {
    c.query("DELETE FROM wx_files WHERE run_id = $1", {runId});
    c.query("DELETE FROM wx_runs WHERE run_id = $1", {runId});
    c.query("INSERT INTO wx_runs (run_id, run_ms, manifest, created_at) VALUES ($1, $2, $3, $4)",
            {runId, runMs, manifest, now});
    for (const auto& f : files) {
      c.query("INSERT INTO wx_files (name, run_id, bytes) VALUES ($1, $2, $3)", {f.name, runId, Param::blob(f.bytes)});
    }
    // Older runs stay a little while so that a client that read the previous manifest can
    // still fetch its images.
    auto old = c.query("SELECT run_id FROM wx_runs ORDER BY run_ms DESC, created_at DESC");
    for (std::size_t i = static_cast<std::size_t>(std::max(keep, 1)); i < old.size(); ++i) {
      c.query("DELETE FROM wx_files WHERE run_id = $1", {old[i][0].value_or("")});
      c.query("DELETE FROM wx_runs WHERE run_id = $1", {old[i][0].value_or("")});
    }
  });
}

std::optional<std::string> Store::latestManifest() {
  auto rows = db_.lease()->query("SELECT manifest FROM wx_runs ORDER BY run_ms DESC, created_at DESC LIMIT 1");
  if (rows.empty()) return std::nullopt;
  return rows[0][0];
}

std::optional<std::string> Store::wxFile(const std::string& name) {
  auto rows = db_.lease()->query("SELECT bytes FROM wx_files WHERE name = $1", {name});
  if (rows.empty()) return std::nullopt;
  return rows[0][0];
}

std::int64_t Store::hits(const std::string& bucket, std::int64_t windowMs, std::int64_t now) {
  const std::int64_t window = now - now % windowMs;
  auto rows = db_.lease()->query("SELECT hits FROM rate_hits WHERE bucket = $1 AND window_start = $2", {bucket, window});
  return rows.empty() ? 0 : asInt(rows[0], 0);
}

bool Store::allow(const std::string& bucket, std::int64_t limit, std::int64_t windowMs, std::int64_t now) {
  const std::int64_t window = now - now % windowMs;
  auto rows = db_.lease()->query(
      "INSERT INTO rate_hits (bucket, window_start, hits) VALUES ($1, $2, 1)"
      " ON CONFLICT (bucket) DO UPDATE SET hits = CASE WHEN rate_hits.window_start = excluded.window_start"
      " THEN rate_hits.hits + 1 ELSE 1 END, window_start = excluded.window_start RETURNING hits",
      {bucket, window});
  return !rows.empty() && asInt(rows[0], 0) <= limit;
}

}  // namespace korvanta::services
