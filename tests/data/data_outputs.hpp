// Reading the files the data build wrote (under KORVANTA_DATA_ROOT) in the tests of its outputs.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace korvanta::testdata {

inline std::string dataRoot() { return KORVANTA_DATA_ROOT; }

// The whole file, or the empty text with a failure that says how to make it.
inline std::string readOutput(const std::string& relative) {
  const std::string path = dataRoot() + "/" + relative;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << path << " is missing: build the data first (cmake --build <build folder>)";
    return {};
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The UN/LOCODEs of the ports every data build must carry with a node.
inline const char* const kWellKnownPorts[] = {"NLRTM", "SGSIN", "CNSHA", "USLAX", "BRSSZ",
                                              "USNYC", "DEHAM", "AEJEA", "JPYOK", "AUSYD"};

}  // namespace korvanta::testdata
