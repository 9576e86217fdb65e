// Base64 with the standard alphabet and padding (RFC 4648 §4): how byte buffers cross the
// command channel, whose replies carry no binary buffers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvanta::host {

std::string encodeBase64(std::string_view bytes);

// Strict: only the standard alphabet, length a multiple of 4, "=" only as final padding, and
// the unused bits of the last group zero. Nothing on any other text.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace korvanta::host
