#include "fetch.hpp"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace korvanta::services {

std::string Origin::origin() const {
  const bool defaultPort = (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
  std::string out = scheme;
  out.append("://").append(host);
  if (!defaultPort) out.append(":").append(std::to_string(port));
  return out;
}

std::optional<Origin> parseHttpUrl(const std::string& url) {
  Origin o;
  std::string rest;
  if (url.rfind("https://", 0) == 0) {
    o.scheme = "https";
    o.port = 443;
    rest = url.substr(8);
  } else if (url.rfind("http://", 0) == 0) {
    o.scheme = "http";
    o.port = 80;
    rest = url.substr(7);
  } else {
    return std::nullopt;
  }
  if (url.size() > 4096) return std::nullopt;
  for (unsigned char c : url) {
    if (c <= 32 || c >= 127 || c == '\\') return std::nullopt;
  }
  const auto slash = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, slash);
  o.path = slash == std::string::npos ? "/" : rest.substr(slash);
  if (o.path[0] != '/') o.path.insert(0, 1, '/');
  if (const auto hash = o.path.find('#'); hash != std::string::npos) o.path.erase(hash);
  if (authority.empty() || authority.find('@') != std::string::npos) return std::nullopt;
  if (const auto colon = authority.rfind(':'); colon != std::string::npos && authority.find(']') == std::string::npos) {
    const std::string port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit)) return std::nullopt;
    o.port = std::stoi(port);
    if (o.port <= 0 || o.port > 65535) return std::nullopt;
    authority.erase(colon);
  }
  std::transform(authority.begin(), authority.end(), authority.begin(), ::tolower);
  if (authority.empty()) return std::nullopt;
  o.host = authority;
  return o;
}

std::optional<Fetched> httpGet(const std::string& url, std::size_t maxBytes, int timeoutS, std::string& error) {
  const auto o = parseHttpUrl(url);
  if (!o) {
    error = "not an http(s) address";
    return std::nullopt;
  }
  httplib::Client client(o->scheme + "://" + o->host + ":" + std::to_string(o->port));
  client.set_follow_location(false);
  client.set_connection_timeout(timeoutS, 0);
  client.set_read_timeout(timeoutS, 0);
  client.set_write_timeout(timeoutS, 0);
  if (o->scheme == "https") client.enable_server_certificate_verification(true);
  Fetched out;
  bool tooBig = false;
  auto res = client.Get(
      o->path.c_str(), httplib::Headers{{"User-Agent", "korvanta-services/" KORVANTA_SERVICES_VERSION}},
      [&](const httplib::Response& r) {
        out.status = r.status;
        out.contentType = r.get_header_value("Content-Type");
        return true;
      },
      [&](const char* data, size_t n) {
        if (out.body.size() + n > maxBytes) {
          tooBig = true;
          return false;
        }
        out.body.append(data, n);
        return true;
      });
  if (tooBig) {
    error = "the answer is larger than " + std::to_string(maxBytes) + " bytes";
    return std::nullopt;
  }
  if (!res) {
    error = httplib::to_string(res.error());
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> readSource(const std::string& source, std::size_t maxBytes, std::string& error) {
  if (source.rfind("http://", 0) == 0 || source.rfind("https://", 0) == 0) {
    auto got = httpGet(source, maxBytes, 60, error);
    if (!got) return std::nullopt;
    if (got->status != 200) {
      error = "the source answered " + std::to_string(got->status);
      return std::nullopt;
    }
    return std::move(got->body);
  }
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    error = "could not open " + source;
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string all = text.str();
  if (all.size() > maxBytes) {
    error = source + " is larger than " + std::to_string(maxBytes) + " bytes";
    return std::nullopt;
  }
  return all;
}

}  // namespace korvanta::services
