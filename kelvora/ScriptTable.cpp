//===- kelvora/ScriptTable.cpp - Keeps README's table of script commands --===//
//
//   kelvora-script-table --check README.md   exit 1 when the table is stale
//   kelvora-script-table --write README.md   rewrite the table in place
//
// The table stands between two marker lines of README; everything else in
// the file is left as it is.
//
//===----------------------------------------------------------------------===//

#include "ScriptHelp.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace {

constexpr const char* kBegin = "<!-- script commands: made by ./dev readme; do not edit -->\n";
constexpr const char* kEnd = "<!-- end of script commands -->\n";

/// `readme` with the text between its markers replaced by the current table.
std::string withCurrentTable(const std::string& readme) {
  std::size_t begin = readme.find(kBegin);
  std::size_t end = readme.find(kEnd);
  if (begin == std::string::npos || end == std::string::npos || end < begin)
    throw std::runtime_error("the marker lines of the script command table are missing");
  std::size_t tableStart = begin + std::string(kBegin).size();
  return readme.substr(0, tableStart) + ScriptCommandTable() + readme.substr(end);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

} // namespace

int main(int argc, char** argv) {
  std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "--check" && mode != "--write") {
    std::cerr << "usage: kelvora-script-table --check|--write README.md\n";
    return 2;
  }
  std::string path = argv[2];
  try {
    std::string readme = readFile(path);
    std::string current = withCurrentTable(readme);
    if (current == readme)
      return 0;
    if (mode == "--check") {
      std::cerr << path << ": the script command table is stale: run ./dev readme\n";
      return 1;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << current;
    std::cout << path << ": script command table rewritten\n";
  } catch (const std::exception& failure) {
    std::cerr << path << ": " << failure.what() << '\n';
    return 1;
  }
  return 0;
}
