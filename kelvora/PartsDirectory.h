//===- kelvora/PartsDirectory.h - Where the part modules are --------------===//
#pragma once

#include <string>
#include <vector>

/// The environment variable naming further parts directories, ':' between.
inline constexpr const char* kPartsPathVariable = "KELVORA_PARTS_PATH";

/// The directories to find part kinds in, in order, each once:
///  1. the program's own: "parts" beside the program when that exists (a
///     build tree), else the installed parts directory relative to the
///     program;
///  2. the user's: ~/.local/lib/kelvora/parts ($HOME);
///  3. each directory of $KELVORA_PARTS_PATH (empty entries are skipped);
///  4. each directory of `chosen` (--parts-dir).
/// Relative directories of 2 and 3 (a relative $HOME, "parts") are left out,
/// with one warning line on standard error naming them: they would be taken
/// from the current directory, and a module found there would run.
/// Directories of 1 to 3 that do not exist are kept (the catalog passes over
/// them), so a message can say where the program looked. Raises HostError
/// when a directory of `chosen` does not exist, or the program's own
/// directory cannot be found.
std::vector<std::string> PartsSearchPath(const std::vector<std::string>& chosen);

/// "A, B and C": the directories of `searchPath`, for messages.
std::string DescribeSearchPath(const std::vector<std::string>& searchPath);
