//===- tests/e2e/KelvoraRun.h - The built program, run as a process -------===//
#pragma once

#include "Files.h"
#include "ScratchDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1; ///< the exit status; -1 when the program did not exit
  std::string out;
  std::string err;
};

struct RunOptions {
  fs::path directory;                     ///< "" for the test's own
  std::map<std::string, std::string> env; ///< set on top of the test's environment
  fs::path program = KELVORA_EXE;
  fs::path input = "/dev/null"; ///< what standard input reads
  fs::path output = "";         ///< where standard output goes; "" to capture it in Outcome::out
  bool wrapped = true;          ///< run through $KELVORA_E2E_WRAPPER
};

RunOptions In(const fs::path& directory);
RunOptions WithEnvironment(std::map<std::string, std::string> env);
/// Options for a program that is not the project's own (cmake, pkg-config,
/// a compiler, a shell), on top of `base`: no wrapper, since memcheck judges
/// our code only.
RunOptions Tool(const fs::path& program, RunOptions base = {});

/// Runs the program with `args` and waits for it. SOM_TRACELEVEL and
/// KELVORA_PARTS_PATH are taken out of the environment and HOME names a
/// directory that does not exist, unless `options.env` sets them.
Outcome RunKelvora(const std::vector<std::string>& args, const RunOptions& options = {});

/// Runs the program with a pseudo-terminal as its standard output and
/// error; `out` holds all it wrote there (newlines as the terminal turns them).
Outcome RunOnTerminal(const std::vector<std::string>& args, const RunOptions& options = {});

/// Copies the program to ROOT/bin/kelvora, with the platform library where
/// it looks for it (ROOT/lib), but no parts; answers the copy's path.
fs::path CopyProgramInto(const fs::path& root);

/// A fresh directory per test, removed afterwards.
class E2ETest : public ::testing::Test {
protected:
  /// Writes `lines` as a script `name` in the test's directory.
  fs::path Script(const std::string& name, const std::vector<std::string>& lines) const;

  ScratchDirectory scratch;
  const fs::path& dir = scratch.Path();
};

/// The number of lines in `text`, counting an unterminated last one.
int LineCount(const std::string& text);

/// The lines of `text` that begin with `prefix`, in order.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix);

/// The colour-box part's methods named by the trace lines of `err`, in
/// order.
std::vector<std::string> TracedMethods(const std::string& err);

} // namespace e2e
