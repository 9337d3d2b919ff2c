//===- tests/support/ScratchDirectory.h - A directory for a test's files --===//
///
/// \file
/// Every test that writes files writes them into a ScratchDirectory: a new,
/// empty directory under the system's temporary directory, removed with all
/// it holds when the object goes out of scope. Its name holds the process ID
/// and the running test's name before mkdtemp's random part, so no two tests
/// share one, whether they run in one program or in programs side by side,
/// and a directory left by a crash says which test left it.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

class ScratchDirectory {
public:
  /// Makes the directory. Raises std::filesystem::filesystem_error when it
  /// cannot be made (gtest reports that as the test's failure).
  ScratchDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (namePrefix() + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
      throw std::filesystem::filesystem_error("cannot make a scratch directory", pattern,
                                              std::error_code(errno, std::generic_category()));
    fPath = pattern;
  }

  /// Removes the directory and everything in it; what cannot be removed is
  /// left, as a destructor may not fail.
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(fPath, ignored);
  }

  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& Path() const { return fPath; }

  /// The path of `name` in the directory.
  std::filesystem::path operator/(const std::filesystem::path& name) const { return fPath / name; }

private:
  /// "kelvora-PID-SUITE.TEST", the test's name cut short and with every
  /// character but letters, digits, '.', '_' and '-' turned into '_'.
  static std::string namePrefix() {
    std::string test = "outside-a-test";
    if (const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info())
      test = std::string(info->test_suite_name()) + "." + info->name();
    test.resize(std::min<std::size_t>(test.size(), 120));
    for (char& c : test)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
        c = '_';
    return "kelvora-" + std::to_string(::getpid()) + "-" + test;
  }

  std::filesystem::path fPath;
};
