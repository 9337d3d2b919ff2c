//===- kelvora/PartsDirectory.cpp - Where the part modules are ------------===//

#include "PartsDirectory.h"

#include "Errors.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool isDirectory(const fs::path& path) {
  std::error_code ignored;
  // The error_code overload does not throw, so a path that cannot be examined answers false, like
  // a missing one.
  return fs::is_directory(path, ignored);
}

fs::path programDirectory() {
  std::error_code error;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error)
    throw HostError("cannot find the program's own directory: /proc/self/exe: " + error.message());
  return program.parent_path();
}

fs::path ownPartsDirectory() {
  fs::path here = programDirectory();
  fs::path buildTree = here / "parts";
  // Folding ".." as text needs nothing on disk, so this also works for a directory that does not
  // exist.
  return isDirectory(buildTree) ? buildTree : (here / KELVORA_PARTS_FROM_BINDIR).lexically_normal();
}

std::vector<std::string> environmentDirectories() {
  std::vector<std::string> directories;
  const char* value = std::getenv(kPartsPathVariable);
  std::string text = value ? value : "";
  // For "a::b" the entries are 0-1, an empty one at 2, and 3-4; start then becomes 5, past the
  // size of 4, and the loop ends.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = std::min(text.find(':', start), text.size());
    if (end > start)
      directories.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return directories;
}

/// Appends `directory` unless the same directory is in `path` already.
void addOnce(std::vector<std::string>& path, const fs::path& directory) {
  std::error_code ignored;
  // Resolves links in the part of the path that exists, so two spellings of one directory compare
  // equal. The path keeps the first spelling and its place.
  fs::path same = fs::weakly_canonical(directory, ignored);
  for (const std::string& known : path)
    if (fs::weakly_canonical(known, ignored) == same)
      return;
  path.push_back(directory.string());
}

} // namespace

std::vector<std::string> PartsSearchPath(const std::vector<std::string>& chosen) {
  for (const std::string& directory : chosen)
    if (!isDirectory(directory))
      throw HostError("parts directory " + directory + ": no such directory");
  std::vector<std::string> path;
  addOnce(path, ownPartsDirectory());
  // An empty HOME would make this a path relative to the current directory.
  if (const char* home = std::getenv("HOME"); home && *home)
    addOnce(path, fs::path(home) / ".local/lib/kelvora/parts");
  for (const std::string& directory : environmentDirectories())
    addOnce(path, directory);
  for (const std::string& directory : chosen)
    addOnce(path, directory);
  return path;
}

std::string DescribeSearchPath(const std::vector<std::string>& searchPath) {
  std::string text;
  // One directory gets no separator and two give "A and B", because the first is tested before the
  // last.
  for (std::size_t i = 0; i < searchPath.size(); ++i)
    text += (i == 0 ? "" : i + 1 == searchPath.size() ? " and " : ", ") + searchPath[i];
  return text;
}
