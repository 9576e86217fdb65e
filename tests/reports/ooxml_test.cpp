// The Word writer: escaping, run and paragraph properties, the package's parts and their order,
// the embedded fonts' obfuscation, and the voyage report document read back from its ZIP.
#include "reports/ooxml.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "exchange/xml_read.hpp"
#include "exchange/zip.hpp"
#include "exchange/zip_inflate.hpp"
#include "reports/report_fixtures.hpp"
#include "reports/voyage_docx.hpp"

namespace korvanta::reports {
namespace {

std::vector<exchange::ZipFile> unzip(const std::string& bytes) {
  const exchange::ZipRead read = exchange::readZip(bytes, {.inflate = exchange::zlibInflate});
  EXPECT_EQ(read.error, "");
  return read.files;
}

std::vector<std::string> names(const std::vector<exchange::ZipFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.name);
  return out;
}

const std::string& part(const std::vector<exchange::ZipFile>& files, std::string_view name) {
  const auto it = std::find_if(files.begin(), files.end(), [&](const exchange::ZipFile& f) { return f.name == name; });
  if (it == files.end()) throw std::runtime_error("no part " + std::string(name));
  return it->data;
}

docx::WordFonts wordFonts() {
  const FontSet& f = testFonts();
  return {f.at(Face::Disp).bytes(), f.at(Face::A500).bytes(), f.at(Face::A700).bytes(), f.at(Face::M400).bytes(), f.at(Face::M700).bytes()};
}

TEST(Ooxml, TextIsEscapedAndStrippedOfWhatXmlCannotHold) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"Rotterdam & <Europoort> \"A\"", "Rotterdam &amp; &lt;Europoort&gt; &quot;A&quot;"},
      {"a\x01\x08\x1f b", "a b"},
      {"tab\tline\ncr\r", "tab\tline\ncr\r"},
      {"\xEF\xBF\xBE\xEF\xBF\xBFx", "x"},  // U+FFFE, U+FFFF
      {"bad\xFF\xC3 byte", "bad byte"},     // not UTF-8
      {"S\xC3\xA3o Paulo \xEF\xBF\xBD", "S\xC3\xA3o Paulo \xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(docx::xmlText(c.in), c.out) << c.in;
}

TEST(Ooxml, RunsCarryTheFaceSizeSpacingAndSplitAtTabs) {
  const std::string r = docx::run("A\tB", {.face = Face::M700, .size = 12, .caps = true, .ls = 0.06});
  EXPECT_NE(r.find("w:ascii=\"JetBrains Mono\""), std::string::npos);
  EXPECT_NE(r.find("<w:b/><w:bCs/><w:caps/>"), std::string::npos);
  EXPECT_NE(r.find("<w:spacing w:val=\"11\"/>"), std::string::npos);  // 0.06 × 9 pt × 20
  EXPECT_NE(r.find("<w:sz w:val=\"18\"/>"), std::string::npos);       // 12 units = 9 pt
  EXPECT_EQ(std::count(r.begin(), r.end(), '\t'), 0);
  EXPECT_NE(r.find("<w:t xml:space=\"preserve\">A</w:t></w:r><w:r>"), std::string::npos);
  EXPECT_NE(r.find("<w:tab/>"), std::string::npos);
  EXPECT_EQ(docx::twips(40), 600);
  EXPECT_EQ(docx::columns({100, 100, 0}, 10706), (std::vector<int>{1500, 1500, 7706}));
}

TEST(Ooxml, SectionNumbersSizeTheirColumn) {
  // "XI" is estimated at (0.866 + 0.381 − 2 × 0.05) × 118 = 135 units: the column stays 181.
  EXPECT_NE(docx::sectionTitle("XI", "L", "T", true).find("<w:gridCol w:w=\"2715\"/>"), std::string::npos);
  // Three wide numerals overflow it: 3 × (0.866 − 0.05) × 118 + 18 = 306.9 units.
  EXPECT_NE(docx::sectionTitle("XXX", "L", "T", true).find("<w:gridCol w:w=\"4603\"/>"), std::string::npos);
  EXPECT_EQ(docx::sectionTitle("01", "L", "T", true).find("pageBreakBefore"), std::string::npos);
  EXPECT_NE(docx::sectionTitle("02", "L", "T", false).find("pageBreakBefore"), std::string::npos);
}

TEST(Ooxml, PackageHoldsItsPartsInOrderAndEveryPartIsWellFormed) {
  docx::Package p;
  p.body = docx::textPara("Body <text>", {});
  p.heading = "Voyage report\tR & D";
  p.footer = "Planned 14 Dec 2026";
  p.images.push_back({"rIdMap", "map.png", "\x89PNG"});
  const std::vector<exchange::ZipFile> plain = unzip(docx::packageBytes(p));
  EXPECT_EQ(names(plain), (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels", "word/document.xml",
                                                    "word/styles.xml", "word/settings.xml", "word/header1.xml", "word/footer1.xml",
                                                    "word/media/map.png"}));
  EXPECT_EQ(part(plain, "[Content_Types].xml").find("odttf"), std::string::npos);
  EXPECT_EQ(part(plain, "word/settings.xml").find("embedTrueTypeFonts"), std::string::npos);
  // The heading's TAB is a tab run of its own; the header keeps its two tab stops.
  const std::string& header = part(plain, "word/header1.xml");
  EXPECT_NE(header.find(">Voyage report</w:t>"), std::string::npos);
  EXPECT_NE(header.find(">R &amp; D</w:t>"), std::string::npos);
  EXPECT_EQ(std::count(header.begin(), header.end(), '\t'), 0);
  EXPECT_NE(header.find("<w:tab w:val=\"center\" w:pos=\"5353\"/><w:tab w:val=\"right\" w:pos=\"10706\"/>"), std::string::npos);
  EXPECT_NE(header.find(" PAGE \\# \"00\" "), std::string::npos);

  p.fonts = wordFonts();
  p.markPng = "\x89PNG mark";
  const std::vector<exchange::ZipFile> full = unzip(docx::packageBytes(p));
  EXPECT_EQ(full.size(), plain.size() + 2 + 5 + 2);  // font table and its rels, five fonts, header rels and mark
  EXPECT_NE(part(full, "[Content_Types].xml").find("Extension=\"odttf\""), std::string::npos);
  EXPECT_NE(part(full, "word/settings.xml").find("<w:embedTrueTypeFonts/>"), std::string::npos);
  EXPECT_NE(part(full, "word/_rels/header1.xml.rels").find("Target=\"media/mark.png\""), std::string::npos);
  for (const auto& f : full) {
    if (f.name.ends_with(".xml") || f.name.ends_with(".rels")) {
      EXPECT_TRUE(f.data.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>")) << f.name;
      EXPECT_TRUE(exchange::xml::parse(f.data).wellFormed) << f.name;
    }
  }
  // Each font: its first 32 bytes differ from the file, and XOR back with the key's reversed bytes.
  const std::string& table = part(full, "word/fontTable.xml");
  const docx::WordFonts fonts = wordFonts();
  const std::string* files[] = {&fonts.sans, &fonts.sansBold, &fonts.display, &fonts.mono, &fonts.monoBold};
  for (int n = 1; n <= 5; ++n) {
    const std::string key = docx::fontKey(static_cast<std::size_t>(n - 1));
    EXPECT_NE(table.find("r:id=\"rIdF" + std::to_string(n) + "\" w:fontKey=\"" + key + "\""), std::string::npos);
    const std::string& stored = part(full, "word/fonts/font" + std::to_string(n) + ".odttf");
    const std::string& original = *files[n - 1];
    ASSERT_EQ(stored.size(), original.size());
    EXPECT_NE(stored.substr(0, 32), original.substr(0, 32));
    EXPECT_EQ(stored.substr(32), original.substr(32));
    std::string hex;
    for (char c : key) {
      if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
    }
    for (std::size_t i = 0; i < 32; ++i) {
      const auto k = static_cast<unsigned char>(std::stoi(hex.substr(30 - 2 * (i % 16), 2), nullptr, 16));
      EXPECT_EQ(static_cast<unsigned char>(stored[i]) ^ k, static_cast<unsigned char>(original[i]));
    }
  }
}

TEST(VoyageDocx, PortNamesShrinkWithTheirLengthAndTextsFallBackWithoutPictures) {
  VoyageReport r;
  r.heading = "Voyage report \u00b7 A \u2192 B";
  r.plannedText = "Planned 14 Dec 2026";
  r.from.stop.name = "ROTTERDAMX";                      // 10 characters: Display 38
  r.to.stop.name = "Port of Somewhere Far Away <&>";  // 30 characters: Display 20
  r.via = {"Suez Canal"};
  r.totalNm = 8519;
  r.speedKn = 14;
  const std::vector<exchange::ZipFile> files = unzip(voyageDocx(r, {}));
  const std::string& doc = part(files, "word/document.xml");
  EXPECT_TRUE(exchange::xml::parse(doc).wellFormed);
  const auto sizeOf = [&](std::string_view text) {
    const std::size_t at = doc.find(std::string(">") + std::string(text) + "</w:t>");
    const std::size_t sz = doc.rfind("<w:sz w:val=\"", at);
    return doc.substr(sz + 13, doc.find('"', sz + 13) - sz - 13);
  };
  EXPECT_EQ(sizeOf("ROTTERDAMX"), "57");                          // 38 units = 28.5 pt
  EXPECT_EQ(sizeOf("Port of Somewhere Far Away &lt;&amp;&gt;"), "30");  // 20 units = 15 pt
  for (const char* t : {"The route map is in the PDF version of this report.", "Via Suez Canal", "C \u00b7 Strip map, by distance",
                        "B \u00b7 Where, by distance", "No ETD set", "feed not read", "No e-NP volume covers this track.", "8,519"}) {
    EXPECT_NE(doc.find(t), std::string::npos) << t;
  }
  EXPECT_EQ(names(files).size(), 8u);  // no pictures, fonts or mark
}

}  // namespace
}  // namespace korvanta::reports
