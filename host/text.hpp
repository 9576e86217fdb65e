// Text helpers for names and addresses coming from the page (UTF-8).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvanta::host {

// Unicode White_Space: tab, LF, VT, FF, CR, space, NEL, no-break space, Ogham space mark, the
// spaces U+2000–U+200A, line and paragraph separators, narrow no-break space, medium
// mathematical space and ideographic space.
bool isUnicodeWhiteSpace(char32_t c);

// `text` without white space (as above) at either end. Invalid UTF-8 is kept as it is.
std::string_view trimWhiteSpace(std::string_view text);

// The code points of well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF); nothing for anything else.
std::optional<std::u32string> decodeUtf8(std::string_view text);

// `bytes` as UTF-8 text with every ill-formed sequence replaced by U+FFFD, one replacement per
// maximal ill-formed subpart (the Unicode Standard's recommended practice, as browsers do).
std::string utf8Lossy(std::string_view bytes);

}  // namespace korvanta::host
