//===- kelvora/NewPart.h - The part scaffold: `kelvora new-part` ----------===//
///
/// \file
/// `kelvora new-part NAME [--kind KIND] [--dir DIR]` writes a part project
/// that builds against the installed SDK at once: NAME.cpp (the class NAME,
/// made with part/PartDefinition.h), a CMakeLists.txt that finds the SDK and
/// calls kelvora_part(), a README and a session script NAME.kvs. The module
/// and the class are both named NAME.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Commands.h"

#include <string>

/// What `kelvora new-part` is asked for.
struct NewPartRequest {
  std::string name;      ///< the class's and the module's name
  std::string kind;      ///< empty: kDefaultKindPrefix and the name
  std::string directory; ///< empty: ./NAME
};

/// The kind a project gets when none is given: this prefix and its name.
inline constexpr const char* kDefaultKindPrefix = "Local:Part:";

/// Why `name` cannot name a part's class and module, or "" when it can: it
/// must be a plain name the loader accepts for a module and a class, and a
/// C++ identifier a build can use as a target (no keyword, no name reserved
/// to the compiler or to CMake). Shaped as a command-line validator.
std::string WhyNotAPartName(const std::string& name);
/// Why `kind` cannot be a part's kind, or "" when it can: a kind a manifest
/// may hold, without the characters CMake would read as syntax ("\$;).
std::string WhyNotAPartKind(const std::string& kind);

/// Writes the project `request` asks for (its kind filled in when empty).
/// Raises HostError on one line, writing nothing, when DIR (default ./NAME)
/// exists and is not an empty directory, and when a file cannot be written.
void NewPartCommand(const CommonOptions& common, NewPartRequest request);
