// The relay end to end against loopback HTTPS servers standing in for the account and weather
// services: what reaches the server, what comes back, the network gate sending nothing, and
// several requests in flight at once while the calling thread stays free.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base64.hpp"
#include "commands.hpp"
#include "desk_session.hpp"
#include "dispatch.hpp"
#include "host_fixtures.hpp"
#include "http_exchange.hpp"
#include "loopback_https.hpp"

namespace korvanta::host {
namespace {

using Clock = std::chrono::steady_clock;
using testing::FakePc;
using testing::LoopbackHttps;
using testing::writeText;

// Bytes no UTF-8 text holds: the start of a PNG file.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18);
constexpr std::size_t kOverCap = kMaxAnswerBytes + 4096;

char bigByte(std::size_t i) { return static_cast<char>('a' + i % 26); }

// Answers as the services might, and echoes what it received at /echo.
void serve(LoopbackHttps& s) {
  auto& srv = s.server();
  srv.Get("/json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"ok":true,"place":"Tromsø"})", "application/json; charset=utf-8");
  });
  srv.Get("/latest/manifest.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"steps":[]})", "application/json");
  });
  srv.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("no such voyage", "text/plain");
  });
  srv.Get("/image.png", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPng, "image/png"); });
  srv.Get("/untyped", [](const httplib::Request&, httplib::Response& res) { res.body = "plain words"; });
  srv.Get("/big", [](const httplib::Request&, httplib::Response& res) {
    std::string body(kOverCap, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = bigByte(i);
    res.set_content(std::move(body), "application/octet-stream");
  });
  srv.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/json");
    res.set_content("moved", "text/plain");
  });
  srv.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(100, "text/plain", [](std::size_t, std::size_t, httplib::DataSink& sink) {
      sink.write("only ten b", 10);
      return false;  // breaks the connection mid-body
    });
  });
  srv.Get("/slow", [&s](const httplib::Request& req, httplib::Response& res) {
    s.pause(std::stoi(req.get_param_value("ms")));
    res.set_content("late", "text/plain");
  });
  const auto echo = [](const httplib::Request& req, httplib::Response& res) {
    nlohmann::ordered_json j;
    j["method"] = req.method;
    j["target"] = req.target;
    for (const char* h : {"User-Agent", "Authorization", "Content-Type", "Content-Length", "Expect", "Cookie"}) {
      j[h] = req.has_header(h) ? nlohmann::ordered_json(req.get_header_value(h)) : nlohmann::ordered_json(nullptr);
    }
    j["body"] = encodeBase64(req.body);
    res.set_content(j.dump(), "application/json");
  };
  srv.Get(R"(/echo.*)", echo);
  srv.Post(R"(/echo.*)", echo);
  srv.Put(R"(/echo.*)", echo);
  srv.Delete(R"(/echo.*)", echo);
  srv.Post("/desk/session", [](const httplib::Request& req, httplib::Response& res) {
    const auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (!body.is_object() || body.value("credential", "") != "kv-desk-7Qx2") {
      res.status = 401;
      res.set_content(R"({"error":"unknown credential"})", "application/json");
      return;
    }
    res.set_content(R"({"session":"s-123","email":"mate@ship.example"})", "application/json");
  });
  s.start();
}

// A PC in Online Mode whose two services are the loopback servers.
class RelayTest : public ::testing::Test {
 protected:
  RelayTest() {
    serve(auth);
    serve(wx);
    pc.services.setup.authBase = auth.base();
    pc.services.setup.wxBase = wx.base();
    pc.services.setup.trustedCertificates = testing::testCertificate().pem();
    writeText(pc.settingFile(), R"({"online":true,"asked":true,"kind":"laptop"})");
  }

  Outcome relay(Json args) { return pc.run("net_request", args); }
  Json echo(Json args) {
    const Outcome o = relay(std::move(args));
    EXPECT_TRUE(o.ok()) << o.error;
    return o.ok() ? Json::parse(o.value["body"].get<std::string>()) : Json();
  }
  HttpRequest get(const LoopbackHttps& s, const std::string& path) {
    HttpRequest req;
    req.method = "GET";
    req.url = s.base() + path;
    req.headers.emplace_back("User-Agent", kUserAgent);
    return req;
  }
  ExchangeOptions trusting() const { return exchangeOptions(pc.services.setup); }

  LoopbackHttps auth, wx;
  FakePc pc;
};

TEST_F(RelayTest, AnswersComeBackAsStatusMediaTypeAndBody) {
  struct Case {
    Json args;
    std::string answer;
  };
  const Case cases[] = {
      {{{"host", "auth"}, {"path", "/json"}},
       R"({"status":200,"content_type":"application/json","body":"{\"ok\":true,\"place\":\"Tromsø\"}"})"},
      {{{"host", "wx"}, {"path", "/latest/manifest.json"}, {"timeoutS", 1}},
       R"({"status":200,"content_type":"application/json","body":"{\"steps\":[]}"})"},
      {{{"host", "auth"}, {"path", "/missing"}},
       R"({"status":404,"content_type":"text/plain","body":"no such voyage"})"},
      {{{"host", "auth"}, {"path", "/untyped"}}, R"({"status":200,"content_type":"text/plain","body":"plain words"})"},
      {{{"host", "auth"}, {"path", "/image.png"}, {"binary", true}},
       R"({"status":200,"content_type":"image/png","body":")" + encodeBase64(kPng) + R"("})"},
      // A redirect is an answer too; it is not followed.
      {{{"host", "auth"}, {"path", "/redirect"}}, R"({"status":302,"content_type":"text/plain","body":"moved"})"},
  };
  for (const Case& c : cases) {
    const Outcome o = relay(c.args);
    ASSERT_TRUE(o.ok()) << o.error;
    EXPECT_EQ(o.value.dump(-1, ' ', false), c.answer) << c.args.dump();
  }
  // Each went to its own service, the redirect's target never asked for.
  std::vector<std::string> authPaths, wxPaths;
  for (const auto& r : auth.seen()) authPaths.push_back(r.target);
  for (const auto& r : wx.seen()) wxPaths.push_back(r.target);
  EXPECT_EQ(authPaths, (std::vector<std::string>{"/json", "/missing", "/untyped", "/image.png", "/redirect"}));
  EXPECT_EQ(wxPaths, (std::vector<std::string>{"/latest/manifest.json"}));
}

TEST_F(RelayTest, BinaryAnswersAsTextGetReplacementCharacters) {
  const Outcome o = relay({{"host", "auth"}, {"path", "/image.png"}});
  ASSERT_TRUE(o.ok()) << o.error;
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(o.value["body"], r + "PNG\r\n\x1a\n" + std::string("\0\0\0\rIHDR", 8) + r + r);
}

TEST_F(RelayTest, BodiesPastThirtyTwoMebibytesAreCutWithoutError) {
  const Outcome o = relay({{"host", "auth"}, {"path", "/big"}});
  ASSERT_TRUE(o.ok()) << o.error;
  const std::string& body = o.value["body"].get_ref<const std::string&>();
  ASSERT_EQ(body.size(), kMaxAnswerBytes);
  for (const std::size_t i : {std::size_t{0}, std::size_t{12345}, kMaxAnswerBytes - 1}) EXPECT_EQ(body[i], bigByte(i));
  EXPECT_EQ(o.value["content_type"], "application/octet-stream");

  // The cap is the setup's: a small one cuts a small answer.
  pc.services.setup.maxAnswerBytes = 5;
  EXPECT_EQ(relay({{"host", "auth"}, {"path", "/missing"}}).value["body"], "no su");
  pc.services.setup.maxAnswerBytes = 14;
  EXPECT_EQ(relay({{"host", "auth"}, {"path", "/missing"}}).value["body"], "no such voyage");
}

TEST_F(RelayTest, WhatTheServiceReceives) {
  const Json get = echo({{"host", "auth"}, {"path", "/echo/voyages?id=7&n=caf\u00e9"}, {"bearer", "tok.EN-1_~"}});
  EXPECT_EQ(get["method"], "GET");
  EXPECT_EQ(get["target"], "/echo/voyages?id=7&n=caf%C3%A9");
  EXPECT_EQ(get["User-Agent"], "KorvantaDesktop/1.0.3");
  EXPECT_EQ(get["Authorization"], "Bearer tok.EN-1_~");
  EXPECT_EQ(get["Content-Type"], nullptr);
  EXPECT_EQ(get["Cookie"], nullptr);
  EXPECT_EQ(get["body"], "");

  // Characters the rules let through reach the service as a browser would send them.
  const Json odd = echo({{"host", "wx"}, {"path", "/echo/%zz|^[x]'!$&()*+,;=@~?a=|^[]`{}&b=%25"}});
  EXPECT_EQ(odd["target"], "/echo/%zz|^[x]'!$&()*+,;=@~?a=|^[]`{}&b=%25");

  // A token with a space is left out, and the request still goes.
  const Json spaced = echo({{"host", "auth"}, {"path", "/echo"}, {"bearer", "tok en"}});
  EXPECT_EQ(spaced["Authorization"], nullptr);
  EXPECT_EQ(spaced["User-Agent"], "KorvantaDesktop/1.0.3");

  const std::string big(200000, 'j');  // large enough that a client might wait for "100 Continue"
  const Json put = echo({{"host", "auth"}, {"path", "/echo/v/1"}, {"method", "PUT"}, {"body", big}});
  EXPECT_EQ(put["method"], "PUT");
  EXPECT_EQ(put["Content-Type"], "application/json");
  EXPECT_EQ(put["Expect"], nullptr);
  EXPECT_EQ(put["body"], encodeBase64(big));

  const Json upload = echo({{"host", "auth"},
                            {"path", "/echo/up"},
                            {"method", "POST"},
                            {"bodyB64", encodeBase64(kPng)},
                            {"contentType", "image/png"},
                            {"body", "ignored"}});
  EXPECT_EQ(upload["Content-Type"], "image/png");
  EXPECT_EQ(upload["body"], encodeBase64(kPng));

  const Json typeless = echo(
      {{"host", "auth"}, {"path", "/echo/up"}, {"method", "POST"}, {"bodyB64", "AAE="}, {"contentType", "a b"}});
  EXPECT_EQ(typeless["Content-Type"], "application/octet-stream");

  const Json emptyPost = echo({{"host", "auth"}, {"path", "/echo/x"}, {"method", "POST"}});
  EXPECT_EQ(emptyPost["Content-Length"], "0");
  EXPECT_EQ(emptyPost["Content-Type"], nullptr);

  const Json del = echo({{"host", "auth"}, {"path", "/echo/v/1"}, {"method", "DELETE"}, {"bearer", "t"}});
  EXPECT_EQ(del["method"], "DELETE");
  EXPECT_EQ(del["Authorization"], "Bearer t");
}

TEST_F(RelayTest, RefusedRequestsSendNothing) {
  struct Case {
    std::string setting;
    bool locked;
    Json args;
    std::string error;
  };
  const std::string online = R"({"online":true,"asked":true,"kind":"laptop"})";
  const std::string offline = R"({"online":false,"asked":true,"kind":"laptop"})";
  const std::string lockedText =
      "this PC is locked offline (bridge lock), so Korvanta does not connect to the internet here";
  const std::string offlineText = "Korvanta is in Offline Mode. Turn Online Mode on in Settings › Internet to use this";
  const std::string noCredential = "no Korvanta account credential is stored on this PC (" +
                                   (*pc.dirs.root / "com.korvanta.app" / "account.key").string() + ")";
  const Json fine = {{"host", "auth"}, {"path", "/json"}};
  const Case cases[] = {
      {offline, false, fine, offlineText},
      {"", false, fine, offlineText},
      {online, true, fine, lockedText},
      {offline, true, fine, lockedText},
      // The gate comes before every other rule.
      {offline, false, {{"host", "AUTH"}, {"path", "//x"}, {"method", "get"}}, offlineText},
      {online, false, {{"host", "AUTH"}, {"path", "/json"}}, "not a Korvanta address"},
      {online, false, {{"host", "auth"}, {"path", "/a?u=https://x.example"}}, "not a Korvanta address"},
      {online, false, {{"host", "auth"}, {"path", "/json"}, {"method", "PATCH"}}, "unsupported request"},
      {online, false, {{"host", "auth"}, {"path", "/json"}, {"bodyB64", "no!"}}, "a file to send could not be read"},
  };
  for (const Case& c : cases) {
    if (c.setting.empty()) {
      std::filesystem::remove(pc.settingFile());
    } else {
      writeText(pc.settingFile(), c.setting);
    }
    if (c.locked) writeText(pc.lockFile(), "locked");
    EXPECT_EQ(relay(c.args).error, c.error) << c.args.dump();
    // desk_session passes the same gate; past it, this PC has no credential.
    const bool gateRefuses = c.error == lockedText || c.error == offlineText;
    EXPECT_EQ(pc.run("desk_session").error, gateRefuses ? c.error : noCredential);
    std::filesystem::remove(pc.lockFile());
  }
  EXPECT_TRUE(auth.seen().empty());
  EXPECT_TRUE(wx.seen().empty());
}

TEST_F(RelayTest, NoAnswerAtAllIsNoConnection) {
  const auto noConnection = [](const Result<HttpAnswer>& r, std::string_view detail) {
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error.starts_with("no connection to Korvanta (")) << r.error;
    EXPECT_TRUE(r.error.ends_with(")")) << r.error;
    EXPECT_NE(r.error.find(detail), std::string::npos) << r.error;
  };

  // A time limit passes before the service answers.
  HttpRequest slow = get(auth, "/slow?ms=3000");
  slow.timeLimit = std::chrono::milliseconds(300);
  const auto t0 = Clock::now();
  noConnection(exchange(slow, trusting()), "timed out");
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(2000));

  // A certificate the system does not trust: TLS is verified.
  noConnection(exchange(get(auth, "/json"), ExchangeOptions{}), "certificate");
  // Plain http is never spoken.
  HttpRequest plain = get(auth, "/json");
  plain.url = "http://127.0.0.1:" + std::to_string(auth.port()) + "/json";
  noConnection(exchange(plain, trusting()), "http");
  EXPECT_EQ(auth.seen().size(), 1u);  // only the slow request reached the server

  // Nothing listens.
  int closedPort = 0;
  {
    LoopbackHttps gone;
    gone.start();
    closedPort = gone.port();
  }
  HttpRequest refused = get(auth, "/json");
  refused.url = "https://127.0.0.1:" + std::to_string(closedPort) + "/json";
  noConnection(exchange(refused, trusting()), "127.0.0.1");

  // Through the command the text is the same.
  pc.services.setup.authBase = "https://127.0.0.1:" + std::to_string(closedPort);
  EXPECT_TRUE(relay({{"host", "auth"}, {"path", "/json"}}).error.starts_with("no connection to Korvanta ("));
}

TEST_F(RelayTest, AnAnswerThatBreaksOffIsCutOff) {
  const auto r = exchange(get(auth, "/cut"), trusting());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error.starts_with("the answer was cut off: ")) << r.error;
}

TEST_F(RelayTest, DeskSessionPostsTheStoredCredential) {
  ASSERT_EQ(saveDeskCredential(pc.dirs, "kv-desk-7Qx2"), std::nullopt);
  const Outcome o = pc.run("desk_session");
  ASSERT_TRUE(o.ok()) << o.error;
  EXPECT_EQ(o.value.dump(),
            R"({"status":200,"content_type":"application/json","body":"{\"session\":\"s-123\",\"email\":\"mate@ship.example\"}"})");
  const auto seen = auth.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/desk/session");
  EXPECT_EQ(seen[0].headers.find("User-Agent")->second, "KorvantaDesktop/1.0.3");
  EXPECT_EQ(seen[0].headers.find("Content-Type")->second, "application/json");
  EXPECT_EQ(seen[0].headers.count("Authorization"), 0u);

  // A refused credential is an answer like any other, passed on unchanged.
  ASSERT_EQ(saveDeskCredential(pc.dirs, "kv-desk-old"), std::nullopt);
  EXPECT_EQ(pc.run("desk_session").value.dump(),
            R"({"status":401,"content_type":"application/json","body":"{\"error\":\"unknown credential\"}"})");
  EXPECT_EQ(pc.run("desk_session", {{"unused", 1}}).value["status"], 401);
  EXPECT_TRUE(wx.seen().empty());
}

// Relay requests run on the worker pool: several at once, and the thread that dispatches
// them (the window's main loop) goes on at once and is never held up.
TEST_F(RelayTest, SeveralRequestsRunAtOnceWhileTheMainLoopKeepsRunning) {
  constexpr int kRequests = 4;
  constexpr int kServerMs = 800;
  WorkerPool pool(kRequests);
  std::mutex mutex;
  std::condition_variable doneChanged;
  std::vector<Outcome> outcomes;

  const auto start = Clock::now();
  Clock::duration longestDispatch{};
  for (int i = 0; i < kRequests; ++i) {
    const Json message = {{"cmd", "net_request"},
                          {"args", {{"host", i % 2 ? "wx" : "auth"}, {"path", "/slow?ms=" + std::to_string(kServerMs)}}}};
    const auto before = Clock::now();
    const CommandThread where = dispatchMessage(message, pc.services, pool, [&](Outcome o) {
      std::lock_guard lock(mutex);
      outcomes.push_back(std::move(o));
      doneChanged.notify_all();
    });
    longestDispatch = std::max(longestDispatch, Clock::now() - before);
    EXPECT_EQ(where, CommandThread::Async);
  }
  // The main loop: ticks every 5 ms and answers a main-thread command in between.
  Clock::duration longestTick{};
  int ticks = 0;
  auto last = Clock::now();
  for (;;) {
    {
      std::unique_lock lock(mutex);
      if (doneChanged.wait_for(lock, std::chrono::milliseconds(5), [&] { return outcomes.size() == kRequests; })) break;
    }
    bool answered = false;
    dispatchMessage({{"cmd", "net_state"}}, pc.services, pool, [&](const Outcome& o) { answered = o.ok(); });
    EXPECT_TRUE(answered);  // a main-thread command is answered before dispatch returns
    const auto now = Clock::now();
    longestTick = std::max(longestTick, now - last);
    last = now;
    ++ticks;
    ASSERT_LT(now - start, std::chrono::seconds(20));
  }
  const auto total = Clock::now() - start;
  const auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  std::printf("%d relay requests of %d ms each: all answered after %lld ms (one after another: %d ms); "
              "longest dispatch %lld ms, main loop ticked %d times, longest gap %lld ms\n",
              kRequests, kServerMs, static_cast<long long>(ms(total)), kRequests * kServerMs,
              static_cast<long long>(ms(longestDispatch)), ticks, static_cast<long long>(ms(longestTick)));
  for (const Outcome& o : outcomes) EXPECT_EQ(o.value["body"], "late") << o.error;
  EXPECT_LT(ms(total), (kRequests - 1) * kServerMs);
  EXPECT_LT(ms(longestDispatch), 100);
  EXPECT_LT(ms(longestTick), 250);
}

TEST_F(RelayTest, ClosingThePoolAbandonsRequestsInFlight) {
  std::atomic<int> answered{0};
  const auto start = Clock::now();
  {
    WorkerPool pool(2);
    pc.services.setup.abandon = &pool.stopping();
    for (int i = 0; i < 3; ++i) {
      dispatchMessage({{"cmd", "net_request"}, {"args", {{"host", "auth"}, {"path", "/slow?ms=5000"}}}}, pc.services,
                      pool, [&](const Outcome& o) {
                        EXPECT_FALSE(o.ok());
                        ++answered;
                      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(4000));
  EXPECT_EQ(answered, 2);  // the two running ones end early; the waiting one is dropped
}

}  // namespace
}  // namespace korvanta::host
