//===- kelvora/CommandLineDocs.h - The man page and the bash completion ----===//
///
/// \file
/// Both are rendered from the program's own command line (every subcommand
/// with its options, as main declares them) and the script language's
/// table, so neither can fall behind the program. Hidden options (those in
/// no group) are left out of both.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <CLI/CLI.hpp>

#include <string>

/// The man page kelvora(1) in roff (man macros): NAME, SYNOPSIS,
/// DESCRIPTION, the common options, every subcommand with its arguments
/// and options, the script language, ENVIRONMENT, FILES, EXIT STATUS and
/// EXAMPLES. `version` goes into its header.
std::string ManPage(const CLI::App& program, const std::string& version);

/// A bash completion script for `kelvora`: per subcommand, its options, and
/// for an option's value or an argument the files (by extension), folders,
/// part kinds or subcommand names it takes.
std::string BashCompletion(const CLI::App& program);
