// One blocking HTTPS exchange through libcurl. Every call configures a fresh handle: nothing
// (connections, cookies, credentials) is kept between requests. Only https is spoken, the
// server's certificate and name are verified, redirects are not followed (a 3xx is handed back
// as an answer), no proxy is used, and the answer's body is kept up to a cap.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "relay.hpp"
#include "result.hpp"

namespace korvanta::host {

struct ExchangeOptions {
  std::size_t maxBodyBytes = kMaxAnswerBytes;
  // PEM certificate(s) to trust instead of the system's roots; empty means the system's.
  std::string trustedCertificates;
  // When it turns true the exchange stops (the program is closing).
  const std::atomic<bool>* abandon = nullptr;
};

ExchangeOptions exchangeOptions(const ServiceSetup& setup);

// Sends `request` and waits for the answer. Fails with "no connection to Korvanta (<error>)"
// when no answer arrives (name resolution, connection, TLS, time limit), and with "the answer
// was cut off: <error>" when the answer's body breaks off. A body past the cap is cut there
// without error.
Result<HttpAnswer> exchange(const HttpRequest& request, const ExchangeOptions& options = {});

}  // namespace korvanta::host
