/*
 * Installs the finished build into a stage directory inside the test's own, then configures and
 * builds part projects against that copy, so each test starts from a fresh install made by SetUp.
 */
#include "InstalledSdk.h"

namespace e2e {

Outcome RunCMake(const std::vector<std::string>& args, const RunOptions& base) {
  return RunKelvora(args, Tool(CMAKE_COMMAND, base));
}

void InstalledSdkTest::SetUp() {
  stage = dir / "stage";
  Outcome installed = RunCMake({"--install", KELVORA_BUILD_DIR, "--prefix", stage.string()});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
}

fs::path InstalledSdkTest::BuildPart(const fs::path& source, const fs::path& build) const {
  Outcome configured =
      RunCMake({"-S", source.string(), "-B", build.string(), "-DCMAKE_PREFIX_PATH=" + stage.string(),
                "-DCMAKE_BUILD_TYPE=" KELVORA_BUILD_TYPE});
  // EXPECT rather than ASSERT, because an ASSERT can only return from a void function; the path is
  // answered even after a failed build.
  EXPECT_EQ(configured.status, 0) << configured.out << configured.err;
  Outcome built = RunCMake({"--build", build.string()});
  EXPECT_EQ(built.status, 0) << built.out << built.err;
  return build / "parts";
}

RunOptions InstalledSdkTest::Staged(const fs::path& directory) const {
  RunOptions staged = In(directory);
  staged.program = stage / "bin/kelvora";
  return staged;
}

} // namespace e2e
