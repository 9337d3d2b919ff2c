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

#include <CLI/CLI.hpp>

#include <functional>

/// The subcommand's name on the command line.
inline constexpr const char* kNewPartCommandName = "new-part";
inline constexpr const char* kNewPartCommandDescription =
    "Write a part project that builds against the installed SDK: NAME.cpp, CMakeLists.txt, "
    "README.md and a session script NAME.kvs, in DIR";

/// Declares NAME, --kind and --dir on `command` (made with the common
/// options `common`); once it is parsed, `work` writes the project.
///
/// NAME must be a plain name the loader accepts for a module and a class,
/// and a C++ identifier a build can use as a target (no keyword, no name
/// reserved to the compiler or to CMake); KIND must be a kind a manifest may
/// hold, without the characters CMake would read as syntax ("\$;). Either
/// refused is a usage error on one line. When run, a DIR (default ./NAME)
/// that exists and is not an empty directory is refused on one line, and
/// nothing is written.
void DeclareNewPartCommand(CLI::App& command, const CommonOptions& common,
                           std::function<void()>& work);
