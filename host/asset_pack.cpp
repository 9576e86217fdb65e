// Build-time side of the asset table: compression. Kept apart from the lookup so that the
// program itself links only the decoder.
#include "assets.hpp"

#include <brotli/encode.h>

#include <stdexcept>

namespace korvanta::host {

std::string compressAsset(std::string_view bytes) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) size = bytes.size() + 1024;  // the bound overflows only for absurd inputs
  std::string out(size, '\0');
  const bool ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                        bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                        &size, reinterpret_cast<std::uint8_t*>(out.data()));
  if (!ok) throw std::runtime_error("Brotli compression failed");
  out.resize(size);
  return out;
}

}  // namespace korvanta::host
