// korvanta currents import: installs a monthly surface-current climatology for the planner's
// current-optimised routing and the currents overlay.
//
//   korvanta currents import FILE.nc [--source TEXT] [--data DIR]
//
// FILE.nc is a NetCDF file following the CF conventions: the eastward and northward sea water
// velocities (found by their standard_name, else by the usual names u/v, uo/vo, water_u/water_v,
// ucur/vcur), each over (time, lat, lon) or (time, depth, lat, lon) with one depth level, twelve
// time steps January to December, on an evenly spaced latitude/longitude grid. Units m s-1 (or
// cm s-1). Cells where both components are missing (fill value, missing_value or NaN) are land
// or no data; a cell with only one of the two is refused, as is any speed component above 10 m/s.
//
// Writes currents/manifest.json and currents/01.png … 12.png into the data folder: DIR, else
// <exe dir>/data, the installed data sets' folder (where the desktop program serves it from). The
// new folder is written beside the old one and swapped in at the end, so a refused or failed
// import leaves the installed climatology as it was.
// Exit status: 0 installed, 1 the data folder could not be written, 2 bad usage or a refused file.
#include <netcdf.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#define STBIW_ONLY_PNG
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "commands.hpp"
#include "dataset/container.hpp"
#include "services/current_field.hpp"

namespace korvanta::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage = "usage: korvanta currents import FILE.nc [--source TEXT] [--data DIR]\n";
constexpr double kAbsurdMs = 10;
constexpr int kMonths = 12;
constexpr int kMaxWidth = 8640;
constexpr int kMaxHeight = 4320;

constexpr std::array<const char*, 3> kEastStandard = {"eastward_sea_water_velocity",
                                                      "surface_eastward_sea_water_velocity",
                                                      "eastward_sea_water_velocity_assuming_no_tide"};
constexpr std::array<const char*, 3> kNorthStandard = {"northward_sea_water_velocity",
                                                       "surface_northward_sea_water_velocity",
                                                       "northward_sea_water_velocity_assuming_no_tide"};
constexpr std::array<const char*, 4> kEastNames = {"u", "uo", "water_u", "ucur"};
constexpr std::array<const char*, 4> kNorthNames = {"v", "vo", "water_v", "vcur"};

// A refusal of the file: the sentence printed after "korvanta currents: FILE: ".
struct Refused {
  std::string why;
};

std::optional<std::string> textAttribute(int nc, int var, const char* name) {
  nc_type type = 0;
  std::size_t len = 0;
  if (nc_inq_att(nc, var, name, &type, &len) != NC_NOERR || type != NC_CHAR) return std::nullopt;
  std::string s(len, '\0');
  if (len > 0 && nc_get_att_text(nc, var, name, s.data()) != NC_NOERR) return std::nullopt;
  while (!s.empty() && (s.back() == '\0' || s.back() == ' ')) s.pop_back();
  return s;
}

std::vector<double> numberAttribute(int nc, int var, const char* name) {
  nc_type type = 0;
  std::size_t len = 0;
  if (nc_inq_att(nc, var, name, &type, &len) != NC_NOERR || type == NC_CHAR || type == NC_STRING || len == 0) return {};
  std::vector<double> v(len);
  if (nc_get_att_double(nc, var, name, v.data()) != NC_NOERR) return {};
  return v;
}

std::string varName(int nc, int var) {
  char name[NC_MAX_NAME + 1] = {};
  nc_inq_varname(nc, var, name);
  return name;
}

std::optional<int> findVariable(int nc, const std::array<const char*, 3>& standard, const std::array<const char*, 4>& names) {
  int count = 0;
  nc_inq_nvars(nc, &count);
  for (int v = 0; v < count; ++v) {
    const std::optional<std::string> sn = textAttribute(nc, v, "standard_name");
    if (sn && std::find(standard.begin(), standard.end(), *sn) != standard.end()) return v;
  }
  for (const char* name : names) {
    int v = 0;
    if (nc_inq_varid(nc, name, &v) == NC_NOERR) return v;
  }
  return std::nullopt;
}

std::string dimName(int nc, int dim) {
  char name[NC_MAX_NAME + 1] = {};
  nc_inq_dimname(nc, dim, name);
  return name;
}

std::size_t dimLength(int nc, int dim) {
  std::size_t len = 0;
  nc_inq_dimlen(nc, dim, &len);
  return len;
}

// The coordinate variable of a dimension (a variable of the dimension's name over it alone).
std::optional<int> coordinateVariable(int nc, int dim) {
  int v = 0;
  if (nc_inq_varid(nc, dimName(nc, dim).c_str(), &v) != NC_NOERR) return std::nullopt;
  int ndims = 0;
  nc_inq_varndims(nc, v, &ndims);
  if (ndims != 1) return std::nullopt;
  return v;
}

bool isAxis(int nc, int dim, const char* axis) {
  const std::string name = dimName(nc, dim);
  const bool lat = std::string_view(axis) == "Y";
  if (lat ? (name == "lat" || name == "latitude") : (name == "lon" || name == "longitude")) return true;
  const std::optional<int> v = coordinateVariable(nc, dim);
  if (!v) return false;
  if (textAttribute(nc, *v, "axis") == std::optional<std::string>(axis)) return true;
  if (textAttribute(nc, *v, "standard_name") == std::optional<std::string>(lat ? "latitude" : "longitude")) return true;
  const std::optional<std::string> units = textAttribute(nc, *v, "units");
  return units && (lat ? units->starts_with("degree") && (units->ends_with("north") || units->ends_with("N"))
                       : units->starts_with("degree") && (units->ends_with("east") || units->ends_with("E")));
}

// Reads an evenly spaced axis; longitudes past 180 are brought into −180 … 180 with the columns
// reordered to run west to east; latitudes run north to south as the image rows do.
struct Axis {
  std::vector<double> values;  // in the order of the image (latitudes north to south)
  std::vector<std::size_t> fileIndex;
};

Axis readAxis(int nc, int dim, bool lat) {
  const char* what = lat ? "latitude" : "longitude";
  const std::optional<int> var = coordinateVariable(nc, dim);
  if (!var) throw Refused{fmt::format("the {} dimension has no coordinate variable", what)};
  const std::size_t n = dimLength(nc, dim);
  std::vector<double> v(n);
  if (n > 0 && nc_get_var_double(nc, *var, v.data()) != NC_NOERR) throw Refused{fmt::format("the {}s cannot be read", what)};
  for (double x : v) {
    if (!std::isfinite(x)) throw Refused{fmt::format("a {} is not a number", what)};
    if (lat ? std::abs(x) > 90 : (x < -180 || x > 360)) throw Refused{fmt::format("a {} is out of range ({})", what, x)};
  }
  Axis a;
  a.fileIndex.resize(n);
  for (std::size_t i = 0; i < n; ++i) a.fileIndex[i] = i;
  if (!lat && std::any_of(v.begin(), v.end(), [](double x) { return x > 180; })) {
    for (double& x : v) {
      if (x > 180) x -= 360;
    }
  }
  std::sort(a.fileIndex.begin(), a.fileIndex.end(), [&](std::size_t i, std::size_t j) { return lat ? v[i] > v[j] : v[i] < v[j]; });
  for (std::size_t i : a.fileIndex) a.values.push_back(v[i]);
  if (n < 2) throw Refused{fmt::format("the grid needs at least 2 {}s", what)};
  const double step = (a.values.back() - a.values.front()) / static_cast<double>(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    const double want = a.values.front() + step * static_cast<double>(i);
    if (step == 0 || std::abs(a.values[i] - want) > 0.01 * std::abs(step))
      throw Refused{fmt::format("the {}s are not evenly spaced", what)};
  }
  return a;
}

// The factor to m/s of a velocity's units.
double unitsFactor(int nc, int var) {
  const std::optional<std::string> units = textAttribute(nc, var, "units");
  if (!units) throw Refused{fmt::format("{} has no units", varName(nc, var))};
  for (const char* ms : {"m s-1", "m/s", "m s**-1", "m.s-1", "m s^-1", "meter second-1", "meters/second", "m sec-1"}) {
    if (*units == ms) return 1;
  }
  for (const char* cms : {"cm s-1", "cm/s", "cm s**-1", "cm.s-1", "cm s^-1", "centimeter second-1"}) {
    if (*units == cms) return 0.01;
  }
  throw Refused{fmt::format("{} is in '{}', not in m s-1 or cm s-1", varName(nc, var), *units)};
}

// One velocity component: how to read a stored value.
struct Component {
  int var = 0;
  std::string name;
  std::vector<double> missing;  // fill and missing values as stored
  double scale = 1, offset = 0;
  double factor = 1;           // units to m/s
  std::optional<double> validMin, validMax;
};

Component component(int nc, int var) {
  Component c;
  c.var = var;
  c.name = varName(nc, var);
  nc_type type = 0;
  nc_inq_vartype(nc, var, &type);
  if (type == NC_CHAR || type == NC_STRING) throw Refused{fmt::format("{} is text, not numbers", c.name)};
  std::vector<double> fill = numberAttribute(nc, var, "_FillValue");
  if (fill.empty()) {
    int noFill = 0;
    double dflt = 0;
    if (nc_inq_var_fill(nc, var, &noFill, nullptr) == NC_NOERR && !noFill) {
      switch (type) {
        case NC_FLOAT: dflt = static_cast<double>(NC_FILL_FLOAT); break;
        case NC_DOUBLE: dflt = NC_FILL_DOUBLE; break;
        case NC_SHORT: dflt = NC_FILL_SHORT; break;
        case NC_INT: dflt = NC_FILL_INT; break;
        case NC_BYTE: dflt = NC_FILL_BYTE; break;
        default: break;
      }
      if (dflt != 0) fill.push_back(dflt);
    }
  }
  c.missing = fill;
  for (double m : numberAttribute(nc, var, "missing_value")) c.missing.push_back(m);
  if (const std::vector<double> s = numberAttribute(nc, var, "scale_factor"); !s.empty()) c.scale = s[0];
  if (const std::vector<double> o = numberAttribute(nc, var, "add_offset"); !o.empty()) c.offset = o[0];
  if (const std::vector<double> r = numberAttribute(nc, var, "valid_range"); r.size() == 2) {
    c.validMin = r[0];
    c.validMax = r[1];
  }
  if (const std::vector<double> r = numberAttribute(nc, var, "valid_min"); !r.empty()) c.validMin = r[0];
  if (const std::vector<double> r = numberAttribute(nc, var, "valid_max"); !r.empty()) c.validMax = r[0];
  c.factor = unitsFactor(nc, var);
  return c;
}

// The value in m/s, or none when it is missing.
std::optional<double> valueOf(const Component& c, double stored) {
  if (std::isnan(stored)) return std::nullopt;
  for (double m : c.missing) {
    if (stored == m) return std::nullopt;
  }
  if ((c.validMin && stored < *c.validMin) || (c.validMax && stored > *c.validMax)) return std::nullopt;
  return (stored * c.scale + c.offset) * c.factor;
}

struct MonthGrid {
  std::vector<float> u, v;
  std::vector<std::uint8_t> water;
};

// An open climatology: its grid and how to read a month. Months are read one at a time (once to
// check them all and find the full scale, then again to write each image), so that a large grid
// never holds twelve months in memory.
struct Climatology {
  services::CurrentGrid grid;
  int nc = 0;
  int dims = 0;
  std::size_t fileRows = 0, fileColumns = 0;
  Axis lat, lon;
  Component u, v;
  double largestComponent = 0;
  double largestSpeed = 0;
  std::string source;
};

const char* kMonthNames[kMonths] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};

// Reads and checks month m (0 January), keeping the largest component and speed.
MonthGrid readMonth(Climatology& c, int m) {
  const std::size_t w = c.lon.values.size(), h = c.lat.values.size();
  std::vector<double> ub(w * h), vb(w * h);
  std::array<std::size_t, 4> start{}, count{};
  start[0] = static_cast<std::size_t>(m);
  count[0] = 1;
  if (c.dims == 4) count[1] = 1;
  count[static_cast<std::size_t>(c.dims - 2)] = c.fileRows;
  count[static_cast<std::size_t>(c.dims - 1)] = c.fileColumns;
  if (nc_get_vara_double(c.nc, c.u.var, start.data(), count.data(), ub.data()) != NC_NOERR ||
      nc_get_vara_double(c.nc, c.v.var, start.data(), count.data(), vb.data()) != NC_NOERR)
    throw Refused{fmt::format("the {} field cannot be read", kMonthNames[m])};
  MonthGrid g;
  g.u.assign(w * h, 0.0f);
  g.v.assign(w * h, 0.0f);
  g.water.assign(w * h, 0);
  std::size_t wet = 0;
  for (std::size_t r = 0; r < h; ++r) {
    for (std::size_t col = 0; col < w; ++col) {
      const std::size_t at = c.lat.fileIndex[r] * w + c.lon.fileIndex[col];
      const std::optional<double> uu = valueOf(c.u, ub[at]);
      const std::optional<double> vv = valueOf(c.v, vb[at]);
      if (!uu && !vv) continue;
      if (!uu || !vv)
        throw Refused{fmt::format("in {} at {}, {} {} has a value and {} has none; both or neither must be missing",
                                  kMonthNames[m], c.lat.values[r], c.lon.values[col], uu ? c.u.name : c.v.name,
                                  uu ? c.v.name : c.u.name)};
      if (!std::isfinite(*uu) || !std::isfinite(*vv) || std::abs(*uu) > kAbsurdMs || std::abs(*vv) > kAbsurdMs)
        throw Refused{fmt::format("in {} at {}, {} the current ({:.3g}, {:.3g}) m/s is beyond 10 m/s", kMonthNames[m],
                                  c.lat.values[r], c.lon.values[col], *uu, *vv)};
      const std::size_t i = r * w + col;
      g.u[i] = static_cast<float>(*uu);
      g.v[i] = static_cast<float>(*vv);
      g.water[i] = 1;
      ++wet;
      c.largestComponent = std::max({c.largestComponent, std::abs(*uu), std::abs(*vv)});
      c.largestSpeed = std::max(c.largestSpeed, std::hypot(*uu, *vv));
    }
  }
  if (wet == 0) throw Refused{fmt::format("the {} field has no sea cell with data", kMonthNames[m])};
  return g;
}

Climatology readClimatology(int nc) {
  const std::optional<int> uVar = findVariable(nc, kEastStandard, kEastNames);
  const std::optional<int> vVar = findVariable(nc, kNorthStandard, kNorthNames);
  if (!uVar) throw Refused{"no eastward sea water velocity (standard_name eastward_sea_water_velocity, or a variable u or uo)"};
  if (!vVar) throw Refused{"no northward sea water velocity (standard_name northward_sea_water_velocity, or a variable v or vo)"};
  int nd = 0;
  nc_inq_varndims(nc, *uVar, &nd);
  int vnd = 0;
  nc_inq_varndims(nc, *vVar, &vnd);
  if (nd != 3 && nd != 4)
    throw Refused{fmt::format("{} has {} dimensions; it needs (time, lat, lon) or (time, depth, lat, lon)", varName(nc, *uVar), nd)};
  std::array<int, NC_MAX_VAR_DIMS> ud{}, vd{};
  nc_inq_vardimid(nc, *uVar, ud.data());
  if (vnd != nd) throw Refused{fmt::format("{} and {} have different dimensions", varName(nc, *uVar), varName(nc, *vVar))};
  nc_inq_vardimid(nc, *vVar, vd.data());
  if (!std::equal(ud.begin(), ud.begin() + nd, vd.begin()))
    throw Refused{fmt::format("{} and {} have different dimensions", varName(nc, *uVar), varName(nc, *vVar))};
  const int latDim = ud[static_cast<std::size_t>(nd - 2)];
  const int lonDim = ud[static_cast<std::size_t>(nd - 1)];
  if (!isAxis(nc, latDim, "Y") || !isAxis(nc, lonDim, "X"))
    throw Refused{fmt::format("the last two dimensions of {} must be latitude and longitude (found {}, {})", varName(nc, *uVar),
                              dimName(nc, latDim), dimName(nc, lonDim))};
  const std::size_t steps = dimLength(nc, ud[0]);
  if (steps != kMonths)
    throw Refused{fmt::format("the {} dimension has {} steps; a monthly climatology has 12 (January to December)", dimName(nc, ud[0]), steps)};
  if (nd == 4 && dimLength(nc, ud[1]) != 1)
    throw Refused{fmt::format("the {} dimension has {} levels; give the surface field alone (one level)", dimName(nc, ud[1]),
                              dimLength(nc, ud[1]))};

  const Axis lat = readAxis(nc, latDim, true);
  const Axis lon = readAxis(nc, lonDim, false);
  const std::size_t h = lat.values.size(), w = lon.values.size();
  if (w > kMaxWidth || h > kMaxHeight)
    throw Refused{fmt::format("the grid of {} x {} points is larger than {} x {}", w, h, kMaxWidth, kMaxHeight)};
  const Component u = component(nc, *uVar);
  const Component v = component(nc, *vVar);

  Climatology out;
  out.grid = {static_cast<int>(w), static_cast<int>(h), lon.values.front(), lon.values.back(), lat.values.back(),
              lat.values.front()};
  out.nc = nc;
  out.dims = nd;
  out.fileRows = dimLength(nc, latDim);
  out.fileColumns = dimLength(nc, lonDim);
  out.lat = lat;
  out.lon = lon;
  out.u = u;
  out.v = v;
  for (int m = 0; m < kMonths; ++m) readMonth(out, m);
  if (const std::optional<std::string> title = textAttribute(nc, NC_GLOBAL, "title")) out.source = *title;
  if (const std::optional<std::string> src = textAttribute(nc, NC_GLOBAL, "source"))
    out.source += (out.source.empty() ? "" : "; ") + *src;
  return out;
}

void appendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// The month's image: u and v scaled to ±uvMax into red and green, alpha the water mask; land
// (128, 128, 0, 0).
std::string monthImage(const services::CurrentGrid& grid, const MonthGrid& m, double uvMax) {
  const std::size_t n = static_cast<std::size_t>(grid.width) * static_cast<std::size_t>(grid.height);
  std::vector<unsigned char> px(4 * n);
  const auto byteOf = [uvMax](float x) {
    const double b = std::round((x / uvMax + 1) / 2 * 255);
    return static_cast<unsigned char>(std::clamp(b, 0.0, 255.0));
  };
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char* p = px.data() + 4 * i;
    if (m.water[i]) {
      p[0] = byteOf(m.u[i]);
      p[1] = byteOf(m.v[i]);
      p[3] = 255;
    } else {
      p[0] = 128;
      p[1] = 128;
      p[3] = 0;
    }
    p[2] = 0;
  }
  std::string out;
  if (!stbi_write_png_to_func(appendBytes, &out, grid.width, grid.height, 4, px.data(), grid.width * 4))
    throw std::runtime_error("the PNG encoder failed");
  return out;
}

std::string manifestText(const Climatology& c, const std::string& source, double uvMax) {
  const services::CurrentGrid& g = c.grid;
  std::string months;
  for (int m = 1; m <= kMonths; ++m) months += fmt::format("{}\"{:02}\"", m == 1 ? "" : ", ", m);
  return fmt::format(
      "{{\n"
      "  \"source\": {},\n"
      "  \"units\": \"m/s\",\n"
      "  \"grid\": {{\"width\": {}, \"height\": {}, \"lonMin\": {}, \"lonMax\": {}, \"latMin\": {}, \"latMax\": {}}},\n"
      "  \"uvMax\": {},\n"
      "  \"speedMaxMs\": {},\n"
      "  \"months\": [{}]\n"
      "}}\n",
      nlohmann::json(source).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace), g.width, g.height, g.lonMin,
      g.lonMax, g.latMin, g.latMax, uvMax, c.largestSpeed, months);
}

// The data folder beside the program, where the data sets are installed and where the desktop
// program serves the climatology from.
fs::path defaultDataFolder() { return dataset::executableDir() / "data"; }

bool writeAll(const fs::path& path, const std::string& bytes, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "cannot write " + path.string();
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !ok) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

// Writes the files into a new folder beside `target` and swaps it in; false with `error` set,
// the old folder left in place.
bool install(const fs::path& target, const std::vector<std::pair<std::string, std::string>>& files, std::string& error) {
  std::error_code ec;
  const fs::path parent = target.parent_path();
  fs::create_directories(parent, ec);
  if (ec) {
    error = "cannot create " + parent.string() + ": " + ec.message();
    return false;
  }
  const std::string tag = std::to_string(::getpid());
  const fs::path fresh = parent / (".currents-new-" + tag);
  const fs::path old = parent / (".currents-old-" + tag);
  fs::remove_all(fresh, ec);
  fs::create_directory(fresh, ec);
  if (ec) {
    error = "cannot create " + fresh.string() + ": " + ec.message();
    return false;
  }
  for (const auto& [name, bytes] : files) {
    if (!writeAll(fresh / name, bytes, error)) {
      fs::remove_all(fresh, ec);
      return false;
    }
  }
  const bool hadOld = fs::exists(target, ec);
  if (hadOld) {
    fs::rename(target, old, ec);
    if (ec) {
      error = "cannot replace " + target.string() + ": " + ec.message();
      fs::remove_all(fresh, ec);
      return false;
    }
  }
  fs::rename(fresh, target, ec);
  if (ec) {
    error = "cannot install " + target.string() + ": " + ec.message();
    std::error_code ignored;
    if (hadOld) fs::rename(old, target, ignored);
    fs::remove_all(fresh, ignored);
    return false;
  }
  if (hadOld) fs::remove_all(old, ec);
  return true;
}

int importCurrents(Args args) {
  std::optional<std::string> file, source, data;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--source" || a == "--data") {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "korvanta currents: %.*s needs a value\n%s", static_cast<int>(a.size()), a.data(), kUsage);
        return 2;
      }
      (a == "--source" ? source : data) = std::string(args[++i]);
    } else if (a.starts_with("--") || file) {
      std::fprintf(stderr, "korvanta currents: unexpected '%.*s'\n%s", static_cast<int>(a.size()), a.data(), kUsage);
      return 2;
    } else {
      file = std::string(a);
    }
  }
  if (!file) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  int nc = 0;
  if (const int rc = nc_open(file->c_str(), NC_NOWRITE, &nc); rc != NC_NOERR) {
    std::fprintf(stderr, "korvanta currents: %s cannot be read as NetCDF: %s. Nothing was installed.\n", file->c_str(), nc_strerror(rc));
    return 2;
  }
  Climatology c;
  std::vector<std::pair<std::string, std::string>> files;
  double uvMax = 0;
  try {
    c = readClimatology(nc);
    // Full scale: the largest component rounded up to 0.1 m/s, so that nothing is clipped. Values
    // stored as 32-bit floats lie a few millionths off their decimal (0.4 is 0.40000000596): those
    // are not rounded up a whole step.
    uvMax = std::max(0.1, std::ceil(c.largestComponent * 10 - 1e-4) / 10);
    for (int m = 0; m < kMonths; ++m)
      files.emplace_back(fmt::format("{:02}.png", m + 1), monthImage(c.grid, readMonth(c, m), uvMax));
  } catch (const Refused& r) {
    nc_close(nc);
    std::fprintf(stderr, "korvanta currents: %s: %s. Nothing was installed.\n", file->c_str(), r.why.c_str());
    return 2;
  } catch (const std::exception& e) {
    nc_close(nc);
    std::fprintf(stderr, "korvanta currents: %s. Nothing was installed.\n", e.what());
    return 1;
  }
  nc_close(nc);
  const std::string credit = source ? *source : !c.source.empty() ? c.source : fs::path(*file).filename().string();
  files.emplace_back("manifest.json", manifestText(c, credit, uvMax));
  const fs::path target = (data ? fs::path(*data) : defaultDataFolder()) / "currents";
  std::string error;
  if (!install(target, files, error)) {
    std::fprintf(stderr, "korvanta currents: %s. Nothing was installed.\n", error.c_str());
    return 1;
  }
  std::printf("Installed 12 months of currents, %d x %d grid points (%s to %s, %s to %s), full scale %s m/s, into %s\n",
              c.grid.width, c.grid.height, fmt::format("{}", c.grid.latMin).c_str(), fmt::format("{}", c.grid.latMax).c_str(),
              fmt::format("{}", c.grid.lonMin).c_str(), fmt::format("{}", c.grid.lonMax).c_str(),
              fmt::format("{}", uvMax).c_str(), target.string().c_str());
  return 0;
}

}  // namespace

int currentsCommand(Args args) {
  if (args.empty() || args[0] != "import") {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return importCurrents(args.subspan(1));
}

}  // namespace korvanta::cli
