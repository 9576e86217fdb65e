#include "text.hpp"

#include <gtest/gtest.h>

namespace korvanta::host {
namespace {

const std::string kR = "\xEF\xBF\xBD";  // U+FFFD

// One replacement per maximal ill-formed subpart, as the Unicode Standard recommends (its
// Table 3-8 examples among them) and as browsers decode.
TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubpart) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain ASCII", "plain ASCII"},
      {"caf\xC3\xA9 \xE6\xB8\xAF \xF0\x9F\x9A\xA2", "caf\xC3\xA9 \xE6\xB8\xAF \xF0\x9F\x9A\xA2"},
      {std::string("nul\0end", 7), std::string("nul\0end", 7)},
      {"a\xFF" "b", "a" + kR + "b"},
      {"\x80\xBF", kR + kR},                                 // stray continuation bytes
      {"\xC0\xAF", kR + kR},                                 // overlong "/"
      {"\xC1\xBF", kR + kR},
      {"\xE0\x80\xAF", kR + kR + kR},                        // overlong, second byte out of range
      {"\xED\xA0\x80", kR + kR + kR},                        // a surrogate
      {"\xF4\x90\x80\x80", kR + kR + kR + kR},               // past U+10FFFF
      {"\xF5\x80", kR + kR},
      {"\xE2\x82", kR},                                      // truncated at the end: one subpart
      {"\xE2\x82" "A", kR + "A"},
      {"\xF0\x9F\x9A", kR},
      {"\xF0\x9F\x9A" "\xF0\x9F\x9A\xA2", kR + "\xF0\x9F\x9A\xA2"},
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" + kR + kR + kR + "b" + kR + "c" + kR + kR + "d"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(utf8Lossy(in), out) << ::testing::PrintToString(in);
    EXPECT_EQ(decodeUtf8(in).has_value(), in == out) << ::testing::PrintToString(in);
  }
}

TEST(Utf8Decode, GivesCodePoints) {
  EXPECT_EQ(decodeUtf8("a\xC3\xA9\xE2\x80\xA8\xF0\x9F\x9A\xA2"), (std::u32string{U'a', 0xE9, 0x2028, 0x1F6A2}));
  EXPECT_EQ(decodeUtf8("\xEF\xBF\xBF\xF4\x8F\xBF\xBF"), (std::u32string{0xFFFF, 0x10FFFF}));
}

}  // namespace
}  // namespace korvanta::host
