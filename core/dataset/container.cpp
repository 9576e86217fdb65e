#include "dataset/container.hpp"

#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace korvanta::dataset {
namespace {

constexpr std::string_view kMagic = "KVDS";
constexpr unsigned char kVersion = 1;
constexpr unsigned char kFlagGzip = 1;
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kStep = 32 * 1024;

Opened fail(std::string text) { return {false, {}, std::move(text)}; }

}  // namespace

std::string encodeContainer(std::string_view document, bool compress) {
  std::string payload;
  if (compress) {
    z_stream zs{};
    // windowBits 15 + 16 asks zlib for a gzip wrapper rather than a zlib one.
    deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    payload.resize(deflateBound(&zs, static_cast<uLong>(document.size())) + 64);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(document.data()));
    zs.avail_in = static_cast<uInt>(document.size());
    zs.next_out = reinterpret_cast<Bytef*>(payload.data());
    zs.avail_out = static_cast<uInt>(payload.size());
    deflate(&zs, Z_FINISH);
    payload.resize(zs.total_out);
    deflateEnd(&zs);
  } else {
    payload.assign(document);
  }
  std::string out(kMagic);
  out.push_back(static_cast<char>(kVersion));
  out.push_back(static_cast<char>(compress ? kFlagGzip : 0));
  out.append(2, '\0');
  std::uint64_t len = payload.size();
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((len >> (8 * i)) & 0xFF));
  out += payload;
  return out;
}

Opened gunzip(std::string_view stream) {
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 16) != Z_OK) return fail("the decompressor could not start");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  zs.avail_in = static_cast<uInt>(stream.size());
  std::string out;
  std::array<char, kStep> chunk{};
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
    zs.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      std::string why = zs.msg ? zs.msg : (rc == Z_BUF_ERROR ? "unexpected end of compressed data" : "bad compressed data");
      inflateEnd(&zs);
      return fail(why);
    }
    out.append(chunk.data(), chunk.size() - zs.avail_out);
    if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
      inflateEnd(&zs);
      return fail("unexpected end of compressed data");
    }
  }
  inflateEnd(&zs);
  return {true, std::move(out), {}};
}

Opened openContainer(std::string_view stored) {
  if (stored.size() < kHeaderSize || stored.substr(0, 4) != kMagic) return fail("not a Korvanta data set");
  const auto version = static_cast<unsigned char>(stored[4]);
  if (version != kVersion) return fail("unsupported data set version " + std::to_string(version));
  const auto flags = static_cast<unsigned char>(stored[5]);
  std::uint64_t len = 0;
  for (int i = 0; i < 8; ++i) len |= std::uint64_t{static_cast<unsigned char>(stored[8 + i])} << (8 * i);
  if (len != stored.size() - kHeaderSize) return fail("data set is truncated");
  const std::string_view payload = stored.substr(kHeaderSize);
  if (flags & kFlagGzip) return gunzip(payload);
  return {true, std::string(payload), {}};
}

bool isDataSetName(std::string_view name) { return name == "graph" || name == "ports"; }

Opened loadDataSet(const std::filesystem::path& installDir, std::string_view name) {
  if (!isDataSetName(name)) return fail("unknown dataset: " + std::string(name));
  const std::string file = std::string(name) + ".enc";
  std::ifstream in(installDir / "data" / file, std::ios::binary);
  if (!in) return fail("read " + file + ": " + std::generic_category().message(errno));
  std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("read " + file + ": " + std::generic_category().message(errno));
  return openContainer(stored);
}

std::filesystem::path executableDir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

}  // namespace korvanta::dataset
