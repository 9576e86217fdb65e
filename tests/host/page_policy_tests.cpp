#include "page_policy.hpp"

#include <gtest/gtest.h>

#include "hardening.hpp"
#include "startup.hpp"
#include "text.hpp"

#include <pthread.h>

#include <cstdlib>

namespace korvanta::host {
namespace {

TEST(PagePolicy, ThePolicyAdmitsOnlyThePagesOwnOriginAndKeepsInlineStyles) {
  EXPECT_EQ(kContentSecurityPolicy,
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; img-src 'self' data: blob:; "
            "worker-src 'self' blob:; style-src 'self' 'unsafe-inline'; connect-src 'self'");
}

TEST(PagePolicy, OnlyThePagesOwnAddressesCount) {
  const std::pair<std::string, bool> cases[] = {
      {"korvanta://app/index.html", true},
      {"korvanta://app", true},
      {"korvanta://app/", true},
      {"KORVANTA://APP/x", true},
      {"korvanta://app?chart=dark", true},
      {"korvanta://app/#velmo", true},
      {"korvanta://app.evil.example/", false},
      {"korvanta://application/", false},
      {"korvanta://other/index.html", false},
      {"https://app/", false},
      {"about:blank", false},
      {"file:///etc/passwd", false},
      {"", false},
  };
  for (const auto& [uri, ok] : cases) EXPECT_EQ(isPageUri(uri), ok) << uri;
}

TEST(PagePolicy, RequestPathsAreDecodedWithoutQueryOrFragment) {
  const std::pair<std::string, std::string> cases[] = {
      {"korvanta://app/", "/"},
      {"korvanta://app", "/"},
      {"korvanta://app/index.html?chart=dark#velmo", "/index.html"},
      {"korvanta://app/data/currents/m%2001.png", "/data/currents/m 01.png"},
      {"korvanta://app/bad%2", ""},
      {"korvanta://app/bad%zz", ""},
      {"korvanta://app/nul%00", ""},
      {"https://example.com/index.html", ""},
  };
  for (const auto& [uri, path] : cases) EXPECT_EQ(pagePathOf(uri), path) << uri;
}

TEST(Hardening, VariablesThatReachIntoTheWebViewAreCleared) {
  const std::pair<std::string, bool> cases[] = {
      {"WEBKIT_INSPECTOR_SERVER", true},
      {"WEBKIT_INSPECTOR_HTTP_SERVER", true},
      {"WEBKIT_INJECTED_BUNDLE_PATH", true},
      {"WEBKIT_EXEC_PATH", true},
      {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", true},
      {"JSC_useJIT", true},
      {"WEB_PROCESS_CMD_PREFIX", true},
      {"NETWORK_PROCESS_CMD_PREFIX", true},
      {"GTK_MODULES", true},
      {"GTK3_MODULES", true},
      {"GTK_DEBUG", true},
      {"GIO_EXTRA_MODULES", true},
      {"GST_PLUGIN_PATH_1_0", true},
      {"GST_REGISTRY_1_0", true},
      {"DISPLAY", false},
      {"HOME", false},
      {"XDG_CONFIG_HOME", false},
      {"LANG", false},
      {"GTK_THEME", false},
      {"MY_WEBKIT_NOTE", false},
  };
  for (const auto& [name, cleared] : cases) EXPECT_EQ(isWebViewControlVariable(name), cleared) << name;

  EXPECT_EQ(webViewControlVariables({"HOME=/h", "WEBKIT_INSPECTOR_SERVER=127.0.0.1:9222", "JSC_x=1=2", "PATH=/bin"}),
            (std::vector<std::string>{"WEBKIT_INSPECTOR_SERVER", "JSC_x"}));

  ::setenv("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9222", 1);
  ::setenv("KORVANTA_TEST_KEEP", "1", 1);
  const auto removed = clearWebViewControlVariables();
  EXPECT_NE(std::find(removed.begin(), removed.end(), "WEBKIT_INSPECTOR_SERVER"), removed.end());
  EXPECT_EQ(std::getenv("WEBKIT_INSPECTOR_SERVER"), nullptr);
  EXPECT_NE(std::getenv("KORVANTA_TEST_KEEP"), nullptr);
  ::unsetenv("KORVANTA_TEST_KEEP");
}

TEST(Startup, WorkRunsOnAThreadWithTheAskedStack) {
  std::size_t stack = 0;
  ASSERT_TRUE(runOnThreadWithStack(8 * 1024 * 1024, [&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  }));
  EXPECT_GE(stack, 8u * 1024 * 1024);
}

TEST(Text, WhiteSpaceIsTrimmedAtBothEndsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\v\f\r x \r\n", "x"},
      {"\u00A0\u2002name\u3000\u2029", "name"},
      {"\u1680\u205F\u202F\u0085x", "x"},
      {"°ü", "°ü"},
      {"\u200Bzero-width\u200B", "\u200Bzero-width\u200B"},  // not white space
      {"   ", ""},
      {"bad\xff ", "bad\xff"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trimWhiteSpace(in), out) << in;
}

}  // namespace
}  // namespace korvanta::host
