#include "db.hpp"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <charconv>
#include <filesystem>

namespace korvanta::services {
namespace {

// ---- SQLite ------------------------------------------------------------------------------

class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(const std::string& path) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw DbError("could not open the database file " + path + ": " + why);
    }
    sqlite3_busy_timeout(db_, 15000);
    query("PRAGMA journal_mode=WAL");
    query("PRAGMA synchronous=NORMAL");
    query("PRAGMA foreign_keys=ON");
  }
  ~SqliteConnection() override { sqlite3_close(db_); }

  Dialect dialect() const override { return Dialect::Sqlite; }
  void begin(bool write) override { query(write ? "BEGIN IMMEDIATE" : "BEGIN"); }

  std::vector<Row> query(std::string_view sql, const std::vector<Param>& params = {}) override {
    // "$n" placeholders become SQLite's "?n".
    std::string text(sql);
    for (char& c : text) {
      if (c == '$') c = '?';
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &stmt, nullptr) != SQLITE_OK) {
      throw DbError(std::string("database statement refused: ") + sqlite3_errmsg(db_));
    }
    struct Finalise {
      sqlite3_stmt* s;
      ~Finalise() { sqlite3_finalize(s); }
    } finalise{stmt};
    for (std::size_t i = 0; i < params.size(); ++i) {
      const int at = static_cast<int>(i) + 1;
      const Param& p = params[i];
      int rc = SQLITE_OK;
      switch (p.kind) {
        case Param::Kind::Null: rc = sqlite3_bind_null(stmt, at); break;
        case Param::Kind::Int: rc = sqlite3_bind_int64(stmt, at, p.number); break;
        case Param::Kind::Text:
          rc = sqlite3_bind_text(stmt, at, p.text.data(), static_cast<int>(p.text.size()), SQLITE_TRANSIENT);
          break;
        case Param::Kind::Blob:
          rc = sqlite3_bind_blob(stmt, at, p.text.data(), static_cast<int>(p.text.size()), SQLITE_TRANSIENT);
          break;
      }
      if (rc != SQLITE_OK) throw DbError(std::string("database value refused: ") + sqlite3_errmsg(db_));
    }
    std::vector<Row> rows;
    for (;;) {
      const int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) throw DbError(std::string("database statement failed: ") + sqlite3_errmsg(db_));
      const int n = sqlite3_column_count(stmt);
      Row row;
      row.reserve(static_cast<std::size_t>(n));
      for (int c = 0; c < n; ++c) {
        if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
          row.emplace_back();
          continue;
        }
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, c));
        const int size = sqlite3_column_bytes(stmt, c);
        row.emplace_back(std::string(data ? data : "", static_cast<std::size_t>(size)));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

// ---- PostgreSQL --------------------------------------------------------------------------

constexpr unsigned kByteaOid = 17;

class PgConnection final : public Connection {
 public:
  explicit PgConnection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
      PQfinish(conn_);
      while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
      throw DbError("could not connect to PostgreSQL: " + why);
    }
    query("SET client_min_messages = warning");
  }
  ~PgConnection() override { PQfinish(conn_); }

  Dialect dialect() const override { return Dialect::Postgres; }
  void begin(bool) override { query("BEGIN"); }

  std::vector<Row> query(std::string_view sql, const std::vector<Param>& params = {}) override {
    if (PQstatus(conn_) != CONNECTION_OK) PQreset(conn_);
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size());
    std::vector<int> formats(params.size());
    std::vector<std::string> numbers(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
      const Param& p = params[i];
      switch (p.kind) {
        case Param::Kind::Null: values[i] = nullptr; break;
        case Param::Kind::Int:
          numbers[i] = std::to_string(p.number);
          values[i] = numbers[i].c_str();
          break;
        case Param::Kind::Text: values[i] = p.text.c_str(); break;
        case Param::Kind::Blob:
          values[i] = p.text.data();
          lengths[i] = static_cast<int>(p.text.size());
          formats[i] = 1;
          break;
      }
    }
    const std::string text(sql);
    PGresult* res = PQexecParams(conn_, text.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                                 lengths.data(), formats.data(), 0);
    struct Clear {
      PGresult* r;
      ~Clear() { PQclear(r); }
    } clear{res};
    const auto status = PQresultStatus(res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      // The primary message only: details may quote stored values.
      const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
      const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
      throw DbError(std::string("database statement failed: ") + (primary ? primary : PQerrorMessage(conn_)) +
                    (state ? std::string(" [") + state + "]" : ""));
    }
    std::vector<Row> rows;
    const int n = PQntuples(res);
    const int cols = PQnfields(res);
    rows.reserve(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) {
      Row row;
      for (int c = 0; c < cols; ++c) {
        if (PQgetisnull(res, r, c)) {
          row.emplace_back();
        } else if (PQftype(res, c) == kByteaOid) {
          std::size_t size = 0;
          unsigned char* raw =
              PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(res, r, c)), &size);
          if (!raw) throw DbError("database answer could not be read");
          row.emplace_back(std::string(reinterpret_cast<const char*>(raw), size));
          PQfreemem(raw);
        } else {
          row.emplace_back(std::string(PQgetvalue(res, r, c), static_cast<std::size_t>(PQgetlength(res, r, c))));
        }
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

 private:
  PGconn* conn_;
};

// ---- Schema ------------------------------------------------------------------------------

// Each step runs once, in order, in one transaction with its version recorded. "{BLOB}" is the
// dialect's byte-string type.
const std::vector<std::vector<std::string_view>>& migrations() {
  static const std::vector<std::vector<std::string_view>> steps = {
      {
          "CREATE TABLE accounts (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, secret_hash TEXT NOT NULL,"
          " created_at BIGINT NOT NULL)",
          "CREATE TABLE sessions (token_hash TEXT PRIMARY KEY,"
          " account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
          " created_at BIGINT NOT NULL, expires_at BIGINT NOT NULL)",
          "CREATE INDEX sessions_by_account ON sessions(account_id)",
          "CREATE TABLE voyages (account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
          " id TEXT NOT NULL, name TEXT NOT NULL, meta TEXT NOT NULL, body TEXT NOT NULL,"
          " updated_at BIGINT NOT NULL, PRIMARY KEY (account_id, id))",
          "CREATE TABLE feeds (name TEXT PRIMARY KEY, doc TEXT, read_at BIGINT, tried_at BIGINT, error TEXT)",
          "CREATE TABLE wx_runs (run_id TEXT PRIMARY KEY, run_ms BIGINT NOT NULL, manifest TEXT NOT NULL,"
          " created_at BIGINT NOT NULL)",
          "CREATE TABLE wx_files (name TEXT PRIMARY KEY, run_id TEXT NOT NULL REFERENCES wx_runs(run_id)"
          " ON DELETE CASCADE, bytes {BLOB} NOT NULL)",
          "CREATE TABLE rate_hits (bucket TEXT PRIMARY KEY, window_start BIGINT NOT NULL, hits BIGINT NOT NULL)",
      },
      {
          // The assistant: each account's conversation as the model sees it (`body`, one
          // chat-completions message as JSON) with what the thread shows (`text`, `files`).
          "CREATE TABLE velmo_messages (account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
          " seq BIGINT NOT NULL, role TEXT NOT NULL, body TEXT NOT NULL, text TEXT NOT NULL,"
          " files TEXT NOT NULL, at BIGINT NOT NULL, vote BIGINT NOT NULL DEFAULT 0, PRIMARY KEY (account_id, seq))",
          "CREATE TABLE velmo_files (id TEXT PRIMARY KEY,"
          " account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, name TEXT NOT NULL,"
          " kind TEXT NOT NULL, size BIGINT NOT NULL, bytes {BLOB} NOT NULL, at BIGINT NOT NULL)",
          "CREATE INDEX velmo_files_by_account ON velmo_files(account_id)",
          "CREATE TABLE velmo_team (account_id TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,"
          " asked BIGINT NOT NULL)",
      },
  };
  return steps;
}

std::string withDialect(std::string_view sql, Dialect d) {
  std::string s(sql);
  const auto at = s.find("{BLOB}");
  if (at != std::string::npos) s.replace(at, 6, d == Dialect::Postgres ? "BYTEA" : "BLOB");
  return s;
}

bool isPostgresUrl(std::string_view target) {
  return target.starts_with("postgres://") || target.starts_with("postgresql://");
}

// "postgresql://user:secret@host/db" → "postgresql://user@host/db".
std::string withoutPassword(const std::string& url) {
  const auto scheme = url.find("://");
  const auto at = url.find('@', scheme + 3);
  if (scheme == std::string::npos || at == std::string::npos) return url;
  const auto colon = url.find(':', scheme + 3);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon) + url.substr(at);
}

}  // namespace

std::int64_t asInt(const Row& row, std::size_t i) {
  if (i >= row.size() || !row[i]) return 0;
  std::int64_t v = 0;
  const std::string& s = *row[i];
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

std::unique_ptr<Database> Database::open(const std::string& target, std::size_t connections) {
  std::unique_ptr<Database> db(new Database());
  db->max_ = std::max<std::size_t>(1, connections);
  if (isPostgresUrl(target)) {
    db->dialect_ = Dialect::Postgres;
    db->description_ = "PostgreSQL " + withoutPassword(target);
    db->connect_ = [target] { return std::make_unique<PgConnection>(target); };
  } else {
    db->dialect_ = Dialect::Sqlite;
    db->description_ = "SQLite " + std::filesystem::absolute(target).string();
    db->connect_ = [target] { return std::make_unique<SqliteConnection>(target); };
  }
  db->migrate();
  return db;
}

Database::~Database() = default;

Database::Lease::~Lease() {
  if (db_ && conn_) db_->giveBack(std::move(conn_));
}

Database::Lease Database::lease() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return !idle_.empty() || open_ < max_; });
  if (!idle_.empty()) {
    auto c = std::move(idle_.back());
    idle_.pop_back();
    return Lease(*this, std::move(c));
  }
  ++open_;
  lock.unlock();
  try {
    return Lease(*this, connect_());
  } catch (...) {
    std::lock_guard again(mutex_);
    --open_;
    freed_.notify_one();
    throw;
  }
}

void Database::giveBack(std::unique_ptr<Connection> c) {
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(c));
  freed_.notify_one();
}

void Database::migrate() {
  transaction(true, [&](Connection& c) {
    if (dialect_ == Dialect::Postgres) {
      // Several processes may start together on one database: one migrates, the others wait.
      c.query("SELECT pg_advisory_xact_lock(4242001)");
    }
    c.query("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT NOT NULL)");
    const auto rows = c.query("SELECT MAX(version) FROM schema_version");
    const std::int64_t have = rows.empty() ? 0 : asInt(rows[0], 0);
    const auto& steps = migrations();
    for (std::size_t v = static_cast<std::size_t>(have); v < steps.size(); ++v) {
      for (auto sql : steps[v]) c.query(withDialect(sql, dialect_));
      c.query("INSERT INTO schema_version (version) VALUES ($1)", {static_cast<std::int64_t>(v + 1)});
    }
  });
}

}  // namespace korvanta::services
