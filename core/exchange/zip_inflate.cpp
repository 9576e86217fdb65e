#include "exchange/zip_inflate.hpp"

#include <zlib.h>

#include <limits>

namespace korvanta::exchange {

std::optional<std::string> zlibInflate(std::string_view raw, std::size_t size, std::string& error) {
  if (raw.size() > std::numeric_limits<uInt>::max() || size > std::numeric_limits<uInt>::max()) {
    error = "the entry is too large";
    return std::nullopt;
  }
  std::string out(size, '\0');
  char spare = 0;  // a one-byte overflow area: output beyond `size` means the sizes lie
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
    error = "zlib could not start";
    return std::nullopt;
  }
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(size);
  int rc = inflate(&z, Z_FINISH);
  if (rc == Z_BUF_ERROR && z.avail_out == 0) {
    z.next_out = reinterpret_cast<Bytef*>(&spare);
    z.avail_out = 1;
    rc = inflate(&z, Z_FINISH);
    if (z.avail_out == 0) rc = Z_DATA_ERROR, error = "it unpacks to more bytes than its header says";
  }
  const std::size_t written = z.total_out;
  inflateEnd(&z);
  if (rc != Z_STREAM_END) {
    if (error.empty()) error = rc == Z_DATA_ERROR ? "the compressed data is damaged" : "the compressed data ends early";
    return std::nullopt;
  }
  if (written != size) {
    error = "it unpacks to fewer bytes than its header says";
    return std::nullopt;
  }
  return out;
}

}  // namespace korvanta::exchange
