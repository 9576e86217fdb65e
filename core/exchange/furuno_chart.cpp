#include "exchange/furuno_chart.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "exchange/ascii_fold.hpp"
#include "exchange/jrc_charts.hpp"

namespace korvanta::exchange {
namespace {

// Typographic quotes and dashes normalised, apostrophes as double quotes, runs of other
// non-printable-ASCII characters as one space, spaces collapsed, trimmed.
std::string cleaned(std::string_view s) {
  std::string f = asciiFold(s);  // quotes and dashes normalised; others "?"
  std::string out;
  bool gap = false;
  for (std::size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    // asciiFold writes "?" for what it cannot fold; a real question mark is kept when the source had one.
    const bool unknown = c == '?' && s.find('?') == std::string_view::npos;
    if (c == '\'') c = '"';
    if (unknown || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

std::string cut63(std::string s) {
  if (s.size() > 63) s.resize(63);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool sentenceEnd(const std::string& s, std::size_t i) {
  // two letters or digits, then . ! ?, white space, a capital
  if (i < 2 || i + 2 >= s.size()) return false;
  const auto an = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  return (s[i] == '.' || s[i] == '!' || s[i] == '?') && an(s[i - 1]) && an(s[i - 2]) && s[i + 1] == ' ' &&
         std::isupper(static_cast<unsigned char>(s[i + 2]));
}

std::string description(const UserChartObject& o) {
  if (o.isZone()) return cut63(cleaned(*o.summary));
  const std::string cancel = o.cancels ? "Cancel " + dashDate(*o.cancels) : "";
  const std::size_t room = cancel.empty() ? 63 : 63 - cancel.size() - 1;
  std::istringstream in(cleaned(o.what));
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  std::string what;
  while (true) {
    what.clear();
    for (const auto& w : words) what += (what.empty() ? "" : " ") + w;
    while (!what.empty() && std::string_view(" .,;:-/([{").find(what.back()) != std::string_view::npos) what.pop_back();
    if (what.size() <= room || words.empty()) break;
    words.pop_back();
  }
  if (what.size() > room) what.resize(room);
  std::string out;
  for (std::size_t i = 0; i < what.size(); ++i) {
    out += what[i];
    if (sentenceEnd(what, i)) {
      out += '\n';
      ++i;  // the white space
    }
  }
  if (!cancel.empty()) out += (out.empty() ? "" : "\n") + cancel;
  return out;
}

std::string f6(double v) {
  std::string s = fmt::format("{:.6f}", v);
  return s;
}

struct Item {
  std::string element;  // line, area, label, circle
  std::string name, description;
  std::vector<geo::LonLat> positions;
  std::vector<std::string> extra;  // attribute and type lines
};

struct Group {
  std::vector<Item> items;
  std::size_t positions() const {
    std::size_t n = 0;
    for (const auto& i : items) n += i.positions.size();
    return n;
  }
};

std::string fileBase(std::string_view exportName) {
  std::string s;
  for (const char c : exportName) {
    const auto u = static_cast<unsigned char>(c);
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos || u < 0x20 || u == 0x7f) s += '_';
    else s += static_cast<char>(std::toupper(u));
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s.empty() ? "userchart" : s;
}

std::string document(const std::string& title, const std::string& desc, const std::vector<Item>& items) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!--userchart node-->\n";
  out += fmt::format("<userchart name=\"{}\" description=\"{}\" version=\"1.0\">\n", xmlEscape(title, kXmlAttrLines), xmlEscape(desc, kXmlAttrLines));
  for (const std::string_view kind : {"line", "clearingLine", "area", "label", "tidal", "circle"}) {
    bool any = false;
    for (const Item& i : items) {
      if (i.element != kind) continue;
      if (!any) out += fmt::format("  <!--userchart {}-->\n  <{}s>\n", kind, kind);
      any = true;
      out += fmt::format("    <{} name=\"{}\" description=\"{}\">\n      <position>\n", kind, xmlEscape(i.name, kXmlAttrLines), xmlEscape(i.description, kXmlAttrLines));
      int n = 0;
      for (const auto& p : i.positions)
        out += fmt::format("        <vertex id=\"{}\" latitude=\"{}\" longitude=\"{}\"/>\n", ++n, f6(p.lat), f6(p.lon));
      out += "      </position>\n";
      for (const auto& e : i.extra) out += "      " + e + "\n";
      out += fmt::format("    </{}>\n", kind);
    }
    if (any) out += fmt::format("  </{}s>\n", kind);
  }
  out += "</userchart>\n";
  return out;
}

}  // namespace

std::vector<ChartFile> writeFurunoXml(const std::vector<UserChartObject>& objects, const FurunoInput& in) {
  bool zones = false;
  std::vector<Group> groups;
  std::vector<bool> lineOnly;
  for (std::size_t i = 0; i < objects.size();) {
    std::size_t j = i;
    while (j < objects.size() && objects[j].warningId == objects[i].warningId) ++j;
    Group g;
    bool onlyLines = true;
    std::vector<std::pair<geo::LonLat, double>> circles;
    for (std::size_t k = i; k < j; ++k) {
      const UserChartObject& o = objects[k];
      zones = zones || o.isZone();
      const int d = o.isZone() && !o.danger ? 0 : 1;
      const std::string name = cut63(cleaned(o.isZone() ? o.name : o.shortName));
      const std::string desc = description(o);
      if (o.kind == "point") {
        g.items.push_back({"label", name, desc, {o.coords.front()},
                           {fmt::format("<attribute labelStyle=\"2\" labelText=\"{}\"/>", xmlEscape(name, kXmlAttrLines)),
                            fmt::format("<type checkDanger=\"{}\" displayRadar=\"0\"/>", !o.isZone() && o.hazard ? 1 : 0)}});
      } else if (o.kind == "line") {
        g.items.push_back({"line", name, desc, o.coords,
                           {fmt::format("<attribute lineType=\"{}\"/>", !o.isZone() && o.boundary ? 4 : 2),
                            fmt::format("<type checkDanger=\"{}\" displayRadar=\"0\" hasNotes=\"0\" rangeOfNotes=\"1.000000\"/>", d)}});
        g.items.push_back({"label", name, desc, {o.labelAt ? *o.labelAt : o.coords.front()},
                           {fmt::format("<attribute labelStyle=\"1\" labelText=\"{}\"/>", xmlEscape(name, kXmlAttrLines)),
                            "<type checkDanger=\"0\" displayRadar=\"0\"/>"}});
      } else if (o.circle) {
        onlyLines = false;
        const auto key = std::pair{o.circle->centre, o.circle->radiusNm};
        if (std::find(circles.begin(), circles.end(), key) != circles.end()) continue;
        circles.push_back(key);
        g.items.push_back({"circle", name, desc, {o.circle->centre},
                           {fmt::format("<attribute range=\"{}\"/>", f6(o.circle->radiusNm)),
                            fmt::format("<type checkDanger=\"{}\" displayRadar=\"0\" hasNotes=\"0\" notesType=\"0\"/>", d)}});
      } else {
        onlyLines = false;
        g.items.push_back({"area", name, desc, o.coords,
                           {fmt::format("<type checkDanger=\"{}\" displayRadar=\"0\" hasNotes=\"0\" notesType=\"0\"/>", d)}});
      }
    }
    // A large single line with its labels is cut into pieces that share their end points.
    const std::size_t lines = static_cast<std::size_t>(std::count_if(g.items.begin(), g.items.end(), [](const Item& it) { return it.element == "line"; }));
    if (g.positions() > kFurunoFilePositions && onlyLines && lines == 1) {
      Item line;
      std::vector<Item> labels;
      for (auto& it : g.items) (it.element == "line" ? line : (labels.push_back(it), labels.back())) = it;
      const std::size_t room = kFurunoFilePositions - labels.size();
      bool first = true;
      for (std::size_t s = 0; s + 1 < line.positions.size(); s += room - 1) {
        Group piece;
        Item part = line;
        const std::size_t e = std::min(line.positions.size(), s + room);
        part.positions.assign(line.positions.begin() + static_cast<std::ptrdiff_t>(s), line.positions.begin() + static_cast<std::ptrdiff_t>(e));
        piece.items.push_back(part);
        if (first) piece.items.insert(piece.items.end(), labels.begin(), labels.end());
        first = false;
        groups.push_back(piece);
        lineOnly.push_back(true);
        if (e == line.positions.size()) break;
      }
    } else if (!g.items.empty()) {
      groups.push_back(std::move(g));
      lineOnly.push_back(false);
    }
    i = j;
  }
  // Pack groups into files.
  std::vector<std::vector<Item>> files;
  std::size_t used = 0;
  for (std::size_t k = 0; k < groups.size(); ++k) {
    const std::size_t n = groups[k].positions();
    if (files.empty() || used + n > kFurunoFilePositions) {
      files.emplace_back();
      used = 0;
    }
    files.back().insert(files.back().end(), groups[k].items.begin(), groups[k].items.end());
    used += n;
    if (n > kFurunoFilePositions) used = kFurunoFilePositions;  // alone in its file
  }
  if (files.empty()) files.emplace_back();

  std::string title, desc;
  if (zones) {
    title = in.exportName;
    for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    desc = "Zones as of " + in.todayUtc + ". Planning only";
  } else {
    desc = uchFileComment(in.exportName, false, in.feedMs ? in.feedMs : in.nowMs);
    title = desc.substr(0, desc.find(" in force "));
  }
  title = cut63(cleaned(title));
  desc = cut63(cleaned(desc));
  const std::string base = fileBase(in.exportName);
  std::vector<ChartFile> out;
  for (std::size_t k = 0; k < files.size(); ++k) {
    const bool several = files.size() > 1;
    ChartFile f;
    f.name = several ? fmt::format("{}_Part{}.xml", base, k + 1) : base + ".xml";
    f.data = document(several ? fmt::format("{} Part {}", title, k + 1) : title, desc, files[k]);
    std::size_t n = 0;
    for (const auto& it : files[k]) n += it.positions.size();
    std::vector<std::string> warnings;
    if (n > 300) warnings.push_back(fmt::format("{} points: over the 300 per file that Furuno's manual allows for XML v1.0", n));
    if (zones && files.size() > 5)
      warnings.push_back(fmt::format("{} files: a Furuno route takes at most 5 user charts - load the zones on your route", files.size()));
    if (!warnings.empty()) {
      std::string w;
      for (const auto& x : warnings) w += (w.empty() ? "" : ". ") + x;
      f.warning = w;
    }
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace korvanta::exchange
