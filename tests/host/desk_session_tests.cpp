// Where desk_session's credential is kept and how it is read.
#include "desk_session.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "host_fixtures.hpp"

namespace korvanta::host {
namespace {

using testing::FakePc;
using testing::readText;
using testing::writeText;

TEST(DeskCredential, IsStoredForTheUserAloneAndReadBack) {
  FakePc pc;
  ::umask(022);
  ASSERT_EQ(saveDeskCredential(pc.dirs, "kv-desk-7Qx2"), std::nullopt);
  const auto path = *pc.dirs.root / "com.korvanta.app" / "account.key";
  EXPECT_EQ(readText(path), "kv-desk-7Qx2\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(readDeskCredential(pc.dirs).value, "kv-desk-7Qx2");

  // Replacing keeps the mode and leaves no temporary file behind.
  ASSERT_EQ(saveDeskCredential(pc.dirs, "kv-desk-8"), std::nullopt);
  EXPECT_EQ(readDeskCredential(pc.dirs).value, "kv-desk-8");
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

TEST(DeskCredential, AFilePlacedByHandIsReadByItsFirstLine) {
  struct Case {
    std::optional<std::string> file;
    std::string read;  // the credential, or "error"
  };
  const Case cases[] = {
      {"tok-1", "tok-1"},
      {"  tok-1 \r\n", "tok-1"},
      {"tok-1\nsecond line", "tok-1"},
      {std::nullopt, "missing"},
      {"", "missing"},
      {" \n tok-1", "missing"},
      {"tok 1", "invalid"},
      {"t\xc3\xb6k", "invalid"},
      {std::string(5000, 'x'), "invalid"},
  };
  for (const Case& c : cases) {
    FakePc pc;
    const auto path = *pc.dirs.root / "com.korvanta.app" / "account.key";
    if (c.file) writeText(path, *c.file);
    const auto r = readDeskCredential(pc.dirs);
    if (c.read == "missing") {
      EXPECT_EQ(r.error, "no Korvanta account credential is stored on this PC (" + path.string() + ")");
    } else if (c.read == "invalid") {
      EXPECT_EQ(r.error, "the Korvanta account credential stored on this PC is not valid (" + path.string() + ")");
    } else {
      EXPECT_EQ(r.value, c.read);
    }
  }
  FakePc rootless;
  rootless.dirs.root.reset();
  EXPECT_EQ(readDeskCredential(rootless.dirs).error, "this PC has no app data folder");
  EXPECT_EQ(saveDeskCredential(rootless.dirs, "tok"), "this PC has no app data folder");
}

TEST(DeskCredential, OnlyVisibleAsciiIsStored) {
  FakePc pc;
  for (const std::string bad : {"", "a b", "tök", "a\nb"}) {
    EXPECT_EQ(saveDeskCredential(pc.dirs, bad), "an account credential is made of visible ASCII characters only");
  }
  EXPECT_FALSE(std::filesystem::exists(*pc.dirs.root / "com.korvanta.app" / "account.key"));
}

TEST(DeskSession, TheRequestIsAPostOfTheCredentialToTheAccountService) {
  ServiceSetup setup;
  setup.authBase = "https://auth.test.example";
  const HttpRequest req = deskSessionRequest("tok\"1", setup);
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.url, "https://auth.test.example/desk/session");
  EXPECT_EQ(req.body, R"({"credential":"tok\"1"})");
  using Headers = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(req.headers, (Headers{{"User-Agent", "KorvantaDesktop/1.0.3"}, {"Content-Type", "application/json"}}));
  EXPECT_EQ(req.timeLimit, std::chrono::seconds(25));
  EXPECT_EQ(req.connectLimit, std::chrono::seconds(30));
}

}  // namespace
}  // namespace korvanta::host
