// The inflate function for the ZIP reader, over zlib (native builds only: the WebAssembly core
// is built without it and refuses deflated entries with the reader's own sentence).
#pragma once

#include "exchange/zip.hpp"

namespace korvanta::exchange {

// Raw DEFLATE (no wrapper) into exactly `size` bytes; a stream that wants to write more, ends
// early or is damaged gives none with a short reason.
std::optional<std::string> zlibInflate(std::string_view raw, std::size_t size, std::string& error);

}  // namespace korvanta::exchange
