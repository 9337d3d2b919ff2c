//===- tests/viewer/ViewerFixture.h - A test with kelvora view on Xvfb ----===//
///
/// \file
/// The fixture of the tests that run kelvora view on an X server of their
/// own: the server, the document the test makes with `kelvora run`, and the
/// environment the viewer runs in there.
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

/// Under AddressSanitizer the viewer runs without leak checking: SDL loads
/// the window system's and the sound system's libraries itself and unloads
/// them at exit, so what they keep for the process's life is reported from
/// unknown modules and cannot be told from the viewer's own. Memory errors
/// are still caught. Elsewhere this does nothing.
inline const std::string kSanitizerOptions = "detect_leaks=0:abort_on_error=1";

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

  /// The environment of a viewer on the test's X server: SDL on X11 with no
  /// sound device and no Wayland, leak checks off (kSanitizerOptions); each
  /// of `more` is set on top (a value "" takes the variable out).
  std::map<std::string, std::string> ViewerEnvironment(
      std::map<std::string, std::string> more = {}) const {
    more.emplace("DISPLAY", x.Display());
    more.emplace("SDL_VIDEODRIVER", "x11");
    more.emplace("SDL_AUDIODRIVER", "dummy");
    more.emplace("WAYLAND_DISPLAY", "");
    more.emplace("ASAN_OPTIONS", kSanitizerOptions);
    return more;
  }

  /// Starts `kelvora args...` in the test's directory on the test's X
  /// server, with ViewerEnvironment(more).
  std::unique_ptr<Process> StartKelvora(const std::vector<std::string>& args,
                                        std::map<std::string, std::string> more = {}) const {
    return std::make_unique<Process>(KELVORA_EXE, args, dir, ViewerEnvironment(std::move(more)));
  }

  XServer x;
  std::string original; ///< the document's bytes as MakeDocument made them
};

} // namespace desktop
