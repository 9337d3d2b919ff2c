//===- kelvora/Interpreter.h - Runs session scripts -----------------------===//
#pragma once

#include "Host.h"
#include "Script.h"

#include <filesystem>

/// Runs `script` on `host`, its paths taken relative to `baseDirectory`.
/// Raises ScriptError "NAME:LINE: message" for the first command that fails
/// or expectation that does not hold; the commands before it have run.
void RunScript(const Script& script, Host& host, const std::filesystem::path& baseDirectory,
               const Log& log);
