// The relay's request rules, without a network: which requests may go out and exactly what
// they carry, and how an answer becomes {status, content_type, body}.
#include "relay.hpp"

#include <gtest/gtest.h>

#include "commands.hpp"

namespace korvanta::host {
namespace {

const ServiceSetup kSetup = [] {
  ServiceSetup s;
  s.authBase = "https://auth.test.example";
  s.wxBase = "https://wx.test.example";
  return s;
}();

RelayArgs request(std::string host, std::string path) {
  RelayArgs a;
  a.host = std::move(host);
  a.path = std::move(path);
  return a;
}

std::string outcomeOf(const RelayArgs& args) {
  const auto r = buildRelayRequest(args, kSetup);
  return r ? r.value->method + " " + r.value->url : "error: " + r.error;
}

std::optional<std::string> header(const HttpRequest& req, std::string_view name) {
  for (const auto& [n, v] : req.headers) {
    if (n == name) return v;
  }
  return std::nullopt;
}

TEST(Relay, ServiceKeysAndPathsFollowTheRules) {
  struct Case {
    std::string host, path, expected;
  };
  const std::string refused = "error: not a Korvanta address";
  const Case cases[] = {
      {"auth", "/", "GET https://auth.test.example/"},
      {"auth", "/navwarn", "GET https://auth.test.example/navwarn"},
      {"wx", "/latest/manifest.json", "GET https://wx.test.example/latest/manifest.json"},
      {"auth", "/api/voyages/v1?x=1&y=2", "GET https://auth.test.example/api/voyages/v1?x=1&y=2"},
      {"auth", "/incidents/img?u=https%3A%2F%2Fimg.example%2Fa.png",
       "GET https://auth.test.example/incidents/img?u=https%3A%2F%2Fimg.example%2Fa.png"},
      {"auth", "/a//b", "GET https://auth.test.example/a//b"},   // only the start may not be "//"
      {"auth", "/a:/b", "GET https://auth.test.example/a:/b"},   // ":/" is not "://"
      {"auth", "/\u200B", "GET https://auth.test.example/%E2%80%8B"},  // zero-width space is not white space
      // Keys are exact.
      {"AUTH", "/", refused},
      {"Auth", "/", refused},
      {"wx ", "/", refused},
      {"", "/", refused},
      {"weather", "/", refused},
      // Path shape.
      {"auth", "", refused},
      {"auth", "navwarn", refused},
      {"auth", "//evil.example/x", refused},
      {"auth", "//", refused},
      {"auth", "/incidents/img?u=https://img.example/a.png", refused},
      {"auth", "/x://", refused},
      {"auth", "/a\\b", refused},
      {"auth", "\\", refused},
      {"auth", "/a\xff", refused},  // not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(outcomeOf(request(c.host, c.path)), c.expected) << c.host << " " << c.path;
}

TEST(Relay, PathsWithAnyUnicodeWhiteSpaceAreRefused) {
  const char32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x2000,
                             0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
                             0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (const char32_t c : spaces) {
    std::string utf8;
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    for (const std::string& path : {"/a" + utf8 + "b", "/" + utf8, "/q?x=" + utf8}) {
      EXPECT_FALSE(isServicePath(path)) << std::hex << static_cast<unsigned>(c);
    }
  }
}

TEST(Relay, MethodsAreTheFourInUpperCase) {
  struct Case {
    std::optional<std::string> method;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, "GET https://auth.test.example/x"},
      {"GET", "GET https://auth.test.example/x"},
      {"PUT", "PUT https://auth.test.example/x"},
      {"POST", "POST https://auth.test.example/x"},
      {"DELETE", "DELETE https://auth.test.example/x"},
      {"get", "error: unsupported request"},
      {"Post", "error: unsupported request"},
      {"PATCH", "error: unsupported request"},
      {"HEAD", "error: unsupported request"},
      {"OPTIONS", "error: unsupported request"},
      {"", "error: unsupported request"},
      {"GET ", "error: unsupported request"},
  };
  for (const Case& c : cases) {
    RelayArgs a = request("auth", "/x");
    a.method = c.method;
    EXPECT_EQ(outcomeOf(a), c.expected) << c.method.value_or("(absent)");
  }
  // The service and path are judged first.
  RelayArgs both = request("AUTH", "/x");
  both.method = "get";
  EXPECT_EQ(outcomeOf(both), "error: not a Korvanta address");
}

TEST(Relay, BodiesAndTheirContentTypes) {
  struct Case {
    std::optional<std::string> body, bodyB64, contentType;
    std::optional<std::string> sentBody, sentType;
  };
  const std::string hundred = "application/" + std::string(88, 'x');
  static_assert(sizeof("application/") - 1 + 88 == 100);
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, "image/png", std::nullopt, std::nullopt},  // a type alone sends nothing
      {R"({"a":1})", std::nullopt, std::nullopt, R"({"a":1})", "application/json"},
      {"", std::nullopt, "image/png", "", "application/json"},
      {std::nullopt, "iVBORw==", "image/png", std::string("\x89PNG"), "image/png"},
      {R"({"ignored":true})", "iVBORw==", "image/png", std::string("\x89PNG"), "image/png"},
      {std::nullopt, "", std::nullopt, "", "application/octet-stream"},
      {std::nullopt, "AAE=", "application/vnd.korvanta+json", std::string("\0\1", 2), "application/vnd.korvanta+json"},
      {std::nullopt, "AAE=", "text/x-rtz.1", std::string("\0\1", 2), "text/x-rtz.1"},
      {std::nullopt, "AAE=", "text/plain; charset=utf-8", std::string("\0\1", 2), "application/octet-stream"},
      {std::nullopt, "AAE=", "image/png ", std::string("\0\1", 2), "application/octet-stream"},
      {std::nullopt, "AAE=", "image_png", std::string("\0\1", 2), "application/octet-stream"},
      {std::nullopt, "AAE=", "bild/größe", std::string("\0\1", 2), "application/octet-stream"},
      {std::nullopt, "AAE=", "", std::string("\0\1", 2), "application/octet-stream"},
      {std::nullopt, "AAE=", hundred, std::string("\0\1", 2), hundred},
      {std::nullopt, "AAE=", hundred + "x", std::string("\0\1", 2), "application/octet-stream"},
  };
  for (const Case& c : cases) {
    RelayArgs a = request("auth", "/upload");
    a.method = "PUT";
    a.body = c.body;
    a.bodyB64 = c.bodyB64;
    a.contentType = c.contentType;
    const auto r = buildRelayRequest(a, kSetup);
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.value->body, c.sentBody) << c.contentType.value_or("-");
    EXPECT_EQ(header(*r.value, "Content-Type"), c.sentType) << c.contentType.value_or("-");
  }
}

TEST(Relay, UnreadableUploadsAreRefused) {
  for (const std::string text : {"abc", "QUJD RA==", "QUJDRA=", "QUJDRA===", "QUJ-RA==", "QUJDRB==", "\xc3\xa4"}) {
    RelayArgs a = request("auth", "/upload");
    a.bodyB64 = text;
    a.body = "{}";
    EXPECT_EQ(outcomeOf(a), "error: a file to send could not be read") << text;
  }
}

TEST(Relay, BearerTokensOfVisibleAsciiOnly) {
  struct Case {
    std::optional<std::string> token;
    std::optional<std::string> sent;
  };
  const Case cases[] = {
      {"eyJhbGciOi.J9-_x~", "Bearer eyJhbGciOi.J9-_x~"},
      {"!", "Bearer !"},
      {"~~", "Bearer ~~"},
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"abc def", std::nullopt},
      {" abc", std::nullopt},
      {"abc\t", std::nullopt},
      {"abc\r\nX-Injected: 1", std::nullopt},
      {"t\x7f", std::nullopt},
      {"tök", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bearerAuthorization(c.token), c.sent) << c.token.value_or("(absent)");
    RelayArgs a = request("auth", "/api/voyages");
    a.bearer = c.token;
    const auto r = buildRelayRequest(a, kSetup);
    ASSERT_TRUE(r);  // a refused token never stops the request
    EXPECT_EQ(header(*r.value, "Authorization"), c.sent);
  }
}

TEST(Relay, TimeLimitsAreHeldToFiveToHundredTwentySeconds) {
  const std::pair<std::optional<std::int64_t>, long> cases[] = {
      {std::nullopt, 25}, {1, 5},     {0, 5},     {-30, 5},  {5, 5},
      {6, 6},             {119, 119}, {120, 120}, {600, 120}, {INT64_MAX, 120},
      {INT64_MIN, 5},
  };
  for (const auto& [given, seconds] : cases) {
    EXPECT_EQ(relayTimeLimit(given).count(), seconds);
    RelayArgs a = request("wx", "/latest/manifest.json");
    a.timeoutS = given;
    const auto r = buildRelayRequest(a, kSetup);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.value->timeLimit, std::chrono::seconds(seconds));
    EXPECT_EQ(r.value->connectLimit, std::chrono::seconds(30));
  }
}

TEST(Relay, EveryRequestCarriesTheUserAgentFirst) {
  RelayArgs a = request("auth", "/api/voyages/7");
  a.method = "PUT";
  a.body = "{}";
  a.bearer = "tok";
  const auto r = buildRelayRequest(a, kSetup);
  ASSERT_TRUE(r);
  using Headers = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(r.value->headers, (Headers{{"User-Agent", "KorvantaDesktop/1.0.3"},
                                       {"Content-Type", "application/json"},
                                       {"Authorization", "Bearer tok"}}));
}

TEST(Relay, AddressesAreEncodedAsAWebAddressParserWould) {
  const std::pair<std::string, std::string> cases[] = {
      {"/a\"b<c>d`e{f}", "https://s.example/a%22b%3Cc%3Ed%60e%7Bf%7D"},
      {"/caf\u00e9/\u6e2f", "https://s.example/caf%C3%A9/%E6%B8%AF"},
      {"/q?a='b'&c=\"d\"&e=<f>&g={h}", "https://s.example/q?a=%27b%27&c=%22d%22&e=%3Cf%3E&g={h}"},
      {"/q?x=\u00e9", "https://s.example/q?x=%C3%A9"},
      {"/page#part", "https://s.example/page"},
      {"/page?x=1#part?y", "https://s.example/page?x=1"},
      {"/ctl\x01\x7f", "https://s.example/ctl%01%7F"},
      {"/already%20encoded", "https://s.example/already%20encoded"},
  };
  for (const auto& [path, url] : cases) EXPECT_EQ(serviceUrl("https://s.example", path), url) << path;
}

TEST(Relay, AnswerMediaTypeIsTheHeaderUpToItsFirstSemicolon) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"application/json; charset=utf-8", "application/json"},
      {"application/json;charset=utf-8", "application/json"},
      {"application/json ; charset=utf-8", "application/json"},
      {"image/png", "image/png"},
      {"Text/HTML", "Text/HTML"},
      {"application/x-ndjson;a=1;b=2", "application/x-ndjson"},
      {std::nullopt, "text/plain"},
      {"", "text/plain"},
      {"; charset=utf-8", "text/plain"},
      {"bad\xff", "bad\xEF\xBF\xBD"},
  };
  for (const auto& [header, type] : cases) EXPECT_EQ(answerMediaType(header), type) << header.value_or("(none)");
}

TEST(Relay, AnswersAreTextWithReplacementsOrBase64InFieldOrder) {
  const HttpAnswer answer{404, "text/plain; charset=utf-8", std::string("no \xff voyage\x00", 12), false};
  EXPECT_EQ(relayAnswer(answer, false).dump(),
            "{\"status\":404,\"content_type\":\"text/plain\",\"body\":\"no \xEF\xBF\xBD voyage\\u0000\"}");
  EXPECT_EQ(relayAnswer(answer, true).dump(), R"({"status":404,"content_type":"text/plain","body":"bm8g/yB2b3lhZ2UA"})");
  EXPECT_EQ(relayAnswer({200, std::nullopt, "", false}, true).dump(),
            R"({"status":200,"content_type":"text/plain","body":""})");
}

TEST(Relay, ArgumentsAreDecodedWithTheChannelsTexts) {
  struct Case {
    Json args;
    std::string error;
  };
  const Case cases[] = {
      {{{"path", "/"}}, "invalid arguments for net_request: host is missing"},
      {{{"host", "auth"}}, "invalid arguments for net_request: path is missing"},
      {{{"host", "auth"}, {"path", 1}}, "invalid arguments for net_request: path must be a string"},
      {{{"host", "auth"}, {"path", "/"}, {"method", 1}}, "invalid arguments for net_request: method must be a string"},
      {{{"host", "auth"}, {"path", "/"}, {"binary", "yes"}},
       "invalid arguments for net_request: binary must be true or false"},
      {{{"host", "auth"}, {"path", "/"}, {"timeoutS", 2.5}},
       "invalid arguments for net_request: timeoutS must be a whole number"},
      {{{"host", "auth"}, {"path", "/"}, {"timeoutS", "30"}},
       "invalid arguments for net_request: timeoutS must be a whole number"},
      {{{"host", "auth"}, {"path", "/"}, {"bearer", true}}, "invalid arguments for net_request: bearer must be a string"},
  };
  for (const Case& c : cases) {
    try {
      readRelayArgs(c.args);
      ADD_FAILURE() << c.args.dump();
    } catch (const ArgumentError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
  const RelayArgs a = readRelayArgs({{"host", "wx"},
                                     {"path", "/p"},
                                     {"method", nullptr},
                                     {"body", nullptr},
                                     {"bearer", nullptr},
                                     {"binary", nullptr},
                                     {"bodyB64", nullptr},
                                     {"contentType", nullptr},
                                     {"timeoutS", nullptr},
                                     {"extra", 1}});
  EXPECT_EQ(a.host, "wx");
  EXPECT_FALSE(a.method || a.body || a.bearer || a.binary || a.bodyB64 || a.contentType || a.timeoutS);
}

}  // namespace
}  // namespace korvanta::host
