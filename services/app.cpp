#include "app.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <regex>

#include "feeds.hpp"
#include "fetch.hpp"

namespace korvanta::services {
namespace {

constexpr const char* kJson = "application/json";
constexpr std::size_t kMaxCredentialBytes = 4096;
constexpr std::size_t kMaxNameChars = 80;

void answer(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), kJson);
}

void refuse(httplib::Response& res, int status, std::string_view error) {
  answer(res, status, Json{{"error", error}});
}

std::size_t codePoints(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

bool validVoyageId(const std::string& id) {
  static const std::regex kId("^[A-Za-z0-9_-]{1,64}$");
  return std::regex_match(id, kId);
}

// The bearer token of a request, when it carries a well-formed one.
std::optional<std::string> bearerOf(const httplib::Request& req) {
  const std::string header = req.get_header_value("Authorization");
  constexpr std::string_view kPrefix = "Bearer ";
  if (!header.starts_with(kPrefix)) return std::nullopt;
  std::string token = header.substr(kPrefix.size());
  if (token.empty() || token.size() > 256) return std::nullopt;
  for (unsigned char c : token) {
    if (c < 33 || c > 126) return std::nullopt;
  }
  return token;
}

}  // namespace

App::App(Database& db, ServiceOptions options) : db_(db), store_(db), options_(std::move(options)) {}

std::int64_t App::now() const {
  if (options_.now) return options_.now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void App::mount(httplib::Server& server) {
  // Attachments for the assistant may be larger than any other request; other paths keep the
  // smaller cap, checked on the announced length before the body is read.
  const std::size_t uploadBytes = options_.velmo.maxFileBytes + 64 * 1024;
  server.set_payload_max_length(std::max(options_.maxRequestBytes, uploadBytes));
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/velmo/upload" || !req.has_header("Content-Length")) return httplib::Server::HandlerResponse::Unhandled;
    const std::string length = req.get_header_value("Content-Length");
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), n);
    if (ec != std::errc() || end != length.data() + length.size() || n > options_.maxRequestBytes) {
      refuse(res, 413, "too_big");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_read_timeout(15, 0);
  server.set_write_timeout(30, 0);
  server.set_keep_alive_timeout(10);

  server.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    std::string why = "unknown failure";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      why = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "korvanta-services: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(), why.c_str());
    refuse(res, 503, "unavailable");
  });
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) {
      const char* error = res.status == 413 ? "too_big" : res.status == 404 ? "not_found" : "refused";
      refuse(res, res.status, error);
    }
  });
  if (options_.logRequests) {
    // Method, path (never its query), status and the peer; never headers or bodies.
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      std::fprintf(stderr, "%s %s %s %d\n", req.remote_addr.c_str(), req.method.c_str(), req.path.c_str(), res.status);
    });
  }

  // The account a request's session belongs to; answers 401 itself when there is none.
  auto account = [this](const httplib::Request& req, httplib::Response& res) -> std::optional<std::string> {
    const auto token = bearerOf(req);
    auto id = token ? store_.sessionAccount(*token, now()) : std::nullopt;
    if (!id) refuse(res, 401, "signed_out");
    return id;
  };

  if (options_.auth) {
    server.Post("/desk/session", [this](const httplib::Request& req, httplib::Response& res) {
      const std::int64_t t = now();
      if (!store_.allow("session:" + req.remote_addr, options_.sessionAttempts, options_.sessionWindowMs, t)) {
        res.set_header("Retry-After", std::to_string(options_.sessionWindowMs / 1000));
        return refuse(res, 429, "too_many_attempts");
      }
      const Json body = Json::parse(req.body, nullptr, false);
      if (!body.is_object() || !body.contains("credential") || !body["credential"].is_string() ||
          body["credential"].get<std::string>().size() > kMaxCredentialBytes) {
        return refuse(res, 400, "bad_request");
      }
      const auto session = store_.openSession(body["credential"].get<std::string>(), t, options_.sessionTtlMs);
      if (!session) return refuse(res, 401, "unknown_credential");
      answer(res, 200, Json{{"session", session->token}, {"email", session->email}});
    });

    server.Get("/desk/version", [this](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, Json{{"version", options_.latestVersion}, {"page", options_.downloadPage}});
    });

    server.Get("/api/voyages", [this, account](const httplib::Request& req, httplib::Response& res) {
      const auto who = account(req, res);
      if (!who) return;
      Json list = Json::array();
      for (const auto& v : store_.voyages(*who)) {
        list.push_back({{"id", v.id}, {"name", v.name}, {"meta", Json::parse(v.meta, nullptr, false)},
                        {"updatedAt", v.updatedAt}});
      }
      answer(res, 200, Json{{"voyages", list}, {"limit", options_.voyageLimit}});
    });

    server.Get(R"(/api/voyages/([^/]+))", [this, account](const httplib::Request& req, httplib::Response& res) {
      const auto who = account(req, res);
      if (!who) return;
      const std::string id = req.matches[1];
      if (!validVoyageId(id)) return refuse(res, 400, "bad_id");
      const auto v = store_.voyage(*who, id);
      if (!v) return refuse(res, 404, "not_found");
      answer(res, 200, Json{{"id", v->id}, {"name", v->name}, {"meta", Json::parse(v->meta, nullptr, false)},
                            {"updatedAt", v->updatedAt}, {"body", Json::parse(v->body, nullptr, false)}});
    });

    server.Put(R"(/api/voyages/([^/]+))", [this, account](const httplib::Request& req, httplib::Response& res) {
      const auto who = account(req, res);
      if (!who) return;
      const std::string id = req.matches[1];
      if (!validVoyageId(id)) return refuse(res, 400, "bad_id");
      const Json body = Json::parse(req.body, nullptr, false);
      if (!body.is_object() || !body.contains("name") || !body["name"].is_string() || !body.contains("meta") ||
          !body["meta"].is_object() || !body.contains("body") || !body["body"].is_object()) {
        return refuse(res, 400, "bad_voyage");
      }
      VoyageRecord record;
      record.id = id;
      record.name = body["name"].get<std::string>();
      if (record.name.empty() || codePoints(record.name) > kMaxNameChars) return refuse(res, 400, "bad_name");
      record.meta = body["meta"].dump();
      record.body = body["body"].dump();
      if (record.name.size() + record.meta.size() + record.body.size() > options_.maxVoyageBytes) {
        return refuse(res, 413, "too_big");
      }
      const auto saved = store_.putVoyage(*who, record, now(), options_.voyageLimit);
      if (!saved) return answer(res, 409, Json{{"error", "full"}, {"limit", options_.voyageLimit}});
      answer(res, 200, Json{{"id", saved->id}, {"name", saved->name}, {"meta", body["meta"]},
                            {"updatedAt", saved->updatedAt}});
    });

    server.Delete(R"(/api/voyages/([^/]+))", [this, account](const httplib::Request& req, httplib::Response& res) {
      const auto who = account(req, res);
      if (!who) return;
      const std::string id = req.matches[1];
      if (!validVoyageId(id)) return refuse(res, 400, "bad_id");
      if (!store_.deleteVoyage(*who, id)) return refuse(res, 404, "not_found");
      answer(res, 200, Json{{"id", id}, {"deleted", true}});
    });

    server.Get("/navwarn", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Cache-Control", "no-cache");
      answer(res, 200, navwarnFeed(store_.feed(kNavwarnFeed), now(), options_.staleAfterMs));
    });

    server.Get("/incidents", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Cache-Control", "no-cache");
      answer(res, 200, incidentsFeed(store_.feed(kIncidentsFeed), now(), options_.staleAfterMs));
    });

    // Pictures of news items, fetched only from the allowed origins, never following a
    // redirect, and only when they are images within the size cap.
    server.Get("/incidents/img", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string u = req.get_param_value("u");
      const auto target = parseHttpUrl(u);
      if (!target) return refuse(res, 400, "bad_address");
      const auto& allowed = options_.imageOrigins;
      if (std::find(allowed.begin(), allowed.end(), target->origin()) == allowed.end()) {
        return refuse(res, 403, "host_not_allowed");
      }
      std::string error;
      auto got = httpGet(u, options_.maxImageBytes, 15, error);
      if (!got || got->status != 200 || !got->contentType.starts_with("image/")) {
        return refuse(res, 502, "image_unavailable");
      }
      res.set_header("Cache-Control", "public, max-age=86400");
      res.set_header("X-Content-Type-Options", "nosniff");
      res.status = 200;
      res.set_content(std::move(got->body), got->contentType.substr(0, got->contentType.find(';')));
    });

    mountVelmo(server, db_, store_, options_.velmo, [this] { return now(); }, account);
  }

  if (options_.wx) {
    server.Get("/latest/manifest.json", [this](const httplib::Request&, httplib::Response& res) {
      const auto manifest = store_.latestManifest();
      if (!manifest) return refuse(res, 404, "no_forecast_run");
      res.set_header("Cache-Control", "no-cache");
      res.status = 200;
      res.set_content(*manifest, kJson);
    });
    server.Get(R"(/latest/([A-Za-z0-9_.-]{1,100}\.png))", [this](const httplib::Request& req, httplib::Response& res) {
      auto bytes = store_.wxFile(req.matches[1]);
      if (!bytes) return refuse(res, 404, "not_found");
      res.set_header("Cache-Control", "public, max-age=86400");  // names are unique to their run
      res.status = 200;
      res.set_content(std::move(*bytes), "image/png");
    });
  }
}

std::string ingestNavwarn(Store& store, const std::string& source, std::int64_t now) {
  std::string error;
  try {
    const auto text = readSource(source, 64 * 1024 * 1024, error);
    if (!text) throw SourceError(error);
    const Json doc = navwarnFromNga(*text);
    store.feedRead(kNavwarnFeed, doc.dump(), now);
    return "NAVAREA warnings: " + std::to_string(doc["warnings"].size()) + " kept";
  } catch (const std::exception& e) {
    store.feedFailed(kNavwarnFeed, e.what(), now);
    throw std::runtime_error(std::string("NAVAREA warnings not read: ") + e.what());
  }
}

std::string ingestIncidents(Store& store, const std::string& source, std::int64_t now, int keepDays) {
  std::string error;
  try {
    const auto text = readSource(source, 64 * 1024 * 1024, error);
    if (!text) throw SourceError(error);
    const Json doc = incidentsFromAsam(*text, now, keepDays);
    store.feedRead(kIncidentsFeed, doc.dump(), now);
    return "incidents: " + std::to_string(doc["incidents"].size()) + " kept";
  } catch (const std::exception& e) {
    store.feedFailed(kIncidentsFeed, e.what(), now);
    throw std::runtime_error(std::string("incidents not read: ") + e.what());
  }
}

std::string ingestWeather(Store& store, const std::vector<std::string>& gribFiles, std::int64_t now,
                          const WeatherGrid& grid) {
  const WeatherRun run = buildWeatherRun(gribFiles, grid);
  store.saveRun(run.runId, run.runMs, run.manifest, run.files, now, 2);
  return "forecast run " + run.runId + ": " + std::to_string(run.files.size()) + " images";
}

}  // namespace korvanta::services
