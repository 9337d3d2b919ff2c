//===- tests/e2e/InstalledSdk.h - Parts built against an installed SDK ----===//
//
// The build is installed into a staging prefix, as a packager would install
// it; a part project is then configured against that prefix with
// find_package and built, as an outside author would build it.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "KelvoraRun.h"

namespace e2e {

/// Runs cmake with `args`.
Outcome RunCMake(const std::vector<std::string>& args, const RunOptions& base = {});

class InstalledSdkTest : public E2ETest {
protected:
  /// Installs the build into `stage`.
  void SetUp() override;

  /// Configures the part project in `source` against the staged SDK into
  /// `build`, in the build type of this build, and builds it; answers the
  /// directory its parts were built into (BUILD/parts).
  fs::path BuildPart(const fs::path& source, const fs::path& build) const;

  /// Options that run the staged program in `directory`.
  RunOptions Staged(const fs::path& directory) const;

  fs::path stage;
};

} // namespace e2e
