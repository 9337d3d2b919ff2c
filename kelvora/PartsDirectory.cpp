//===- kelvora/PartsDirectory.cpp - Where the part modules are ------------===//

#include "PartsDirectory.h"

#include "Errors.h"

#include "support/Text.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Builds the ordered list of directories to look for part modules in: the program's own, those
// from the environment, then the chosen ones. PartsSearchPath checks the chosen directories first,
// so a bad one raises before any warning about the environment is printed. Each candidate then
// passes through addOnce, so a directory named twice keeps its earliest place.
bool isDirectory(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

fs::path programDirectory() {
  std::error_code error;
  // The link names the running executable itself, so the answer depends on neither the current
  // directory nor how the program was started.
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error)
    throw HostError("cannot find the program's own directory: /proc/self/exe: " + error.message());
  return program.parent_path();
}

fs::path ownPartsDirectory() {
  fs::path here = programDirectory();
  fs::path buildTree = here / "parts";
  // The ".." steps are folded as text, without touching the disk, so the path is usable in
  // messages even when the directory is missing.
  return isDirectory(buildTree) ? buildTree : (here / KELVORA_PARTS_FROM_BINDIR).lexically_normal();
}

std::vector<std::string> pathVariableEntries() {
  std::vector<std::string> directories;
  const char* value = std::getenv(kPartsPathVariable);
  std::string text = value ? value : "";
  // For ":/a::/b" the pieces start at 0, 1, 4 and 5; those at 0 and 4 are empty and skipped,
  // leaving "/a" and "/b". The last piece ends at the text's size, which puts start past it and
  // stops the loop.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = std::min(text.find(':', start), text.size());
    if (end > start)
      directories.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return directories;
}

/// The directories the environment names: the user's, when $HOME is set,
/// then those of $KELVORA_PARTS_PATH. Relative ones would be taken from
/// whatever the current directory is, and a module there would run: they
/// are left out, and one warning line lists them.
std::vector<fs::path> environmentDirectories() {
  std::vector<fs::path> directories;
  std::string ignored;
  const auto add = [&](const fs::path& directory, const std::string& from) {
    if (directory.is_absolute())
      directories.push_back(directory);
    else
      ignored += (ignored.empty() ? "" : ", ") + from + " " + directory.string();
  };
  // An empty HOME is skipped here; joined, it would give a relative path and a needless warning.
  if (const char* home = std::getenv("HOME"); home && *home)
    add(fs::path(home) / ".local/lib/kelvora/parts", "HOME");
  for (const std::string& directory : pathVariableEntries())
    add(directory, kPartsPathVariable);
  if (!ignored.empty())
    std::cerr << MaskControlCharacters(
                     BoundedText("kelvora: warning: relative parts directories ignored: " + ignored))
              << '\n';
  return directories;
}

/// Appends `directory` unless the same directory is in `path` already.
void addOnce(std::vector<std::string>& path, const fs::path& directory) {
  std::error_code ignored;
  // Resolves links and ".." yet accepts a path that does not exist, so two spellings of one
  // directory match. The list keeps the spelling first given.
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
  for (const fs::path& directory : environmentDirectories())
    addOnce(path, directory);
  for (const std::string& directory : chosen)
    addOnce(path, directory);
  return path;
}

std::string DescribeSearchPath(const std::vector<std::string>& searchPath) {
  std::string text;
  // The first entry is tested before the last, so a single directory gets no " and "; an empty
  // list gives "".
  for (std::size_t i = 0; i < searchPath.size(); ++i)
    text += (i == 0 ? "" : i + 1 == searchPath.size() ? " and " : ", ") + searchPath[i];
  return text;
}
