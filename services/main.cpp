// korvanta-services: the account service and the weather service.
//
//   korvanta-services [serve] [options]          serve (the default command)
//   korvanta-services account add|reissue|remove EMAIL [--data DIR | --db URL]
//   korvanta-services account list [--data DIR | --db URL]
//   korvanta-services ingest navwarn|incidents SOURCE [--data DIR | --db URL]
//   korvanta-services ingest forecast GRIB2-FILE… [--data DIR | --db URL]
//
// Storage: --data DIR keeps everything in DIR/korvanta.sqlite3 (the default is the current
// folder); --db postgresql://… uses PostgreSQL instead ("--db @FILE" reads the address from the
// first line of FILE, so that a password does not show in the process list). Several serving
// processes may share one PostgreSQL database.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app.hpp"
#include "feeds.hpp"
#include "fetch.hpp"

namespace ks = korvanta::services;
namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = R"(usage:
  korvanta-services [serve] [options]
      --data DIR               keep everything in DIR/korvanta.sqlite3 (default: .)
      --db URL | --db @FILE    PostgreSQL instead (postgresql://user@host:port/db)
      --listen HOST:PORT       address to serve on (default 127.0.0.1:8443; port 0 picks one)
      --role auth|wx|both      which service's paths to serve (default both)
      --cert FILE --key FILE   serve HTTPS with this certificate chain and key (PEM)
      --threads N              request threads and database connections (default 32)
      --navwarn-source SRC     NGA broadcast-warnings JSON: an http(s) address or a file
      --incidents-source SRC   NGA anti-shipping activity messages JSON: address or file
      --forecast-dir DIR       GRIB2 files of the latest GFS and GFS-Wave run
      --ingest-minutes N       how often the sources are read (default 60)
      --image-origin ORIGIN    an origin incident pictures may come from (repeatable)
      --voyage-limit N         voyages one account may keep (default 500)
      --session-days N         how long a desk session lasts (default 7)
      --latest-version V       the newest desktop version (default this build's)
      --download-page URL      where that version is downloaded
      --model-url URL          the assistant's OpenAI-compatible endpoint (requests go to
                               URL/chat/completions); without it the assistant is unavailable
      --model-name NAME        the model asked there
      --model-key @FILE        the endpoint's key, read from the first line of FILE
      --velmo-replies N        messages one account may send the assistant a day (default 50)
      --velmo-files N          attachments one account may upload a day (default 20)
      --quiet                  no request log
  korvanta-services account add|reissue|remove EMAIL [--data DIR | --db URL]
  korvanta-services account list [--data DIR | --db URL]
  korvanta-services ingest navwarn|incidents SOURCE [--data DIR | --db URL]
  korvanta-services ingest forecast GRIB2-FILE... [--data DIR | --db URL]
)";

struct Args {
  std::vector<std::string> words;              // positional
  std::multimap<std::string, std::string> opts;  // --name value
  bool has(const std::string& k) const { return opts.count(k) > 0; }
  std::string get(const std::string& k, const std::string& fallback = "") const {
    auto it = opts.find(k);
    return it == opts.end() ? fallback : it->second;
  }
  std::vector<std::string> all(const std::string& k) const {
    std::vector<std::string> out;
    for (auto [a, b] = opts.equal_range(k); a != b; ++a) out.push_back(a->second);
    return out;
  }
};

[[noreturn]] void fail(const std::string& text) {
  std::fprintf(stderr, "korvanta-services: %s\n", text.c_str());
  std::exit(2);
}

Args parse(int argc, char** argv) {
  static const std::vector<std::string> flags = {"--quiet"};
  Args a;
  for (int i = 1; i < argc; ++i) {
    const std::string w = argv[i];
    if (w == "--help" || w == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    if (w.starts_with("--")) {
      if (std::find(flags.begin(), flags.end(), w) != flags.end()) {
        a.opts.emplace(w, "1");
      } else if (i + 1 < argc) {
        a.opts.emplace(w, argv[++i]);
      } else {
        fail(w + " needs a value");
      }
    } else {
      a.words.push_back(w);
    }
  }
  return a;
}

long number(const Args& a, const std::string& k, long fallback, long lo, long hi) {
  if (!a.has(k)) return fallback;
  try {
    std::size_t used = 0;
    const long v = std::stol(a.get(k), &used);
    if (used == a.get(k).size() && v >= lo && v <= hi) return v;
  } catch (const std::exception&) {
  }
  fail(k + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
}

std::string databaseTarget(const Args& a) {
  if (a.has("--db")) {
    std::string url = a.get("--db");
    if (url.starts_with("@")) {
      std::ifstream in(url.substr(1));
      if (!in || !std::getline(in, url)) fail("could not read the database address from " + url.substr(1));
      while (!url.empty() && (url.back() == '\r' || url.back() == ' ')) url.pop_back();
    }
    if (!url.starts_with("postgres://") && !url.starts_with("postgresql://")) {
      fail("--db takes a postgresql:// address (use --data for a local SQLite file)");
    }
    return url;
  }
  const fs::path dir = a.get("--data", ".");
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) fail("could not create the data folder " + dir.string() + ": " + ec.message());
  return (dir / "korvanta.sqlite3").string();
}

std::unique_ptr<ks::Database> openDatabase(const Args& a, std::size_t connections) {
  try {
    return ks::Database::open(databaseTarget(a), connections);
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int accountCommand(const Args& a) {
  if (a.words.size() < 2) fail("account needs add, reissue, remove or list");
  const std::string what = a.words[1];
  auto db = openDatabase(a, 1);
  ks::Store store(*db);
  if (what == "list") {
    for (const auto& [email, created] : store.accounts()) std::printf("%s\t%s\n", email.c_str(), ks::isoTime(created).c_str());
    return 0;
  }
  if (a.words.size() != 3) fail("account " + what + " needs one e-mail address");
  const std::string email = a.words[2];
  if (email.size() > 254 || email.find('@') == std::string::npos) fail("that is not an e-mail address");
  if (what == "remove") {
    if (!store.removeAccount(email)) fail("no account " + email);
    std::printf("removed %s and its voyages\n", email.c_str());
    return 0;
  }
  std::optional<ks::Credential> c;
  if (what == "add") {
    c = store.addAccount(email, nowMs());
    if (!c) fail("there is already an account " + email + " (use account reissue for a new credential)");
  } else if (what == "reissue") {
    c = store.reissue(email);
    if (!c) fail("no account " + email);
  } else {
    fail("account needs add, reissue, remove or list");
  }
  // The credential is shown this once; only its hash is stored. It goes into the desktop's
  // account.key file.
  std::printf("%s\n", c->credential.c_str());
  return 0;
}

int ingestCommand(const Args& a) {
  if (a.words.size() < 3) fail("ingest needs navwarn, incidents or forecast and a source");
  auto db = openDatabase(a, 1);
  ks::Store store(*db);
  const std::string what = a.words[1];
  try {
    std::string summary;
    if (what == "navwarn") {
      summary = ks::ingestNavwarn(store, a.words[2], nowMs());
    } else if (what == "incidents") {
      summary = ks::ingestIncidents(store, a.words[2], nowMs());
    } else if (what == "forecast") {
      summary = ks::ingestWeather(store, {a.words.begin() + 2, a.words.end()}, nowMs());
    } else {
      fail("ingest needs navwarn, incidents or forecast");
    }
    std::printf("%s\n", summary.c_str());
  } catch (const std::exception& e) {
    fail(e.what());
  }
  return 0;
}

// The GRIB2 files of a folder and a fingerprint of their names, sizes and times.
std::vector<std::string> forecastFiles(const fs::path& dir, std::string& fingerprint) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (!e.is_regular_file()) continue;
    files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  fingerprint.clear();
  for (const auto& f : files) {
    fingerprint += f + ":" + std::to_string(fs::file_size(f, ec)) + ":" +
                   std::to_string(fs::last_write_time(f, ec).time_since_epoch().count()) + ";";
  }
  return files;
}

class Scheduler {
 public:
  Scheduler(ks::Store& store, const Args& a)
      : store_(store),
        navwarn_(a.get("--navwarn-source")),
        incidents_(a.get("--incidents-source")),
        forecastDir_(a.get("--forecast-dir")),
        every_(std::chrono::minutes(number(a, "--ingest-minutes", 60, 1, 24 * 60))) {}

  void start() {
    if (navwarn_.empty() && incidents_.empty() && forecastDir_.empty()) return;
    thread_ = std::thread([this] { run(); });
  }
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void once() {
    auto attempt = [](auto&& work) {
      try {
        std::fprintf(stderr, "korvanta-services: %s\n", work().c_str());
      } catch (const std::exception& e) {
        std::fprintf(stderr, "korvanta-services: %s\n", e.what());
      }
    };
    if (!navwarn_.empty()) attempt([&] { return ks::ingestNavwarn(store_, navwarn_, nowMs()); });
    if (!incidents_.empty()) attempt([&] { return ks::ingestIncidents(store_, incidents_, nowMs()); });
    if (!forecastDir_.empty()) {
      std::string fingerprint;
      const auto files = forecastFiles(forecastDir_, fingerprint);
      if (!files.empty() && fingerprint != lastForecast_) {
        attempt([&] { return ks::ingestWeather(store_, files, nowMs()); });
        lastForecast_ = fingerprint;
      }
    }
  }
  void run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      lock.unlock();
      once();
      lock.lock();
      wake_.wait_for(lock, every_, [&] { return stopping_; });
    }
  }

  ks::Store& store_;
  std::string navwarn_, incidents_, forecastDir_, lastForecast_;
  std::chrono::minutes every_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

int serveCommand(const Args& a) {
  // SIGINT and SIGTERM are taken by one thread that stops the server.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  const auto threads = static_cast<std::size_t>(number(a, "--threads", 32, 1, 1024));
  auto db = openDatabase(a, threads + 2);

  ks::ServiceOptions options;
  const std::string role = a.get("--role", "both");
  if (role != "auth" && role != "wx" && role != "both") fail("--role takes auth, wx or both");
  options.auth = role != "wx";
  options.wx = role != "auth";
  options.voyageLimit = number(a, "--voyage-limit", 500, 1, 1'000'000);
  options.sessionTtlMs = number(a, "--session-days", 7, 1, 365) * 24LL * 3600 * 1000;
  options.latestVersion = a.get("--latest-version", options.latestVersion);
  options.downloadPage = a.get("--download-page");
  options.logRequests = !a.has("--quiet");
  for (const auto& o : a.all("--image-origin")) {
    const auto parsed = ks::parseHttpUrl(o);
    if (!parsed || parsed->path != "/") fail("--image-origin takes an origin like https://images.example.org");
    options.imageOrigins.push_back(parsed->origin());
  }
  options.velmo.model.url = a.get("--model-url");
  options.velmo.model.model = a.get("--model-name");
  if (!options.velmo.model.url.empty() && !ks::parseHttpUrl(options.velmo.model.url)) {
    fail("--model-url takes an http(s) address");
  }
  if (const auto m = ks::parseHttpUrl(options.velmo.model.url);
      m && m->scheme == "http" && m->host != "127.0.0.1" && m->host != "localhost" && m->host != "[::1]") {
    // The key and the conversations would cross the network in the clear.
    fail("--model-url must be https unless the model runs on this machine (127.0.0.1, localhost)");
  }
  if (options.velmo.model.url.empty() != options.velmo.model.model.empty()) {
    fail("the assistant needs both --model-url and --model-name");
  }
  if (a.has("--model-key")) {
    // Only from a file, so that the key never shows in the process list.
    const std::string from = a.get("--model-key");
    if (!from.starts_with("@")) fail("--model-key takes @FILE (the key is read from the file's first line)");
    std::ifstream in(from.substr(1));
    std::string key;
    if (!in || !std::getline(in, key)) fail("could not read the model key from " + from.substr(1));
    while (!key.empty() && (key.back() == '\r' || key.back() == ' ')) key.pop_back();
    options.velmo.model.key = key;
  }
  options.velmo.dailyReplies = number(a, "--velmo-replies", 50, 1, 100'000);
  options.velmo.dailyFiles = number(a, "--velmo-files", 20, 1, 100'000);
  ks::App app(*db, options);

  std::unique_ptr<httplib::Server> server;
  const bool tls = a.has("--cert") || a.has("--key");
  if (tls) {
    if (!a.has("--cert") || !a.has("--key")) fail("HTTPS needs both --cert and --key");
    auto s = std::make_unique<httplib::SSLServer>(a.get("--cert").c_str(), a.get("--key").c_str());
    if (!s->is_valid()) fail("the certificate or key could not be read");
    server = std::move(s);
  } else {
    server = std::make_unique<httplib::Server>();
  }
  server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  app.mount(*server);

  const std::string listen = a.get("--listen", "127.0.0.1:8443");
  const auto colon = listen.rfind(':');
  if (colon == std::string::npos) fail("--listen takes HOST:PORT");
  const std::string host = listen.substr(0, colon);
  const int port = static_cast<int>(number(Args{{}, {{"--port", listen.substr(colon + 1)}}}, "--port", 0, 0, 65535));
  int bound = port;
  if (port == 0) {
    bound = server->bind_to_any_port(host);
  } else if (!server->bind_to_port(host, port)) {
    bound = -1;
  }
  if (bound <= 0) fail("could not listen on " + listen);

  Scheduler scheduler(app.store(), a);
  scheduler.start();
  std::printf("korvanta-services listening on %s://%s:%d (%s)\n", tls ? "https" : "http", host.c_str(), bound,
              db->description().c_str());
  if (options.velmo.model.configured()) {
    std::printf("assistant model %s at %s%s\n", options.velmo.model.model.c_str(),
                ks::parseHttpUrl(options.velmo.model.url)->origin().c_str(),
                options.velmo.model.key.empty() ? " (no key)" : " (key set)");
  }
  std::fflush(stdout);

  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server->stop();
  });
  server->listen_after_bind();
  scheduler.stop();
  if (stopper.joinable()) {
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Args a = parse(argc, argv);
  const std::string command = a.words.empty() ? "serve" : a.words[0];
  if (command == "serve") return serveCommand(a);
  if (command == "account") return accountCommand(a);
  if (command == "ingest") return ingestCommand(a);
  std::fputs(kUsage, stderr);
  return 2;
}
