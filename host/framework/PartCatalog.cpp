//===- framework/PartCatalog.cpp - The part kinds found along a search path ===//
//
// Invariants:
//  [K1] Every kind in fKinds came from a valid manifest (or Add's caller) and
//       is filed under its own name; no two entries share a kind, and entries
//       that share a module name share its directory: a module is loaded by
//       name, so one name means one file.
//  [K2] Scan visits the directories in the order given and, within one, the
//       manifests in name order, so the same files always give the same
//       catalog, the same warnings and the same error.
//  [K3] A manifest that is not valid adds no kind: it is one warning line,
//       and the kinds of every other manifest still load.
//
//===----------------------------------------------------------------------===//

#include "framework/PartCatalog.h"

#include "runtime/ModuleLoader.h"
#include "support/Text.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Reads part manifests, small texts of key = value lines, and collects the kinds they describe in
// a catalog looked up by kind name. Scan lists the manifests of each directory; readKind takes
// each through ReadPartManifest and ParsePartManifest, then looks for the module file in the same
// directory. Whatever is wrong with one manifest is thrown by fail and becomes a warning in Scan,
// while an unlistable directory or a clash found by Add ends the scan. A kind built with an SDK
// that does not fit this program still enters the catalog, and the two Describe functions put the
// mismatch into words.
constexpr const char* kFormatVersion = "1";
// entriesOf holds a manifest to this list both ways: a key outside it is an error, and so is a
// listed key left out, except kOptionalKey. The error text there spells the keys out, so it
// changes with this list.
constexpr const char* kKeys[] = {"format", "kind", "module", "class", "sdk"};
constexpr const char* kOptionalKey = "sdk";

std::string trimmed(const std::string& text) {
  // The '\r' matters because files are read as binary and split at '\n' alone: lines ending in CR
  // LF would otherwise keep the CR in their value.
  const char* blanks = " \t\r";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos)
    return "";
  // For "  a b " the first kept index is 2 and the last 4, so the length is 4 - 2 + 1 = 3, "a b";
  // inner blanks stay.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool isKindText(const std::string& kind) {
  // Only the bytes 0x21 to 0x7E pass, so non-ASCII text is refused as well as blanks.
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
  // Skipped lines count too, so the number in an error is the line's place in the file.
  for (int number = 1; std::getline(lines, line); ++number) {
    std::string where = path + ":" + std::to_string(number);
    line = trimmed(line);
    // A '#' starts a comment only at the front of a line; after a value it is part of the value.
    if (line.empty() || line.front() == '#')
      continue;
    // The first '=' splits the line, so "class = A=B" gives the value "A=B". An empty value passes
    // here and is left to ParsePartManifest.
    std::size_t equals = line.find('=');
    if (equals == std::string::npos)
      fail(where, "expected key = value");
    std::string key = trimmed(line.substr(0, equals));
    std::string value = trimmed(line.substr(equals + 1));
    if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys))
      fail(where, "unknown key '" + key + "' (the keys are format, kind, module, class, sdk)");
    // emplace leaves an existing entry alone and reports false, which is how a repeated key shows.
    if (!entries.emplace(key, value).second)
      fail(where, "the key " + key + " is given twice");
  }
  // Once this loop passes, ParsePartManifest can index the required keys without creating empty
  // entries. The string_view makes the comparison one of text; two plain pointers would compare
  // addresses.
  for (const char* key : kKeys)
    if (!entries.contains(key) && key != std::string_view(kOptionalKey))
      fail(path, std::string("the key ") + key + " is missing");
  return entries;
}

/// One part of "MAJOR.MINOR": 1 to 4 decimal digits.
std::optional<unsigned> versionPart(std::string_view text) {
  unsigned part = 0;
  const char* end = text.data() + text.size();
  // from_chars takes no sign or leading blank for an unsigned, and stop != end refuses trailing
  // text such as "1a". Four digits at most keep the result at 9999 or less.
  auto [stop, error] = std::from_chars(text.data(), end, part);
  if (text.empty() || text.size() > 4 || error != std::errc() || stop != end)
    return std::nullopt;
  return part;
}

SdkVersion parseSdkVersion(const std::string& path, const std::string& text) {
  std::size_t dot = text.find('.');
  std::optional<unsigned> major = versionPart(std::string_view(text).substr(0, dot));
  // Without the test for a missing dot, dot + 1 would wrap to 0 and "2" would read as 2.2. "1.2.3"
  // fails because its minor part is "2.3".
  std::optional<unsigned> minor =
      dot == std::string::npos ? std::nullopt : versionPart(std::string_view(text).substr(dot + 1));
  if (!major || !minor)
    fail(path, "bad sdk '" + text + "' (expected MAJOR.MINOR, each 0 to " +
                   std::to_string(kMaxSdkVersionPart) + ")");
  return SdkVersion{*major, *minor};
}

std::string readManifest(const fs::path& path) {
  std::error_code error;
  // The size is checked before the file is read, so an oversized one is never loaded.
  std::uintmax_t size = fs::file_size(path, error);
  if (error)
    fail(path.string(), "cannot be read: " + error.message());
  if (size > kMaxManifestBytes)
    fail(path.string(), "longer than " + std::to_string(kMaxManifestBytes) + " bytes");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // An empty file sets the fail bit of text, not of in, so it is returned as "" and then refused
  // for its missing keys.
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
  // If the directory cannot be opened, the iterator starts at its end, the loop does nothing and
  // the error is raised below.
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, error))
    if (entry.path().extension() == kPartManifestExtension)
      manifests.push_back(entry.path());
  if (error)
    fail(directory.string(), "cannot list the parts directory: " + error.message());
  // A directory iterator promises no order of its own.
  std::sort(manifests.begin(), manifests.end()); // [K2]
  return manifests;
}

/// The kind `manifest` in `directory` makes; raises PartManifestError when
/// it is not valid or its module is missing.
PartKind readKind(const fs::path& manifest, const std::string& directory) {
  PartKind kind = ReadPartManifest(manifest.string(), directory);
  fs::path module = fs::path(directory) / (kind.moduleName + ".so");
  std::error_code error;
  // Only the file's presence is checked; the module is not loaded here.
  if (!fs::is_regular_file(module, error))
    fail(manifest.string(), "its module " + module.string() + " is missing");
  return kind;
}

} // namespace

SdkVersion PlatformSdkVersion() {
  return SdkVersion{KELVORA_SDK_VERSION_MAJOR, KELVORA_SDK_VERSION_MINOR};
}

std::string FormatSdkVersion(SdkVersion version) {
  return std::to_string(version.major) + "." + std::to_string(version.minor);
}

bool IsLoadableOn(SdkVersion built, SdkVersion platform) {
  // A module built with 2.3 loads on 2.3 and 2.5, but not on 2.2 or 3.0.
  return built.major == platform.major && built.minor <= platform.minor;
}

std::string DescribeUnloadableModule(const PartKind& kind) {
  // The empty string tells the caller that the SDK versions fit.
  if (IsLoadableOn(kind.sdk, PlatformSdkVersion()))
    return "";
  return "part module " + kind.moduleName + " (" + kind.manifest + ") was built with SDK " +
         FormatSdkVersion(kind.sdk) + ", and this program's SDK is " +
         FormatSdkVersion(PlatformSdkVersion()) + ": rebuild it against SDK " +
         FormatSdkVersion(PlatformSdkVersion());
}

std::string DescribePartKind(const PartKind& kind) {
  std::string line = kind.kind + ": module " + kind.moduleName + ", class " + kind.className +
                     ", in " + kind.directory;
  if (!IsLoadableOn(kind.sdk, PlatformSdkVersion()))
    line += " (warning: built with SDK " + FormatSdkVersion(kind.sdk) + ", this program's is " +
            FormatSdkVersion(PlatformSdkVersion()) + ": its parts cannot be made)";
  return line;
}

PartKind ParsePartManifest(const std::string& path, const std::string& directory,
                           const std::string& text) {
  if (text.size() > kMaxManifestBytes)
    fail(path, "longer than " + std::to_string(kMaxManifestBytes) + " bytes");
  std::map<std::string, std::string> entries = entriesOf(path, text);
  // entriesOf has already run, so an unknown key is reported before an unknown format.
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
  // The stem of "parts/Clock.x" is "Clock", so that manifest must name the module Clock. No file
  // is touched here: path serves for this check, the messages and the result.
  std::string fileModule = fs::path(path).stem().string();
  if (entries["module"] != fileModule)
    fail(path, "the module " + entries["module"] + " is not the manifest's name " + fileModule);
  SdkVersion sdk = kFirstSdkVersion;
  // Asking with contains first matters: indexing an absent key would insert "" and make a manifest
  // without sdk fail as a bad version.
  if (entries.contains(kOptionalKey))
    sdk = parseSdkVersion(path, entries[kOptionalKey]);
  return PartKind{kind, entries["module"], entries["class"], directory, path, sdk};
}

PartKind ReadPartManifest(const std::string& path, const std::string& directory) {
  return ParsePartManifest(path, directory, readManifest(path));
}

PartCatalog PartCatalog::Scan(const std::vector<std::string>& searchPath) {
  PartCatalog catalog;
  for (const std::string& directory : searchPath) { // [K2]
    for (const fs::path& manifest : manifestsIn(directory)) {
      std::optional<PartKind> kind;
      try {
        // Only reading stands inside the try. Add is called after it, so a kind or module found
        // twice leaves Scan as an exception instead of becoming a warning.
        kind = readKind(manifest, directory);
      } catch (const PartManifestError& broken) { // [K3]
        catalog.fWarnings.push_back(std::string(broken.what()) + "; skipped");
        continue;
      }
      catalog.Add(std::move(*kind));
    }
  }
#ifdef KELVORA_CHECK_INVARIANTS
  CheckInvariants(catalog);
#endif
  return catalog;
}

void PartCatalog::Add(PartKind kind) {
  // Both clash checks come before the insertion, so a throw leaves the catalog as it was. A
  // directory listed twice in the search path ends here too, at its first valid manifest.
  if (const PartKind* known = Find(kind.kind))
    throw PartManifestError("part kind " + kind.kind + " is found twice: in " + known->manifest +
                            " and in " + kind.manifest);
  // Directories are compared as text, so "parts" and "parts/" count as different.
  for (const auto& [name, known] : fKinds) // [K1]
    if (known.moduleName == kind.moduleName && known.directory != kind.directory)
      throw PartManifestError("part module " + kind.moduleName + " is found twice: in " +
                              known.manifest + " and in " + kind.manifest);
  // The key is copied out before kind is moved from.
  std::string name = kind.kind;
  fKinds.emplace(std::move(name), std::move(kind));
#ifdef KELVORA_CHECK_INVARIANTS
  CheckInvariants(*this);
#endif
}

const PartKind* PartCatalog::Find(const std::string& kind) const {
  auto found = fKinds.find(kind);
  // The pointer leads into the catalog's own entry, whereas Kinds hands out copies.
  return found == fKinds.end() ? nullptr : &found->second;
}

std::vector<PartKind> PartCatalog::Kinds() const {
  std::vector<PartKind> kinds;
  for (const auto& [name, kind] : fKinds)
    kinds.push_back(kind);
  return kinds;
}

void CheckInvariants(const PartCatalog& catalog) {
  std::map<std::string, std::string> directoryOfModule;
  for (const PartKind& kind : catalog.Kinds()) {
    assert(catalog.Find(kind.kind) && catalog.Find(kind.kind)->kind == kind.kind &&
           "[K1] a kind is filed under its own name");
    assert(isKindText(kind.kind) && ModuleLoader::IsPlainName(kind.moduleName) &&
           ModuleLoader::IsPlainName(kind.className) && "[K1] a kind comes from a valid manifest");
    // When the module name was seen before, added is false and known is the earlier entry, whose
    // directory must match. The attribute covers builds in which assert expands to nothing.
    [[maybe_unused]] auto [known, added] =
        directoryOfModule.emplace(kind.moduleName, kind.directory);
    assert((added || known->second == kind.directory) &&
           "[K1] one module name means one directory");
  }
  for ([[maybe_unused]] const std::string& warning : catalog.Warnings())
    assert(!warning.empty() && warning.find('\n') == std::string::npos &&
           "[K3] a skipped manifest is one warning line");
}
