//===- kelvora/Interpreter.cpp - Runs session scripts ---------------------===//

#include "Interpreter.h"

#include "Errors.h"

#include "runtime/som.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

const char* flagName(cmd::Flag flag) {
  switch (flag) {
  case cmd::Flag::kActive: return "active";
  case cmd::Flag::kInactive: return "inactive";
  case cmd::Flag::kNeedsActivating: return "needs-activating";
  case cmd::Flag::kNoActivating: return "no-activating";
  }
  return "?";
}

/// The state of `info` that `flag` asks about, in the words of the flag.
const char* stateOf(const FrameState& info, cmd::Flag flag) {
  switch (flag) {
  case cmd::Flag::kActive:
  case cmd::Flag::kInactive:
    return info.active ? "active" : "inactive";
  case cmd::Flag::kNeedsActivating:
  case cmd::Flag::kNoActivating:
    return info.needsActivating ? "needs-activating" : "no-activating";
  }
  return "?";
}

/// A failed expectation: "expected WHAT, found FOUND".
class ExpectationFailed : public std::runtime_error {
public:
  ExpectationFailed(const std::string& what, const std::string& found)
      : std::runtime_error("expected " + what + ", found " + found) {}
};

/// Runs one command; `path` turns a path of the script into one to use.
class Executor {
public:
  Executor(Host& host, const std::filesystem::path& base, const Log& log)
      : fHost(host), fBase(base), fLog(log) {}

  void operator()(const cmd::New& c) { fHost.NewDocument(Path(c.document)); }
  void operator()(const cmd::Open& c) { fHost.OpenDocument(Path(c.document)); }
  void operator()(const cmd::Save&) { fHost.Save(); }
  void operator()(const cmd::SaveAs& c) { fHost.SaveAs(Path(c.document)); }
  void operator()(const cmd::Close&) { fHost.CloseDocument(); }
  void operator()(const cmd::CloneInto& c) { fHost.CloneInto(Path(c.document)); }
  void operator()(const cmd::Window& c) { fHost.OpenWindow(c.window, c.size); }
  void operator()(const cmd::Frame& c) { fHost.AddFrame(c); }
  void operator()(const cmd::Remove& c) { fHost.RemoveFrame(c.frame, false); }
  void operator()(const cmd::CloseFrame& c) { fHost.RemoveFrame(c.frame, true); }
  void operator()(const cmd::Activate& c) { fHost.Activate(c.window); }
  void operator()(const cmd::Deactivate& c) { fHost.Deactivate(c.window); }
  void operator()(const cmd::Click& c) { fHost.Click(c.window, c.at); }
  void operator()(const cmd::Key& c) { fHost.Key(c.window, c.autoRepeat); }
  void operator()(const cmd::Draw& c) { fHost.Draw(c.window, Path(c.png)); }
  void operator()(const cmd::Print&) { fHost.PrintSummary(); }

  void operator()(const cmd::Trace& c) {
    SOM_TraceLevel = static_cast<int>(std::min<std::uint32_t>(c.level, INT_MAX));
    fLog.Line("trace level " + std::to_string(c.level));
  }
  void operator()(const cmd::Srand& c) {
    std::srand(c.seed);
    fLog.Line("srand " + std::to_string(c.seed));
  }

  void operator()(const cmd::ExpectFlag& c) {
    std::string what = c.frame + " " + flagName(c.flag);
    std::optional<FrameState> info = fHost.InfoOf(c.frame);
    std::string found = info ? stateOf(*info, c.flag) : "no part info";
    Check(what, found, flagName(c.flag));
  }
  void operator()(const cmd::ExpectColour& c) {
    std::string what = c.frame + " color " + FormatColour(c.colour);
    std::optional<FrameState> info = fHost.InfoOf(c.frame);
    std::string found = info ? FormatColour(info->colour) : "no part info";
    Check(what, found, FormatColour(c.colour));
  }
  void operator()(const cmd::ExpectFrames& c) {
    Check(std::to_string(c.count) + " frames", std::to_string(fHost.FrameCount()),
          std::to_string(c.count));
  }
  void operator()(const cmd::ExpectBeeps& c) {
    Check(std::to_string(c.count) + " beeps", std::to_string(fHost.BeepCount()),
          std::to_string(c.count));
  }

private:
  std::string Path(const std::string& written) const {
    std::filesystem::path path(written);
    return (path.is_absolute() || fBase.empty() ? path : fBase / path).string();
  }

  /// Passes when `found` is `wanted`; `what` says what was expected.
  void Check(const std::string& what, const std::string& found, const std::string& wanted) {
    if (found != wanted)
      throw ExpectationFailed(what, found);
    fLog.Line("expect " + what + ": ok");
  }

  Host& fHost;
  const std::filesystem::path& fBase;
  const Log& fLog;
};

} // namespace

void RunScript(const Script& script, Host& host, const std::filesystem::path& baseDirectory,
               const Log& log) {
  Executor execute(host, baseDirectory, log);
  for (const ScriptLine& line : script.lines) {
    try {
      std::visit(execute, line.command);
    } catch (const std::exception& failure) {
      throw ScriptError(Where(script.name, line.number) + DescribeError(failure));
    }
  }
}
