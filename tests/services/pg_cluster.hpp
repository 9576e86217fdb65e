// A throw-away PostgreSQL cluster for the service tests and the load run: initdb in a temporary
// folder, the server on a free loopback port with its sockets in that folder, stopped and
// removed at the end. As root the cluster runs as the "postgres" user (initdb refuses root).
#pragma once

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace korvanta::services::testing {

inline std::optional<std::filesystem::path> postgresBin() {
  for (const char* v : {"17", "16", "15", "14", "13"}) {
    std::filesystem::path dir = std::string("/usr/lib/postgresql/") + v + "/bin";
    if (std::filesystem::exists(dir / "initdb") && std::filesystem::exists(dir / "pg_ctl")) return dir;
  }
  return std::nullopt;
}

inline int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

class PgCluster {
 public:
  // Throws std::runtime_error with the reason when the cluster cannot start.
  explicit PgCluster(const std::filesystem::path& bin) : bin_(bin) {
    char pattern[] = "/tmp/korvanta-pg-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("no temporary folder for PostgreSQL");
    dir_ = pattern;
    if (::geteuid() == 0) {
      const passwd* pw = ::getpwnam("postgres");
      if (!pw) pw = ::getpwnam("nobody");
      if (!pw) throw std::runtime_error("running as root and no postgres user to run PostgreSQL as");
      if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) throw std::runtime_error("could not hand the folder over");
      asUser_ = std::string("runuser -u ") + pw->pw_name + " -- ";
    }
    port_ = freeLoopbackPort();
    const std::string data = (dir_ / "data").string();
    run(asUser_ + (bin_ / "initdb").string() + " -D " + data + " -A trust -U kv --no-sync -E UTF8 --locale=C");
    run(asUser_ + (bin_ / "pg_ctl").string() + " -D " + data + " -l " + (dir_ / "log").string() +
        " -w -t 60 -o '-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) + " -k " + dir_.string() +
        " -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300' start");
    started_ = true;
  }
  ~PgCluster() {
    if (started_) {
      std::system((asUser_ + (bin_ / "pg_ctl").string() + " -D " + (dir_ / "data").string() +
                   " -m immediate -w stop >/dev/null 2>&1")
                      .c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  // The address of database `name` (created first unless it is "postgres").
  std::string url(const std::string& name = "postgres") const {
    return "postgresql://kv@127.0.0.1:" + std::to_string(port_) + "/" + name;
  }
  void createDatabase(const std::string& name) {
    run(asUser_ + (bin_ / "psql").string() + " -q -h 127.0.0.1 -p " + std::to_string(port_) +
        " -U kv -d postgres -c 'CREATE DATABASE " + name + "'");
  }

 private:
  void run(const std::string& command) const {
    const std::string quiet = command + " >>" + (dir_ / "setup.log").string() + " 2>&1";
    if (std::system(quiet.c_str()) != 0) {
      std::ifstream log(dir_ / "setup.log");
      std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
      throw std::runtime_error("PostgreSQL set-up failed: " + command + "\n" + text);
    }
  }

  std::filesystem::path bin_;
  std::filesystem::path dir_;
  std::string asUser_;
  int port_ = 0;
  bool started_ = false;
};

}  // namespace korvanta::services::testing
