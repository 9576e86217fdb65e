// korvanta ports: the port search and the port card over the installed "ports" data set.
//
//   korvanta ports search TEXT [options]     the ranked rows as the list shows them
//   korvanta ports show ID|LOCODE [options]  the rows of the port card
//
// Options: --ports FILE (a data-set container or plain JSON instead of the installed set),
// --facilities FILE (a facility table instead of the shipped one), --settings JSON (a settings
// record, as stored, for units, coordinates, vessel type and draft), --expand ID (search: show
// that port's facilities; repeatable), --ids (search: print each port's id after its row).
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commands.hpp"
#include "dataset/container.hpp"
#include "settings/settings.hpp"
#include "voyage/facilities.hpp"
#include "voyage/name_text.hpp"
#include "voyage/port_card.hpp"
#include "voyage/port_search.hpp"
#include "voyage/ports.hpp"

namespace korvanta::cli {

namespace {

constexpr const char* kUsage =
    "usage: korvanta ports search TEXT [--expand ID]... [--ids] [OPTIONS]\n"
    "       korvanta ports show ID|LOCODE [OPTIONS]\n"
    "options: --ports FILE  --facilities FILE  --settings JSON\n";

struct PortsOptions {
  std::string verb;
  std::string text;
  std::optional<std::string> portsFile;
  std::optional<std::string> facilitiesFile;
  std::optional<std::string> settingsJson;
  std::vector<std::string> expand;
  bool ids = false;
};

// Parses the arguments; false (after a message) on bad usage.
bool parseOptions(Args args, PortsOptions& o) {
  if (args.empty()) return false;
  o.verb = std::string(args[0]);
  if (o.verb != "search" && o.verb != "show") {
    std::fprintf(stderr, "korvanta ports: unknown action '%s'\n", o.verb.c_str());
    return false;
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view a = args[i];
    auto value = [&](std::optional<std::string>& into) {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "korvanta ports: %.*s needs a value\n", static_cast<int>(a.size()), a.data());
        return false;
      }
      into = std::string(args[++i]);
      return true;
    };
    if (a == "--ports") {
      if (!value(o.portsFile)) return false;
    } else if (a == "--facilities") {
      if (!value(o.facilitiesFile)) return false;
    } else if (a == "--settings") {
      if (!value(o.settingsJson)) return false;
    } else if (a == "--expand" && o.verb == "search") {
      std::optional<std::string> id;
      if (!value(id)) return false;
      o.expand.push_back(*id);
    } else if (a == "--ids" && o.verb == "search") {
      o.ids = true;
    } else if (a.starts_with("--")) {
      std::fprintf(stderr, "korvanta ports: unknown option '%.*s'\n", static_cast<int>(a.size()), a.data());
      return false;
    } else {
      if (!o.text.empty()) o.text += ' ';
      o.text += a;
    }
  }
  if (o.text.empty()) {
    std::fputs(o.verb == "search" ? "korvanta ports search: give the text to search for\n"
                                  : "korvanta ports show: give a port id or UN/LOCODE\n",
               stderr);
    return false;
  }
  return true;
}

std::optional<std::string> readFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The port list from --ports (container or plain JSON) or from the installed data set.
std::optional<voyage::PortList> loadPorts(const PortsOptions& o) {
  dataset::Opened opened;
  if (o.portsFile) {
    std::string error;
    auto bytes = readFile(*o.portsFile, error);
    if (!bytes) {
      std::fprintf(stderr, "korvanta ports: %s\n", error.c_str());
      return std::nullopt;
    }
    opened = bytes->starts_with("KVDS") ? dataset::openContainer(*bytes) : dataset::Opened{true, std::move(*bytes), {}};
  } else {
    opened = dataset::loadDataSet(dataset::executableDir(), "ports");
  }
  if (!opened.ok) {
    std::fprintf(stderr, "korvanta ports: %s\n", opened.error.c_str());
    return std::nullopt;
  }
  voyage::LoadedPorts loaded = voyage::loadPortList(opened.bytes);
  if (!loaded.ok) {
    std::fprintf(stderr, "korvanta ports: %s\n", loaded.error.c_str());
    return std::nullopt;
  }
  return std::move(loaded.list);
}

std::optional<voyage::FacilityTable> loadFacilities(const PortsOptions& o) {
  std::string text(voyage::shippedFacilityTable());
  if (o.facilitiesFile) {
    std::string error;
    auto bytes = readFile(*o.facilitiesFile, error);
    if (!bytes) {
      std::fprintf(stderr, "korvanta ports: %s\n", error.c_str());
      return std::nullopt;
    }
    text = std::move(*bytes);
  }
  voyage::LoadedFacilities loaded = voyage::parseFacilityTable(text);
  if (!loaded.ok) {
    std::fprintf(stderr, "korvanta ports: %s\n", loaded.error.c_str());
    return std::nullopt;
  }
  return std::move(loaded.table);
}

int search(const PortsOptions& o, const voyage::PortList& list, const voyage::FacilityTable& facilities,
           const settings::Settings& s) {
  if (voyage::charCount(voyage::searchQuery(o.text)) < voyage::kMinQueryChars) {
    std::fputs("korvanta ports search: type at least 2 characters\n", stderr);
    return 2;
  }
  const auto hits = voyage::searchPorts(list, o.text);
  if (hits.empty()) {
    std::fprintf(stderr, "No port matches '%s'.\n", o.text.c_str());
    return 1;
  }
  const auto rows = voyage::searchRows(list, hits, &facilities, o.expand, geo::coordFormatOf(s.coords));
  for (const voyage::SearchRow& r : rows) {
    std::string line;
    switch (r.kind) {
      case voyage::RowKind::Port:
        line = r.text + (r.positionTag ? " [position]" : "") + " \u2014 " + r.sub;
        if (r.facilityCount > 0) line += "  (" + r.expandTitle + ")";
        if (o.ids) line += "  {" + list.ports[r.port].id + "}";
        break;
      case voyage::RowKind::Heading:
        line = "    " + r.text;
        break;
      case voyage::RowKind::Facility:
        line = "      " + r.text + " \u2014 " + r.label + (r.badge.empty() ? "" : " [" + r.badge + "]");
        break;
    }
    std::printf("%s\n", line.c_str());
  }
  return 0;
}

int show(const PortsOptions& o, const voyage::PortList& list, const voyage::FacilityTable& facilities,
         const settings::Settings& s) {
  const voyage::Port* port = list.find(o.text);
  if (!port) {
    std::fprintf(stderr, "No port has the id or UN/LOCODE '%s'.\n", o.text.c_str());
    return 1;
  }
  for (const std::string& line : voyage::portCardLines(voyage::portCard(*port, &facilities, s)))
    std::printf("%s\n", line.c_str());
  return 0;
}

}  // namespace

int portsCommand(Args args) {
  PortsOptions o;
  if (!parseOptions(args, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const settings::Settings s = settings::loadSettings(o.settingsJson);
  auto facilities = loadFacilities(o);
  if (!facilities) return 1;
  auto list = loadPorts(o);
  if (!list) return 1;
  return o.verb == "search" ? search(o, *list, *facilities, s) : show(o, *list, *facilities, s);
}

}  // namespace korvanta::cli
