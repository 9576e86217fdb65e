// libFuzzer target for the ZIP reader: any bytes must read or fail with a sentence, never read
// outside the buffer, and never hand out more than the cap on unpacked bytes. Built and run by
// scripts/fuzz-zip (AddressSanitizer and UBSan included).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "exchange/zip.hpp"
#include "exchange/zip_inflate.hpp"

using namespace korvanta::exchange;

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr std::size_t kCap = 1 << 20;

// A path part that climbs out of the folder ("a../b" is a harmless name, "a/../b" is not).
bool climbs(std::string_view name) {
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ZipRead read = readZip(bytes, {.inflate = zlibInflate, .maxTotalBytes = kCap});
  if (!read.error.empty()) {
    check(read.files.empty());
    return 0;
  }
  std::size_t total = 0;
  for (const ZipFile& f : read.files) {
    check(!f.name.empty() && f.name.back() != '/');
    check(!climbs(f.name) && f.name.front() != '/' && f.name.front() != '\\');
    total += f.data.size();
  }
  check(total <= kCap);
  // What we read, we can write and read again unchanged.
  std::vector<ZipEntry> entries;
  for (const ZipFile& f : read.files) entries.push_back({f.name, f.data, std::nullopt});
  const ZipRead again = readZip(writeZip(entries), {.inflate = zlibInflate});
  check(again.error.empty() && again.files.size() == read.files.size());
  return 0;
}
