//===- tests/viewer/Desktop.cpp - A real X server for the viewer's tests --===//

#include "Desktop.h"

#include "Argv.h"
#include "Files.h"
#include "ScratchDirectory.h"

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs programs on a private X server and watches them from outside. XServer's constructor learns
// the display number from Xvfb over a pipe; its other members work through that name, either by
// running a tool or by opening a short Xlib connection of their own, so no connection is kept
// between calls. Process sends a program's output to files and reads them back while it runs. Run,
// FindWindow and the waits of Process poll through eventually, which gives up after kPatience. A
// child's exit can be collected only once, so Process remembers when it has done so.
extern char** environ;

namespace desktop {

namespace {

// Inherited entries named in `env` are left out first, then the non-empty values are appended, so
// no name appears twice because of an override. With {"WAYLAND_DISPLAY", ""} the inherited entry
// goes and nothing replaces it.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& env) {
  std::vector<std::string> all;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    if (!env.contains(text.substr(0, text.find('='))))
      all.push_back(text);
  }
  for (const auto& [name, value] : env)
    if (!value.empty())
      all.push_back(name + "=" + value);
  return all;
}

/// Starts `args` (found on PATH) with standard input from /dev/null,
/// standard output to `outFd` (/dev/null when -1) and standard error to
/// `errFd` (the test's own when -1).
pid_t spawn(std::vector<std::string> args, std::vector<std::string> env, int outFd, int errFd,
            const fs::path& directory = {}) {
  // The child carries these actions out in the order they are added, before the program is
  // executed; the test's own descriptors and working directory stay as they are.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (errFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  if (!directory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<char*> argv = PointersTo(args);
  std::vector<char*> envp = PointersTo(env);
  pid_t pid = -1;
  // posix_spawnp returns an error number and leaves the pid unspecified on failure, so -1 is put
  // back for callers to test.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

/// Polls `done` every 20 ms until it holds or kPatience has gone by.
template <class Condition> bool eventually(Condition done) {
  // The condition is tested before the clock, so one that already holds costs no sleep, and time
  // spent inside `done` counts towards the limit.
  auto until = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

// Set by openDisplay before it opens its first connection, so the handler below has somewhere to
// pass other errors.
XErrorHandler gErrorHandlerBefore = nullptr;

/// Xlib's default handler ends the process on any error. Windows come and go
/// while a test looks at them (the viewer closing one, SDL's helper windows),
/// so a request about a window that has just gone fails with BadWindow; that
/// request answers failure and the window is passed over. Any other error
/// goes to the handler that was there before.
int passOverVanishedWindows(::Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow)
    return 0;
  return gErrorHandlerBefore(display, error);
}

::Display* openDisplay(const std::string& name) {
  // The handler is process-wide. Installing it a second time would return passOverVanishedWindows
  // itself as the previous handler, and any error but BadWindow would then call it without end.
  static std::once_flag installed;
  std::call_once(installed,
                 [] { gErrorHandlerBefore = XSetErrorHandler(passOverVanishedWindows); });
  return XOpenDisplay(name.c_str());
}

} // namespace

XServer::XServer() {
  int pipeFds[2];
  if (pipe(pipeFds) != 0)
    return;
  // The write end goes to Xvfb as fd 3, where it writes the display number.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // -noreset matters because the members connect and disconnect one after another: without it the
  // server resets itself whenever its last client leaves.
  std::vector<std::string> args = {"Xvfb",         "-displayfd", "3",   "-screen", "0",
                                   "1280x1024x24", "-nolisten",  "tcp", "-noreset"};
  std::vector<char*> argv = PointersTo(args);
  if (posix_spawnp(&fPid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
    fPid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // With the test's copy of the write end closed, an Xvfb that exits early shows up as end of
  // file; otherwise the read below would wait out its whole time.
  close(pipeFds[1]);
  std::string number;
  pollfd ready{pipeFds[0], POLLIN, 0};
  char c;
  // Reads one byte at a time up to the newline, kPatience being the limit for each byte. "99" and
  // a newline give the display ":99"; when nothing arrives fDisplay stays empty.
  while (fPid > 0 && poll(&ready, 1, int(kPatience.count())) > 0 && read(pipeFds[0], &c, 1) == 1 &&
         c != '\n')
    number += c;
  close(pipeFds[0]);
  if (!number.empty())
    fDisplay = ":" + number;
}

XServer::~XServer() {
  // The guard matters: kill with pid -1 would signal every process the test is permitted to
  // signal.
  if (fPid <= 0)
    return;
  kill(fPid, SIGTERM);
  waitpid(fPid, nullptr, 0);
}

// Output goes to a file and not a pipe, so a tool that prints a lot cannot block on a full pipe
// while this only polls for its end.
int XServer::Run(const std::vector<std::string>& args, std::string* out) const {
  const ScratchDirectory capture;
  const fs::path outPath = capture / "stdout";
  // Close-on-exec keeps this descriptor itself out of the tool; the copy that dup2 makes as
  // standard output does not inherit the flag.
  int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  pid_t pid = spawn(args, environmentWith({{"DISPLAY", fDisplay}}), outFd, -1);
  int status = -1;
  int wstatus = 0;
  // A tool that hangs (waiting for someone, say) is stopped, not waited for.
  if (pid > 0 && !eventually([&] { return waitpid(pid, &wstatus, WNOHANG) == pid; })) {
    kill(pid, SIGKILL);
    waitpid(pid, &wstatus, 0);
  }
  // A tool that was killed has not exited normally, so it gives -1, as does one that never
  // started.
  if (pid > 0)
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  close(outFd);
  if (out)
    *out = ReadFile(outPath);
  return status;
}

std::string XServer::FindWindow(const std::string& title) const {
  std::regex pattern(title);
  std::string found;
  // The pattern may match anywhere in a title, so callers anchor it with ^ and $. The loop does
  // not stop at the first match: XQueryTree lists children from bottom to top, so the topmost
  // match wins.
  eventually([&] {
    for (const auto& [window, name] : TopLevelWindows())
      if (std::regex_search(name, pattern))
        found = window;
    return !found.empty();
  });
  return found;
}

std::vector<std::pair<std::string, std::string>> XServer::TopLevelWindows() const {
  std::vector<std::pair<std::string, std::string>> windows;
  ::Display* display = openDisplay(fDisplay);
  if (!display)
    return windows;
  ::Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  // Only direct children of the root are looked at. That finds the programs' own windows as long
  // as no window manager wraps them in frames.
  if (XQueryTree(display, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long length = 0, after = 0;
      unsigned char* text = nullptr;
      // The length 1024 counts 32-bit units, so up to 4096 bytes of title are read. `text` stays
      // null for a window without the property, which is then left out.
      if (XGetWindowProperty(display, children[i], name, 0, 1024, False, utf8, &type, &format,
                             &length, &after, &text) == Success &&
          text) {
        // The ID is kept as decimal text, which xdotool and import accept and std::stoul turns
        // back into a number.
        windows.emplace_back(std::to_string(children[i]),
                             std::string(reinterpret_cast<char*>(text), length));
        XFree(text);
      }
    }
    XFree(children);
  }
  XCloseDisplay(display);
  return windows;
}

PixelSurface XServer::Screenshot(const std::string& window, const fs::path& png) const {
  // An older picture is removed first, so that a file found afterwards can only come from this run
  // of import.
  fs::remove(png);
  // Without a window, import would wait for someone to pick one.
  if (window.empty() || Run({"import", "-window", window, "PNG24:" + png.string()}) != 0 ||
      !fs::exists(png))
    return {};
  return KvReadPNG(png);
}

bool XServer::RequestClose(const std::string& window) const {
  ::Display* display = openDisplay(fDisplay);
  if (!display)
    return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  // `window` has to be an ID as FindWindow gives it; std::stoul throws on an empty string, so
  // callers check for that first.
  event.xclient.window = std::stoul(window);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With no event mask the event goes to the client that created the window.
  Status sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(display); // flushes the request
  // True means that the request was sent, not that the window has closed; the program may still
  // ask or refuse.
  return sent != 0;
}

bool XServer::DropFile(const std::string& window, const fs::path& file) const {
  ::Display* display = openDisplay(fDisplay);
  if (!display)
    return false;
  const ::Window target = std::stoul(window), root = DefaultRootWindow(display);
  // This window is never mapped. It stands for the drag's source: it owns the selection and
  // receives the target's answers.
  const ::Window source = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  auto atom = [&](const char* name) { return XInternAtom(display, name, False); };
  const Atom uriList = atom("text/uri-list");
  // Ownership comes before the messages, because the target fetches the data by asking the owner
  // of XdndSelection.
  XSetSelectionOwner(display, atom("XdndSelection"), source, CurrentTime);
  auto send = [&](const char* type, long second, long third, long fourth, long fifth) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = atom(type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(source);
    event.xclient.data.l[1] = second;
    event.xclient.data.l[2] = third;
    event.xclient.data.l[3] = fourth;
    event.xclient.data.l[4] = fifth;
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
  };
  ::Window pointerRoot = 0, child = 0;
  int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
  unsigned buttons = 0;
  // The position message carries root coordinates, x in the upper 16 bits and y in the lower: a
  // pointer at 250,180 is sent as 250 * 65536 + 180 = 16384180.
  XQueryPointer(display, root, &pointerRoot, &child, &rootX, &rootY, &windowX, &windowY, &buttons);
  send("XdndEnter", 5L << 24, long(uriList), 0, 0); // protocol version 5, one type
  send("XdndPosition", 0, (long(rootX) << 16) | rootY, CurrentTime, long(atom("XdndActionCopy")));
  const std::string uri = "file://" + fs::absolute(file).string() + "\r\n";
  bool dropped = false, finished = false;
  const auto until = std::chrono::steady_clock::now() + kPatience;
  // The target drives the exchange: its first status triggers the drop, its selection request is
  // answered with the URI, and its finished message ends the loop. The deadline covers the
  // exchange as a whole.
  while (!finished && std::chrono::steady_clock::now() < until) {
    // XNextEvent blocks when nothing is queued, which would carry the loop past its deadline.
    if (!XPending(display)) {
      std::this_thread::sleep_for(milliseconds(5));
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    // A target may send several status messages; `dropped` makes sure that only one drop follows.
    if (event.type == ClientMessage && event.xclient.message_type == atom("XdndStatus") &&
        !dropped) {
      send("XdndDrop", 0, CurrentTime, 0, 0);
      dropped = true;
    } else if (event.type == ClientMessage && event.xclient.message_type == atom("XdndFinished")) {
      finished = true;
    } else if (event.type == SelectionRequest) {
      const XSelectionRequestEvent& asked = event.xselectionrequest;
      // The property is written before the notification goes out, since the requestor reads it as
      // soon as it is told.
      XChangeProperty(display, asked.requestor, asked.property, uriList, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(uri.data()), int(uri.size()));
      XEvent told{};
      told.xselection.type = SelectionNotify;
      told.xselection.requestor = asked.requestor;
      told.xselection.selection = asked.selection;
      told.xselection.target = asked.target;
      told.xselection.property = asked.property;
      told.xselection.time = asked.time;
      XSendEvent(display, asked.requestor, False, NoEventMask, &told);
      XFlush(display);
    }
  }
  XDestroyWindow(display, source);
  XCloseDisplay(display);
  return finished;
}

Process::Process(const fs::path& program, const std::vector<std::string>& args,
                 const fs::path& directory, const std::map<std::string, std::string>& env)
    : fOut(directory / "process.out"), fErr(directory / "process.err") {
  // The file names are fixed and the files are truncated, so a second Process in the same
  // directory overwrites the first one's output.
  int outFd = open(fOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int errFd = open(fErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  fPid = spawn(argv, environmentWith(env), outFd, errFd, directory);
  close(outFd);
  close(errFd);
}

Process::~Process() {
  // Once the exit has been collected the system may give the pid to another process, so it must
  // not be signalled any more.
  if (fPid > 0 && !fEnded) {
    kill(fPid, SIGKILL);
    waitpid(fPid, nullptr, 0);
  }
}

std::string Process::Out() const { return ReadFile(fOut); }
std::string Process::Err() const { return ReadFile(fErr); }

bool Process::WaitForLine(const std::string& line, int occurrence) const {
  return eventually([&] {
    // The added newline lets the first line match like the others. Matching whole lines also keeps
    // one that is only partly written from counting.
    std::string out = "\n" + Out();
    std::size_t at = 0;
    // The search covers all output so far, so a line printed earlier counts at once; pass
    // `occurrence` to wait for a repeat. Stepping by one lets the newline that ends one match
    // begin the next: in "\na\na\n" the line "a" is found at 0, then at 2.
    for (int seen = 0; seen < occurrence; ++seen, ++at)
      if ((at = out.find("\n" + line + "\n", at)) == std::string::npos)
        return false;
    return true;
  });
}

void Process::WaitForQuiet(milliseconds quiet) const {
  std::size_t size = Out().size();
  auto since = std::chrono::steady_clock::now();
  // Any growth restarts the quiet period. If the output never settles this returns after kPatience
  // without saying so.
  eventually([&] {
    std::size_t now = Out().size();
    if (now != size) {
      size = now;
      since = std::chrono::steady_clock::now();
    }
    return std::chrono::steady_clock::now() - since >= quiet;
  });
}

bool Process::IsRunning() {
  if (fEnded || fPid <= 0)
    return false;
  int wstatus = 0;
  // WNOHANG makes waitpid return 0 while the program runs. The call that returns the pid also
  // collects the exit, so the status is stored here for WaitForExit.
  if (waitpid(fPid, &wstatus, WNOHANG) != fPid)
    return true;
  fEnded = true;
  fStatus = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return false;
}

int Process::WaitForExit() {
  // A program that never started counts as not running, so this returns the initial -1 at once; a
  // later call returns the stored status again.
  if (!eventually([&] { return !IsRunning(); })) {
    kill(fPid, SIGKILL);
    waitpid(fPid, nullptr, 0);
    fEnded = true;
    return -1;
  }
  return fStatus;
}

std::vector<std::string> XdotoolCommand(const std::string& window,
                                        const std::vector<std::string>& actions, int rows) {
  std::vector<std::string> args{"xdotool"};
  for (const std::string& action : actions) {
    // An action with a comma is taken as a point, so other actions must not contain one. With 240
    // rows "20,19" becomes a move to 20 220, as 240 - 1 - 19 = 220.
    const std::size_t comma = action.find(',');
    if (comma == std::string::npos) {
      args.push_back(action);
      continue;
    }
    const int atY = std::stoi(action.substr(comma + 1));
    args.insert(args.end(), {"mousemove", "--window", window, action.substr(0, comma),
                             std::to_string(rows - 1 - atY)});
  }
  return args;
}

std::map<std::string, std::string> ViewerEnvironment(const XServer& x) {
  // Empty values remove the variable when environmentWith applies them; a server that did not
  // start thus leaves the program without DISPLAY.
  return {{"DISPLAY", x.Display()},     {"SDL_VIDEODRIVER", "x11"},
          {"SDL_AUDIODRIVER", "dummy"}, {"WAYLAND_DISPLAY", ""},
          {"SOM_TRACELEVEL", ""},       {"ASAN_OPTIONS", kSanitizerOptions}};
}

std::size_t DifferingPixels(const PixelSurface& a, const PixelSurface& b) {
  // Differing sizes give the larger pixel count, so a missing screenshot compared with a real one
  // counts as wholly different.
  if (a.Width() != b.Width() || a.Height() != b.Height())
    return std::max(a.Pixels().size(), b.Pixels().size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.Pixels().size(); ++i)
    differing += a.Pixels()[i] != b.Pixels()[i];
  return differing;
}

PixelSurface Enlarged(const PixelSurface& picture, int scale) {
  PixelSurface large(picture.Width() * scale, picture.Height() * scale);
  // Integer division maps each block back to its source pixel: at scale 2, columns 4 and 5 both
  // take column 2.
  for (int y = 0; y < large.Height(); ++y)
    for (int x = 0; x < large.Width(); ++x)
      large.SetPixel(x, y, picture.Pixel(x / scale, y / scale));
  return large;
}

} // namespace desktop
