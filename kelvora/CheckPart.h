//===- kelvora/CheckPart.h - The SDK's commands for part authors ----------===//
///
/// \file
/// `kelvora check-part MODULE.so` tells a part author what the program's
/// loader will think of a module, without loading it (no code of the module
/// runs): its exported names, its manifest, its SDK stamp, its class entry
/// and its kind among those of the search path, one line per finding.
///
/// `kelvora manifest MODULE --kind KIND --class CLASS` writes the manifest
/// `MODULE.kvpart` that kelvora_part() writes, stamped with this program's
/// SDK version, for builds that do not use CMake.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Commands.h"

#include <string>
#include <vector>

struct CheckPartRequest {
  std::string module; ///< the module file, DIR/MODULE.so
};

/// Prints the findings on `module` to standard output. Raises HostError
/// (exit status 1) naming the module when the loader would refuse it.
void CheckPartCommand(const CommonOptions& options, const CheckPartRequest& request);

/// The names a shared library exports: the defined global and weak
/// functions and objects of default visibility in its dynamic symbol table,
/// sorted. Reads the file as 64-bit little-endian ELF and never loads it.
/// Raises HostError when the file cannot be read or is not such a library.
std::vector<std::string> ExportedNames(const std::string& path);

struct ManifestRequest {
  std::string module;          ///< MODULE, a plain name
  std::string kind;            ///< the kind the module's class makes
  std::string className;       ///< CLASS, whose entry is CLASSNewClass
  std::string directory = "."; ///< where MODULE.kvpart goes
};

/// Writes DIRECTORY/MODULE.kvpart atomically and logs it. Raises HostError
/// when the manifest would not be valid (the loader's own check) or cannot
/// be written.
void ManifestCommand(const CommonOptions& options, const ManifestRequest& request);
