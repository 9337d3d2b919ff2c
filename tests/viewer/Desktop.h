//===- tests/viewer/Desktop.h - A real X server for the viewer's tests ----===//
///
/// \file
/// Each test starts its own Xvfb on a free display (Xvfb picks it and says
/// which through -displayfd) and stops it by its pid. The viewer runs as a
/// separate process on it; the tests act on its windows with xdotool, take
/// screenshots with ImageMagick's import, and ask windows to close through
/// the window manager's protocol, as a window manager would.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "pm/Surface.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace desktop {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

/// How long the tests wait for anything the viewer is to do.
inline constexpr milliseconds kPatience{10000};

class XServer {
public:
  /// Starts Xvfb; Display() is "" when it did not start.
  XServer();
  /// Stops the server by its pid and waits for it.
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  /// ":N".
  const std::string& Display() const { return fDisplay; }

  /// Runs `args` (xdotool, import, ...) on this display and waits, at most
  /// kPatience (then it is killed); answers its exit status (-1 when killed),
  /// its standard output in `out`.
  int Run(const std::vector<std::string>& args, std::string* out = nullptr) const;

  /// The top-level X window whose title (_NET_WM_NAME, UTF-8) matches the
  /// regular expression `title`, waiting for it to appear; "" when none did.
  std::string FindWindow(const std::string& title) const;
  /// Every top-level window with a title: (window ID, title).
  std::vector<std::pair<std::string, std::string>> TopLevelWindows() const;
  /// The window's client area as the screen shows it.
  PixelSurface Screenshot(const std::string& window, const fs::path& png) const;
  /// Asks the window to close, as a window manager's close button does.
  bool RequestClose(const std::string& window) const;
  /// Drops `file` on the window at the pointer, as a file manager does: a
  /// drag-and-drop source of its own offers it as a text/uri-list, sends
  /// the enter, position and drop messages, and hands the URI over when the
  /// window asks. Answers whether the window said it finished (within
  /// kPatience).
  bool DropFile(const std::string& window, const fs::path& file) const;

private:
  pid_t fPid = -1;
  std::string fDisplay;
};

/// A program started in the background with its output in files.
class Process {
public:
  /// Starts `program args` in `directory` with `env` set on top of the
  /// test's environment (a value "" takes the variable out).
  Process(const fs::path& program, const std::vector<std::string>& args, const fs::path& directory,
          const std::map<std::string, std::string>& env);
  /// Kills the program by its pid if it still runs.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  std::string Out() const;
  std::string Err() const;
  /// Waits until standard output holds the line `line` `occurrence` times;
  /// false when it did not in time.
  bool WaitForLine(const std::string& line, int occurrence = 1) const;
  /// Waits until standard output has not grown for `quiet`.
  void WaitForQuiet(milliseconds quiet) const;
  /// Waits for the program to end; its exit status, or -1 when it did not
  /// end in time (it is killed then) or was ended by a signal.
  int WaitForExit();
  bool IsRunning();

private:
  pid_t fPid = -1;
  bool fEnded = false;
  int fStatus = -1;
  fs::path fOut, fErr;
};

/// Under AddressSanitizer the viewer runs without leak checking: SDL loads
/// the window system's and the sound system's libraries itself and unloads
/// them at exit, so what they keep for the process's life is reported from
/// unknown modules and cannot be told from the viewer's own. Memory errors
/// are still caught. Elsewhere this does nothing.
inline const std::string kSanitizerOptions = "detect_leaks=0:abort_on_error=1";

/// What `kelvora view` runs with on `x`: its display, SDL's X11 video and
/// dummy sound drivers, no Wayland, no tracing, and kSanitizerOptions.
std::map<std::string, std::string> ViewerEnvironment(const XServer& x);

/// The xdotool command line of `actions` on desktop window `window`: an
/// action "X,Y" moves the pointer to framework point X,Y there (y counted
/// from the bottom of `rows` rows, at scale 1); any other action is passed
/// on as it is.
std::vector<std::string> XdotoolCommand(const std::string& window,
                                        const std::vector<std::string>& actions, int rows = 240);

/// How many pixels of `a` and `b` differ; every one when their sizes do.
std::size_t DifferingPixels(const PixelSurface& a, const PixelSurface& b);

/// `picture` with each pixel made `scale` x `scale` pixels.
PixelSurface Enlarged(const PixelSurface& picture, int scale);

} // namespace desktop
