#include "exchange/sperry_chart.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <set>

#include "exchange/ascii_fold.hpp"
#include "exchange/xml_formats.hpp"
#include "text/utf8.hpp"

namespace korvanta::exchange {
namespace {

std::uint32_t rol(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

std::array<std::uint8_t, 16> parseUuid(std::string_view hex) {
  std::array<std::uint8_t, 16> out{};
  std::size_t k = 0;
  for (std::size_t i = 0; i + 1 < hex.size() && k < 16;) {
    if (hex[i] == '-') {
      ++i;
      continue;
    }
    out[k++] = static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    i += 2;
  }
  return out;
}

constexpr std::string_view kGuidType = "System.Guid, mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";
constexpr std::string_view kNoteSuffix = "\n… (text continues: see Korvanta)";

// Control characters other than TAB, LF and CR and U+FFFE/U+FFFF removed.
std::string cleanText(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const char32_t cp = text::nextCodePoint(s, i);
    if ((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0x7f || cp == 0xFFFE || cp == 0xFFFF) continue;
    text::appendUtf8(out, cp);
  }
  return out;
}

std::string oneLine(std::string_view s) {
  std::string out;
  bool gap = false;
  for (const char c : s) {
    if (c == '\t' || c == '\r' || c == '\n') {
      gap = true;
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

std::string trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(0, 1);
  return s;
}

// Cut to `n` characters (code points).
std::string cutChars(const std::string& s, std::size_t n) {
  std::size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    text::nextCodePoint(s, i);
    ++count;
  }
  return s.substr(0, i);
}
std::size_t charCount(const std::string& s) {
  std::size_t i = 0, n = 0;
  while (i < s.size()) text::nextCodePoint(s, i), ++n;
  return n;
}

std::string noteOf(const std::string& raw) {
  std::string note = cleanText(raw);
  constexpr std::size_t kMax = 999;
  if (charCount(note) <= kMax) return note;
  const std::size_t room = kMax - charCount(std::string(kNoteSuffix));
  std::string head = cutChars(note, room);
  const std::size_t lb = head.rfind('\n');
  if (lb != std::string::npos && charCount(head) - charCount(head.substr(0, lb)) <= 300) {
    head.resize(lb);
  } else if (const std::size_t sp = head.rfind(' '); sp != std::string::npos && charCount(head) - charCount(head.substr(0, sp)) <= 100) {
    head.resize(sp);
  }
  while (!head.empty() && std::isspace(static_cast<unsigned char>(head.back()))) head.pop_back();
  return head + std::string(kNoteSuffix);
}

std::string timeText(std::int64_t ms) {
  const std::string iso = isoUtc(ms);  // YYYY-MM-DDTHH:MM:SSZ
  std::string out = iso.substr(0, 19);
  const int frac = static_cast<int>(((ms % 1000) + 1000) % 1000);
  if (frac) {
    std::string f = fmt::format("{:03}", frac);
    while (f.back() == '0') f.pop_back();
    out += "." + f;
  }
  return out + "+00:00";
}

struct Field {
  std::string_view name, type, length;
  bool optional = false, guid = false;
};

void schemaLines(std::vector<std::string>& out) {
  const std::vector<Field> objects{
      {"ObjectId", "string", "", false, true}, {"Type", "string", "256"},       {"LatMin", "double", ""},
      {"LonMin", "double", ""},                {"LatMax", "double", ""},         {"LonMax", "double", ""},
      {"LayerId", "string", "", false, true},  {"Vertices", "string", "2147483647"}, {"Rotation", "double", ""},
      {"CreateTime", "dateTime", ""},          {"CreateShip", "string", "256"},  {"ModifyTime", "dateTime", ""},
      {"ModifyUser", "string", "256"},         {"Name", "string", "256", true},  {"Label", "string", "256", true},
      {"Note", "string", "1024", true},        {"ChartObjectInfo", "string", "1024", true}, {"ChartCell", "string", "256", true},
      {"ChartEdition", "int", "", true},       {"Archived", "boolean", "", true}, {"TimeLabel", "string", "256", true},
      {"DateDependentType", "int", "", true},  {"DateDependentStart", "dateTime", "", true}, {"DateDependentEnd", "dateTime", "", true},
      {"HasLight", "boolean", "", true},       {"S57Attributes", "string", "1024", true}, {"LineSegmentType", "string", "256", true},
      {"GeometryAttributes", "string", "1024", true}, {"CustomLineColor", "string", "256", true}, {"LineStyle", "string", "256", true},
      {"LineWeight", "string", "256", true},   {"LineArrowType", "string", "256", true}, {"ShowArrowsAtStart", "boolean", "", true},
      {"ShowArrowsAtEnd", "boolean", "", true}, {"FillColor", "string", "256", true}, {"FillPattern", "string", "256", true},
      {"Opacity", "string", "256", true},      {"Altitudes", "string", "2147483647", true}};
  const std::vector<Field> layers{{"Id", "string", "", false, true}, {"Name", "string", "256"}, {"Description", "string", "1024", true}};
  out.push_back(fmt::format("  <xs:schema id=\"NewDataSet\" xmlns=\"\" xmlns:xs=\"{}\" xmlns:msdata=\"urn:schemas-microsoft-com:xml-msdata\">",
                            kXsdNamespace));
  out.push_back("    <xs:element name=\"NewDataSet\" msdata:IsDataSet=\"true\" msdata:Locale=\"\">");
  out.push_back("      <xs:complexType>");
  out.push_back("        <xs:choice minOccurs=\"0\" maxOccurs=\"unbounded\">");
  for (const auto& [table, fields] : {std::pair{std::string_view("Objects"), &objects}, std::pair{std::string_view("Layers"), &layers}}) {
    out.push_back(fmt::format("          <xs:element name=\"{}\" msdata:Locale=\"\">", table));
    out.push_back("            <xs:complexType>");
    out.push_back("              <xs:sequence>");
    for (const Field& f : *fields) {
      const std::string optional = f.optional ? " minOccurs=\"0\"" : "";
      if (f.guid) {
        out.push_back(fmt::format("                <xs:element name=\"{}\" msdata:DataType=\"{}\" type=\"xs:string\"{} />", f.name, kGuidType, optional));
      } else if (f.type != "string") {
        out.push_back(fmt::format("                <xs:element name=\"{}\" type=\"xs:{}\"{} />", f.name, f.type, optional));
      } else {
        out.push_back(fmt::format("                <xs:element name=\"{}\"{}>", f.name, optional));
        out.push_back("                  <xs:simpleType>");
        out.push_back("                    <xs:restriction base=\"xs:string\">");
        out.push_back(fmt::format("                      <xs:maxLength value=\"{}\" />", f.length));
        out.push_back("                    </xs:restriction>");
        out.push_back("                  </xs:simpleType>");
        out.push_back("                </xs:element>");
      }
    }
    out.push_back("              </xs:sequence>");
    out.push_back("            </xs:complexType>");
    out.push_back("          </xs:element>");
  }
  out.push_back("        </xs:choice>");
  out.push_back("      </xs:complexType>");
  out.push_back("      <xs:unique name=\"Constraint1\" msdata:PrimaryKey=\"true\">");
  out.push_back("        <xs:selector xpath=\".//Objects\" />");
  out.push_back("        <xs:field xpath=\"ObjectId\" />");
  out.push_back("      </xs:unique>");
  out.push_back("      <xs:unique name=\"Layers_Constraint1\" msdata:ConstraintName=\"Constraint1\" msdata:PrimaryKey=\"true\">");
  out.push_back("        <xs:selector xpath=\".//Layers\" />");
  out.push_back("        <xs:field xpath=\"Id\" />");
  out.push_back("      </xs:unique>");
  out.push_back("    </xs:element>");
  out.push_back("  </xs:schema>");
}

double rad(double deg) { return deg * (std::numbers::pi / 180); }

}  // namespace

std::array<std::uint8_t, 20> sha1(std::string_view bytes) {
  std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::string m(bytes);
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
  m += static_cast<char>(0x80);
  while (m.size() % 64 != 56) m += '\0';
  for (int i = 7; i >= 0; --i) m += static_cast<char>((bits >> (8 * i)) & 0xff);
  for (std::size_t off = 0; off < m.size(); off += 64) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i)
      w[i] = static_cast<std::uint32_t>(static_cast<unsigned char>(m[off + 4 * i])) << 24 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(m[off + 4 * i + 1])) << 16 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(m[off + 4 * i + 2])) << 8 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(m[off + 4 * i + 3]));
    for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      std::uint32_t f, k;
      if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999;
      else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
      else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
      else f = b ^ c ^ d, k = 0xCA62C1D6;
      const std::uint32_t t = rol(a, 5) + f + e + k + w[i];
      e = d, d = c, c = rol(b, 30), b = a, a = t;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
  }
  std::array<std::uint8_t, 20> out{};
  for (int i = 0; i < 20; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
  return out;
}

namespace {
std::array<std::uint8_t, 16> uuid5Bytes(const std::array<std::uint8_t, 16>& ns, std::string_view name) {
  const auto digest = sha1(std::string(reinterpret_cast<const char*>(ns.data()), ns.size()) + std::string(name));
  std::array<std::uint8_t, 16> u{};
  std::copy_n(digest.begin(), 16, u.begin());
  u[6] = static_cast<std::uint8_t>((u[6] & 0x0F) | 0x50);
  u[8] = static_cast<std::uint8_t>((u[8] & 0x3F) | 0x80);
  return u;
}
}  // namespace

std::string uuid5(const std::array<std::uint8_t, 16>& ns, std::string_view name) {
  const auto u = uuid5Bytes(ns, name);
  std::string s;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += fmt::format("{:02x}", u[i]);
  }
  return s;
}

std::array<std::uint8_t, 16> sperryNamespace() {
  static const auto ns = uuid5Bytes(parseUuid("6ba7b811-9dad-11d1-80b4-00c04fd430c8"), "https://korvanta.app/sperry-update");
  return ns;
}

std::string sperryNumber(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  if (v == 0) return "0";
  const double a = std::abs(v);
  if (a >= 1e-4 && a < 1e15) {
    std::string s = fmt::format("{}", v);
    if (s.find('e') == std::string::npos) return s;
    // fmt chose an exponent: write the digits out.
    s = fmt::format("{:.17f}", v);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
  }
  std::string s = fmt::format("{:e}", v);  // shortest mantissa below
  s = fmt::format("{}", v);
  const std::size_t e = s.find('e');
  std::string mant = e == std::string::npos ? s : s.substr(0, e);
  int exp = e == std::string::npos ? 0 : std::stoi(s.substr(e + 1));
  if (e == std::string::npos) {  // fmt wrote it plainly: normalise
    const std::string sci = fmt::format("{:.16e}", v);
    mant = sci.substr(0, sci.find('e'));
    while (mant.back() == '0') mant.pop_back();
    if (mant.back() == '.') mant.pop_back();
    exp = std::stoi(sci.substr(sci.find('e') + 1));
  }
  return fmt::format("{}E{}{:02}", mant, exp < 0 ? '-' : '+', std::abs(exp));
}

ChartFile writeSperryUpdate(const std::vector<UserChartObject>& objects, std::string_view exportName, std::int64_t nowMs) {
  std::string layer = trim(oneLine(cleanText(exportName)));
  layer = cutChars(layer, 256);
  if (layer.empty()) layer = "Korvanta";
  const auto ns = sperryNamespace();
  const std::string layerId = uuid5(ns, "layer|" + layer);
  const std::string now = timeText(nowMs);
  const std::string today = timeText(nowMs / 86400000 * 86400000);

  std::vector<std::string> lines{"<NewDataSet>"};
  schemaLines(lines);
  std::set<std::string> used;
  for (std::size_t i = 0; i < objects.size();) {
    std::size_t j = i;
    while (j < objects.size() && objects[j].warningId == objects[i].warningId) ++j;
    std::vector<std::pair<std::size_t, const UserChartObject*>> group;
    for (std::size_t k = i; k < j; ++k) group.emplace_back(k - i, &objects[k]);
    const auto rank = [](const std::string& kind) { return kind == "area" ? 0 : kind == "line" ? 1 : 2; };
    std::stable_sort(group.begin(), group.end(), [&](const auto& a, const auto& b) { return rank(a.second->kind) < rank(b.second->kind); });
    for (const auto& [index, op] : group) {
      const UserChartObject& o = *op;
      const std::string base = layer + "|" + o.warningId + "|" + std::to_string(index);
      std::string key = base;
      for (int n = 2; used.contains(uuid5(ns, key)); ++n) key = base + "|" + std::to_string(n);
      const std::string id = uuid5(ns, key);
      used.insert(id);
      double latMin = 90, latMax = -90, lonMin = 180, lonMax = -180;
      std::string vertices, altitudes;
      for (const auto& p : o.coords) {
        double lon = p.lon;
        if (lon >= 180) lon = 179.999999;
        if (lon <= -180) lon = -179.999999;
        latMin = std::min(latMin, p.lat), latMax = std::max(latMax, p.lat), lonMin = std::min(lonMin, lon), lonMax = std::max(lonMax, lon);
        if (!vertices.empty()) vertices += ',';
        vertices += sperryNumber(rad(p.lat));
        vertices += ',';
        vertices += sperryNumber(rad(lon));
        altitudes += altitudes.empty() ? "0" : ",0";
      }
      const bool point = o.kind == "point";
      const std::vector<std::pair<std::string_view, std::string>> fields{
          {"ObjectId", id},
          {"Type", point ? "CHINFO09" : o.kind == "line" ? "CUSTOM_LINE" : "CUSTOM_AREA"},
          {"LatMin", sperryNumber(rad(latMin))},
          {"LonMin", sperryNumber(rad(lonMin))},
          {"LatMax", sperryNumber(rad(latMax))},
          {"LonMax", sperryNumber(rad(lonMax))},
          {"LayerId", layerId},
          {"Vertices", vertices},
          {"Rotation", "0"},
          {"CreateTime", now},
          {"CreateShip", ""},
          {"ModifyTime", now},
          {"ModifyUser", ""},
          {"Name", ""},
          {"Label", cutChars(trim(oneLine(cleanText(o.label))), 256)},
          {"Note", noteOf(o.note)},
          {"ChartEdition", "-1"},
          {"Archived", "false"},
          {"TimeLabel", ""},
          {"DateDependentType", "0"},
          {"DateDependentStart", today},
          {"DateDependentEnd", today},
          {"HasLight", "false"},
          {"S57Attributes", ""},
          {"LineSegmentType", point ? "\x01" : "RhumbLine"},
          {"CustomLineColor", "RadarMapNInfo"},
          {"LineStyle", "Solid"},
          {"LineWeight", point ? "Regular" : "Thin"},
          {"LineArrowType", "None"},
          {"ShowArrowsAtStart", "false"},
          {"ShowArrowsAtEnd", "false"},
          {"FillColor", point ? "RadarMapNInfo" : "ManufacturersInfoNote"},
          {"FillPattern", "Solid"},
          {"Opacity", "Medium"},
          {"Altitudes", altitudes}};
      lines.push_back("  <Objects>");
      for (const auto& [name, value] : fields) {
        if (value == "\x01") continue;  // not written
        lines.push_back(value.empty() ? fmt::format("    <{} />", name) : fmt::format("    <{}>{}</{}>", name, xmlEscape(value, kXmlMarkup), name));
      }
      lines.push_back("  </Objects>");
    }
    i = j;
  }
  lines.insert(lines.end(), {"  <Layers>", "    <Id>" + layerId + "</Id>", "    <Name>" + xmlEscape(layer, kXmlMarkup) + "</Name>", "    <Description />",
                             "  </Layers>", "</NewDataSet>"});
  std::string out;
  for (std::size_t k = 0; k < lines.size(); ++k) out += (k ? "\r\n" : "") + lines[k];
  return {cleanFileBase(exportName, "Korvanta") + ".update", out, std::nullopt};
}

}  // namespace korvanta::exchange
