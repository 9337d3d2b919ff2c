//===- kelvora/Interpreter.h - Runs session scripts -----------------------===//
#pragma once

#include "Host.h"
#include "Script.h"

#include <filesystem>
#include <functional>

/// What a command's handler works with: the host, the log, and the directory
/// the script's relative paths are taken from.
class ScriptContext {
public:
  ScriptContext(Host& host, const std::filesystem::path& baseDirectory, const Log& log,
                bool adornEveryPicture = false, bool confined = false)
      : fHost(host), fBase(baseDirectory), fLog(log), fAdornEveryPicture(adornEveryPicture),
        fConfined(confined) {}

  Host& GetHost() const { return fHost; }
  const Log& GetLog() const { return fLog; }
  /// Whether every picture is drawn with the framework's adornments, not
  /// only those whose draw command asks for them.
  bool AdornsEveryPicture() const { return fAdornEveryPicture; }

  /// A path as the script wrote it, made one to use: relative paths are
  /// taken from the base directory. When the context is confined, raises
  /// HostError for a path that leaves the base directory, through "..", an
  /// absolute path elsewhere or a symbolic link to elsewhere.
  std::string Path(const std::string& written) const;

  /// Logs "expect WHAT: ok" when `found` is `wanted`; raises "expected WHAT,
  /// found FOUND" otherwise.
  void Check(const std::string& what, const std::string& found, const std::string& wanted) const;

private:
  Host& fHost;
  const std::filesystem::path& fBase;
  const Log& fLog;
  bool fAdornEveryPicture;
  bool fConfined;
};

/// How a script runs beside what it says.
struct ScriptSettings {
  /// See ScriptContext::AdornsEveryPicture.
  bool adornEveryPicture = false;
  /// Every path the script names must stay inside the base directory
  /// (`kelvora run --in DIR`): it writes nothing elsewhere.
  bool confined = false;
  /// Called after each command has run (the viewer shows its effect); may
  /// raise, which ends the run as a failing command would.
  std::function<void()> afterEachCommand;
};

/// Runs `script` on `host`, its paths taken relative to `baseDirectory`.
/// Raises ScriptError "NAME:LINE: message" for the first command that fails
/// or expectation that does not hold; the commands before it have run.
void RunScript(const Script& script, Host& host, const std::filesystem::path& baseDirectory,
               const Log& log, const ScriptSettings& settings = {});
