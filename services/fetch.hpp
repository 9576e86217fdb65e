// Reading a source: an http(s) address or a local file, with a size cap.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace korvanta::services {

struct Fetched {
  int status = 0;
  std::string contentType;
  std::string body;
};

struct Origin {
  std::string scheme;  // "http" or "https"
  std::string host;
  int port = 0;
  std::string path;  // with its query, starting with "/"
  std::string origin() const;  // "scheme://host[:port]" with the default port left out
};

// Splits an absolute http(s) address; nullopt for anything else (user info, bad port, spaces…).
std::optional<Origin> parseHttpUrl(const std::string& url);

// GET `url` (no redirects followed); nullopt with `error` set when no answer came or the body
// went beyond `maxBytes`.
std::optional<Fetched> httpGet(const std::string& url, std::size_t maxBytes, int timeoutS, std::string& error);

// A source is an http(s) address or a file path; the whole content, or nullopt with `error`.
std::optional<std::string> readSource(const std::string& source, std::size_t maxBytes, std::string& error);

}  // namespace korvanta::services
