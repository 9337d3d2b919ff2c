//===- tests/viewer/ViewerFixture.h - A test with kelvora view on Xvfb ----===//
///
/// \file
/// The fixture of the tests that run kelvora view on an X server of their
/// own: the server, the document the test makes with `kelvora run`, and the
/// viewer started there (in ViewerEnvironment).
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Desktop.h"
#include "KelvoraRun.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace desktop {

class ViewerFixture : public e2e::E2ETest {
protected:
  /// Makes the test's document with `kelvora run` of `script` (which saves
  /// demo.kvd) and keeps its bytes in `original`. Fails the test when Xvfb
  /// did not start or the script failed.
  void MakeDocument(const std::vector<std::string>& script) {
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    e2e::Outcome made = e2e::RunKelvora({"run", Script("make.kvs", script).string()});
    ASSERT_EQ(made.status, 0) << made.err;
    original = ReadFile(dir / "demo.kvd");
  }

  /// Starts `kelvora args...` in the test's directory on the test's X
  /// server, with ViewerEnvironment(x) and each of `more` set over it (a
  /// value "" takes the variable out).
  std::unique_ptr<Process> StartKelvora(const std::vector<std::string>& args,
                                        std::map<std::string, std::string> more = {}) const {
    more.merge(ViewerEnvironment(x)); // what `more` sets stays
    return std::make_unique<Process>(KELVORA_EXE, args, dir, more);
  }

  XServer x;
  std::string original; ///< the document's bytes as MakeDocument made them
};

} // namespace desktop
