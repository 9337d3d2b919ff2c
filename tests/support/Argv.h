//===- tests/support/Argv.h - Word lists as exec and posix_spawn take them -===//
#pragma once

#include <string>
#include <vector>

/// A pointer to each string's characters, then a null: an argv or envp for
/// exec and posix_spawn. Valid while `strings` lives and is not changed.
inline std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings)
    pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}
