//===- framework/PartCatalog.h - The part kinds found along a search path -===//
///
/// \file
/// A part module is installed as two files side by side in a parts
/// directory: the module `MODULE.so` and its manifest `MODULE.kvpart`, a
/// text file of `key = value` lines (blank lines and lines starting with '#'
/// are ignored):
///
///     format = 1
///     kind = Torvo:Kind:Tovel
///     module = STVLPRT
///     class = STovelPart
///     sdk = 0.1
///
/// Each of the first four keys appears exactly once and no other key does;
/// `sdk`, the SDK version the module was built with (MAJOR.MINOR), appears
/// at most once, and a manifest without it reads as kFirstSdkVersion. The
/// kind is 1 to kMaxKindLength printable ASCII characters without blanks;
/// the module and class are plain names (ModuleLoader::IsPlainName), and the
/// module is the manifest's file name without ".kvpart". A manifest is at
/// most kMaxManifestBytes long.
///
/// The catalog knows no kind of its own: it holds exactly what the
/// manifests along its search path say.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "support/Limits.h"

#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

/// The extension of a part manifest.
inline constexpr const char* kPartManifestExtension = ".kvpart";

/// The version of the SDK a part module was built with, or of the running
/// platform. A module runs on a platform of the same major version and an
/// equal or later minor version (IsLoadableOn); the platform library's
/// SONAME and the CMake package's version compatibility follow this rule.
struct SdkVersion {
  unsigned major;
  unsigned minor;

  bool operator==(const SdkVersion&) const = default;
};

/// What a manifest without a stamp was built with: the SDK before stamps.
inline constexpr SdkVersion kFirstSdkVersion{0, 1};

/// The SDK version of the running platform.
SdkVersion PlatformSdkVersion();
/// "MAJOR.MINOR".
std::string FormatSdkVersion(SdkVersion version);
/// Whether a module built with SDK `built` may be loaded by a platform of
/// SDK `platform`: the same major version, and a minor version no later.
bool IsLoadableOn(SdkVersion built, SdkVersion platform);

/// A part kind and where its class lives.
struct PartKind {
  std::string kind;       ///< e.g. "Torvo:Kind:Tovel"
  std::string moduleName; ///< e.g. "STVLPRT"
  std::string className;  ///< e.g. "STovelPart"
  std::string directory;  ///< the parts directory holding the module
  std::string manifest;   ///< the manifest's path, for messages
  SdkVersion sdk = kFirstSdkVersion; ///< what the module was built with
};

/// Why a part of `kind` cannot be made by this platform, in one line naming
/// the module and both SDK versions; "" when its module may be loaded.
std::string DescribeUnloadableModule(const PartKind& kind);

/// The line `kelvora kinds` shows for `kind`: kind, module, class and
/// directory, and a warning when its module cannot be loaded.
std::string DescribePartKind(const PartKind& kind);

/// A manifest that is not valid, or a kind or module found twice; what()
/// is one line naming the file or files ("FILE:LINE: ..." where a line is
/// at fault).
class PartManifestError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// Reads the manifest `text` of the file `path` (whose name gives the
/// module) in parts directory `directory`. Raises PartManifestError for an
/// unknown, repeated or missing key, a line that is not `key = value`, a
/// format other than 1, a bad kind, module or class name, a module that is
/// not the file's name, an SDK stamp that is not MAJOR.MINOR (each at most
/// kMaxSdkVersionPart), or a text longer than kMaxManifestBytes.
PartKind ParsePartManifest(const std::string& path, const std::string& directory,
                           const std::string& text);

/// Reads and parses the manifest file `path` in parts directory
/// `directory`. Raises PartManifestError as ParsePartManifest does, and for
/// a file that cannot be read or is longer than kMaxManifestBytes.
PartKind ReadPartManifest(const std::string& path, const std::string& directory);

class PartCatalog {
public:
  /// An empty catalog.
  PartCatalog() = default;

  /// Reads every manifest in the directories of `searchPath`, in order; a
  /// directory that does not exist is passed over. A manifest that cannot
  /// be read or is not valid, or whose module file is missing, is skipped
  /// and noted in Warnings(). Raises PartManifestError for a kind or module
  /// found in two directories (the message names both manifests) and for a
  /// directory that cannot be listed.
  static PartCatalog Scan(const std::vector<std::string>& searchPath);

  /// Adds `kind`. Raises PartManifestError when its kind is in the catalog
  /// already, or its module is, from another directory.
  void Add(PartKind kind);
  /// The kind named `kind`, or null.
  const PartKind* Find(const std::string& kind) const;
  /// Every kind, ordered by kind.
  std::vector<PartKind> Kinds() const;
  /// One line for each manifest Scan skipped, in scan order, naming the file
  /// and what is wrong with it.
  const std::vector<std::string>& Warnings() const { return fWarnings; }

private:
  std::map<std::string, PartKind> fKinds;
  std::vector<std::string> fWarnings;
};

/// Asserts the catalog's invariants ([K1] .. [K3], PartCatalog.cpp).
void CheckInvariants(const PartCatalog& catalog);
