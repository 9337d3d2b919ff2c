//===- kelvora/PartsDirectory.cpp - Where the part modules are ------------===//

#include "PartsDirectory.h"

#include "Errors.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool isDirectory(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

fs::path programDirectory() {
  std::error_code error;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error)
    throw HostError("cannot find the program's own directory: /proc/self/exe: " + error.message());
  return program.parent_path();
}

} // namespace

std::string FindPartsDirectory(const std::string& chosen) {
  if (!chosen.empty()) {
    if (!isDirectory(chosen))
      throw HostError("parts directory " + chosen + ": no such directory");
    return chosen;
  }
  fs::path here = programDirectory();
  const fs::path candidates[] = {here / "parts", (here / KELVORA_PARTS_FROM_BINDIR).lexically_normal()};
  for (const fs::path& candidate : candidates)
    if (isDirectory(candidate))
      return candidate.string();
  throw HostError("no parts directory: looked in " + candidates[0].string() + " and " +
                  candidates[1].string() + " (use --parts-dir DIR)");
}
