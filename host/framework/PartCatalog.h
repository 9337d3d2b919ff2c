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
///
/// Each of the four keys appears exactly once and no other key does. The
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

/// A part kind and where its class lives.
struct PartKind {
  std::string kind;       ///< e.g. "Torvo:Kind:Tovel"
  std::string moduleName; ///< e.g. "STVLPRT"
  std::string className;  ///< e.g. "STovelPart"
  std::string directory;  ///< the parts directory holding the module
  std::string manifest;   ///< the manifest's path, for messages
};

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
/// not the file's name, or a text longer than kMaxManifestBytes.
PartKind ParsePartManifest(const std::string& path, const std::string& directory,
                           const std::string& text);

class PartCatalog {
public:
  /// An empty catalog.
  PartCatalog() = default;

  /// Reads every manifest in the directories of `searchPath`, in order; a
  /// directory that does not exist is passed over. Raises PartManifestError
  /// for a manifest that cannot be read or is not valid, for a manifest
  /// whose module file is missing, and for a kind or module found in two
  /// directories (the message names both manifests).
  static PartCatalog Scan(const std::vector<std::string>& searchPath);

  /// Adds `kind`. Raises PartManifestError when its kind is in the catalog
  /// already, or its module is, from another directory.
  void Add(PartKind kind);
  /// The kind named `kind`, or null.
  const PartKind* Find(const std::string& kind) const;
  /// Every kind, ordered by kind.
  std::vector<PartKind> Kinds() const;

private:
  std::map<std::string, PartKind> fKinds;
};
