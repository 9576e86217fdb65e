// Small pieces of JSON text for the data tools' writers, which write their documents as fixed
// text (compact, no spaces) rather than through a general serialiser, so that number forms
// are exactly as chosen.
#pragma once

#include <string>
#include <string_view>

namespace korvanta::databuild {

// The number rounded to `decimals` places, without trailing zeros or a trailing point, and
// never "-0": 51.900000 → "51.9", -0.0000001 → "0", 12 → "12".
std::string fixedNumber(double value, int decimals);
void appendFixed(std::string& out, double value, int decimals);

// Appends the text as a JSON string literal (quotes, backslashes and control characters
// escaped; UTF-8 passed through).
void appendJsonString(std::string& out, std::string_view text);

}  // namespace korvanta::databuild
