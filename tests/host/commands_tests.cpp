#include "commands.hpp"

#include <gtest/gtest.h>

#include "dataset/container.hpp"
#include "host_fixtures.hpp"

namespace korvanta::host {
namespace {

using testing::FakePc;
using testing::writeText;

TEST(CommandTable, ListsTheCommandsWithTheirThreads) {
  std::vector<std::string> names;
  for (const Command& c : commandTable()) {
    names.emplace_back(c.name);
    const bool relay = c.name == "net_request" || c.name == "desk_session";
    EXPECT_EQ(c.thread, relay ? CommandThread::Async : CommandThread::Main) << c.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"net_state", "net_choose", "net_set_online", "net_lock", "save_export",
                                             "get_data", "net_request", "desk_session", "open_url"}));
}

TEST(CommandTable, UnknownCommandsAndUndecodableArgumentsFailWithATextAndChangeNothing) {
  struct Case {
    std::string cmd;
    Json args;
    std::string error;
  };
  const Case cases[] = {
      {"net_status", Json::object(), "unknown command: net_status"},
      {"NET_STATE", Json::object(), "unknown command: NET_STATE"},
      {"", Json::object(), "unknown command: "},
      {"net_state", Json::array(), "invalid arguments for net_state: expected an object of named arguments"},
      {"net_choose", {{"lock", true}}, "invalid arguments for net_choose: kind is missing"},
      {"net_choose", {{"kind", nullptr}, {"lock", true}}, "invalid arguments for net_choose: kind is missing"},
      {"net_choose", {{"kind", 1}, {"lock", true}}, "invalid arguments for net_choose: kind must be a string"},
      {"net_choose", {{"kind", "laptop"}}, "invalid arguments for net_choose: lock is missing"},
      {"net_choose", {{"kind", "laptop"}, {"lock", "yes"}}, "invalid arguments for net_choose: lock must be true or false"},
      {"net_set_online", Json::object(), "invalid arguments for net_set_online: online is missing"},
      {"net_set_online", {{"online", 1}}, "invalid arguments for net_set_online: online must be true or false"},
      {"save_export", {{"contents", Json::array()}}, "invalid arguments for save_export: name is missing"},
      {"save_export", {{"name", "a.rtz"}}, "invalid arguments for save_export: contents is missing"},
      {"save_export", {{"name", "a.rtz"}, {"contents", "abc"}},
       "invalid arguments for save_export: contents must be an array of byte values 0–255 or their Base64 text"},
      {"save_export", {{"name", "a.rtz"}, {"contents", "QUJD RA=="}},
       "invalid arguments for save_export: contents must be an array of byte values 0–255 or their Base64 text"},
      {"save_export", {{"name", "a.rtz"}, {"contents", {{"0", 1}}}},
       "invalid arguments for save_export: contents must be an array of byte values 0–255 or their Base64 text"},
      {"save_export", {{"name", "a.rtz"}, {"contents", {1, 256}}},
       "invalid arguments for save_export: contents must be an array of byte values 0–255 or their Base64 text"},
      {"save_export", {{"name", "a.rtz"}, {"contents", {1, -1}}},
       "invalid arguments for save_export: contents must be an array of byte values 0–255 or their Base64 text"},
      {"save_export", {{"name", "a.rtz"}, {"contents", {1.5}}},
       "invalid arguments for save_export: contents must be an array of byte values 0–255 or their Base64 text"},
      {"get_data", Json::object(), "invalid arguments for get_data: name is missing"},
      {"get_data", {{"name", Json::array()}}, "invalid arguments for get_data: name must be a string"},
  };
  for (const Case& c : cases) {
    FakePc pc;
    const Outcome o = pc.run(c.cmd, c.args);
    EXPECT_FALSE(o.ok()) << c.cmd << " " << c.args.dump();
    EXPECT_EQ(o.error, c.error);
    EXPECT_FALSE(std::filesystem::exists(pc.settingFile()));
    EXPECT_FALSE(std::filesystem::exists(pc.lockFile()));
    EXPECT_TRUE(pc.dialog.asked.empty());
  }
}

TEST(CommandTable, MessagesCarryTheNameAndTheArguments) {
  FakePc pc;
  EXPECT_EQ(runMessage({{"cmd", "net_state"}}, pc.services).value["asked"], false);
  EXPECT_EQ(runMessage({{"cmd", "net_state"}, {"args", nullptr}}, pc.services).value["asked"], false);
  EXPECT_EQ(runMessage({{"cmd", "net_set_online"}, {"args", {{"online", false}}}}, pc.services).value["asked"], true);
  EXPECT_EQ(runMessage(Json("net_state"), pc.services).error, "a command must be an object {cmd, args}");
  EXPECT_EQ(runMessage({{"args", Json::object()}}, pc.services).error, "a command must name itself in cmd");
  EXPECT_EQ(runMessage({{"cmd", 3}}, pc.services).error, "a command must name itself in cmd");
}

TEST(CommandTable, OptionalArgumentsTreatNullAsAbsent) {
  const Json args = {{"s", nullptr}, {"b", true}, {"n", 25}, {"big", 18446744073709551615ull}, {"f", 2.5}};
  const Args a("net_request", args);
  EXPECT_EQ(a.optionalString("s"), std::nullopt);
  EXPECT_EQ(a.optionalString("absent"), std::nullopt);
  EXPECT_EQ(a.optionalBoolean("b"), true);
  EXPECT_EQ(a.optionalWhole("n"), 25);
  EXPECT_THROW(a.optionalWhole("big"), ArgumentError);
  EXPECT_THROW(a.optionalWhole("f"), ArgumentError);
  EXPECT_THROW(a.optionalString("b"), ArgumentError);
}

TEST(GetData, CompressedAndPlainContainersGiveTheSameBytes) {
  const std::string graph = R"({"nodes":[[51.9,4.1],[1.26,103.8]],"edges":[[0,1,8300.5]],"name":"Rotterdam–Singapore"})";
  for (bool compress : {true, false}) {
    FakePc pc;
    writeText(*pc.install.dir / "data" / "graph.enc", dataset::encodeContainer(graph, compress));
    writeText(*pc.install.dir / "data" / "ports.enc", dataset::encodeContainer("[]", compress));
    const Outcome g = pc.run("get_data", {{"name", "graph"}});
    ASSERT_EQ(g.kind, Outcome::Kind::Bytes) << g.error;
    EXPECT_EQ(g.bytes, graph);
    EXPECT_EQ(pc.run("get_data", {{"name", "ports"}}).bytes, "[]");
  }
}

TEST(GetData, FailuresGiveTheirTexts) {
  FakePc pc;
  const auto data = *pc.install.dir / "data";
  writeText(data / "graph.enc", "KVDS");
  std::string badGzip = dataset::encodeContainer(std::string(5000, 'x'), true);
  badGzip[badGzip.size() - 6] ^= 0x55;
  writeText(data / "ports.enc", badGzip);
  struct Case {
    std::string name;
    std::string error;
  };
  const Case cases[] = {
      {"Graph", "unknown dataset: Graph"},
      {"zones", "unknown dataset: zones"},
      {"", "unknown dataset: "},
      {"graph", "not a Korvanta data set"},
      {"ports", "incorrect data check"},
  };
  for (const Case& c : cases) EXPECT_EQ(pc.run("get_data", {{"name", c.name}}).error, c.error) << c.name;

  std::filesystem::remove(data / "ports.enc");
  EXPECT_EQ(pc.run("get_data", {{"name", "ports"}}).error, "read ports.enc: No such file or directory");
  pc.install.dir.reset();
  EXPECT_EQ(pc.run("get_data", {{"name", "graph"}}).error, "read graph.enc: could not find the install folder");
}

}  // namespace
}  // namespace korvanta::host
