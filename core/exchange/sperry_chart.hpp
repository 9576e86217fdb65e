// The Sperry Marine VisionMaster FT manual update (.update) of warnings and zones: an XML data
// set (Objects and Layers tables) with its inline schema, CR LF lines, no final line end.
// Object and layer ids are name-based UUIDs (version 5, SHA-1) under the program's namespace.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/user_chart.hpp"

namespace korvanta::exchange {

// SHA-1 of bytes (FIPS 180-4), for the name-based ids; the core has no other use for it.
std::array<std::uint8_t, 20> sha1(std::string_view bytes);
// A version-5 UUID of `name` under `ns` (16 bytes), in lower-case hex with dashes.
std::string uuid5(const std::array<std::uint8_t, 16>& ns, std::string_view name);
// The program's own namespace: uuid5(URL namespace, "https://korvanta.app/sperry-update").
std::array<std::uint8_t, 16> sperryNamespace();

// The number forms of the data set: "NaN", "INF", "-INF", "0", shortest decimal for 1e-4 ≤ |v|
// < 1e15, else mantissa "E" sign and two or more exponent digits.
std::string sperryNumber(double v);

ChartFile writeSperryUpdate(const std::vector<UserChartObject>& objects, std::string_view exportName, std::int64_t nowMs);

}  // namespace korvanta::exchange
