#include "exchange/zip.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "exchange/deflate.hpp"
#include "exchange/zip_inflate.hpp"

namespace korvanta::exchange {
namespace {

namespace fs = std::filesystem;

std::uint32_t u16(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8;
}

std::string seededBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

std::string inflateOrDie(const std::string& raw, std::size_t size) {
  std::string why;
  std::optional<std::string> out = zlibInflate(raw, size, why);
  EXPECT_TRUE(out) << why;
  return out.value_or("");
}

ZipReadOptions withInflate() { return {.inflate = zlibInflate}; }

fs::path tempDir() {
  fs::path d = fs::temp_directory_path() / ("korvanta-zip-" + std::to_string(::getpid()));
  fs::create_directories(d);
  return d;
}

void writeBytes(const fs::path& p, const std::string& s) {
  std::ofstream(p, std::ios::binary).write(s.data(), static_cast<std::streamsize>(s.size()));
}

std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

TEST(Crc32, StandardCheckValues) {
  EXPECT_EQ(crc32(""), 0u);
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

// Our compressor's output read back by zlib, over texts that exercise literals, near and far
// matches, long runs and incompressible bytes.
TEST(Deflate, ZlibReadsBackWhatWeWrite) {
  std::string route;
  for (int i = 0; i < 400; ++i) route += "<waypoint id=\"" + std::to_string(i) + "\" radius=\"2\">\n";
  const std::vector<std::string> inputs{"", "a", "abc", "abcabcabcabc", std::string(1000, 'x'), route,
                                        seededBytes(70000, 7), seededBytes(300, 1) + seededBytes(300, 1)};
  for (const std::string& in : inputs) EXPECT_EQ(inflateOrDie(deflateFixed(in), in.size()), in) << in.size();
}

TEST(Deflate, RunOfEqualBytesIsOneLiteralThenDistanceOneMatches) {
  const std::string raw = deflateFixed(std::string(1000, 'x'));
  // Header 1 + 01, literal 'x' (8 bits), then matches of 258 with distance code 0: a few bytes.
  EXPECT_LE(raw.size(), 12u);
  EXPECT_EQ(inflateOrDie(raw, 1000), std::string(1000, 'x'));
}

TEST(ZipWriter, HeadersFollowTheLayout) {
  const std::string zip = writeZip({{"a.txt", "", std::nullopt},
                                    {"Å/b.txt", std::string(500, 'b'), -157766400000LL /* 1975-01-01 */}});
  // Entry 1: empty data, stored, ASCII name, 1980-01-01 00:00.
  EXPECT_EQ(u16(zip, 6), 0u);        // flags
  EXPECT_EQ(u16(zip, 8), 0u);        // method stored
  EXPECT_EQ(u16(zip, 10), 0u);       // time
  EXPECT_EQ(u16(zip, 12), 0x21u);    // date: month 1 day 1 of 1980
  // Entry 2 follows the 30-byte header and the 5-byte name.
  const std::size_t second = 35;
  EXPECT_EQ(u16(zip, second + 6), 0x0800u);  // UTF-8 name
  EXPECT_EQ(u16(zip, second + 8), 8u);       // deflated: shorter than 500 bytes
  EXPECT_EQ(u16(zip, second + 12), 0x21u);   // 1975 taken as 1980, month 1 day 1
  EXPECT_EQ(dosTime(1700000000000LL).date, ((2023 - 1980) << 9) | (11 << 5) | 14);
  EXPECT_EQ(dosTime(1700000000000LL).time, (22 << 11) | (13 << 5) | (20 / 2));
}

TEST(ZipWriter, RoundTripThroughOurReader) {
  const std::vector<ZipEntry> entries{{"route.rtz", std::string(3000, 'r'), std::nullopt},
                                      {"pics/chart.png", seededBytes(2000, 3), std::nullopt},
                                      {"empty", "", std::nullopt},
                                      {"Île/ñame.txt", "texte", std::nullopt}};
  const ZipRead read = readZip(writeZip(entries), withInflate());
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.files.size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(read.files[i].name, entries[i].name);
    EXPECT_EQ(read.files[i].data, entries[i].data);
  }
  // Without an inflate function the stored entries still read, a deflated one is refused.
  EXPECT_EQ(readZip(writeZip({{"a", "stored", std::nullopt}})).files.at(0).data, "stored");
  EXPECT_EQ(readZip(writeZip(entries)).error, "zip: \"route.rtz\" is deflated and no inflate was given");
}

TEST(ZipWriter, ThirdPartyToolsAcceptOurArchives) {
  if (run("command -v unzip") != 0 || run("command -v python3") != 0) GTEST_SKIP() << "unzip or python3 missing";
  const fs::path dir = tempDir();
  const fs::path zip = dir / "ours.zip";
  writeBytes(zip, writeZip({{"route.rtz", std::string(3000, 'r'), 1700000000000LL},
                            {"data/bin", seededBytes(4000, 9), std::nullopt},
                            {"Ålesund.txt", "ÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅ", std::nullopt}}));
  EXPECT_EQ(run("unzip -t " + zip.string()), 0);
  EXPECT_EQ(run("python3 -m zipfile -t " + zip.string()), 0);
  fs::remove_all(dir);
}

TEST(ZipReader, ArchivesMadeByZipReadBackByteIdentical) {
  if (run("command -v zip") != 0) GTEST_SKIP() << "zip missing";
  const fs::path dir = tempDir();
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i % 37) + "\n";
  const std::string bin = seededBytes(5000, 11);
  fs::create_directories(dir / "in" / "sub");
  writeBytes(dir / "in" / "text.txt", text);
  writeBytes(dir / "in" / "sub" / "bin.dat", bin);
  for (const char* level : {"-0", "-9"}) {
    const fs::path zip = dir / (std::string("made") + level + ".zip");
    ASSERT_EQ(run("cd " + (dir / "in").string() + " && zip -r -X " + level + " " + zip.string() + " ."), 0);
    const ZipRead read = readZip(readBytes(zip), withInflate());
    ASSERT_EQ(read.error, "") << level;
    std::map<std::string, std::string> files;
    for (const ZipFile& f : read.files) files[f.name] = f.data;
    EXPECT_EQ(files["text.txt"], text) << level;
    EXPECT_EQ(files["sub/bin.dat"], bin) << level;
    EXPECT_FALSE(files.contains("sub/")) << "folders are skipped";
  }
  fs::remove_all(dir);
}

// Damaged and hostile archives: each is refused with its sentence, and nothing is returned.
TEST(ZipReader, RefusesDamagedAndHostileArchives) {
  const std::string good = writeZip({{"a.txt", std::string(400, 'a'), std::nullopt}});
  const std::size_t central = good.size() - 22 - 46 - 5;  // the central header of "a.txt"
  const auto patched = [&](std::size_t at, std::uint32_t value, int bytes) {
    std::string s = good;
    for (int k = 0; k < bytes; ++k) s[at + static_cast<std::size_t>(k)] = static_cast<char>((value >> (8 * k)) & 0xFF);
    return s;
  };
  const auto named = [](const std::string& name) { return writeZip({{name, "x", std::nullopt}}); };
  std::string bomb = writeZip({{"bomb", std::string(2 << 20, '\0'), std::nullopt}});
  const std::string packed = std::to_string(u16(good, central + 20));

  struct Case {
    const char* what;
    std::string archive;
    std::string error;
  };
  const std::vector<Case> cases{
      {"empty", "", "not a zip: no end-of-central-directory record"},
      {"text", std::string(100, 'z'), "not a zip: no end-of-central-directory record"},
      {"cut short", good.substr(0, good.size() - 30), "not a zip: no end-of-central-directory record"},
      {"directory offset past the end", patched(good.size() - 6, 0xFFFFFF, 4), "zip: bad central directory entry"},
      {"entry count too high", patched(good.size() - 12, 5, 2), "zip: bad central directory entry"},
      {"local offset past the end", patched(central + 42, 0x7FFFFFFF, 4), "zip: bad central directory entry"},
      {"size beyond the data", patched(central + 20, 0x10000000, 4), "zip: \"a.txt\" runs past the end of the archive"},
      {"method 12", patched(central + 10, 12, 2), "zip: \"a.txt\" uses unsupported method 12"},
      {"crc wrong", patched(central + 16, 0x12345678, 4), "zip: \"a.txt\" is damaged (its CRC-32 does not match)"},
      {"size wrong", patched(central + 24, 401, 4), "zip: \"a.txt\" could not be unpacked: it unpacks to fewer bytes than its header says"},
      {"ratio", patched(central + 24, 0x7FFFFFF, 4), "zip: \"a.txt\" claims to unpack 134217727 bytes from " + packed + ": not a real archive"},
      {"parent folder", named("../evil.sh"), "zip: \"../evil.sh\" has a name that leaves its folder"},
      {"inner parent", named("a/../../evil"), "zip: \"a/../../evil\" has a name that leaves its folder"},
      {"absolute", named("/etc/passwd"), "zip: \"/etc/passwd\" has a name that leaves its folder"},
      {"drive", named("C:\\evil"), "zip: \"C:\\evil\" has a name that leaves its folder"},
      {"encrypted", patched(central + 8, 1, 2), "zip: \"a.txt\" is encrypted"},
  };
  for (const Case& c : cases) {
    const ZipRead r = readZip(c.archive, withInflate());
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_TRUE(r.files.empty()) << c.what;
  }
  // The cap on what an archive may unpack to.
  const ZipRead capped = readZip(bomb, {.inflate = zlibInflate, .maxTotalBytes = 1 << 20});
  EXPECT_EQ(capped.error, "zip: the archive unpacks to more than 1 MB");
  EXPECT_EQ(readZip(bomb, withInflate()).files.at(0).data.size(), std::size_t{2} << 20);
}

}  // namespace
}  // namespace korvanta::exchange
