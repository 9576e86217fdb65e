// The data the routing commands read: the installed lane graph and port list beside the
// program (or files named with --graph / --ports) and the sea mask the data build writes.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/lane_graph.hpp"
#include "engine/routeing.hpp"
#include "engine/sea_mask.hpp"
#include "voyage/ports.hpp"
#include "zones/load_lines.hpp"
#include "zones/risk_zones.hpp"

namespace korvanta::cli {

// Each prints "korvanta <command>: <reason>" on stderr and yields none on failure. A file may
// be a data-set container or the plain JSON.
std::optional<engine::LaneGraph> readGraph(const char* command, const std::optional<std::string>& file);
std::optional<voyage::PortList> readPorts(const char* command, const std::optional<std::string>& file);

// The sea mask: the named file, else the first of <exe dir>/../data/seamask.bin and
// <exe dir>/data/seamask.bin that exists. `note` says why there is none (empty when found).
struct MaskRead {
  std::optional<engine::SeaMask> mask;
  std::string note;
};
MaskRead readMask(const std::optional<std::string>& file);

// The routeing measures: the named file, else routeing_merged.json beside the sea mask's usual
// places. `note` says why there are none (empty when read).
struct RouteingLoad {
  std::optional<engine::RouteingData> data;
  std::string note;
};
RouteingLoad readRouteing(const std::optional<std::string>& file);

// The risk-zone table: the named file, else zones.json beside the program. `note` says why there
// is none (empty when read).
struct RiskZoneLoad {
  std::shared_ptr<const zones::RiskZoneSet> set;
  std::string note;
};
RiskZoneLoad readRiskZoneTable(const std::optional<std::string>& file);

// The first of <exe dir>/../data/<name> and <exe dir>/data/<name> that exists.
std::optional<std::filesystem::path> dataFileBesideProgram(const char* name);

// The whole file, or none when it cannot be read.
std::optional<std::string> readFileBytes(const std::filesystem::path& path);

// The load-line zones from `file`, else the data build's loadline.json beside the program; none
// with "korvanta <command>: …" printed when they cannot be read.
std::optional<std::vector<zones::LoadLineZone>> readLoadLineZones(const char* command, const std::optional<std::string>& file);

// Writes `data` whole beside `path`, then renames it into place; false with `error` set.
bool writeFileWhole(const std::filesystem::path& path, const std::string& data, std::string& error);

}  // namespace korvanta::cli
