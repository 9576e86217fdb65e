// Command-line options of the data tools: "--name value" pairs, read into a map.
#pragma once

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>

namespace korvanta::databuild {

class ToolArgs {
 public:
  ToolArgs(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
      std::string key = argv[i];
      if (key.rfind("--", 0) != 0 || i + 1 >= argc) throw std::runtime_error("expected --name value pairs, got \"" + key + "\"");
      values_[key.substr(2)] = argv[++i];
    }
  }
  const std::string& get(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) throw std::runtime_error("missing option --" + name);
    return it->second;
  }
  std::string get(const std::string& name, const std::string& fallback) const {
    auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second;
  }

 private:
  std::map<std::string, std::string> values_;
};

// Seconds since construction.
class Stopwatch {
 public:
  double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace korvanta::databuild
