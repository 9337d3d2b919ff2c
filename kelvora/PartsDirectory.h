//===- kelvora/PartsDirectory.h - Where the part modules are --------------===//
#pragma once

#include <string>

/// The directory to load part modules from: `chosen` when given, else
/// "parts" beside the program (the build tree), else the installed parts
/// directory relative to the program. Raises HostError naming every place
/// looked in when the directory is not there.
std::string FindPartsDirectory(const std::string& chosen);
