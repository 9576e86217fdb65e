#include "commands.hpp"

#include <gtest/gtest.h>

#include <future>

#include "dataset/container.hpp"
#include "dispatch.hpp"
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

// Arrays nested `depth` deep, built without recursion.
Json nestedArrays(std::size_t depth) {
  Json j = Json::array();
  for (std::size_t i = 1; i < depth; ++i) {
    Json outer = Json::array();
    outer.push_back(std::move(j));
    j = std::move(outer);
  }
  return j;
}

std::string nestedText(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(CommandTable, DeeplyNestedArgumentsAreNeverCopied) {
  // A million levels: copying (or printing) them recursively would exhaust any thread's stack.
  FakePc pc;
  Json message = Json::object();
  message["cmd"] = "net_lock";
  message["args"] = nestedArrays(1'000'000);
  EXPECT_EQ(runMessage(message, pc.services).error,
            "invalid arguments for net_lock: expected an object of named arguments");
  EXPECT_FALSE(std::filesystem::exists(pc.lockFile()));

  // An asynchronous command takes its message over to the worker as it is.
  WorkerPool pool(1);
  std::promise<Outcome> answer;
  message["cmd"] = "net_request";
  EXPECT_EQ(dispatchMessage(std::move(message), pc.services, pool, [&](Outcome o) { answer.set_value(std::move(o)); }),
            CommandThread::Async);
  EXPECT_EQ(answer.get_future().get().error,
            "invalid arguments for net_request: expected an object of named arguments");
}

TEST(CommandTable, PageMessagesNestedTooDeeplyAreRefusedBeforeTheyAreRead) {
  const auto wrap = [](const std::string& args) { return R"({"cmd":"net_state","args":)" + args + "}"; };
  // The message object itself is one level.
  const PageMessage deepest = readPageMessage(wrap(nestedText(kMaxMessageDepth - 1)));
  EXPECT_EQ(deepest.error, "");
  EXPECT_EQ(deepest.message["cmd"], "net_state");
  for (const std::string& text : {wrap(nestedText(kMaxMessageDepth)), wrap(nestedText(100'000)),
                                  wrap(std::string(100'000, '[')), wrap(std::string(100'000, '{'))}) {
    const PageMessage m = readPageMessage(text);
    EXPECT_EQ(m.error, "a command's arguments may not be nested so deeply") << text.substr(0, 60);
    EXPECT_TRUE(m.message.is_null());
  }
  // Brackets inside texts are not nesting; escaped quotes do not end a text.
  const std::string name = R"(\\\")" + std::string(1000, '[');  // an escaped "\" and an escaped quote
  const PageMessage texts = readPageMessage(R"({"cmd":"get_data","args":{"name":")" + name + R"("}})");
  EXPECT_EQ(texts.error, "");
  EXPECT_EQ(texts.message["args"]["name"].get<std::string>().size(), 1002u);
  EXPECT_EQ(readPageMessage("not json").error, "a command must be an object {cmd, args}");
  EXPECT_EQ(readPageMessage("").error, "a command must be an object {cmd, args}");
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
