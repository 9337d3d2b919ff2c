//===- kelvora/Interpreter.cpp - Runs session scripts ---------------------===//

#include "Interpreter.h"

#include "Errors.h"

namespace {

/// A failed expectation: "expected WHAT, found FOUND".
class ExpectationFailed : public std::runtime_error {
public:
  ExpectationFailed(const std::string& what, const std::string& found)
      : std::runtime_error("expected " + what + ", found " + found) {}
};

} // namespace

std::string ScriptContext::Path(const std::string& written) const {
  std::filesystem::path path(written);
  // With base "scripts", "a.png" becomes "scripts/a.png"; an absolute path, or any path when the
  // base is empty, is kept as written.
  return (path.is_absolute() || fBase.empty() ? path : fBase / path).string();
}

void ScriptContext::Check(const std::string& what, const std::string& found,
                          const std::string& wanted) const {
  // Compared as exact text. The message does not show `wanted`, so `what` has to name the expected
  // value itself.
  if (found != wanted)
    throw ExpectationFailed(what, found);
  fLog.Line("expect " + what + ": ok");
}

void RunScript(const Script& script, Host& host, const std::filesystem::path& baseDirectory,
               const Log& log, const ScriptSettings& settings) {
  ScriptContext context(host, baseDirectory, log, settings.adornEveryPicture);
  for (const ScriptLine& line : script.lines) {
    try {
      line.run(context);
      // Inside the try, so an error raised here is reported with the line of the command just run.
      if (settings.afterEachCommand)
        settings.afterEachCommand();
    } catch (const std::exception& failure) {
      // DescribeError gives a framework error without a message some text to stand after the
      // script name and line.
      throw ScriptError(Where(script.name, line.number) + DescribeError(failure));
    }
  }
}
