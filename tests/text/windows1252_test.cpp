#include "text/windows1252.hpp"

#include <gtest/gtest.h>

namespace korvanta::text {
namespace {

TEST(Windows1252, OneBytePerCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"Route 1", "Route 1"},
      {"Ålesund", "\xC5lesund"},                 // Latin-1 letters keep their code
      {"€ – “x” Š", "\x80 \x96 \x93x\x94 \x8A"},  // the 0x80…0x9F characters at their bytes
      {"\xC2\x81", "?"},                         // a C1 control has no byte of its own
      {"東京", "??"},                             // nor does anything outside the code page
      {"bad \xFF", "bad ?"},                     // nor a byte that is not UTF-8
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(toWindows1252(in), want) << in;
  EXPECT_EQ(toWindows1252("Ålesund harbour", 7), "\xC5lesund");
}

}  // namespace
}  // namespace korvanta::text
