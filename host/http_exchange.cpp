#include "http_exchange.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace korvanta::host {
namespace {

// What the callbacks fill in while the transfer runs.
struct Transfer {
  const ExchangeOptions* options = nullptr;
  HttpAnswer answer;
  long lineStatus = 0;       // status of the response whose headers are being read
  bool headersDone = false;  // the final response's headers are complete: an answer has come
};

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

std::string_view trimHeaderValue(std::string_view v) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!v.empty() && blank(v.front())) v.remove_prefix(1);
  while (!v.empty() && blank(v.back())) v.remove_suffix(1);
  return v;
}

// Header lines arrive one by one, the status line first and an empty line last. Interim
// answers (1xx) start over with the next status line.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    t.answer.contentType.reset();
    const std::size_t space = line.find(' ');
    t.lineStatus = 0;
    for (std::size_t i = space == std::string_view::npos ? line.size() : space + 1;
         i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
      t.lineStatus = t.lineStatus * 10 + (line[i] - '0');
    }
  } else if (line == "\r\n" || line == "\n") {
    if (t.lineStatus >= 200) t.headersDone = true;
  } else if (startsWithNoCase(line, "content-type:") && !t.answer.contentType) {
    t.answer.contentType = std::string(trimHeaderValue(line.substr(13)));
  }
  return size * count;
}

// Keeps the body up to the cap; past it, stops the transfer (reported as a write error that
// exchange() treats as the end of the body).
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const std::size_t room = t.options->maxBodyBytes - std::min(t.options->maxBodyBytes, t.answer.body.size());
  if (n > room) {
    t.answer.body.append(data, room);
    t.answer.truncated = true;
    return 0;
  }
  t.answer.body.append(data, n);
  return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& t = *static_cast<Transfer*>(user);
  return t.options->abandon && t.options->abandon->load() ? 1 : 0;
}

void initialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct HandleDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

ExchangeOptions exchangeOptions(const ServiceSetup& setup) {
  return {setup.maxAnswerBytes, setup.trustedCertificates, setup.abandon};
}

Result<HttpAnswer> exchange(const HttpRequest& request, const ExchangeOptions& options) {
  using R = Result<HttpAnswer>;
  initialiseCurlOnce();
  const std::unique_ptr<CURL, HandleDeleter> handle(curl_easy_init());
  if (!handle) return R::fail("no connection to Korvanta (the HTTP client could not start)");
  CURL* h = handle.get();

  Transfer t;
  t.options = &options;
  char errorText[CURL_ERROR_SIZE] = {};

  // Headers: the request's own, no "Expect: 100-continue" round trip, and no form type that
  // libcurl would otherwise add to a bodiless POST or PUT.
  curl_slist* list = nullptr;
  bool typed = false;
  for (const auto& [name, value] : request.headers) {
    list = curl_slist_append(list, (name + ": " + value).c_str());
    typed = typed || name == "Content-Type";
  }
  list = curl_slist_append(list, "Expect:");
  if (!typed) list = curl_slist_append(list, "Content-Type:");
  const std::unique_ptr<curl_slist, ListDeleter> headers(list);

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // also ignores proxy variables in the environment
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_blob trusted{const_cast<char*>(options.trustedCertificates.data()), options.trustedCertificates.size(),
                    CURL_BLOB_COPY};
  if (!options.trustedCertificates.empty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &trusted);
  }
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeLimit.count()));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectLimit.count()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

  // The method; a body goes with any of them, and POST and PUT always send one (maybe empty).
  const bool sendsBody = request.body || request.method == "POST" || request.method == "PUT";
  if (sendsBody) {
    const std::string_view body = request.body ? std::string_view(*request.body) : std::string_view();
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
  }
  if (request.method == "GET" && !sendsBody) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request.method != "POST") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && t.answer.truncated)) {
    const std::string why = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code));
    if (t.headersDone) return R::fail("the answer was cut off: " + why);
    return R::fail("no connection to Korvanta (" + why + ")");
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &t.answer.status);
  return R::ok(std::move(t.answer));
}

}  // namespace korvanta::host
