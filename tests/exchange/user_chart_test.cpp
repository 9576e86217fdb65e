// User charts of warnings and zones: the JRC, Furuno and GIS writers. Expected bytes are laid
// out by hand from the formats' descriptions; GIS files are read back with GDAL's ogrinfo.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "exchange/furuno_chart.hpp"
#include "exchange/gis_exports.hpp"
#include "exchange/jrc_charts.hpp"
#include "exchange/sperry_chart.hpp"
#include "exchange/transas_chart.hpp"
#include "exchange/user_chart.hpp"
#include "exchange/zip.hpp"
#include "exchange/zip_inflate.hpp"
#include "services/navwarn_feed.hpp"

namespace korvanta::exchange {
namespace {

namespace fs = std::filesystem;
using services::NavWarning;
using services::WarnFeature;

// Unwraps the parsed epoch milliseconds so test times can be written as ISO text; every caller
// passes a complete UTC literal ending in Z.
std::int64_t ms(const char* iso) { return *services::parseIsoMs(iso); }

// Two warnings of NAVAREA I: a point (51°15'N 1°30'E) and a cable line with a cancel time.
std::vector<NavWarning> twoWarnings() {
  // Coordinates are given longitude first: {1.5, 51.25} is 1°30'E 51°15'N, which the CSV writer
  // prints as 51,15.000,N,1,30.000,E and which the binary checks build as pos(51.25, 1.5).
  NavWarning point;
  point.id = "w-point";
  point.area = "I";
  point.series = "NAVAREA I";
  point.number = 412;
  point.year = 2026;
  point.title = "DOVER STRAIT. Survey vessel";
  point.text = "DOVER STRAIT.\nSURVEY VESSEL AT WORK.";
  // Only the point gets an issue time; the .ai and .update notes derive "Issued 101200Z DEC 26."
  // from it.
  point.issuedMs = ms("2026-12-10T12:00:00Z");
  point.features = {WarnFeature{'p', {{1.5, 51.25}}, 0}};
  NavWarning line;
  line.id = "w-line";
  line.area = "I";
  line.series = "NAVAREA I";
  line.number = 100;
  line.year = 2026;
  line.title = "CABLE OPERATIONS. Cable laying";
  line.text = "CABLE LAYING ALONG LINE.";
  // The cancel time lies after kNow, so the line is still in force; the XML writer adds it to the
  // description as "Cancel 31-JAN-27".
  line.cancelsMs = ms("2027-01-31T00:00:00Z");
  // A two-vertex line, so its label goes at the mid-length point, 50.25°N 2.5°E, halfway between
  // the ends.
  line.features = {WarnFeature{'l', {{2, 50}, {3, 50.5}}, 0}};
  return {line, point};  // out of order on purpose: 412 sorts before 100
}

// Export time, four days after the point's issue; the .uchm header stores it as whole seconds and
// the .ai texts show it as "26-12-14 08:00".
const std::int64_t kNow = ms("2026-12-14T08:00:00Z");
// Feed generation time, shown as "14-DEC-2026 0600Z" in the XML chart description and also passed
// to the .uch writer.
const std::int64_t kFeed = ms("2026-12-14T06:00:00Z");

// Little-endian, low byte first: 0x01020304 becomes the bytes 04 03 02 01.
std::string le32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}
// Resizing also cuts longer text, so a fixed field of n bytes is either zero-filled or truncated
// to exactly n.
std::string pad(std::string s, std::size_t n) {
  s.resize(n, '\0');
  return s;
}
// Writes latitude then longitude, each scaled, rounded to the nearest integer and stored as signed
// 32-bit, so south and west values land in two's complement.
std::string pos(double lat, double lon) {
  return le32(static_cast<std::uint32_t>(static_cast<std::int32_t>(std::llround(lat * 1536000)))) +
         le32(static_cast<std::uint32_t>(static_cast<std::int32_t>(std::llround(lon * 1536000))));
}
// Standard CRC-32 of the whole string: zlib's crc32 seeded with 0.
std::uint32_t zcrc(const std::string& s) {
  return static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// The point's symbol comes out before the line although twoWarnings lists the line first; every
// row ends in CRLF and each section repeats its commented header rows. The point gives only a
// DANGER_SYMBOL, while the line gives a LINE_AGGREGATE closed by END plus a TEXT label at its
// mid-length point. Positions are degrees and decimal minutes: 51.25 becomes 51,15.000 and the
// label's 2.5 becomes 2,30.000. Numbers are zero-padded to four digits with a two-digit year.
TEST(JrcCsv, WritesSymbolsLinesAndLabelsAsTheSheetLaysThemOut) {
  const auto objects = warningChartObjects(twoWarnings(), kNow);
  const ChartFile f = writeJrcCsv(objects, "NAVWARN TEST");
  EXPECT_EQ(f.name, "NAVWARN TEST JRC user chart.csv");
  const std::string expected =
      "// USER CHART SHEET exported by JRC ECDIS.\r\n"
      "// <<NOTE>>This strings // indicate comment column/cells. You can edit freely.\r\n"
      "// NAVWARN TEST,,\r\n"
      "// DANGER_SYMBOL,InstName\r\n"
      "// Comment\r\n"
      "// Lat,,,Lon\r\n"
      "DANGER_SYMBOL,~WARNSY0,***,***\r\n"
      "NAV I 0412/26\r\n"
      "51,15.000,N,1,30.000,E\r\n"
      "// LINE_AGGREGATE\r\n"
      "// Comment\r\n"
      "// Lat,,,Lon,,,Type,Width,ColorNo,Comment\r\n"
      "// Add \"END\" to the end of vertex.\r\n"
      "LINE_AGGREGATE\r\n"
      "NAV I 0100/26\r\n"
      "50,0.000,N,2,0.000,E,2,4,9,\r\n"
      "50,30.000,N,3,0.000,E,2,4,9,\r\n"
      "END\r\n"
      "// TEXT\r\n"
      "// Comment\r\n"
      "// Lat,,,Lon,Rotation\r\n"
      "TEXT,NAV I 0100/26\r\n"
      "\r\n"
      "50,15.000,N,2,30.000,E,0,18\r\n";
  EXPECT_EQ(f.data, expected);
}

// Longitudes 179 and -179 span the antimeridian, so warningChartObjects splits the square into two
// objects, each written with its own DANGER_AREA block and its own TEXT label.
TEST(JrcCsv, AreaAcross180GivesTwoAreasAndTwoLabelsAndWestLongitudesNeverRead180) {
  NavWarning w;
  w.id = "w-dateline";
  w.area = "XI";
  w.series = "NAVAREA XI";
  w.number = 7;
  w.year = 2026;
  w.text = "AREA.";
  w.features = {WarnFeature{'a', {{179, 10}, {-179, 10}, {-179, 11}, {179, 11}}, 0}};
  const auto objects = warningChartObjects({w}, kNow);
  ASSERT_EQ(objects.size(), 2u);
  const std::string csv = writeJrcCsv(objects, "X").data;
  std::size_t areas = 0, texts = 0;
  // Each hit advances at by one so the next find starts past it; the patterns begin with CRLF, so
  // only whole rows are counted.
  for (std::size_t at = 0; (at = csv.find("\r\nDANGER_AREA\r\n", at)) != std::string::npos; ++at) ++areas;
  for (std::size_t at = 0; (at = csv.find("\r\nTEXT,NAV XI 0007/26\r\n", at)) != std::string::npos; ++at) ++texts;
  EXPECT_EQ(areas, 2u);
  EXPECT_EQ(texts, 2u);
  EXPECT_NE(csv.find("10,0.000,N,179,59.999,E"), std::string::npos);  // the east half ends on 180°
  EXPECT_NE(csv.find("10,0.000,N,179,59.999,W"), std::string::npos);  // and the west half starts there
}

// The first line lies wholly at 86°N and is dropped; the second runs up meridian 0 from 80° to 90°
// and is cut where it meets 85°, keeping two vertices with the new end exactly on 85°.
TEST(JrcBand, LinesAbove85AreLeftOutAndCrossingLinesCutThere) {
  NavWarning north;
  north.id = "n";
  north.area = "XIX";
  north.series = "NAVAREA XIX";
  north.number = 1;
  north.year = 2026;
  north.text = "ICE.";
  north.features = {WarnFeature{'l', {{0, 86}, {10, 86}}, 0}};
  NavWarning crossing = north;
  crossing.id = "c";
  crossing.number = 2;
  crossing.features = {WarnFeature{'l', {{0, 80}, {0, 90}}, 0}};
  const auto clipped = clipToJrcBand(warningChartObjects({north, crossing}, kNow));
  ASSERT_EQ(clipped.size(), 1u);
  EXPECT_EQ(clipped[0].warningId, "c");
  ASSERT_EQ(clipped[0].coords.size(), 2u);
  EXPECT_DOUBLE_EQ(clipped[0].coords[1].lat, 85);
}

// Record sizes: the common part is 12 bytes of numbers, a 64-byte comment and an 8-byte extension,
// 84 in all. A symbol adds an 11-byte name, one byte and an 8-byte position (104); a line adds a
// vertex count (88); each vertex repeats comment and extension plus 4 style bytes and a position
// (84); a label adds 4 bytes, its 64-byte text and a position (160).
TEST(Uchm, RecordsHeaderAndChecksumsFollowTheLayout) {
  const auto objects = warningChartObjects(twoWarnings(), kNow);
  const ChartFile f = writeUchm(objects, "NAVWARN TEST", kNow);
  EXPECT_EQ(f.name, "NAVWARN TEST.uchm");
  // ext1 differs from ext0 only in its last byte, set to 1; the line and its vertices carry ext1,
  // the symbol and the label ext0.
  const std::string ext0(8, '\0'), ext1("\0\0\0\0\0\0\0\1", 8);
  const auto common = [&](std::uint32_t type, const std::string& comment, const std::string& ext) {
    return le32(type) + le32(100000000) + le32(1000) + pad(comment, 64) + ext;
  };
  std::string records;
  // Symbol: the point warning.
  records += common(18, "NAV I 0412/26", ext0) + pad("~WARN__1", 11) + std::string(1, '\x08') + pos(51.25, 1.5);
  // Line with two vertices, then its label at the mid-length point.
  records += common(16, "NAV I 0100/26", ext1) + le32(2);
  // The style bytes 2, 4, 9 match the Type, Width and ColorNo columns of the CSV writer's line
  // rows.
  for (const auto& [lat, lon] : {std::pair{50.0, 2.0}, std::pair{50.5, 3.0}})
    records += pad("NAV I 0100/26", 64) + ext1 + std::string("\x02\x04\x09\x00", 4) + pos(lat, lon);
  // The label record has an empty comment and carries its text in the later 64-byte field instead.
  records += common(11, "", ext0) + std::string("\x08\x12\x00\x00", 4) + pad("NAV I 0100/26", 64) + pos(50.25, 2.5);
  ASSERT_EQ(records.size(), 104u + 88 + 2 * 84 + 160);
  // The header is 64+4+4+132 bytes plus its own CRC, 208 in all; the length field is 208 + 520 =
  // 728, the file without its trailing 4-byte CRC.
  std::string header = pad("User Map File Version 1.1", 64) + le32(static_cast<std::uint32_t>(208 + records.size())) +
                       le32(static_cast<std::uint32_t>(kNow / 1000)) + std::string(132, '\0');
  // CRC over the first 204 header bytes, appended as the header's last field; the trailing CRC
  // covers the records only.
  header += le32(zcrc(header));
  EXPECT_EQ(f.data, header + records + le32(zcrc(records)));
}

// Each pair is a chart name and the expected base; in every listed case the result is upper case
// without spaces and at most eight characters, and an empty name falls back to USERMAP.
TEST(Uch, FileNamesFitTheOlderUnits) {
  const std::pair<const char*, const char*> cases[] = {
      {"ENV ECA RTM-SIN", "ECA"},         {"NAVWARN 100NM RTM-SIN", "NAVWARN"}, {"NAVWARN II 2026-10-18", "NAVII"},
      {"NAVWARN WORLD 2026-12-14", "NAVWORLD"}, {"SEC RTM-SIN", "SECZONES"},  {"ENV RTM-SIN", "ENVZONES"},
      {"my zones", "MYZONES"},            {"", "USERMAP"}};
  for (const auto& [name, base] : cases) EXPECT_EQ(uchFileBase(name), base) << name;
}

// 300 vertices at 0.01° steps along 50°N, from 0°E to 2.99°E, more than the record holds, so the
// writer resamples them.
TEST(Uch, LongWarningLineIsResampledTo255VerticesKeepingBothEnds) {
  NavWarning w;
  w.id = "long";
  w.area = "I";
  w.series = "NAVAREA I";
  w.number = 3;
  w.year = 2026;
  w.text = "LINE.";
  WarnFeature f{'l', {}, 0};
  for (int i = 0; i < 300; ++i) f.coords.push_back({i * 0.01, 50});
  w.features = {f};
  const std::string d = writeUch(warningChartObjects({w}, kNow), "NAVWARN I", kNow, kFeed).data;
  // Header 144, then the line record: 76 common bytes, style, width, colour, 0, u16 0, u16 n.
  ASSERT_GT(d.size(), 144u + 84);
  // Record type 3 opens the first record right after the 144-byte header.
  EXPECT_EQ(d.substr(144, 4), le32(3));
  // The vertex count is a little-endian u16 at bytes 82 and 83 of the record.
  const unsigned n = static_cast<unsigned char>(d[144 + 82]) | static_cast<unsigned char>(d[144 + 83]) << 8;
  EXPECT_EQ(n, 255u);
  EXPECT_EQ(d.substr(144 + 84, 8), pos(50, 0));
  // Vertex 254, the last of 255, sits 254 × 8 bytes after the first and still holds the original
  // end at 2.99°E.
  EXPECT_EQ(d.substr(144 + 84 + 254 * 8, 8), pos(50, 2.99));
  // The file starts with its own total length.
  EXPECT_EQ(d.substr(0, 4), le32(static_cast<std::uint32_t>(d.size())));
}

// The point becomes a label only (labelStyle 2), while the line gets a line element plus a
// labelStyle 1 label at its mid-length point; all lines are written before the labels. Names drop
// the zero padding used in the CSV ("100/26"), positions are decimal degrees with six places, and
// the description joins the part of the title after its first full stop with the cancel date
// through the newline entity &#10;.
TEST(Furuno, WritesLinesThenLabelsWithDescriptionsAndCancelLine) {
  const auto objects = warningChartObjects(twoWarnings(), kNow);
  const auto files = writeFurunoXml(objects, {"NAVWARN TEST", kFeed, kNow, "2026-12-14"});
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "NAVWARN TEST.xml");
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!--userchart node-->\n"
      "<userchart name=\"NAVWARN TEST\" description=\"NAVWARN TEST in force 14-DEC-2026 0600Z from Korvanta\" version=\"1.0\">\n"
      "  <!--userchart line-->\n"
      "  <lines>\n"
      "    <line name=\"Navarea I 100/26\" description=\"Cable laying&#10;Cancel 31-JAN-27\">\n"
      "      <position>\n"
      "        <vertex id=\"1\" latitude=\"50.000000\" longitude=\"2.000000\"/>\n"
      "        <vertex id=\"2\" latitude=\"50.500000\" longitude=\"3.000000\"/>\n"
      "      </position>\n"
      "      <attribute lineType=\"2\"/>\n"
      "      <type checkDanger=\"1\" displayRadar=\"0\" hasNotes=\"0\" rangeOfNotes=\"1.000000\"/>\n"
      "    </line>\n"
      "  </lines>\n"
      "  <!--userchart label-->\n"
      "  <labels>\n"
      "    <label name=\"Navarea I 412/26\" description=\"Survey vessel\">\n"
      "      <position>\n"
      "        <vertex id=\"1\" latitude=\"51.250000\" longitude=\"1.500000\"/>\n"
      "      </position>\n"
      "      <attribute labelStyle=\"2\" labelText=\"Navarea I 412/26\"/>\n"
      "      <type checkDanger=\"0\" displayRadar=\"0\"/>\n"
      "    </label>\n"
      "    <label name=\"Navarea I 100/26\" description=\"Cable laying&#10;Cancel 31-JAN-27\">\n"
      "      <position>\n"
      "        <vertex id=\"1\" latitude=\"50.250000\" longitude=\"2.500000\"/>\n"
      "      </position>\n"
      "      <attribute labelStyle=\"1\" labelText=\"Navarea I 100/26\"/>\n"
      "      <type checkDanger=\"0\" displayRadar=\"0\"/>\n"
      "    </label>\n"
      "  </labels>\n"
      "</userchart>\n";
  EXPECT_EQ(files[0].data, expected);
}

// Counts "<vertex " tags; stepping at past each hit keeps the search from finding the same tag
// again.
std::size_t vertices(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = s.find("<vertex ", at)) != std::string::npos; ++at) ++n;
  return n;
}

// The id "l" plus the number keeps the warnings distinct; each position steps 0.001° in both
// longitude and latitude from 0°E 50°N.
NavWarning lineWarning(int number, int coords) {
  NavWarning w;
  w.id = "l" + std::to_string(number);
  w.area = "I";
  w.series = "NAVAREA I";
  w.number = number;
  w.year = 2026;
  w.text = "LINE.";
  WarnFeature f{'l', {}, 0};
  for (int i = 0; i < coords; ++i) f.coords.push_back({i * 0.001, 50 + i * 0.001});
  w.features = {f};
  return w;
}

// Positions per group are 150, 150 and 100. Two groups of 150 would make 300, over 280, so one
// group of 150 fills the first file and the other two share the second, 150 + 100 = 250.
TEST(Furuno, GroupsArePackedIntoFilesOfAtMost280Positions) {
  // A line of n positions and its label make n + 1 positions.
  const auto three = writeFurunoXml(warningChartObjects({lineWarning(3, 149), lineWarning(2, 149), lineWarning(1, 99)}, kNow),
                                    {"NAVWARN TEST", kFeed, kNow, "2026-12-14"});
  ASSERT_EQ(three.size(), 2u);
  EXPECT_EQ(vertices(three[0].data), 150u);
  EXPECT_EQ(vertices(three[1].data), 250u);
  // With more than one file, the first file name ends in _Part1 and the second chart inside is
  // named "NAVWARN TEST Part 2".
  EXPECT_EQ(three[0].name, "NAVWARN TEST_Part1.xml");
  EXPECT_NE(three[1].data.find("name=\"NAVWARN TEST Part 2\""), std::string::npos);

  // A line of 599 positions cannot fit one file, so it is cut into pieces that each fit the 280
  // limit together with their label.
  const auto long600 = writeFurunoXml(warningChartObjects({lineWarning(9, 599)}, kNow), {"NAVWARN TEST", kFeed, kNow, "2026-12-14"});
  ASSERT_EQ(long600.size(), 3u);
  EXPECT_EQ(vertices(long600[0].data), 280u);  // 279 line positions and the label
  // Consecutive pieces share their end positions.
  const auto lastVertex = [](const std::string& s) {
    const std::size_t at = s.rfind("<vertex ");
    return s.substr(s.find("latitude", at), s.find("/>", at) - s.find("latitude", at));
  };
  // Finds the first vertex after the first <line element, so header and label vertices are
  // skipped.
  const auto firstLineVertex = [](const std::string& s) {
    const std::size_t at = s.find("<vertex ", s.find("<line "));
    return s.substr(s.find("latitude", at), s.find("/>", at) - s.find("latitude", at));
  };
  // Cutting at </line> keeps the first file's labels out, so rfind lands on the line's own last
  // vertex.
  const std::string firstLine = long600[0].data.substr(0, long600[0].data.find("</line>"));
  EXPECT_EQ(lastVertex(firstLine), firstLineVertex(long600[1].data));
}


// Two bytes, low first; wideZ below turns ASCII into UTF-16LE code units and ends with a zero
// unit.
std::string le16(unsigned v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}; }
std::string wideZ(std::string_view ascii) {
  std::string s;
  for (const char c : ascii) s += le16(static_cast<unsigned char>(c));
  return s + le16(0);
}
// Reads two hex digits per byte; a lone trailing digit is ignored.
std::string hexBytes(std::string_view hex) {
  std::string s;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) s += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return s;
}

TEST(Transas, AiFileFollowsTheLayoutWithSeededIds) {
  std::vector<NavWarning> ws = twoWarnings();
  ws.erase(ws.begin());  // the point warning only
  const auto objects = warningChartObjects(ws, kNow);
  ASSERT_EQ(objects.size(), 1u);
  // The ids of "NAVWARN TEST|{kNow}", worked out with a separate FNV-1a / Mulberry32 script.
  const std::string ids[3] = {hexBytes("519efee4997b2740ac4dcdec69452701"), hexBytes("aa1f7cbf67970043bd0371bc5beeeba4"),
                              hexBytes("cf3d99b13619aa4d8da17f16a751286d")};
  // A 16-byte field: tag byte, NUL-terminated name, one zero byte, the length 16 and then the
  // bytes.
  const auto bytesField = [](const std::string& name, const std::string& b) {
    return std::string(1, '\xc1') + name + std::string(1, '\0') + std::string(1, '\0') + le32(16) + b;
  };
  // The three ids open and close the field list, in the same order both times.
  const std::vector<std::string> fields{bytesField("root_id", ids[0]),
                                        bytesField("version_id", ids[1]),
                                        bytesField("data_state_id", ids[2]),
                                        std::string(1, '\xc8') + std::string("Comment\0", 8) + le16(0),
                                        std::string(1, '\xc3') + std::string("DangerFlag\0", 11) + le32(0),
                                        std::string(1, '\xc7') + std::string("format\0AddInfo\0", 15),
                                        bytesField("root_id", ids[0]),
                                        bytesField("version_id", ids[1]),
                                        bytesField("data_state_id", ids[2])};
  std::string body;
  // Offsets start after the length, count and offset table (8 + 4 × 9 = 44) and run through the
  // body; the final value of at is then written as the header's length.
  std::size_t at = 8 + 4 * fields.size();
  std::string offsets;
  for (const auto& f : fields) offsets += le32(static_cast<std::uint32_t>(at)), at += f.size(), body += f;
  const std::string header = std::string(1, '\xca') + std::string("Chart Header\0", 13) + le32(static_cast<std::uint32_t>(at)) +
                             le32(static_cast<std::uint32_t>(fields.size())) + offsets + body;
  // The point's blob: 8 attributes, texts from byte 88, then the position.
  const std::string note = "NAV I 0412/26\r\nIssued 101200Z DEC 26.\r\nDOVER STRAIT.\r\nSURVEY VESSEL AT WORK.";
  std::string texts;
  std::vector<std::uint32_t> textAt;
  // The texts are the label and the note in UTF-16 (the note with one extra zero byte), two copies
  // of the export time as 8-bit text, and an empty wide string.
  for (const std::string& t : {wideZ("NAV I 0412/26"), wideZ(note) + std::string(1, '\0'), std::string("26-12-14 08:00\0", 15),
                               std::string("26-12-14 08:00\0", 15), wideZ("")}) {
    // Each text attribute holds that text's offset inside the blob; texts start at 88, so the
    // first is 88 and each next one follows its predecessor's bytes.
    textAt.push_back(static_cast<std::uint32_t>(88 + texts.size()));
    texts += t;
  }
  // One attribute is 7 bytes: a u16 id, a u32 value and a type byte.
  const auto attr = [](unsigned id, std::uint32_t value, unsigned type) { return le16(id) + le32(value) + std::string(1, static_cast<char>(type)); };
  // The fixed part before the texts adds up to 88: 24 bytes of leading fields, 8 attributes × 7 =
  // 56, and 8 zero bytes; the u32 after le32(1) is the offset of the position, right after the
  // texts.
  std::string blob = le16(4) + le32(0) + le32(3) + le32(0x5800C00E) + le32(1) + le32(static_cast<std::uint32_t>(88 + texts.size())) + le16(8) +
                     attr(2, 80, 5) + attr(8, 11, 4) + attr(1, 0, 1) + attr(4, textAt[0], 7) + attr(3, textAt[1], 7) +
                     attr(9, textAt[2], 6) + attr(13, textAt[3], 6) + attr(5, textAt[4], 7) + std::string(8, '\0') + texts +
                     le32(18450000) + le32(540000);
  const std::string len = le32(static_cast<std::uint32_t>(blob.size()));
  // The length placeholder at bytes 2 to 5 is filled only once the blob is complete, since it
  // holds the blob's own full size.
  blob.replace(2, 4, len);
  // The file is the header's length and header, then the blob's length and blob, then eight u32
  // values that close it.
  const std::string expected = le32(static_cast<std::uint32_t>(header.size())) + header + le32(static_cast<std::uint32_t>(blob.size())) + blob +
                               le32(1) + le32(0) + le32(3) + le32(4) + le32(1) + le32(4) + le32(0) + le32(1);
  EXPECT_EQ(transasAi(objects, "NAVWARN TEST", kNow), expected);
  // The .aiz wraps the same output in a zip holding one .ai entry, read back here with readZip and
  // zlib inflation.
  const ChartFile aiz = writeTransasAiz(objects, "NAVWARN TEST", kNow);
  EXPECT_EQ(aiz.name, "NAVWARN TEST.aiz");
  const ZipRead zip = readZip(aiz.data, {zlibInflate});
  ASSERT_EQ(zip.files.size(), 1u);
  EXPECT_EQ(zip.files[0].name, "NAVWARN TEST.ai");
}

TEST(Transas, LongNotesAreShortenedWithTheSuffix) {
  UserChartObject o;
  o.note = std::string(5000, 'A');
  // Every 71st character becomes a newline, so the text is lines of exactly 70 letters, far longer
  // than the note limit.
  for (std::size_t i = 70; i < o.note.size(); i += 71) o.note[i] = '\n';
  // Each \n comes back as \r\n in the UTF-16 note, which the two-unit check at the end relies on.
  const std::u16string note = transasNote(o);
  EXPECT_LE(note.size(), kTransasNoteUnits);
  const std::u16string suffix = u"\r\n... TEXT SHORTENED FOR THIS FILE - SEE THE FULL WARNING";
  ASSERT_GE(note.size(), suffix.size());
  EXPECT_EQ(note.substr(note.size() - suffix.size()), suffix);
  // Cut back to a line end: the text before the suffix ends with a whole line of 70 letters.
  EXPECT_EQ(note.substr(note.size() - suffix.size() - 72, 2), u"\r\n");
}


// sha1 is checked against the standard "abc" vector and a longer multi-block input, then uuid5
// against a known version-5 result in the DNS namespace.
TEST(Sperry, NameBasedIdsMatchRfc4122Version5) {
  const auto hex = [](const std::array<std::uint8_t, 20>& d) {
    std::string s;
    // High nibble first, then low.
    for (const auto b : d) s += "0123456789abcdef"[b >> 4], s += "0123456789abcdef"[b & 15];
    return s;
  };
  EXPECT_EQ(hex(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hex(sha1(std::string(1000, 'a'))), "291e9a6c66994949b57ba5e650361e98fc36b1ba");
  const std::array<std::uint8_t, 16> dns{0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1, 0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
  EXPECT_EQ(uuid5(dns, "python.org"), "886313e1-3b8a-5372-9b90-0c9aee199e5d");
  // Short values print plainly; very small or large ones switch to E notation with a sign and at
  // least two exponent digits: 1e-5 gives 1E-05 and -2.5e20 gives -2.5E+20.
  const std::pair<double, const char*> numbers[] = {{0, "0"}, {0.5, "0.5"}, {1e-5, "1E-05"}, {1e15, "1E+15"}, {-2.5e20, "-2.5E+20"},
                                                    {123456.75, "123456.75"}};
  for (const auto& [v, text] : numbers) EXPECT_EQ(sperryNumber(v), text) << v;
}

// Positions are in radians, latitude first: 51.25° × π/180 = 0.8944812416470939 and 1.5° gives
// 0.026179938779914945, and a single point's minimum and maximum are equal. Times print with
// +00:00, the date-dependent start and end both sit at midnight of the export day, and the note
// keeps bare \n between lines.
TEST(Sperry, PointWarningIsOneObjectBlockOfTheLayer) {
  std::vector<NavWarning> ws = twoWarnings();
  ws.erase(ws.begin());
  const ChartFile f = writeSperryUpdate(warningChartObjects(ws, kNow), "NAVWARN TEST", kNow);
  EXPECT_EQ(f.name, "NAVWARN TEST.update");
  // Ids worked out with Python's uuid module: the namespace is uuid5(URL, "https://korvanta.app/sperry-update").
  const std::string block =
      "  <Objects>\r\n"
      "    <ObjectId>b34cbda4-bfad-5ddc-b7d1-3a34ff3ead80</ObjectId>\r\n"
      "    <Type>CHINFO09</Type>\r\n"
      "    <LatMin>0.8944812416470939</LatMin>\r\n"
      "    <LonMin>0.026179938779914945</LonMin>\r\n"
      "    <LatMax>0.8944812416470939</LatMax>\r\n"
      "    <LonMax>0.026179938779914945</LonMax>\r\n"
      "    <LayerId>dc7f5a37-d984-51cf-a32e-d0d40fa029f2</LayerId>\r\n"
      "    <Vertices>0.8944812416470939,0.026179938779914945</Vertices>\r\n"
      "    <Rotation>0</Rotation>\r\n"
      "    <CreateTime>2026-12-14T08:00:00+00:00</CreateTime>\r\n"
      "    <CreateShip />\r\n"
      "    <ModifyTime>2026-12-14T08:00:00+00:00</ModifyTime>\r\n"
      "    <ModifyUser />\r\n"
      "    <Name />\r\n"
      "    <Label>NAV I 0412/26</Label>\r\n"
      "    <Note>NAV I 0412/26\nIssued 101200Z DEC 26.\nDOVER STRAIT.\nSURVEY VESSEL AT WORK.</Note>\r\n"
      "    <ChartEdition>-1</ChartEdition>\r\n"
      "    <Archived>false</Archived>\r\n"
      "    <TimeLabel />\r\n"
      "    <DateDependentType>0</DateDependentType>\r\n"
      "    <DateDependentStart>2026-12-14T00:00:00+00:00</DateDependentStart>\r\n"
      "    <DateDependentEnd>2026-12-14T00:00:00+00:00</DateDependentEnd>\r\n"
      "    <HasLight>false</HasLight>\r\n"
      "    <S57Attributes />\r\n"
      "    <CustomLineColor>RadarMapNInfo</CustomLineColor>\r\n"
      "    <LineStyle>Solid</LineStyle>\r\n"
      "    <LineWeight>Regular</LineWeight>\r\n"
      "    <LineArrowType>None</LineArrowType>\r\n"
      "    <ShowArrowsAtStart>false</ShowArrowsAtStart>\r\n"
      "    <ShowArrowsAtEnd>false</ShowArrowsAtEnd>\r\n"
      "    <FillColor>RadarMapNInfo</FillColor>\r\n"
      "    <FillPattern>Solid</FillPattern>\r\n"
      "    <Opacity>Medium</Opacity>\r\n"
      "    <Altitudes>0</Altitudes>\r\n"
      "  </Objects>\r\n"
      "  <Layers>\r\n"
      "    <Id>dc7f5a37-d984-51cf-a32e-d0d40fa029f2</Id>\r\n"
      "    <Name>NAVWARN TEST</Name>\r\n"
      "    <Description />\r\n"
      "  </Layers>\r\n"
      "</NewDataSet>";
  // The object block and the layer close the file, so only the tail of the data is compared.
  ASSERT_GE(f.data.size(), block.size());
  EXPECT_EQ(f.data.substr(f.data.size() - block.size()), block);
  EXPECT_TRUE(f.data.starts_with("<NewDataSet>\r\n  <xs:schema id=\"NewDataSet\""));
  EXPECT_NE(f.data.find("<xs:element name=\"ObjectId\" msdata:DataType=\"System.Guid, mscorlib, Version=4.0.0.0, Culture=neutral, "
                        "PublicKeyToken=b77a5c561934e089\" type=\"xs:string\" />"),
            std::string::npos);
}

TEST(Sperry, CollidingIdsGetACounterBeforeHashing) {
  // Two objects of one source with the same index can only come from a repeated source id.
  NavWarning a = twoWarnings()[1];
  const auto objects = warningChartObjects({a}, kNow);
  // The objects are the point, a copy renamed "other", and the point again; the third repeats the
  // first's source id and index, so its id is hashed with a counter and differs, while the first
  // keeps the same id as in the previous test.
  std::vector<UserChartObject> split{objects[0]};
  split.push_back(objects[0]);
  split[1].warningId = "other";
  split.push_back(objects[0]);  // "w-point" again after another source: index 0 again, collides
  const std::string data = writeSperryUpdate(split, "NAVWARN TEST", kNow).data;
  EXPECT_NE(data.find("<ObjectId>b34cbda4-bfad-5ddc-b7d1-3a34ff3ead80</ObjectId>"), std::string::npos);
  EXPECT_NE(data.find("<ObjectId>17c4601a-dcd2-5992-9859-ab03b96054c0</ObjectId>"), std::string::npos);
}

// ---- GIS files, read back by GDAL ----

bool haveTool(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }
// Runs the command and collects its standard output until fread returns zero; if popen fails the
// result is empty, so the caller's find checks fail.
std::string output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Five warnings: the two above, a 5 nm circle round 12°E 37°N with 400 characters of text, one
// with no position, and one whose cancel time lies before kNow.
std::vector<NavWarning> gisWarnings() {
  auto ws = twoWarnings();
  NavWarning circle;
  circle.id = "w-circle";
  circle.area = "III";
  circle.series = "NAVAREA III";
  circle.number = 50;
  circle.year = 2026;
  circle.title = "SICILY. Firing";
  // Long enough that the shapefile writer cuts it and sets TEXT_CUT.
  circle.text = std::string(400, 'X');
  circle.features = {WarnFeature{'c', {{12, 37}}, 5}};
  NavWarning textOnly;
  textOnly.id = "w-text";
  textOnly.area = "III";
  textOnly.series = "NAVAREA III";
  textOnly.number = 49;
  textOnly.year = 2026;
  textOnly.text = "NO POSITION.";
  NavWarning cancelled = textOnly;
  cancelled.id = "w-gone";
  cancelled.number = 1;
  cancelled.cancelsMs = ms("2026-12-01T00:00:00Z");
  ws.insert(ws.end(), {circle, textOnly, cancelled});
  return ws;
}

// One expected ogrinfo summary: the layer to open, its feature count, an optional geometry text
// (empty skips that check) and field lines that must appear.
struct GisCase {
  const char* format;
  const char* layer;
  int features;
  const char* geometry;
  std::vector<const char*> fields;
};

TEST(GisExports, OgrinfoReadsEveryWarningsFile) {
  if (!haveTool("ogrinfo")) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
  services::NavwarnFeed feed;
  feed.generatedMs = kFeed;
  const WarningsExport in{&feed, gisWarnings(), "NAVWARN TEST", kNow};
  // A fixed directory under the temp path, emptied first so files from an earlier run cannot
  // satisfy the checks.
  const fs::path dir = fs::temp_directory_path() / "korvanta_gis_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // GPX gives two layers, so its file is checked twice under different layer names.
  const GisCase cases[] = {
      {"geojson", "NAVWARN TEST", 4, "Unknown (any)", {"id: String", "navarea: String", "radius_nm: ", "positions: String"}},
      {"kml", "NAVAREA I (2)", 2, "", {"Name: String"}},
      {"gpx", "tracks", 2, "Multi Line String", {}},
      {"gpx", "waypoints", 2, "Point", {}},
  };
  for (const GisCase& c : cases) {
    const ChartExport ex = exportWarnings(c.format, in);
    ASSERT_TRUE(ex.error.empty()) << ex.error;
    ASSERT_EQ(ex.files.size(), 1u);
    const fs::path file = dir / ex.files[0].name;
    std::ofstream(file, std::ios::binary) << ex.files[0].data;
    // -ro opens read-only and -so prints only the layer summary; stderr is merged so ogrinfo's
    // errors show in the trace.
    const std::string info = output("ogrinfo -ro -so '" + file.string() + "' '" + c.layer + "' 2>&1");
    SCOPED_TRACE(std::string(c.format) + " " + c.layer + "\n" + info);
    EXPECT_NE(info.find("Feature Count: " + std::to_string(c.features)), std::string::npos);
    // The empty KML geometry string has a zero first character, which skips this check.
    if (*c.geometry) {
      EXPECT_NE(info.find(std::string("Geometry: ") + c.geometry), std::string::npos);
    }
    for (const char* field : c.fields) EXPECT_NE(info.find(field), std::string::npos) << field;
  }
  // Line, point, circle and the text-only warning are in force (4), the text-only one is also
  // counted on its own, and the one cancelled before kNow is counted as cancelled only.
  const ChartExport counts = exportWarnings("geojson", in);
  EXPECT_EQ(counts.inForce, 4u);
  EXPECT_EQ(counts.textOnly, 1u);
  EXPECT_EQ(counts.cancelled, 1u);
}

TEST(GisExports, ShapefileBundleHasLayersFieldsAndTheCutText) {
  if (!haveTool("ogrinfo")) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
  services::NavwarnFeed feed;
  feed.generatedMs = kFeed;
  const ChartExport ex = exportWarnings("shapefile", {&feed, gisWarnings(), "NAVWARN TEST", kNow});
  ASSERT_EQ(ex.files.size(), 1u);
  EXPECT_EQ(ex.files[0].name, "NAVWARN TEST shapefile.zip");
  const ZipRead zip = readZip(ex.files[0].data, {zlibInflate});
  ASSERT_TRUE(zip.error.empty()) << zip.error;
  std::vector<std::string> names;
  for (const auto& f : zip.files) names.push_back(f.name);
  // Spaces in the chart name become underscores; each of the three layers has five files, and the
  // README comes last.
  const std::vector<std::string> want{"NAVWARN_TEST_points.shp", "NAVWARN_TEST_points.shx", "NAVWARN_TEST_points.dbf",
                                      "NAVWARN_TEST_points.prj", "NAVWARN_TEST_points.cpg", "NAVWARN_TEST_lines.shp",
                                      "NAVWARN_TEST_lines.shx",  "NAVWARN_TEST_lines.dbf",  "NAVWARN_TEST_lines.prj",
                                      "NAVWARN_TEST_lines.cpg",  "NAVWARN_TEST_areas.shp",  "NAVWARN_TEST_areas.shx",
                                      "NAVWARN_TEST_areas.dbf",  "NAVWARN_TEST_areas.prj",  "NAVWARN_TEST_areas.cpg",
                                      "NAVWARN_TEST_README.txt"};
  EXPECT_EQ(names, want);
  const fs::path dir = fs::temp_directory_path() / "korvanta_shp_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Entries are written flat into one directory so ogrinfo finds each .shp beside its .shx, .dbf,
  // .prj and .cpg.
  for (const auto& f : zip.files) std::ofstream(dir / f.name, std::ios::binary) << f.data;
  // Each layer holds one feature: the point, the line and the circle drawn as a polygon; the
  // text-only and cancelled warnings have no features and appear in none.
  const std::pair<const char*, std::pair<int, const char*>> layers[] = {
      {"NAVWARN_TEST_points", {1, "Point"}}, {"NAVWARN_TEST_lines", {1, "Line String"}}, {"NAVWARN_TEST_areas", {1, "Polygon"}}};
  for (const auto& [layer, want2] : layers) {
    const std::string info = output("ogrinfo -ro -so '" + (dir / (std::string(layer) + ".shp")).string() + "' '" + layer + "' 2>&1");
    SCOPED_TRACE(info);
    EXPECT_NE(info.find("Feature Count: " + std::to_string(want2.first)), std::string::npos);
    EXPECT_NE(info.find(std::string("Geometry: ") + want2.second), std::string::npos);
    for (const char* field : {"WARN_ID: String", "NUMBER: Integer", "RELAY: String", "TEXT: String", "TEXT_CUT: String", "SOURCE: String"})
      EXPECT_NE(info.find(field), std::string::npos) << field;
  }
  // -al lists every feature with its fields and geometry, which the text checks below search.
  const std::string areas = output("ogrinfo -ro -al '" + (dir / "NAVWARN_TEST_areas.shp").string() + "' 2>&1");
  EXPECT_NE(areas.find("RADIUS_NM (Real) = 5.000"), std::string::npos) << areas;
  EXPECT_NE(areas.find("TEXT_CUT (String) = T"), std::string::npos);
  // The 400-character text is stored as 251 X's followed by "...", 254 characters, with TEXT_CUT
  // set to T.
  EXPECT_NE(areas.find(std::string(251, 'X') + "..."), std::string::npos);
  // The 64-gon is closed: 65 positions.
  std::size_t commas = 0;
  const std::size_t poly = areas.find("POLYGON ((");
  ASSERT_NE(poly, std::string::npos);
  // n positions in the ring are separated by n − 1 commas, counted up to the first closing
  // parenthesis.
  for (std::size_t i = poly; i < areas.size() && areas[i] != ')'; ++i) commas += areas[i] == ',';
  EXPECT_EQ(commas + 1, 65u);
  // The README is the last entry, as the name list above requires.
  const std::string readme = zip.files.back().data;
  EXPECT_NE(readme.find("1 warnings give no position (text only) and are not in these layers.\r\n"), std::string::npos);
}

// The same square across 180° that the CSV writer splits into two areas comes out of the GeoJSON
// writer as a MultiPolygon.
TEST(GisExports, GeoJsonAreaAcross180IsAMultiPolygon) {
  NavWarning w;
  w.id = "d";
  w.area = "XI";
  w.series = "NAVAREA XI";
  w.number = 7;
  w.year = 2026;
  w.text = "AREA.";
  w.features = {WarnFeature{'a', {{179, 10}, {-179, 10}, {-179, 11}, {179, 11}}, 0}};
  const std::string json = warningsGeoJson({nullptr, {w}, "X", kNow}).data;
  EXPECT_NE(json.find("\"type\": \"MultiPolygon\""), std::string::npos) << json;
}

TEST(GisExports, UnknownFormatsAreRefusedByName) {
  // Default inputs are enough, since the format name is rejected first and quoted in the error.
  EXPECT_EQ(exportWarnings("dxf", {}).error, "unknown warning export format \"dxf\"");
  EXPECT_EQ(exportZones("dxf", {}).error, "unknown zone export format \"dxf\"");
}

TEST(GisExports, ZoneShapefileAndGeoJsonAreReadByOgrinfo) {
  if (!haveTool("ogrinfo")) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
  zones::RiskZoneSet set;
  // The ECA zone is one closed ring; the HRA zone below has two open triangles.
  set.zones.push_back(zones::makeRiskZone("eca-test", "Test ECA", "eca", {{{0, 50}, {2, 50}, {2, 52}, {0, 52}, {0, 50}}}));
  set.zones.push_back(zones::makeRiskZone("hra-test", "Test HRA", "hra", {{{50, 10}, {52, 10}, {52, 12}}, {{60, 10}, {61, 10}, {61, 11}}}));
  const ZonesExport in{&set, {0, 1}, "ENV TEST", kNow, "2026-12-14"};
  const fs::path dir = fs::temp_directory_path() / "korvanta_zone_gis_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const ChartFile shp = zonesShapefile(in);
  const ZipRead zip = readZip(shp.data, {zlibInflate});
  ASSERT_TRUE(zip.error.empty()) << zip.error;
  for (const auto& f : zip.files) std::ofstream(dir / f.name, std::ios::binary) << f.data;
  // The two-part zone gives two features, so the total is 3, with PART_NO among the fields.
  const std::string info = output("ogrinfo -ro -so '" + (dir / "ENV_TEST_zones.shp").string() + "' ENV_TEST_zones 2>&1");
  EXPECT_NE(info.find("Feature Count: 3"), std::string::npos) << info;
  EXPECT_NE(info.find("Geometry: Polygon"), std::string::npos) << info;
  for (const char* field : {"ZONE_ID: String", "CATEGORY: String", "DANGER: String", "PART_NO: Integer", "CREDIT: String"})
    EXPECT_NE(info.find(field), std::string::npos) << field;
  const ChartFile gj = zonesGeoJson(in);
  std::ofstream(dir / gj.name, std::ios::binary) << gj.data;
  // The GeoJSON layer carries the chart name with its space and holds 2 features, one per zone.
  const std::string g = output("ogrinfo -ro -so '" + (dir / gj.name).string() + "' 'ENV TEST' 2>&1");
  EXPECT_NE(g.find("Feature Count: 2"), std::string::npos) << g;
}

}  // namespace
}  // namespace korvanta::exchange
