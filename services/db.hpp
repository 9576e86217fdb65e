// Storage for the services: one small interface over SQLite (a file, no set-up) and PostgreSQL
// (a connection URL; several service processes may share one database). Every statement is
// written once with $1, $2 … placeholders and values are always bound, never spliced into SQL.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta::services {

class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A bound value: null, a whole number, a text or bytes.
struct Param {
  enum class Kind { Null, Int, Text, Blob };
  Kind kind = Kind::Null;
  std::int64_t number = 0;
  std::string text;

  Param() = default;
  Param(std::int64_t v) : kind(Kind::Int), number(v) {}           // NOLINT: implicit on purpose
  Param(int v) : kind(Kind::Int), number(v) {}                    // NOLINT
  Param(std::string v) : kind(Kind::Text), text(std::move(v)) {}  // NOLINT
  Param(std::string_view v) : kind(Kind::Text), text(v) {}        // NOLINT
  Param(const char* v) : kind(Kind::Text), text(v) {}             // NOLINT
  static Param blob(std::string bytes) {
    Param p;
    p.kind = Kind::Blob;
    p.text = std::move(bytes);
    return p;
  }
};

// One result row: each column as text (numbers in decimal, bytes as they are) or null.
using Row = std::vector<std::optional<std::string>>;

enum class Dialect { Sqlite, Postgres };

class Connection {
 public:
  virtual ~Connection() = default;
  virtual std::vector<Row> query(std::string_view sql, const std::vector<Param>& params = {}) = 0;
  virtual Dialect dialect() const = 0;
  // Starts a transaction; `write` makes SQLite take its write lock at once, so that two writers
  // never deadlock on an upgrade.
  virtual void begin(bool write) = 0;
  void commit() { query("COMMIT"); }
  void rollback() { query("ROLLBACK"); }
};

// A fixed set of connections shared by the request threads.
class Database {
 public:
  // `target`: "postgres://…" or "postgresql://…" for PostgreSQL, otherwise the path of an
  // SQLite file. Runs the schema migrations once.
  static std::unique_ptr<Database> open(const std::string& target, std::size_t connections);
  ~Database();

  class Lease {
   public:
    Lease(Database& db, std::unique_ptr<Connection> c) : db_(&db), conn_(std::move(c)) {}
    Lease(Lease&& o) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    ~Lease();
    Connection* operator->() const { return conn_.get(); }
    Connection& operator*() const { return *conn_; }

   private:
    Database* db_;
    std::unique_ptr<Connection> conn_;
  };
  Lease lease();

  // Runs `work` in one transaction (rolled back when it throws) on a leased connection.
  template <class F>
  auto transaction(bool write, F&& work) {
    Lease c = lease();
    c->begin(write);
    try {
      if constexpr (std::is_void_v<decltype(work(*c))>) {
        work(*c);
        c->commit();
      } else {
        auto result = work(*c);
        c->commit();
        return result;
      }
    } catch (...) {
      try {
        c->rollback();
      } catch (...) {
      }
      throw;
    }
  }

  Dialect dialect() const { return dialect_; }
  // What the database is, without any password (for the start-up line).
  const std::string& description() const { return description_; }

 private:
  Database() = default;
  std::function<std::unique_ptr<Connection>()> connect_;
  Dialect dialect_ = Dialect::Sqlite;
  std::string description_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::size_t open_ = 0;
  std::size_t max_ = 1;
  void giveBack(std::unique_ptr<Connection> c);
  void migrate();
};

// Reads column `i` of a row as a whole number (0 for null).
std::int64_t asInt(const Row& row, std::size_t i);

}  // namespace korvanta::services
