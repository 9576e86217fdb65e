// open_url: which links reach the system, in which network mode, and in what form.
#include "open_url.hpp"

#include <gtest/gtest.h>

#include "host_fixtures.hpp"

namespace korvanta::host {
namespace {

using testing::FakePc;
using testing::writeText;

enum class Mode { Online, Offline, Locked };

void setMode(FakePc& pc, Mode mode) {
  writeText(pc.settingFile(), mode == Mode::Offline ? R"({"online":false,"asked":true,"kind":"laptop"})"
                                                    : R"({"online":true,"asked":true,"kind":"laptop"})");
  if (mode == Mode::Locked) writeText(pc.lockFile(), "locked");
}

// What open_url does with `url` in `mode`: "open <address>" or "error: <text>".
std::string openOutcome(const std::string& url, Mode mode) {
  FakePc pc;
  pc.services.setup.mailDomain = "korvanta.example";
  setMode(pc, mode);
  const Outcome o = pc.run("open_url", {{"url", url}});
  if (!o.ok()) {
    EXPECT_TRUE(pc.opener.opened.empty()) << url;
    return "error: " + o.error;
  }
  EXPECT_TRUE(o.value.is_null());
  EXPECT_EQ(pc.opener.opened.size(), 1u);
  return pc.opener.opened.empty() ? "" : "open " + pc.opener.opened.front();
}

const std::string kRefused = "error: Korvanta opens only web pages (https) and mail to Korvanta";
const std::string kLocked =
    "error: this PC is locked offline (bridge lock), so Korvanta does not connect to the internet here";
const std::string kOffline =
    "error: Korvanta is in Offline Mode, so it does not open web pages. Turn Online Mode on in Settings › Internet "
    "to open this link";

struct Case {
  std::string url;
  std::string expected;
};

TEST(OpenUrl, WebPagesOnlineFollowTheHostRules) {
  const Case cases[] = {
      {"https://korvanta.example/help", "open https://korvanta.example/help"},
      {"https://www.ukho.gov.uk", "open https://www.ukho.gov.uk/"},
      {"https://Example.COM/Path", "open https://example.com/Path"},
      {"HTTPS://example.com", "open https://example.com/"},
      {"  https://example.com/a \u3000", "open https://example.com/a"},
      {"https://example.com:443/x", "open https://example.com/x"},
      {"https://example.com:0443/x", "open https://example.com/x"},
      {"https://example.com:/x", "open https://example.com/x"},
      {"https://example.com./", "open https://example.com./"},
      {"https://@example.com/", "open https://example.com/"},  // empty user info is none
      {"https://:@example.com/", "open https://example.com/"},
      {"https:example.com", "open https://example.com/"},
      {"https:\\\\example.com\\a\\b", "open https://example.com/a/b"},
      {"https://ex%41mple.com/", "open https://example.com/"},
      // Refused hosts and parts.
      {"https://example.com:8443/", kRefused},
      {"https://example.com:80/", kRefused},
      {"https://example.com:99999/", kRefused},
      {"https://example.com:44x/", kRefused},
      {"https://user@example.com/", kRefused},
      {"https://user:secret@example.com/", kRefused},
      {"https://:secret@example.com/", kRefused},
      {"https://a@b@example.com/", kRefused},
      {"https://127.0.0.1/", kRefused},
      {"https://127.0.0.1:443/", kRefused},
      {"https://10.1.2.3/", kRefused},
      {"https://0x7f.1/", kRefused},
      {"https://2130706433/", kRefused},
      {"https://example.123/", kRefused},
      {"https://example.0x1F./", kRefused},
      {"https://[::1]/", kRefused},
      {"https://[2001:db8::1]:443/", kRefused},
      {"https://localhost/", kRefused},
      {"https://localhost./", kRefused},  // one trailing dot is no second label
      {"https://localhost../", kRefused},
      {"https://intranet./x", kRefused},
      {"https://.com/", kRefused},
      {"https://a..com/", kRefused},
      {"https://./", kRefused},
      {"https://intranet/", kRefused},
      {"https://exa mple.com/", kRefused},
      {"https://exa%20mple.com/", kRefused},
      {"https://exa<mple.com/", kRefused},
      {"https://\u4f8b\u3048.jp/", kRefused},  // a host outside ASCII is not opened
      {"https://", kRefused},
      {"https:///", kRefused},
      {"https://user@/", kRefused},
      // Other schemes and no scheme.
      {"http://example.com/", kRefused},
      {"HTTP://example.com/", kRefused},
      {"ftp://example.com/", kRefused},
      {"file:///etc/passwd", kRefused},
      {"javascript:alert(1)", kRefused},
      {"data:text/html,hi", kRefused},
      {"korvanta://app/index.html", kRefused},
      {"example.com", kRefused},
      {"//example.com/", kRefused},
      {"", kRefused},
      {"   ", kRefused},
  };
  for (const Case& c : cases) EXPECT_EQ(openOutcome(c.url, Mode::Online), c.expected) << c.url;
}

TEST(OpenUrl, WebAddressesAreNormalisedAsABrowserWould) {
  const Case cases[] = {
      {"https://example.com/a b?c d#e f", "open https://example.com/a%20b?c%20d#e%20f"},
      {"https://example.com/a/../b/./c", "open https://example.com/b/c"},
      {"https://example.com/a/%2e%2E/b/%2e", "open https://example.com/b/"},
      {"https://example.com/..", "open https://example.com/"},
      {"https://example.com/\u00e4\"<>`{}", "open https://example.com/%C3%A4%22%3C%3E%60%7B%7D"},
      {"https://example.com/?q='x'&r={y}", "open https://example.com/?q=%27x%27&r={y}"},
      {"https://example.com/#frag`x", "open https://example.com/#frag%60x"},
      {"https://example.com?", "open https://example.com/?"},
      {"https://example.com/p?#", "open https://example.com/p?#"},
      {"https://example.com/a%2Fb", "open https://example.com/a%2Fb"},
  };
  for (const Case& c : cases) EXPECT_EQ(openOutcome(c.url, Mode::Online), c.expected) << c.url;
}

TEST(OpenUrl, LengthAndControlCharacters) {
  const std::string prefix = "https://example.com/";
  const std::string longest = prefix + std::string(2048 - prefix.size(), 'a');
  const Case cases[] = {
      {longest, "open " + longest},
      {longest + "a", kRefused},
      {" " + longest, kRefused},  // the limit counts the text as given
      {prefix + "\x01", kRefused},
      {prefix + "\x1f", kRefused},
      {prefix + "a\tb", kRefused},
      {prefix + "a\nb", kRefused},
      {prefix + "\x7f", kRefused},
      {prefix + "\u0085", kRefused},  // C1 controls too
      {prefix + "\u009f", kRefused},
      {prefix + "\u00a0x", "open " + prefix + "%C2%A0x"},  // a no-break space is no control
      {prefix + "\xff", kRefused},
      {"mailto:info@korvanta.example\r\nBcc: x@evil.example", kRefused},
  };
  for (const Case& c : cases) EXPECT_EQ(openOutcome(c.url, Mode::Online), c.expected) << c.url.size();
}

TEST(OpenUrl, WebPagesNeedOnlineModeAndMailWorksInEveryMode) {
  struct ModeCase {
    std::string url;
    std::string online, offline, locked;
  };
  const std::string mail = "open mailto:info@korvanta.example";
  const ModeCase cases[] = {
      {"https://example.com/", "open https://example.com/", kOffline, kLocked},
      // The mode is judged before the host: a refused host offline gives the mode's text.
      {"https://127.0.0.1/", kRefused, kOffline, kLocked},
      {"https://", kRefused, kRefused, kRefused},
      {"http://example.com/", kRefused, kRefused, kRefused},
      {"mailto:info@korvanta.example", mail, mail, mail},
      {"mailto:info@other.example", kRefused, kRefused, kRefused},
  };
  for (const ModeCase& c : cases) {
    EXPECT_EQ(openOutcome(c.url, Mode::Online), c.online) << c.url;
    EXPECT_EQ(openOutcome(c.url, Mode::Offline), c.offline) << c.url;
    EXPECT_EQ(openOutcome(c.url, Mode::Locked), c.locked) << c.url;
  }
  // No setting at all is Offline Mode.
  FakePc pc;
  EXPECT_EQ(pc.run("open_url", {{"url", "https://example.com/"}}).error, kOffline.substr(7));
}

TEST(OpenUrl, MailGoesOnlyToTheMakersDomain) {
  const Case cases[] = {
      {"mailto:info@korvanta.example", "open mailto:info@korvanta.example"},
      {"MAILTO:info@korvanta.example", "open mailto:info@korvanta.example"},
      {"mailto:Nav.Desk_2-x@korvanta.example", "open mailto:Nav.Desk_2-x@korvanta.example"},
      {"mailto:info@KORVANTA.Example", "open mailto:info@KORVANTA.Example"},
      {"mailto:info@korvanta.example?subject=Voyage%20plan&body=Hi there",
       "open mailto:info@korvanta.example?subject=Voyage%20plan&body=Hi%20there"},
      {"mailto:%69nfo@korvanta%2Eexample", "open mailto:%69nfo@korvanta%2Eexample"},
      {"mailto:info%40korvanta.example", "open mailto:info%40korvanta.example"},
      {" mailto:info@korvanta.example ", "open mailto:info@korvanta.example"},
      {"mailto:info@other.example", kRefused},
      {"mailto:info@korvanta.example.evil.example", kRefused},
      {"mailto:info@evil-korvanta.example", kRefused},
      {"mailto:info@korvanta.example,x@evil.example", kRefused},
      {"mailto:info%40x@korvanta.example", kRefused},  // the first "@" splits
      {"mailto:@korvanta.example", kRefused},
      {"mailto:korvanta.example", kRefused},
      {"mailto:", kRefused},
      {"mailto:a+b@korvanta.example", kRefused},
      {"mailto:a%20b@korvanta.example", kRefused},
      {"mailto:\u00e9@korvanta.example", kRefused},
      {"mailto://info@korvanta.example", kRefused},
      // Of the query only the subject and the body go on: no other recipients, no attachments.
      {"mailto:info@korvanta.example?cc=x@evil.example", "open mailto:info@korvanta.example"},
      {"mailto:info@korvanta.example?bcc=x@evil.example&body=Hi&to=y@evil.example",
       "open mailto:info@korvanta.example?body=Hi"},
      {"mailto:info@korvanta.example?attach=/etc/passwd&subject=Plan", "open mailto:info@korvanta.example?subject=Plan"},
      {"mailto:info@korvanta.example?Attachment=%2Fetc%2Fpasswd", "open mailto:info@korvanta.example"},
      {"mailto:info@korvanta.example?SUBJECT=a&subject=b&b%6Fdy=c&body=d#frag",
       "open mailto:info@korvanta.example?SUBJECT=a&b%6Fdy=c"},
      {"mailto:info@korvanta.example?subject&body=", "open mailto:info@korvanta.example?subject&body="},
      {"mailto:info@korvanta.example?&&subject=x&", "open mailto:info@korvanta.example?subject=x"},
      {"mailto:info@korvanta.example?", "open mailto:info@korvanta.example"},
  };
  for (const Case& c : cases) EXPECT_EQ(openOutcome(c.url, Mode::Locked), c.expected) << c.url;
}

struct RefusingOpener final : UrlOpener {
  bool open(const std::string&) override { return false; }
};

TEST(OpenUrl, TheSystemRefusingToOpenIsReported) {
  FakePc pc;
  RefusingOpener refusing;
  HostServices services{pc.dirs, pc.install, pc.dialog, refusing};
  services.setup.mailDomain = "korvanta.example";
  EXPECT_EQ(runCommand("open_url", {{"url", "mailto:info@korvanta.example"}}, services).error,
            "the system could not open the link (no web browser or mail app set up?)");
  EXPECT_EQ(pc.run("open_url", Json::object()).error, "invalid arguments for open_url: url is missing");
  EXPECT_EQ(pc.run("open_url", {{"url", 5}}).error, "invalid arguments for open_url: url must be a string");
}

}  // namespace
}  // namespace korvanta::host
