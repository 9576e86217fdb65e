// Test helper: host_make_dataset <out.enc> <json text> writes a gzip-compressed data-set
// container, for an install folder that has no data build at hand.
#include <fstream>
#include <iostream>

#include "dataset/container.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: host_make_dataset <out.enc> <json text>\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << korvanta::dataset::encodeContainer(argv[2], true);
  return out ? 0 : 1;
}
