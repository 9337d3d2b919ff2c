//===- kelvora/Interpreter.h - Runs session scripts -----------------------===//
#pragma once

#include "Host.h"
#include "Script.h"

#include <filesystem>

#include <functional>

/// How a script runs beside what it says.
struct ScriptSettings {
  /// Every picture is drawn with the framework's adornments, not only those
  /// whose draw command asks for them.
  bool adornEveryPicture = false;
  /// Called after each command has run (the viewer shows its effect); may
  /// raise, which ends the run as a failing command would.
  std::function<void()> afterEachCommand;
};

/// Runs `script` on `host`, its paths taken relative to `baseDirectory`.
/// Raises ScriptError "NAME:LINE: message" for the first command that fails
/// or expectation that does not hold; the commands before it have run.
void RunScript(const Script& script, Host& host, const std::filesystem::path& baseDirectory,
               const Log& log, const ScriptSettings& settings = {});
