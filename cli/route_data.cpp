#include "route_data.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dataset/container.hpp"
#include "engine/graph_loader.hpp"

namespace korvanta::cli {
namespace {

dataset::Opened openDataSet(const std::optional<std::string>& file, const char* name) {
  if (!file) return dataset::loadDataSet(dataset::executableDir(), name);
  std::optional<std::string> bytes = readFileBytes(*file);
  if (!bytes) return {false, {}, "cannot read " + *file};
  if (bytes->starts_with("KVDS")) return dataset::openContainer(*bytes);
  return {true, std::move(*bytes), {}};
}

}  // namespace

std::optional<std::string> readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

std::optional<engine::LaneGraph> readGraph(const char* command, const std::optional<std::string>& file) {
  dataset::Opened opened = openDataSet(file, "graph");
  if (!opened.ok) {
    std::fprintf(stderr, "korvanta %s: %s\n", command, opened.error.c_str());
    return std::nullopt;
  }
  engine::GraphLoad load = engine::loadLaneGraph(opened.bytes);
  if (!load.graph) {
    std::fprintf(stderr, "korvanta %s: %s\n", command, load.error.c_str());
    return std::nullopt;
  }
  return std::move(load.graph);
}

std::optional<voyage::PortList> readPorts(const char* command, const std::optional<std::string>& file) {
  dataset::Opened opened = openDataSet(file, "ports");
  if (!opened.ok) {
    std::fprintf(stderr, "korvanta %s: %s\n", command, opened.error.c_str());
    return std::nullopt;
  }
  voyage::LoadedPorts loaded = voyage::loadPortList(opened.bytes);
  if (!loaded.ok) {
    std::fprintf(stderr, "korvanta %s: %s\n", command, loaded.error.c_str());
    return std::nullopt;
  }
  return std::move(loaded.list);
}

std::optional<std::filesystem::path> dataFileBesideProgram(const char* name) {
  const std::filesystem::path exe = dataset::executableDir();
  for (const std::filesystem::path& p : {exe / ".." / "data" / name, exe / "data" / name}) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(p, ec)) return p;
  }
  return std::nullopt;
}

RiskZoneLoad readRiskZoneTable(const std::optional<std::string>& file) {
  RiskZoneLoad out;
  const std::optional<std::filesystem::path> path = file ? std::filesystem::path(*file) : dataFileBesideProgram("zones.json");
  if (!path) {
    out.note = "no zones.json found";
    return out;
  }
  const std::optional<std::string> bytes = readFileBytes(*path);
  if (!bytes) {
    out.note = "cannot read " + path->string();
    return out;
  }
  zones::RiskZoneRead r = zones::readRiskZones(*bytes);
  if (!r.error.empty()) {
    out.note = r.error;
    return out;
  }
  out.set = std::make_shared<const zones::RiskZoneSet>(std::move(r.set));
  return out;
}

RouteingLoad readRouteing(const std::optional<std::string>& file) {
  RouteingLoad out;
  const std::optional<std::filesystem::path> path =
      file ? std::filesystem::path(*file) : dataFileBesideProgram("routeing_merged.json");
  if (!path) {
    out.note = "no routeing_merged.json found";
    return out;
  }
  std::optional<std::string> bytes = readFileBytes(*path);
  if (!bytes) {
    out.note = "cannot read " + path->string();
    return out;
  }
  engine::RouteingRead r = engine::parseRouteingData(*bytes);
  if (!r.data) {
    out.note = r.error;
    return out;
  }
  out.data = std::move(r.data);
  return out;
}

MaskRead readMask(const std::optional<std::string>& file) {
  MaskRead out;
  const std::optional<std::filesystem::path> path = file ? std::filesystem::path(*file) : dataFileBesideProgram("seamask.bin");
  if (!path) {
    out.note = "no seamask.bin found";
    return out;
  }
  std::optional<std::string> bytes = readFileBytes(*path);
  if (!bytes) {
    out.note = "cannot read " + path->string();
    return out;
  }
  engine::SeaMaskDecode d = engine::decodeSeaMask(*bytes);
  if (!d.mask) {
    out.note = path->string() + ": " + d.error;
    return out;
  }
  out.mask = std::move(d.mask);
  return out;
}

std::optional<std::vector<zones::LoadLineZone>> readLoadLineZones(const char* command, const std::optional<std::string>& file) {
  std::optional<std::string> text;
  std::string tried;
  if (file) {
    text = readFileBytes(*file);
    tried = *file;
  } else {
    const std::filesystem::path exe = dataset::executableDir();
    for (const std::filesystem::path& p : {exe / ".." / "data" / "loadline.json", exe / "data" / "loadline.json"}) {
      tried += (tried.empty() ? "" : ", ") + p.string();
      if ((text = readFileBytes(p))) break;
    }
  }
  if (!text) {
    std::fprintf(stderr, "korvanta %s: the load-line zones could not be read (%s)\n", command, tried.c_str());
    return std::nullopt;
  }
  zones::LoadLineRead read = zones::readLoadLines(*text);
  if (read.zones.empty()) {
    std::fprintf(stderr, "korvanta %s: %s\n", command, read.error.c_str());
    return std::nullopt;
  }
  return std::move(read.zones);
}

bool writeFileWhole(const std::filesystem::path& path, const std::string& data, std::string& error) {
  std::filesystem::path tmp = path;
  tmp += ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(data.data(), static_cast<std::streamsize>(data.size())) || !out.flush()) {
      error = "cannot write " + tmp.string();
      std::error_code ignored;
      std::filesystem::remove(tmp, ignored);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    error = "cannot write " + path.string() + ": " + ec.message();
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace korvanta::cli
