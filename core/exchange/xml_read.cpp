#include "exchange/xml_read.hpp"

#include <cctype>
#include <cstdint>

#include "text/utf8.hpp"

namespace korvanta::exchange::xml {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '-' || c == '.' || c == ':' || u >= 0x80;
}

std::string localName(std::string_view qname) {
  const std::size_t colon = qname.rfind(':');
  return std::string(colon == std::string_view::npos ? qname : qname.substr(colon + 1));
}

}  // namespace

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string decodeEntities(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] != '&') {
      out += s[i++];
      continue;
    }
    const std::size_t semi = s.find(';', i);
    if (semi == std::string_view::npos || semi - i > 12) {
      out += s[i++];
      continue;
    }
    const std::string_view ent = s.substr(i + 1, semi - i - 1);
    std::optional<char32_t> cp;
    if (ent == "amp") cp = U'&';
    else if (ent == "lt") cp = U'<';
    else if (ent == "gt") cp = U'>';
    else if (ent == "quot") cp = U'"';
    else if (ent == "apos") cp = U'\'';
    else if (ent.size() > 1 && ent[0] == '#') {
      const bool hex = ent[1] == 'x' || ent[1] == 'X';
      const std::string_view digits = ent.substr(hex ? 2 : 1);
      std::uint32_t v = 0;
      bool ok = !digits.empty();
      for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0 || v > 0x10FFFF) {
          ok = false;
          break;
        }
        v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
      }
      if (ok && v > 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) cp = static_cast<char32_t>(v);
    }
    if (!cp) {
      out += s[i++];
      continue;
    }
    text::appendUtf8(out, *cp);
    i = semi + 1;
  }
  return out;
}

Document parse(std::string_view s) {
  Document doc;
  doc.nodes.push_back(Node{});
  std::vector<std::size_t> open{0};
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    if (s[i] != '<') {
      const std::size_t lt = s.find('<', i);
      const std::size_t stop = lt == std::string_view::npos ? n : lt;
      doc.nodes[open.back()].text += decodeEntities(s.substr(i, stop - i));
      i = stop;
      continue;
    }
    const std::string_view rest = s.substr(i);
    if (rest.starts_with("<!--")) {
      const std::size_t e = s.find("-->", i + 4);
      i = e == std::string_view::npos ? n : e + 3;
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      const std::size_t e = s.find("]]>", i + 9);
      const std::size_t stop = e == std::string_view::npos ? n : e;
      doc.nodes[open.back()].text += s.substr(i + 9, stop - i - 9);
      i = e == std::string_view::npos ? n : e + 3;
      continue;
    }
    if (rest.starts_with("<?")) {
      const std::size_t e = s.find("?>", i + 2);
      i = e == std::string_view::npos ? n : e + 2;
      continue;
    }
    if (rest.starts_with("<!")) {  // DOCTYPE and other declarations, with an internal subset
      std::size_t j = i + 2;
      int depth = 0;
      while (j < n && !(s[j] == '>' && depth == 0)) {
        if (s[j] == '[') ++depth;
        else if (s[j] == ']' && depth > 0) --depth;
        ++j;
      }
      i = j < n ? j + 1 : n;
      continue;
    }
    std::size_t j = i + 1;
    const bool closing = j < n && s[j] == '/';
    if (closing) ++j;
    while (j < n && isSpace(s[j])) ++j;
    const std::size_t nameStart = j;
    while (j < n && isNameChar(s[j])) ++j;
    if (j == nameStart) {  // a lone "<" in text
      doc.nodes[open.back()].text += '<';
      ++i;
      doc.wellFormed = false;
      continue;
    }
    const std::string name = localName(s.substr(nameStart, j - nameStart));
    if (closing) {
      const std::size_t gt = s.find('>', j);
      i = gt == std::string_view::npos ? n : gt + 1;
      for (std::size_t k = open.size(); k-- > 1;) {
        if (sameName(doc.nodes[open[k]].name, name)) {
          if (k + 1 != open.size()) doc.wellFormed = false;
          open.resize(k);
          break;
        }
        if (k == 1) doc.wellFormed = false;
      }
      if (open.size() == 1 && doc.nodes.size() == 1) doc.wellFormed = false;
      continue;
    }
    Node node;
    node.name = name;
    node.parent = open.back();
    bool selfClosing = false;
    while (j < n) {
      while (j < n && isSpace(s[j])) ++j;
      if (j >= n) break;
      if (s[j] == '>') {
        ++j;
        break;
      }
      if (s[j] == '/') {
        selfClosing = true;
        ++j;
        continue;
      }
      const std::size_t an = j;
      while (j < n && isNameChar(s[j])) ++j;
      if (j == an) {  // stray character inside a tag
        ++j;
        doc.wellFormed = false;
        continue;
      }
      selfClosing = false;
      std::string attrName = localName(s.substr(an, j - an));
      while (j < n && isSpace(s[j])) ++j;
      std::string value;
      if (j < n && s[j] == '=') {
        ++j;
        while (j < n && isSpace(s[j])) ++j;
        if (j < n && (s[j] == '"' || s[j] == '\'')) {
          const char q = s[j];
          const std::size_t e = s.find(q, j + 1);
          const std::size_t stop = e == std::string_view::npos ? n : e;
          value = decodeEntities(s.substr(j + 1, stop - j - 1));
          j = e == std::string_view::npos ? n : e + 1;
        } else {
          const std::size_t vs = j;
          while (j < n && !isSpace(s[j]) && s[j] != '>') ++j;
          value = decodeEntities(s.substr(vs, j - vs));
        }
      }
      node.attrs.emplace_back(std::move(attrName), std::move(value));
    }
    i = j;
    const std::size_t index = doc.nodes.size();
    doc.nodes.push_back(std::move(node));
    if (!selfClosing) open.push_back(index);
  }
  if (open.size() > 1 || doc.nodes.size() == 1) doc.wellFormed = false;
  for (std::size_t k = doc.nodes.size(); k-- > 0;) {
    Node& node = doc.nodes[k];
    if (node.end < k + 1) node.end = k + 1;
    if (k > 0) {
      Node& parent = doc.nodes[node.parent];
      if (parent.end < node.end) parent.end = node.end;
    }
  }
  return doc;
}

std::optional<std::size_t> Document::first(std::size_t at, std::string_view name) const {
  for (std::size_t k = at + 1; k < nodes[at].end; ++k) {
    if (sameName(nodes[k].name, name)) return k;
  }
  return std::nullopt;
}

std::vector<std::size_t> Document::all(std::size_t at, std::string_view name) const {
  std::vector<std::size_t> out;
  for (std::size_t k = at + 1; k < nodes[at].end; ++k) {
    if (sameName(nodes[k].name, name)) out.push_back(k);
  }
  return out;
}

std::vector<std::size_t> Document::children(std::size_t at, std::string_view name) const {
  std::vector<std::size_t> out;
  for (std::size_t k = at + 1; k < nodes[at].end; k = nodes[k].end) {
    if (name.empty() || sameName(nodes[k].name, name)) out.push_back(k);
  }
  return out;
}

std::optional<std::string_view> Document::attr(std::size_t at, std::string_view name) const {
  for (const auto& [k, v] : nodes[at].attrs) {
    if (sameName(k, name)) return std::string_view(v);
  }
  return std::nullopt;
}

std::optional<std::string_view> Document::childText(std::size_t at, std::string_view name) const {
  const std::optional<std::size_t> k = first(at, name);
  if (!k) return std::nullopt;
  return std::string_view(nodes[*k].text);
}

}  // namespace korvanta::exchange::xml
