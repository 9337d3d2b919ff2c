//===- tests/e2e/Setups.h - What a table's case does before the program runs ===//
///
/// \file
/// The case tables of the end-to-end tests say, for each case, what to put
/// into or change in the test's directory before the program runs: a Setup.
/// These are the ones every table uses; a table adds its own.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Files.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace e2e {

/// Prepares the test's directory `dir`.
using Setup = std::function<void(const std::filesystem::path& dir)>;

/// Writes each file (a path relative to the directory, made with its
/// folders) with its bytes.
inline Setup Files(std::map<std::string, std::string> contents) {
  return [contents](const std::filesystem::path& dir) {
    for (const auto& [name, bytes] : contents) {
      std::filesystem::create_directories((dir / name).parent_path());
      WriteFile(dir / name, bytes);
    }
  };
}

/// `first`, then `second`.
inline Setup Both(Setup first, Setup second) {
  return [first, second](const std::filesystem::path& dir) {
    first(dir);
    second(dir);
  };
}

/// Leaves the directory as it is.
inline Setup Nothing() {
  return [](const std::filesystem::path&) {};
}

} // namespace e2e
