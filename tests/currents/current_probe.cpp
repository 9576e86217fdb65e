// Samples an installed current climatology at the points of a samples file and compares them
// with the values there (see fixtures/jet_samples.txt), through the core's month loader and
// decoder as the planner uses them.
//   current_probe CURRENTS_DIR SAMPLES_FILE
// Exit status 0 when every sample matches, 1 otherwise.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "services/current_field.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: current_probe CURRENTS_DIR SAMPLES_FILE\n", stderr);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  korvanta::services::CurrentMonths months([dir](const std::string& name) -> std::optional<std::string> {
    std::ifstream in(dir / name, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return std::move(s).str();
  });
  std::ifstream samples(argv[2]);
  std::string line;
  int failed = 0, checked = 0;
  while (std::getline(samples, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    int index = 0;
    double lon = 0, lat = 0;
    std::string u;
    in >> index >> lon >> lat >> u;
    ++checked;
    const auto field = months.month(index);
    if (!field) {
      std::printf("%s: month %d cannot be loaded: %s\n", line.c_str(), index, months.error().c_str());
      ++failed;
      continue;
    }
    const auto got = field->sample(lon, lat);
    if (u == "none") {
      if (got) {
        std::printf("%s: got %.4f %.4f, expected none\n", line.c_str(), got->eastMs, got->northMs);
        ++failed;
      }
      continue;
    }
    double v = 0;
    in >> v;
    const double ue = std::stod(u);
    if (!got || std::abs(got->eastMs - ue) > 0.017 || std::abs(got->northMs - v) > 0.017) {
      if (got) std::printf("%s: got %.4f %.4f\n", line.c_str(), got->eastMs, got->northMs);
      else std::printf("%s: got none\n", line.c_str());
      ++failed;
    }
  }
  std::printf("%d samples, %d failed\n", checked, failed);
  return failed == 0 && checked > 0 ? 0 : 1;
}
