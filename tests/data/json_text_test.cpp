#include "json_text.hpp"

#include <gtest/gtest.h>

namespace korvanta::databuild {
namespace {

TEST(JsonText, FixedNumbersDropTrailingZerosAndNegativeZero) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {51.9, 6, "51.9"},       {12.0, 3, "12"},       {-0.0000001, 6, "0"}, {-0.0, 5, "0"},
      {0.0000049, 5, "0"},     {0.000005, 5, "0.00001"}, {-179.2460001, 6, "-179.246"},
      {123.45678951, 6, "123.45679"}, {-33.8750004, 6, "-33.875"}, {1e-7, 3, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(fixedNumber(c.value, c.decimals), c.text) << c.value;
}

TEST(JsonText, StringsEscapeQuotesBackslashesAndControls) {
  std::string out;
  appendJsonString(out, "Keppel \"East\" \\ Bay\n\x01 Göteborg");
  EXPECT_EQ(out, "\"Keppel \\\"East\\\" \\\\ Bay\\n\\u0001 Göteborg\"");
}

}  // namespace
}  // namespace korvanta::databuild
