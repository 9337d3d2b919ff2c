//===- kelvora/Interpreter.cpp - Runs session scripts ---------------------===//

#include "Interpreter.h"

#include "Errors.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

/// A failed expectation: "expected WHAT, found FOUND".
class ExpectationFailed : public std::runtime_error {
public:
  ExpectationFailed(const std::string& what, const std::string& found)
      : std::runtime_error("expected " + what + ", found " + found) {}
};

/// Whether `path` is `directory` or inside it, once symbolic links and ".."
/// are resolved as far as the path exists.
bool isInside(const fs::path& path, const fs::path& directory) {
  std::error_code error;
  const fs::path inner = fs::weakly_canonical(path, error);
  if (error)
    return false;
  const fs::path outer = fs::weakly_canonical(directory, error);
  if (error)
    return false;
  // Compared part by part: "/a/bc" is not inside "/a/b".
  return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

} // namespace

std::string ScriptContext::Path(const std::string& written) const {
  const fs::path path(written);
  const fs::path used = path.is_absolute() || fBase.empty() ? path : fBase / path;
  if (fConfined && !isInside(used, fBase))
    throw HostError(BoundedText(written) + ": outside " + BoundedText(fBase.string()) +
                    ", the one directory a script run with --in may use");
  return used.string();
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
  ScriptContext context(host, baseDirectory, log, settings.adornEveryPicture, settings.confined);
  for (const ScriptLine& line : script.lines) {
    try {
      line.run(context);
      if (settings.afterEachCommand)
        settings.afterEachCommand();
    } catch (const std::exception& failure) {
      throw ScriptError(Where(script.name, line.number) + DescribeError(failure));
    }
  }
}
