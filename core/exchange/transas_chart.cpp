#include "exchange/transas_chart.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "exchange/binary_formats.hpp"
#include "exchange/zip.hpp"
#include "text/utf8.hpp"
#include "text/windows1252.hpp"

namespace korvanta::exchange {
namespace {

void u8(std::string& b, unsigned v) { b += static_cast<char>(v & 0xff); }
void u16(std::string& b, unsigned v) { u8(b, v), u8(b, v >> 8); }
void u32(std::string& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) u8(b, v >> (8 * i));
}
void put32At(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
}

std::u16string utf16(std::string_view s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const char32_t cp = text::nextCodePoint(s, i);
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

void checkNul(std::string_view s) {
  if (s.find('\0') != std::string_view::npos) throw LayoutError("Transas .ai: a string may not contain NUL");
}
std::string ansi(std::string_view s) {
  checkNul(s);
  return text::toWindows1252(s) + std::string(1, '\0');
}
std::string wide(const std::u16string& s) {
  std::string out;
  for (const char16_t u : s) {
    if (u == 0) throw LayoutError("Transas .ai: a string may not contain NUL");
    u16(out, u);
  }
  u16(out, 0);
  return out;
}

std::int32_t units(double deg) { return static_cast<std::int32_t>(std::llround(deg * 360000.0)); }

std::string dateText(std::int64_t ms) {
  const std::string iso = isoUtc(ms);  // YYYY-MM-DDTHH:MM:SSZ
  return iso.substr(2, 8) + " " + iso.substr(11, 5);
}

std::uint32_t mulberry(std::uint32_t& a) {
  a += 0x6D2B79F5u;
  std::uint32_t t = (a ^ (a >> 15)) * (1u | a);
  t = (t + ((t ^ (t >> 7)) * (61u | t))) ^ t;
  return t ^ (t >> 14);
}

bool isSpaceUnit(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<std::string> transasIds(std::string_view exportName, std::int64_t nowMs) {
  std::uint32_t h = 2166136261u;
  for (const char16_t u : utf16(std::string(exportName) + "|" + std::to_string(nowMs))) {
    h ^= u;
    h *= 16777619u;
  }
  std::uint32_t state = h;
  std::vector<std::string> ids;
  for (int k = 0; k < 3; ++k) {
    std::string id;
    for (int i = 0; i < 4; ++i) u32(id, mulberry(state));
    id[7] = static_cast<char>((static_cast<unsigned char>(id[7]) & 0x0F) | 0x40);
    id[8] = static_cast<char>((static_cast<unsigned char>(id[8]) & 0x3F) | 0x80);
    ids.push_back(id);
  }
  return ids;
}

std::u16string transasNote(const UserChartObject& o) {
  std::string note = o.note;
  // A warning issued exactly at midnight UTC reads "Issued DD MON YY." in its first paragraph.
  if (o.issued && *o.issued % 86400000 == 0) {
    const std::string dtg = dtgText(*o.issued);  // DDHHMMZ MON YY
    const std::string from = "Issued " + dtg + ".", to = "Issued " + dtg.substr(0, 2) + dtg.substr(7) + ".";
    const std::size_t para = note.find("\n\n");
    const std::size_t at = note.find(from);
    if (at != std::string::npos && (para == std::string::npos || at < para)) note.replace(at, from.size(), to);
  }
  std::u16string all = utf16(note);
  std::vector<std::u16string> lines(1);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const char16_t c = all[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += (c < 0x20 || c == 0x7f) ? u' ' : c;
    }
  }
  for (auto& l : lines) {
    while (!l.empty() && isSpaceUnit(l.back())) l.pop_back();
    while (!l.empty() && isSpaceUnit(l.front())) l.erase(0, 1);
  }
  while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::u16string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? u"\r\n" : u"") + lines[i];
  if (out.size() > kTransasNoteUnits) {
    const std::u16string suffix = utf16(kTransasShortened);
    std::size_t cut = kTransasNoteUnits - suffix.size();
    const std::size_t crlf = out.rfind(u"\r\n", cut);
    if (crlf != std::u16string::npos && cut - crlf <= 400) cut = crlf;
    out.resize(cut);
    if (!out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF) out.pop_back();
    out += suffix;
  }
  return out;
}

std::string transasAi(const std::vector<UserChartObject>& objects, std::string_view exportName, std::int64_t nowMs) {
  // Header.
  const std::vector<std::string> ids = transasIds(exportName, nowMs);
  std::vector<std::string> fields;
  const auto bytesField = [](std::string_view name, const std::string& bytes) {
    std::string f;
    u8(f, 193);
    f += ansi(name);
    u8(f, 0);
    u32(f, static_cast<std::uint32_t>(bytes.size()));
    return f + bytes;
  };
  const char* idNames[] = {"root_id", "version_id", "data_state_id"};
  for (int i = 0; i < 3; ++i) fields.push_back(bytesField(idNames[i], ids[static_cast<std::size_t>(i)]));
  {
    std::string f;
    u8(f, 200);
    f += ansi("Comment") + wide(u"");
    fields.push_back(f);
    f.clear();
    u8(f, 195);
    f += ansi("DangerFlag");
    u32(f, 0);
    fields.push_back(f);
    f.clear();
    u8(f, 199);
    f += ansi("format") + ansi("AddInfo");
    fields.push_back(f);
  }
  for (int i = 0; i < 3; ++i) fields.push_back(bytesField(idNames[i], ids[static_cast<std::size_t>(i)]));
  std::size_t total = 0;
  for (const auto& f : fields) total += f.size();
  std::string header;
  u8(header, 202);
  header += ansi("Chart Header");
  const std::size_t f = fields.size();
  u32(header, static_cast<std::uint32_t>(8 + 4 * f + total));
  u32(header, static_cast<std::uint32_t>(f));
  std::size_t offset = 8 + 4 * f;
  for (const auto& field : fields) u32(header, static_cast<std::uint32_t>(offset)), offset += field.size();
  for (const auto& field : fields) header += field;

  // Objects.
  const std::string date = dateText(nowMs);
  std::string blobs;
  std::vector<std::uint32_t> offsets;
  for (const UserChartObject& o : objects) {
    const bool point = o.kind == "point";
    struct Attr {
      unsigned id;
      unsigned type;
      std::uint32_t value;
      std::string text;  // for string attributes
      bool isText;
    };
    std::vector<Attr> attrs;
    if (!point) attrs.push_back({7, 4, 5, "", false});
    attrs.push_back({2, 5, point ? 80u : 87u, "", false});
    attrs.push_back({8, 4, 11, "", false});
    attrs.push_back({1, 1, 0, "", false});
    attrs.push_back({4, 7, 0, wide(utf16(o.name)), true});
    attrs.push_back({3, 7, 0, wide(transasNote(o)) + std::string(1, '\0'), true});
    attrs.push_back({9, 6, 0, ansi(date), true});
    attrs.push_back({13, 6, 0, ansi(date), true});
    attrs.push_back({5, 7, 0, wide(u""), true});
    const std::size_t head = 2 + 4 + 4 + 4 + 4 + 4 + 2 + 7 * attrs.size() + 8;
    std::string texts;
    for (auto& a : attrs)
      if (a.isText) a.value = static_cast<std::uint32_t>(head + texts.size()), texts += a.text;
    std::vector<geo::LonLat> pts = o.coords;
    if (o.kind == "area" && pts.size() > 2 && pts.front() != pts.back()) pts.push_back(pts.front());
    std::string b;
    u16(b, 4);
    u32(b, 0);  // length, set below
    u32(b, point ? 3 : 4);
    u32(b, point ? 0x5800C00Eu : 0x5000800Eu);
    u32(b, static_cast<std::uint32_t>(pts.size()));
    u32(b, static_cast<std::uint32_t>(head + texts.size()));
    u16(b, static_cast<unsigned>(attrs.size()));
    for (const auto& a : attrs) {
      u16(b, a.id);
      u32(b, a.value);
      u8(b, a.type);
    }
    b += std::string(8, '\0');
    b += texts;
    for (const auto& p : pts) {
      double lon = geo::wrapLon(p.lon);
      if (lon == -180 && p.lon > 0) lon = 180;
      u32(b, static_cast<std::uint32_t>(units(std::clamp(p.lat, -90.0, 90.0))));
      u32(b, static_cast<std::uint32_t>(units(lon)));
    }
    put32At(b, 2, static_cast<std::uint32_t>(b.size()));
    offsets.push_back(static_cast<std::uint32_t>(blobs.size()));
    blobs += b;
  }
  std::vector<std::uint32_t> idList;
  for (std::size_t i = 0; i < objects.size(); ++i) idList.push_back(static_cast<std::uint32_t>(i + 1));
  if (idList.size() != offsets.size()) throw LayoutError(fmt::format("Transas .ai: {} ids for {} objects", idList.size(), offsets.size()));

  std::string out;
  u32(out, static_cast<std::uint32_t>(header.size()));
  out += header;
  u32(out, static_cast<std::uint32_t>(blobs.size()));
  out += blobs;
  for (const std::uint32_t v : {1u, 0u, 3u, 4u}) u32(out, v);
  u32(out, static_cast<std::uint32_t>(objects.size()));
  u32(out, 4);
  for (const auto v : offsets) u32(out, v);
  for (const auto v : idList) u32(out, v);
  return out;
}

ChartFile writeTransasAiz(const std::vector<UserChartObject>& objects, std::string_view exportName, std::int64_t nowMs) {
  std::string base;
  for (const char c : exportName) {
    const auto u = static_cast<unsigned char>(c);
    base += (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos || u < 0x20 || u == 0x7f) ? '_' : c;
  }
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
  while (!base.empty() && base.front() == ' ') base.erase(0, 1);
  if (base.empty()) base = "NAVAREA warnings";
  const std::string ai = transasAi(objects, exportName, nowMs);
  return {base + ".aiz", writeZip({{base + ".ai", ai, nowMs}}), std::nullopt};
}

}  // namespace korvanta::exchange
