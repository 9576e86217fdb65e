// UTF-8 text as Windows-1252 bytes, for file formats that store single-byte text.
#pragma once

#include <string>
#include <string_view>

namespace korvanta::text {

// One byte per character: ASCII and U+00A0…U+00FF as themselves, the 27 characters Windows-1252
// places in 0x80…0x9F at their bytes, and everything else (the C1 control range included) as "?".
// At most `maxChars` characters are taken.
std::string toWindows1252(std::string_view utf8, std::size_t maxChars = std::string::npos);

}  // namespace korvanta::text
