//===- framework/PartCatalog.cpp - The part kinds found along a search path ===//
//
// Invariants:
//  (1) Every kind in fKinds came from a valid manifest (or Add's caller); no
//      two entries share a kind, and entries that share a module name share
//      its directory: a module is loaded by name, so one name means one file.
//  (2) Scan visits the directories in the order given and, within one, the
//      manifests in name order, so the same files always give the same
//      catalog and the same error.
//
//===----------------------------------------------------------------------===//

#include "framework/PartCatalog.h"

#include "runtime/ModuleLoader.h"
#include "support/Text.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr const char* kFormatVersion = "1";
constexpr const char* kKeys[] = {"format", "kind", "module", "class"};

std::string trimmed(const std::string& text) {
  const char* blanks = " \t\r";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos)
    return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool isKindText(const std::string& kind) {
  return !kind.empty() && kind.size() <= kMaxKindLength &&
         std::all_of(kind.begin(), kind.end(),
                     [](unsigned char c) { return c > 0x20 && c < 0x7F; });
}

/// Masked whole: a NUL from the manifest would end what() there.
[[noreturn]] void fail(const std::string& where, const std::string& why) {
  throw PartManifestError(MaskControlCharacters(where + ": " + why));
}

/// The `key = value` lines of a manifest, each key once.
std::map<std::string, std::string> entriesOf(const std::string& path, const std::string& text) {
  std::map<std::string, std::string> entries;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    std::string where = path + ":" + std::to_string(number);
    line = trimmed(line);
    if (line.empty() || line.front() == '#')
      continue;
    std::size_t equals = line.find('=');
    if (equals == std::string::npos)
      fail(where, "expected key = value");
    std::string key = trimmed(line.substr(0, equals));
    std::string value = trimmed(line.substr(equals + 1));
    if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys))
      fail(where, "unknown key '" + key + "' (the keys are format, kind, module, class)");
    if (!entries.emplace(key, value).second)
      fail(where, "the key " + key + " is given twice");
  }
  for (const char* key : kKeys)
    if (!entries.contains(key))
      fail(path, std::string("the key ") + key + " is missing");
  return entries;
}

std::string readManifest(const fs::path& path) {
  std::error_code error;
  std::uintmax_t size = fs::file_size(path, error);
  if (error)
    fail(path.string(), "cannot be read: " + error.message());
  if (size > kMaxManifestBytes)
    fail(path.string(), "longer than " + std::to_string(kMaxManifestBytes) + " bytes");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in)
    fail(path.string(), "cannot be read");
  return text.str();
}

/// The manifests in `directory`, in name order; none when it does not exist.
std::vector<fs::path> manifestsIn(const fs::path& directory) {
  std::vector<fs::path> manifests;
  std::error_code error;
  if (!fs::is_directory(directory, error))
    return manifests;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, error))
    if (entry.path().extension() == kPartManifestExtension)
      manifests.push_back(entry.path());
  if (error)
    fail(directory.string(), "cannot list the parts directory: " + error.message());
  std::sort(manifests.begin(), manifests.end()); // invariant 2
  return manifests;
}

} // namespace

PartKind ParsePartManifest(const std::string& path, const std::string& directory,
                           const std::string& text) {
  if (text.size() > kMaxManifestBytes)
    fail(path, "longer than " + std::to_string(kMaxManifestBytes) + " bytes");
  std::map<std::string, std::string> entries = entriesOf(path, text);
  if (entries["format"] != kFormatVersion)
    fail(path, "unknown format '" + entries["format"] + "' (expected format = 1)");
  const std::string& kind = entries["kind"];
  if (!isKindText(kind))
    fail(path, "bad kind '" + kind + "' (1 to " + std::to_string(kMaxKindLength) +
                   " printable characters without blanks)");
  for (const char* key : {"module", "class"})
    if (!ModuleLoader::IsPlainName(entries[key]))
      fail(path, std::string("bad ") + key + " name '" + entries[key] +
                     "' (letters, digits and _, not starting with a digit)");
  std::string fileModule = fs::path(path).stem().string();
  if (entries["module"] != fileModule)
    fail(path, "the module " + entries["module"] + " is not the manifest's name " + fileModule);
  return PartKind{kind, entries["module"], entries["class"], directory, path};
}

PartCatalog PartCatalog::Scan(const std::vector<std::string>& searchPath) {
  PartCatalog catalog;
  for (const std::string& directory : searchPath) { // invariant 2
    for (const fs::path& manifest : manifestsIn(directory)) {
      PartKind kind = ParsePartManifest(manifest.string(), directory, readManifest(manifest));
      fs::path module = fs::path(directory) / (kind.moduleName + ".so");
      std::error_code error;
      if (!fs::is_regular_file(module, error))
        fail(manifest.string(), "its module " + module.string() + " is missing");
      catalog.Add(std::move(kind));
    }
  }
  return catalog;
}

void PartCatalog::Add(PartKind kind) {
  if (const PartKind* known = Find(kind.kind))
    throw PartManifestError("part kind " + kind.kind + " is found twice: in " + known->manifest +
                            " and in " + kind.manifest);
  for (const auto& [name, known] : fKinds) // invariant 1
    if (known.moduleName == kind.moduleName && known.directory != kind.directory)
      throw PartManifestError("part module " + kind.moduleName + " is found twice: in " +
                              known.manifest + " and in " + kind.manifest);
  std::string name = kind.kind;
  fKinds.emplace(std::move(name), std::move(kind));
}

const PartKind* PartCatalog::Find(const std::string& kind) const {
  auto found = fKinds.find(kind);
  return found == fKinds.end() ? nullptr : &found->second;
}

std::vector<PartKind> PartCatalog::Kinds() const {
  std::vector<PartKind> kinds;
  for (const auto& [name, kind] : fKinds)
    kinds.push_back(kind);
  return kinds;
}
