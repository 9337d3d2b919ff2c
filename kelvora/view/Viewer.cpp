//===- kelvora/view/Viewer.cpp - Documents in desktop windows -------------===//
//
// Invariants:
//  [V1] After Sync, there is exactly one desktop window per framework window
//      of each open document, keyed by the document and the window's name,
//      and none when no document is open.
//  [V2] A desktop window shows its framework window's adorned pixels as last
//      drawn; an expose shows them again without asking the part to draw.
//  [V3] Every person's action reaches the framework through one Host
//      operation, and the recorder writes the script command of that same
//      operation after it has succeeded, so replaying the record repeats the
//      session's operations in order. An operation on a window of a document
//      that is not the current one is preceded by a recorded `use DOC`.
//  [V4] The event loop never waits for anything but the next event: tones are
//      queued on the sound device, drawing is done in the loop itself (the
//      device opens once, at the first tone).
//  [V5] A record replays from each document as it was when recorded as
//      opened: it opens a copy made then beside it, and saves elsewhere, so
//      that replaying it again starts from the same bytes.
//  [V6] After every handled batch of events, each viewed document with
//      unsaved changes has its recovery copy written as it now is; quitting
//      or closing it with the changes saved or discarded removes it, any
//      other end keeps it.
//
// Lifecycle: a missing document is named first; then the display opens (no
// display: one line, nothing else done), then the host and the document; the
// sound device opens at the first tone; the windows follow the framework's
// windows after every handled event; the first document's first window is
// activated at the start, as a person looks at it first; quitting asks about
// each document's unsaved changes unless --save-on-exit saves them;
// everything closes in reverse.
//
//===----------------------------------------------------------------------===//

#include "view/Viewer.h"

#include "Errors.h"
#include "Host.h"
#include "Interpreter.h"
#include "view/Menu.h"
#include "view/Selection.h"
#include "view/TextPrompt.h"
#include "view/XErrors.h"

#include "support/AtomicFile.h"
#include "support/Text.h"
#include "framework/Windows.h"
#include "tone/SdlTonePlayer.h"

#include <SDL.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <type_traits>
#include <langinfo.h>

namespace fs = std::filesystem;

namespace {

/// How long the loop sleeps in SDL when no event comes; it only bounds how
/// late a signal's quit is seen.
constexpr Uint32 kIdleWaitMilliseconds = 100;
/// The space between desktop windows and the screen's edge, in pixels.
constexpr int kWindowGap = 16;
/// A part inserted from the menu: its frame's size, and where it goes in
/// the active frame: the first at (step, step), each next one a step
/// further in, starting over after kInsertedSteps.
constexpr LONG kInsertedWidth = 60, kInsertedHeight = 40, kInsertedStep = 10;
constexpr unsigned kInsertedSteps = 8;
/// The window a document made with New opens with.
constexpr const char* kNewDocumentWindow = "main";

bool isSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

/// SDL's video subsystem, for the viewer's life.
class Display {
public:
  Display() {
    // With none set, SDL may fall back on a driver that shows nothing.
    if (!isSet("SDL_VIDEODRIVER") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))
      throw HostError("cannot open a display: DISPLAY is not set");
    // Window titles are UTF-8 ("demo.kvd \u2014 main"); SDL hands them to the
    // window system in the character set of LC_CTYPE.
    if (!std::setlocale(LC_CTYPE, "") || std::string(nl_langinfo(CODESET)) != "UTF-8")
      std::setlocale(LC_CTYPE, "C.UTF-8");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0"); // closing the last window asks first
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Closing a window would otherwise sometimes end the viewer as it quits.
    PassOverEventsSentToVanishedWindows();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
      throw HostError(std::string("cannot open a display: ") + SDL_GetError());
  }
  ~Display() { SDL_Quit(); }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;
};

/// Real tones while the viewer runs. The sound device opens at the first
/// tone, so a session without one never touches it; when none opens, one
/// line says so and later tones are logged only, silently.
class Sound final : public TonePlayer {
public:
  Sound() { SetTonePlayer(this); }
  ~Sound() override { SetTonePlayer(nullptr); }
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  void Play(std::uint32_t frequency, std::uint32_t duration) override {
    if (!fPlayer && !fUnavailable)
      OpenDevice();
    if (fPlayer)
      fPlayer->Play(frequency, duration);
  }

private:
  void OpenDevice() {
    try {
      fPlayer = std::make_unique<SdlTonePlayer>();
    } catch (const std::exception& failure) {
      fUnavailable = true;
      std::cerr << "kelvora: " << failure.what() << "; tones are logged only\n";
    }
  }

  std::unique_ptr<SdlTonePlayer> fPlayer;
  bool fUnavailable = false;
};

/// One desktop window showing one framework window's pixels, each framework
/// pixel as scale x scale desktop pixels.
class DesktopWindow {
public:
  /// A window whose top-left corner is at `left`, `top` of the screen.
  DesktopWindow(const std::string& title, Size size, int scale, int left, int top) : fScale(scale) {
    fWindow = SDL_CreateWindow(title.c_str(), left, top, size.width * scale, size.height * scale,
                               SDL_WINDOW_RESIZABLE);
    if (!fWindow)
      throw HostError(std::string("cannot make a desktop window: ") + SDL_GetError());
    // The software renderer puts the pixels on screen exactly as drawn.
    fRenderer = SDL_CreateRenderer(fWindow, -1, SDL_RENDERER_SOFTWARE);
    if (!fRenderer) {
      std::string reason = SDL_GetError();
      SDL_DestroyWindow(fWindow);
      throw HostError("cannot draw into a desktop window: " + reason);
    }
  }
  ~DesktopWindow() {
    if (fTexture)
      SDL_DestroyTexture(fTexture);
    SDL_DestroyRenderer(fRenderer);
    SDL_DestroyWindow(fWindow);
  }
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  Uint32 ID() const { return SDL_GetWindowID(fWindow); }
  SDL_Window* Handle() const { return fWindow; }
  /// The size of the framework window it shows.
  Size FrameworkSize() const { return fSize; }

  /// Draws over the pixels: given the renderer, the pixels' width and
  /// height on the desktop, and the scale.
  using Overlay = std::function<void(SDL_Renderer*, int, int, int)>;

  /// Draws `overlay` over the pixels from now on; an empty one for none.
  void SetOverlay(Overlay overlay) {
    fOverlay = std::move(overlay);
    Repaint();
  }

  void SetTitle(const std::string& title) {
    if (title != SDL_GetWindowTitle(fWindow))
      SDL_SetWindowTitle(fWindow, title.c_str());
  }

  /// Shows `pixels` (row 0 at the bottom), sizing the desktop window to them
  /// unless its size already gives them.
  void Show(const PixelSurface& pixels) {
    Size size{pixels.Width(), pixels.Height()};
    if (!fTexture || size.width != fSize.width || size.height != fSize.height)
      MakeTexture(size);
    int width = 0, height = 0;
    SDL_GetWindowSize(fWindow, &width, &height);
    if (width / fScale != size.width || height / fScale != size.height)
      SDL_SetWindowSize(fWindow, size.width * fScale, size.height * fScale);
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(fTexture, nullptr, &texels, &pitch) != 0)
      throw HostError(std::string("cannot show a window: ") + SDL_GetError());
    for (int row = 0; row < size.height; ++row)
      std::copy_n(pixels.Row(size.height - 1 - row), size.width,
                  reinterpret_cast<Uint32*>(static_cast<char*>(texels) + row * pitch));
    SDL_UnlockTexture(fTexture);
    Repaint();
  }

  /// Shows each framework pixel as `scale` x `scale` desktop pixels from
  /// now on, sizing the desktop window to match.
  void SetScale(int scale) {
    fScale = scale;
    SDL_SetWindowSize(fWindow, fSize.width * fScale, fSize.height * fScale);
    Repaint();
  }

  /// Puts the pixels last shown on screen again.
  void Repaint() {
    SDL_SetRenderDrawColor(fRenderer, 0, 0, 0, 255);
    SDL_RenderClear(fRenderer);
    if (fTexture) {
      SDL_Rect whole{0, 0, fSize.width * fScale, fSize.height * fScale};
      SDL_RenderCopy(fRenderer, fTexture, nullptr, &whole);
    }
    if (fOverlay)
      fOverlay(fRenderer, fSize.width * fScale, fSize.height * fScale, fScale);
    SDL_RenderPresent(fRenderer);
  }

private:
  void MakeTexture(Size size) {
    if (fTexture)
      SDL_DestroyTexture(fTexture);
    // RGB888 is a 32-bit 0x00RRGGBB pixel, as the surfaces hold them.
    fTexture = SDL_CreateTexture(fRenderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 size.width, size.height);
    if (!fTexture)
      throw HostError(std::string("cannot show a window: ") + SDL_GetError());
    fSize = size;
  }

  SDL_Window* fWindow = nullptr;
  SDL_Renderer* fRenderer = nullptr;
  SDL_Texture* fTexture = nullptr;
  Overlay fOverlay;
  Size fSize{0, 0};
  int fScale;
};

/// The first line of every record: a comment, so the record still runs,
/// that tells a record from any other file.
constexpr std::string_view kRecordHeader = "# a kelvora view session; kelvora run replays it\n";

/// Whether the file at `path` may be replaced by a record: there is none,
/// or it is a record.
bool mayRecordOver(const std::string& path) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(path, error)))
    return true;
  std::ifstream in(path, std::ios::binary);
  std::string start(kRecordHeader.size(), '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  return fs::is_regular_file(path, error) && in && start == kRecordHeader;
}

/// The session written as a script, one command a line, each line on disk
/// as soon as it is written. The whole record replaces the file each time
/// (support/AtomicFile.h), so a file is never cut short before the record is
/// there; only a missing file or an earlier record is replaced, never a
/// document or any other file.
class Recorder {
public:
  /// Writes the record's header at once, so that a path holding anything
  /// but an earlier record is refused before anything is made beside it.
  explicit Recorder(const std::string& path) : fPath(path), fText(kRecordHeader) { commit(); }
  void Line(const std::string& command) {
    fText += command + '\n';
    commit();
  }
  /// `document` as the script names it: relative to the script's directory.
  std::string PathFor(const std::string& document) const {
    std::error_code error;
    fs::path from = fs::absolute(fPath, error).parent_path();
    fs::path relative = fs::relative(fs::absolute(document, error), from, error);
    return error || relative.empty() ? fs::absolute(document).string() : relative.string();
  }

  /// [V5] The lines that open `opened`, the document at `document` whose
  /// content came from the file `openedFrom` (the document or its recovery
  /// copy), in the replay: a copy of that file is made beside the record
  /// (SESSION-start.kvd for the record's first document, SESSION-start-N.kvd
  /// for its Nth), opened, and saved as SESSION-replay.kvd (-N), so that
  /// the replay's saves never reach the copy. Raises HostError when the
  /// copy is there already or cannot be made.
  void Open(Draft& opened, const std::string& document, const std::string& openedFrom) {
    fs::path start = Beside("start"), replay = Beside("replay");
    std::error_code error;
    if (fs::exists(start, error))
      throw HostError(start.string() +
                      ": already exists; the record keeps the document there (remove it or "
                      "record under another name)");
    if (!fs::copy_file(openedFrom, start, error))
      throw HostError(start.string() + ": cannot copy the document there: " + error.message());
    Line("# Replays from " + ScriptWord(PathFor(document)) +
         " as it was when recording began, kept in " + start.filename().string() +
         "; the replay saves into " + replay.filename().string() + ".");
    if (!fSeedLine.empty())
      Line(std::exchange(fSeedLine, ""));
    Line("open " + ScriptWord(PathFor(start.string())));
    Line("save-as " + ScriptWord(PathFor(replay.string())));
    Named(opened, replay.string());
    ++fDocuments;
  }
  /// The line that makes the new document `made` in the replay, at
  /// SESSION-replay-N.kvd (replaced by each replay), with a part of `kind`.
  void New(Draft& made, const std::string& kind) {
    fs::path replay = Beside("replay");
    Line("new " + ScriptWord(PathFor(replay.string())) + " kind " + kind + " force");
    Named(made, replay.string());
    ++fDocuments;
  }
  /// The seed line, written before the first document's lines.
  void Seed(std::uint32_t seed) { fSeedLine = "srand " + std::to_string(seed); }
  /// `document` is at `path` in the replay from now on (a Save As).
  void Named(Draft& document, const std::string& path) {
    fReplayPaths[&document] = ScriptWord(PathFor(path));
  }
  /// How the record's commands name `document`: where its replay has it.
  const std::string& ScriptNameOf(Draft& document) const { return fReplayPaths.at(&document); }
  /// `document` was closed; a later one may have its draft's address.
  void Closed(Draft& document) { fReplayPaths.erase(&document); }

private:
  /// SESSION-WHAT.kvd beside SESSION.kvs for the record's first document,
  /// SESSION-WHAT-N.kvd for its Nth.
  fs::path Beside(const char* what) const {
    fs::path path = fPath;
    std::string number = fDocuments == 0 ? "" : "-" + std::to_string(fDocuments + 1);
    return path.replace_filename(path.stem().string() + "-" + what + number + ".kvd");
  }

  void commit() {
    try {
      AtomicFile file(fPath);
      if (!mayRecordOver(file.Target()))
        throw HostError(fPath + ": refusing to overwrite, not a record of kelvora view "
                                "(record into a new file)");
      file.Write(fText);
      file.Commit();
    } catch (const AtomicFileError& failure) {
      throw HostError(fPath + ": cannot write the record: " + failure.what());
    }
  }

  std::string fPath;
  std::string fText; ///< the whole record so far
  std::string fSeedLine;
  /// How many documents the replay has opened or made so far.
  int fDocuments = 0;
  std::map<Draft*, std::string> fReplayPaths;
};

enum class QuitAnswer { kSave, kDiscard, kCancel };

bool isModifierKey(SDL_Keycode key) {
  switch (key) {
  case SDLK_LCTRL:
  case SDLK_RCTRL:
  case SDLK_LSHIFT:
  case SDLK_RSHIFT:
  case SDLK_LALT:
  case SDLK_RALT:
  case SDLK_LGUI:
  case SDLK_RGUI:
  case SDLK_CAPSLOCK:
  case SDLK_MODE: return true;
  default: return false;
  }
}

/// Asks the person what to do with the unsaved changes a viewer left in the
/// recovery copy of `document`; giving no answer raises, the copy kept.
RecoveryChoice askAboutRecovery(const std::string& document) {
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, int(RecoveryChoice::kRecover), "Recover"},
      {0, int(RecoveryChoice::kDiscard), "Discard"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, int(RecoveryChoice::kAsk), "Quit"}, // no answer
  };
  std::string name = fs::path(document).filename().string();
  std::string message = "Unsaved changes to " + name +
                        " were kept when the viewer last ended without saving. Recover them?";
  SDL_MessageBoxData box{SDL_MESSAGEBOX_WARNING | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                         nullptr,
                         "kelvora: recover unsaved changes",
                         message.c_str(),
                         SDL_arraysize(buttons),
                         buttons,
                         nullptr};
  int answer = int(RecoveryChoice::kAsk);
  if (SDL_ShowMessageBox(&box, &answer) != 0 || answer < 0 ||
      RecoveryChoice(answer) == RecoveryChoice::kAsk)
    throw HostError(document + ": unsaved changes are kept in " + RecoveryCopyPath(document) +
                    "; answer with view --recover or --discard-recovery");
  return RecoveryChoice(answer);
}

/// A framework window as the viewer keys it: its document, and its name
/// there (names are unique within a document only). An empty name is none.
struct WindowKey {
  Draft* document = nullptr;
  std::string name;

  bool operator==(const WindowKey&) const = default;
  bool operator<(const WindowKey& other) const {
    if (document != other.document)
      return std::less<Draft*>{}(document, other.document);
    return name < other.name;
  }
};

/// What a line typed in a window's prompt is for.
enum class PromptPurpose { kSaveAs, kNew, kOpen, kInsertDocument };

class Viewer {
public:
  Viewer(Host& host, const Log& log, const ViewOptions& options)
      : fHost(host), fLog(log), fOptions(options) {}

  /// From now on each open document's recovery copy is kept, [V6].
  void KeepRecoveryCopies() {
    fKeepsRecoveryCopies = true;
    FollowRecoveryCopies();
  }

  /// From now on every person's action is written to `recorder` too.
  void RecordInto(Recorder* recorder) { fRecorder = recorder; }

  /// Runs `script` with a pause after each command, showing its effect.
  /// Input is not taken meanwhile; a request to quit ends the pauses.
  void RunVisibly(const Script& script) {
    ScriptSettings settings;
    settings.afterEachCommand = [this] {
      Sync();
      Redraw();
      Pause();
    };
    RunScript(script, fHost, script.baseDirectory, fLog, settings);
  }

  /// Opens the document at `document` for the person, its recovery copy
  /// recovered or discarded as `choice` says (asking when kAsk and there is
  /// one), and records it when recording; it becomes the current document.
  /// Answers the file whose content opened (OpenRecovering). Raises
  /// HostError for a document without windows, which is closed again,
  /// unrecorded.
  std::string OpenForViewing(const std::string& document, RecoveryChoice choice) {
    fHost.RequireNotOpen(document); // before asking about its recovery copy
    if (choice == RecoveryChoice::kAsk && HasRecoveryCopy(document))
      choice = askAboutRecovery(document);
    if (choice == RecoveryChoice::kAsk)
      choice = RecoveryChoice::kDiscard; // there is nothing to recover
    std::string openedFrom = OpenRecovering(fHost, document, choice, fLog, std::cerr);
    Draft& opened = *fHost.CurrentDocument();
    if (fHost.WindowNames().empty()) {
      fHost.CloseDocument();
      throw HostError(document + ": the document has no window to show");
    }
    if (fRecorder)
      fRecorder->Open(opened, document, openedFrom);
    return openedFrom;
  }

  /// Activates the first window of the first document, the one a person
  /// looks at first, on the desktop and in the framework.
  void ActivateFirstWindow() {
    Sync();
    Draft& first = *fHost.Documents().front();
    const WindowKey key{&first, fHost.WindowNames(first).front()};
    Use(key);
    Perform("activate " + key.name, [&] { fHost.Activate(key.name); });
    SDL_RaiseWindow(fWindows.at(key)->Handle());
    SDL_SetWindowInputFocus(fWindows.at(key)->Handle());
  }

  /// Hands the windows to the person until they quit or no window is left.
  void Interact() {
    Sync();
    Redraw();
    AnnounceWindows();
    while (!fWindows.empty()) {
      if (fQuitRequested) {
        fQuitRequested = false;
        if (MayQuit()) {
          DiscardRecoveryCopies();
          return;
        }
      }
      SDL_Event event;
      if (!SDL_WaitEventTimeout(&event, kIdleWaitMilliseconds))
        continue;
      bool changed = false;
      do
        changed |= HandleReportingErrors(event);
      while (SDL_PollEvent(&event));
      ReportingErrors([&] { SendPointer(); });
      if (changed) {
        Sync();
        Redraw();
        FollowActiveWindow();
        FollowRecoveryCopies();
      } else if (!fStaleWindow.name.empty()) {
        RedrawWindow(fStaleWindow);
      }
    }
  }

private:
  /// [V1]
  void Sync() {
    std::vector<WindowKey> keys;
    for (Draft* document : fHost.Documents())
      for (std::string& name : fHost.WindowNames(*document))
        keys.push_back({document, std::move(name)});
    std::erase_if(fWindows, [&](const auto& shown) {
      return std::find(keys.begin(), keys.end(), shown.first) == keys.end();
    });
    std::map<Draft*, bool> unsaved; // asked once a document: it compares every frame
    for (const WindowKey& key : keys) {
      if (!unsaved.contains(key.document))
        unsaved[key.document] = fHost.HasUnsavedChanges(*key.document);
      std::string title = TitleOf(key, unsaved[key.document]);
      auto shown = fWindows.find(key);
      if (shown == fWindows.end())
        fWindows.emplace(key, MakeWindow(title, fHost.SizeOf(*key.document, key.name)));
      else
        shown->second->SetTitle(title);
    }
  }

  /// New windows go side by side, left to right, so that none hides another.
  std::unique_ptr<DesktopWindow> MakeWindow(const std::string& title, Size size) {
    auto window =
        std::make_unique<DesktopWindow>(title, size, fScale, fNextLeft, kWindowGap);
    fNextLeft += size.width * fScale + kWindowGap;
    return window;
  }

  /// Every window drawn by its part and shown, adorned unless plain, the
  /// selection where the selected frame now is.
  void Redraw() {
    FollowSelection();
    for (auto& [key, window] : fWindows)
      window->Show(PictureOf(key));
    fStaleWindow = {};
  }

  /// Window `key` drawn and shown again, as Redraw does.
  void RedrawWindow(const WindowKey& key) {
    if (DesktopWindow* window = WindowShown(key))
      window->Show(PictureOf(key));
    fStaleWindow = {};
  }

  PixelSurface PictureOf(const WindowKey& key) {
    PixelSurface pixels = fHost.Picture(*key.document, key.name, fAdorned);
    if (SelectionWindow() == key)
      fSelection.Draw(pixels);
    return pixels;
  }

  /// The document's name, after a "*" while it has `unsaved` changes, and
  /// the window's.
  std::string TitleOf(const WindowKey& key, bool unsaved) {
    return MaskControlCharacters((unsaved ? "*" : "") +
                                 fs::path(fHost.DocumentPath(*key.document)).filename().string() +
                                 " \u2014 " + key.name);
  }

  /// One line naming the windows in the order they were made, each after
  /// its document's name when several are open.
  void AnnounceWindows() {
    if (fWindows.empty())
      return;
    const std::vector<Draft*> documents = fHost.Documents();
    std::string line = "viewing";
    for (Draft* document : documents) {
      if (documents.size() > 1)
        line += (document == documents.front() ? " " : "; ") +
                fs::path(fHost.DocumentPath(*document)).filename().string() + ":";
      for (const std::string& name : fHost.WindowNames(*document))
        line +=
            " " + name + " (" + FormatSize(fWindows.at({document, name})->FrameworkSize()) + ")";
    }
    fLog.Line(line + "; Ctrl+S saves, Ctrl+Q quits");
  }

  void Pause() {
    Uint32 until = SDL_GetTicks() + Uint32(fOptions.pauseMilliseconds);
    for (Uint32 now = SDL_GetTicks(); !fQuitRequested && now < until; now = SDL_GetTicks()) {
      SDL_Event event;
      if (!SDL_WaitEventTimeout(&event, int(until - now)))
        continue;
      if (event.type == SDL_QUIT ||
          (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
        fQuitRequested = true;
      else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
        if (DesktopWindow* window = WindowShown(KeyOf(event.window.windowID)))
          window->Repaint();
    }
  }

  bool HandleReportingErrors(const SDL_Event& event) {
    return ReportingErrors([&] { return Handle(event); });
  }

  /// Runs `act`; an error it raises is reported in one line, as a change.
  template <class Act> bool ReportingErrors(Act act) {
    try {
      if constexpr (std::is_void_v<decltype(act())>) {
        act();
        return false;
      } else {
        return act();
      }
    } catch (const std::exception& failure) {
      std::cerr << "kelvora: " << DescribeError(failure) << '\n';
      return true;
    }
  }

  /// Answers whether the framework may have changed.
  bool Handle(const SDL_Event& event) {
    NoteControlKey(event);
    if (fPrompt && fPrompt->Handle(event)) {
      if (fPrompt->GetState() != TextPrompt::State::kEditing)
        return FinishPrompt();
      if (DesktopWindow* window = WindowShown(fPromptWindow))
        window->Repaint(); // the text typed so far
      return false;
    }
    if (fPanel)
      return HandlePanelEvent(event);
    if (IsFrameDragEvent(event)) // first: a drag under way takes Escape
      return HandleFrameDrag(event);
    if (std::optional<bool> changed = HandleSelectionEvent(event))
      return *changed;
    if (NotePointer(event))
      return false;
    SendPointer(); // what the pointer did comes before what follows it
    switch (event.type) {
    case SDL_QUIT: fQuitRequested = true; return false;
    case SDL_WINDOWEVENT: return HandleWindowEvent(event.window);
    case SDL_MOUSEBUTTONDOWN: return HandleClick(event.button);
    case SDL_KEYDOWN: return HandleKey(event.key);
    case SDL_DROPFILE: {
      std::unique_ptr<char, decltype(&SDL_free)> file(event.drop.file, SDL_free);
      return HandleDroppedFile(event.drop.windowID, file.get());
    }
    default: return false;
    }
  }

  bool HandleWindowEvent(const SDL_WindowEvent& event) {
    const WindowKey key = KeyOf(event.windowID);
    const std::string& name = key.name;
    if (name.empty())
      return false;
    switch (event.event) {
    case SDL_WINDOWEVENT_EXPOSED:
      fWindows.at(key)->Repaint(); // [V2]
      return false;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      fFocused = key;
      Use(key);
      Perform("activate " + name, [&] { fHost.Activate(name); });
      return true;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (fFocused == key)
        fFocused = {};
      Use(key);
      Perform("deactivate " + name, [&] { fHost.Deactivate(name); });
      return true;
    case SDL_WINDOWEVENT_SIZE_CHANGED: return HandleResize(key, event.data1, event.data2);
    case SDL_WINDOWEVENT_CLOSE:
      if (fWindows.size() == 1) {
        fQuitRequested = true;
        return false;
      }
      if (fHost.WindowNames(*key.document).size() == 1)
        return CloseDocumentOf(key); // its last window
      Use(key);
      Perform("close-window " + name, [&] { fHost.CloseWindow(name); });
      Sync(); // later events of this batch must not find the window
      return true;
    default: return false;
    }
  }

  bool HandleResize(const WindowKey& key, int width, int height) {
    int scale = fScale;
    Size size{std::clamp(width / scale, 1, int(kMaxWindowSide)),
              std::clamp(height / scale, 1, int(kMaxWindowSide))};
    Size now = fHost.SizeOf(*key.document, key.name);
    if (size.width == now.width && size.height == now.height)
      return false;
    Use(key);
    Perform("resize " + key.name + " " + FormatSize(size), [&] { fHost.Resize(key.name, size); });
    return true;
  }

  /// The framework's point of window `key` at desktop point (x, y) of its
  /// desktop window; none outside the framework window. Desktop y grows
  /// downward from the top; the framework's from the bottom.
  std::optional<POINTL> FrameworkPoint(const WindowKey& key, int x, int y) {
    int scale = fScale;
    Size size = fHost.SizeOf(*key.document, key.name);
    int column = x / scale, fromTop = y / scale;
    if (x < 0 || y < 0 || column >= size.width || fromTop >= size.height)
      return std::nullopt;
    return POINTL{column, size.height - 1 - fromTop};
  }

  bool HandleClick(const SDL_MouseButtonEvent& event) {
    const WindowKey key = KeyOf(event.windowID);
    const std::string& name = key.name;
    if (name.empty())
      return false;
    Use(key);
    if (event.button == SDL_BUTTON_RIGHT) {
      OpenMenu(key, {event.x / fScale, event.y / fScale});
      return true;
    }
    std::optional<POINTL> where = FrameworkPoint(key, event.x, event.y);
    if (!where)
      return false;
    Perform("click " + name + " " + std::to_string(where->x) + "," + std::to_string(where->y),
            [&] { fHost.Click(name, *where); });
    return true;
  }

  // The framework's selection (view/Selection.h): Ctrl and the left button
  // select the frame under the pointer (not a root frame), a left press on
  // the selection drags its body or a handle, and letting go moves it
  // (`move-frame`) or reshapes it (`reshape-frame`); Escape gives a drag up,
  // or else clears the selection, as a plain click elsewhere does. No part
  // hears any of it; the record has the edits alone.

  /// Nothing when `event` is not the selection's; else whether the
  /// framework may have changed.
  std::optional<bool> HandleSelectionEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button != SDL_BUTTON_LEFT)
        return std::nullopt;
      return PressForSelection(event.button);
    case SDL_MOUSEMOTION:
      if (!fSelection.IsDragging())
        return std::nullopt;
      DragSelection(event.motion.windowID, event.motion.x, event.motion.y);
      return false;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button != SDL_BUTTON_LEFT || !fSelection.IsDragging())
        return std::nullopt;
      DragSelection(event.button.windowID, event.button.x, event.button.y);
      return FinishSelectionDrag();
    case SDL_KEYDOWN:
      if (event.key.keysym.sym != SDLK_ESCAPE || fSelection.IsEmpty())
        return std::nullopt;
      if (fSelection.IsDragging()) {
        fSelection.CancelDrag();
        fLog.Line("selection drag cancelled");
        fStaleWindow = SelectionWindow();
      } else {
        ClearSelection();
      }
      return false;
    default: return std::nullopt;
    }
  }

  /// A left press: on a handle, or a plain one on the selection, begins a
  /// drag of it; with Ctrl elsewhere it selects the innermost frame there
  /// and begins a drag of its body; a plain press elsewhere clears the
  /// selection and goes on to the part as a click.
  std::optional<bool> PressForSelection(const SDL_MouseButtonEvent& event) {
    const WindowKey key = KeyOf(event.windowID);
    const std::string& window = key.name;
    std::optional<POINTL> where =
        window.empty() ? std::nullopt : FrameworkPoint(key, event.x, event.y);
    if (!where)
      return std::nullopt;
    SendPointer(); // what the pointer did comes before what follows it
    const bool control = fControlHeld;
    std::optional<Grip> grip =
        key == SelectionWindow() ? fSelection.GripAt(*where) : std::nullopt;
    if (grip && (!control || *grip != Grip::kBody)) {
      fSelection.BeginDrag(*grip, *where);
      return false;
    }
    if (!control) {
      ClearSelection();
      return std::nullopt;
    }
    Use(key);
    const std::string frame = fHost.InnermostFrameAt(window, *where);
    std::optional<Host::FramePlace> place =
        frame == "none" ? std::nullopt : fHost.PlaceOf(window, frame);
    if (!place) { // a root frame follows its window: it is not selected
      ClearSelection();
      return false;
    }
    if (key != SelectionWindow() && !fSelection.IsEmpty()) {
      ClearSelection();
      RedrawWindow(fStaleWindow); // the window it leaves is drawn without it
    }
    if (frame != fSelection.Frame())
      fLog.Line("selected " + frame);
    fSelection.Select(window, frame, place->onWindow);
    fSelectedDocument = key.document;
    fSelection.BeginDrag(Grip::kBody, *where);
    fStaleWindow = key;
    return false;
  }

  /// The pointer of a selection drag at desktop point (x, y) of window
  /// `windowID`; outside the selection's window the drag stays where it was.
  void DragSelection(Uint32 windowID, int x, int y) {
    if (KeyOf(windowID) != SelectionWindow())
      return;
    if (std::optional<POINTL> where = FrameworkPoint(SelectionWindow(), x, y)) {
      fSelection.DragTo(*where);
      fStaleWindow = SelectionWindow();
    }
  }

  /// Letting go of a selection drag: the frame is moved or reshaped where
  /// the drag put it, as one recorded edit; a press let go where it began
  /// changes nothing.
  bool FinishSelectionDrag() {
    std::optional<SelectionChange> change = fSelection.FinishDrag();
    fStaleWindow = SelectionWindow();
    const std::string frame = fSelection.Frame();
    std::optional<Host::FramePlace> place =
        fHost.PlaceOf(*fSelectedDocument, fSelection.Window(), frame);
    if (!change || !place)
      return false;
    Use(fSelectedDocument);
    const POINTL at{place->at.x + change->shift.x, place->at.y + change->shift.y};
    const std::string to = std::to_string(at.x) + "," + std::to_string(at.y);
    if (change->grip == Grip::kBody)
      Perform("move-frame " + frame + " " + to, [&] { fHost.MoveFrame(frame, at); });
    else
      Perform("reshape-frame " + frame + " " + to + " " + FormatSize(change->size),
              [&] { fHost.ReshapeFrame(frame, at, change->size); });
    return true;
  }

  /// The window the selection is in; an empty name when nothing is selected.
  WindowKey SelectionWindow() const { return {fSelectedDocument, fSelection.Window()}; }

  void ClearSelection() {
    if (fSelection.IsEmpty())
      return;
    fStaleWindow = SelectionWindow();
    fSelection.Clear();
    fSelectedDocument = nullptr;
    fLog.Line("selection cleared");
  }

  /// The selection follows its frame; a frame no longer shown there (or
  /// of a document closed) is no longer selected.
  void FollowSelection() {
    if (fSelection.IsEmpty())
      return;
    std::optional<Host::FramePlace> place =
        fHost.IsOpen(fSelectedDocument)
            ? fHost.PlaceOf(*fSelectedDocument, fSelection.Window(), fSelection.Frame())
            : std::nullopt;
    if (place) {
      fSelection.Follow(place->onWindow);
    } else {
      fSelection.Clear();
      fSelectedDocument = nullptr;
      fLog.Line("selection cleared");
    }
  }

  // Dragging a frame: the middle button takes up the embedded frame under
  // the pointer, moving carries it (a no-drop pointer over a part that
  // answered never-drop), letting go drops it, recorded as one `drag`; Ctrl
  // held makes it a copy (as it is when the button goes up decides);
  // Escape cancels it, recording nothing.

  /// Whether `event` belongs to a drag of a frame: the middle button going
  /// down or up, or the pointer moving or Escape while a drag is under way.
  bool IsFrameDragEvent(const SDL_Event& event) const {
    if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP)
      return event.button.button == SDL_BUTTON_MIDDLE;
    if (event.type == SDL_KEYDOWN)
      return event.key.keysym.sym == SDLK_ESCAPE && fHost.IsDragging();
    return event.type == SDL_MOUSEMOTION && fHost.IsDragging();
  }

  /// Notes whether Ctrl is held, as of `event` (a Ctrl press selects, a
  /// drop with Ctrl copies): SDL's own modifier state is that of the last
  /// event taken from the system, which may come after the one handled (a
  /// Ctrl let go just after the button).
  void NoteControlKey(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP)
      fControlHeld = (event.key.keysym.mod & KMOD_CTRL) != 0;
  }

  /// What a drop does now: a copy while Ctrl is held.
  KVLDragOperation DragOperationNow() const { return fControlHeld ? kKVLDragCopy : kKVLDragMove; }

  /// Answers whether the framework may have changed.
  bool HandleFrameDrag(const SDL_Event& event) {
    if (event.type == SDL_MOUSEBUTTONDOWN)
      return BeginFrameDrag(event.button);
    if (!fHost.IsDragging())
      return false;
    if (event.type == SDL_KEYDOWN) {
      ShowNoDrop(false);
      fHost.CancelDrag();
      return false;
    }
    if (event.type == SDL_MOUSEMOTION) {
      MoveFrameDrag(event.motion.windowID, event.motion.x, event.motion.y);
      return false;
    }
    MoveFrameDrag(event.button.windowID, event.button.x, event.button.y);
    ShowNoDrop(false);
    const bool copy = fHost.DragOperation() == kKVLDragCopy;
    const std::string in = fDragWindow.document != fHost.CurrentDocument()
                               ? " in " + ScriptNameOf(*fDragWindow.document)
                               : "";
    Perform("drag " + fDragged + " to " + fDragWindow.name + " " + std::to_string(fDragAt.x) +
                "," + std::to_string(fDragAt.y) + (copy ? " copy" : "") + in,
            [&] { fHost.FinishDrag(); });
    return true;
  }

  bool BeginFrameDrag(const SDL_MouseButtonEvent& event) {
    const WindowKey key = KeyOf(event.windowID);
    const std::string& window = key.name;
    std::optional<POINTL> where =
        window.empty() ? std::nullopt : FrameworkPoint(key, event.x, event.y);
    if (!where || fHost.IsDragging())
      return false;
    Use(key);
    std::string frame = fHost.InnermostFrameAt(window, *where);
    if (frame == "none" || fHost.ContainingFrameOf(frame) == "none")
      return false; // only an embedded frame is dragged
    fHost.StartDrag(frame, DragOperationNow());
    fDragged = frame;
    MoveFrameDrag(event.windowID, event.x, event.y);
    return false;
  }

  /// The viewer window under point (x, y) of window `windowID`, and that
  /// point in its coordinates; none when the point is over none. While a
  /// button is held the window system sends the pointer's events to the
  /// window where it went down, so the window under it is found by place.
  std::pair<WindowKey, SDL_Point> WindowUnder(Uint32 windowID, int x, int y) const {
    SDL_Point at{x, y};
    if (SDL_Window* from = SDL_GetWindowFromID(windowID)) {
      int left = 0, top = 0;
      SDL_GetWindowPosition(from, &left, &top);
      at = {left + x, top + y};
    }
    for (const auto& [key, window] : fWindows) {
      SDL_Window* shown = SDL_GetWindowFromID(window->ID());
      SDL_Rect box{0, 0, 0, 0};
      SDL_GetWindowPosition(shown, &box.x, &box.y);
      SDL_GetWindowSize(shown, &box.w, &box.h);
      if (SDL_PointInRect(&at, &box))
        return {key, {at.x - box.x, at.y - box.y}};
    }
    return {};
  }

  /// The pointer at desktop point (x, y) of window `windowID`: over a window
  /// of any open document; outside the viewer's windows it stays where it
  /// was last.
  void MoveFrameDrag(Uint32 windowID, int x, int y) {
    const auto [key, at] = WindowUnder(windowID, x, y);
    std::optional<POINTL> where =
        key.name.empty() ? std::nullopt : FrameworkPoint(key, at.x, at.y);
    if (!where)
      return;
    fDragWindow = key;
    fDragAt = *where;
    if (fHost.DragOperation() != DragOperationNow())
      fHost.SetDragOperation(DragOperationNow());
    ShowNoDrop(fHost.MoveDrag(*key.document, key.name, *where));
  }

  /// Shows the no-drop pointer, or the usual one again; the log names it.
  void ShowNoDrop(bool noDrop) {
    if (noDrop == fNoDropShown)
      return;
    fNoDropShown = noDrop;
    if (noDrop && !fNoDropCursor)
      fNoDropCursor.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_NO));
    SDL_SetCursor(noDrop && fNoDropCursor ? fNoDropCursor.get() : SDL_GetDefaultCursor());
    fLog.Line(noDrop ? "pointer: no-drop" : "pointer: arrow");
  }

  // Mouse tracking. Pointer motion is coalesced: a batch of events (what
  // one turn of the event loop takes) sends the framework at most one move
  // per window, the last position, or the leave when the pointer left it
  // last; it is sent before any other event of the batch is handled, and
  // at the batch's end.

  /// Notes a motion or a leave of a viewer window as the pending pointer
  /// move (sending the one pending for another window first); answers
  /// whether `event` was one.
  bool NotePointer(const SDL_Event& event) {
    PointerMove move;
    if (event.type == SDL_MOUSEMOTION) {
      move.window = KeyOf(event.motion.windowID);
      if (!move.window.name.empty())
        move.where = FrameworkPoint(move.window, event.motion.x, event.motion.y);
    } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_LEAVE) {
      move.window = KeyOf(event.window.windowID);
    } else {
      return false;
    }
    if (move.window.name.empty())
      return true;
    if (fPendingPointer && fPendingPointer->window != move.window)
      SendPointer();
    fPendingPointer = move;
    return true;
  }

  /// Sends the pending pointer move, if any, to its window while it shows.
  void SendPointer() {
    if (!fPendingPointer)
      return;
    PointerMove move = std::move(*fPendingPointer);
    fPendingPointer.reset();
    if (!WindowShown(move.window))
      return; // closed in the same batch
    std::string at = move.where ? std::to_string(move.where->x) + "," +
                                      std::to_string(move.where->y)
                                : "out";
    Use(move.window);
    Perform("pointer " + move.window.name + " " + at,
            [&] { fHost.Pointer(move.window.name, move.where); });
  }

  bool HandleKey(const SDL_KeyboardEvent& event) {
    const WindowKey window = KeyOf(event.windowID);
    const std::string& name = window.name;
    SDL_Keycode key = event.keysym.sym;
    if (name.empty() || isModifierKey(key))
      return false;
    Use(window); // what the key does, it does to this window's document
    if (std::optional<bool> changed = HandleMenuKey(window, event.keysym))
      return *changed;
    if (event.keysym.mod & KMOD_CTRL) {
      if (key == SDLK_s && (event.keysym.mod & KMOD_SHIFT)) {
        BeginPrompt(window, PromptPurpose::kSaveAs);
        return false;
      }
      if (key == SDLK_s) {
        Save();
        return true;
      }
      if (key == SDLK_q) {
        fQuitRequested = true;
        return false;
      }
      if (HandleClipboardKey(key) || HandleUndoKey(key, event.keysym.mod))
        return true;
    }
    bool autoRepeat = event.repeat != 0;
    Perform((autoRepeat ? "autokey " : "key ") + name,
            [&] { fHost.Key(name, autoRepeat ? KeyPress::kAutoRepeat : KeyPress::kDown); });
    return true;
  }

  // The menu and the help (view/Menu.h): each entry does what its key
  // does, through the same functions.

  /// Opens the menu over window `key` at `at` (window pixels from the top
  /// left), after the part owning the menu focus has adjusted its menus.
  void OpenMenu(const WindowKey& key, SDL_Point at) {
    fHost.AdjustMenus();
    Size size = fHost.SizeOf(*key.document, key.name);
    ShowPanel(key, MenuPanel::Menu(fMenu, at, size.width, size.height));
    fLog.Line("menu open over " + key.name);
  }

  void ShowHelp(const WindowKey& key) {
    ShowPanel(key, MenuPanel::Help(fMenu, KELVORA_VERSION));
    fLog.Line("help shown over " + key.name);
  }

  void ShowPanel(const WindowKey& key, MenuPanel panel) {
    ClosePanel();
    fPanel.emplace(std::move(panel));
    fPanelWindow = key;
    fWindows.at(key)->SetOverlay(
        [this](SDL_Renderer* renderer, int, int, int scale) { fPanel->Draw(renderer, scale); });
  }

  void ClosePanel() {
    if (DesktopWindow* window = WindowShown(fPanelWindow))
      window->SetOverlay({});
    fPanel.reset();
    fPanelWindow = {};
  }

  /// While a panel is shown, a click chooses the entry under it (or only
  /// closes the panel) and a key closes it; nothing reaches the parts.
  bool HandlePanelEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: fQuitRequested = true; return false;
    case SDL_WINDOWEVENT: return HandleWindowEvent(event.window);
    case SDL_KEYDOWN:
      if (isModifierKey(event.key.keysym.sym))
        return false;
      ClosePanel();
      return false;
    case SDL_MOUSEBUTTONDOWN: {
      int scale = fScale;
      const MenuEntry* chosen = event.button.windowID == WindowID(fPanelWindow)
                                    ? fPanel->EntryAt({event.button.x / scale, event.button.y / scale})
                                    : nullptr;
      const WindowKey over = fPanelWindow;
      ClosePanel();
      if (!chosen)
        return false;
      fLog.Line("chose " + chosen->label);
      return Do(*chosen, over);
    }
    default: return false;
    }
  }

  /// The menu's keys; nothing for a key that is not one of them, else
  /// whether the framework may have changed.
  std::optional<bool> HandleMenuKey(const WindowKey& name, const SDL_Keysym& key) {
    const bool control = key.mod & KMOD_CTRL;
    auto entry = [&](MenuAction action) { return Do({"", "", action, ""}, name); };
    if (key.sym == SDLK_F10 && !control) {
      OpenMenu(name, {0, 0});
      return true;
    }
    if (key.sym == SDLK_F1 && !control)
      return entry(MenuAction::kHelp);
    if (key.sym == SDLK_DELETE && !control)
      return entry(MenuAction::kRemove);
    if (!control)
      return std::nullopt;
    if (key.sym == SDLK_w)
      return entry(MenuAction::kClose);
    if (key.sym == SDLK_n)
      return entry(MenuAction::kNew);
    if (key.sym == SDLK_o)
      return entry(MenuAction::kOpen);
    if (key.sym == SDLK_i)
      return entry(MenuAction::kInsertDocument);
    if (key.sym == SDLK_d)
      return entry(MenuAction::kAdornments);
    if (key.sym == SDLK_f)
      return entry(MenuAction::kBringToFront);
    if (key.sym == SDLK_b)
      return entry(MenuAction::kSendToBack);
    if (key.sym == SDLK_EQUALS || key.sym == SDLK_PLUS || key.sym == SDLK_KP_PLUS)
      return entry(MenuAction::kZoomIn);
    if (key.sym == SDLK_MINUS || key.sym == SDLK_KP_MINUS)
      return entry(MenuAction::kZoomOut);
    if (key.sym >= SDLK_1 && key.sym <= SDLK_9)
      if (const MenuEntry* insert = InsertEntryForDigit(fMenu, int(key.sym - SDLK_0)))
        return Do(*insert, name);
    return std::nullopt;
  }

  /// Does what `entry` names over window `name`, whose document is the
  /// current one; answers whether the framework may have changed.
  bool Do(const MenuEntry& entry, const WindowKey& name) {
    switch (entry.action) {
    case MenuAction::kNew: BeginPrompt(name, PromptPurpose::kNew); return false;
    case MenuAction::kOpen: BeginPrompt(name, PromptPurpose::kOpen); return false;
    case MenuAction::kSave: Save(); return true;
    case MenuAction::kSaveAs: BeginPrompt(name, PromptPurpose::kSaveAs); return false;
    case MenuAction::kClose: return CloseDocumentOf(name);
    case MenuAction::kUndo: return HandleUndoKey(SDLK_z, 0);
    case MenuAction::kRedo: return HandleUndoKey(SDLK_z, KMOD_SHIFT);
    case MenuAction::kCut: return HandleClipboardKey(SDLK_x);
    case MenuAction::kCopy: return HandleClipboardKey(SDLK_c);
    case MenuAction::kPaste: return HandleClipboardKey(SDLK_v);
    case MenuAction::kRemove: RemoveEditedFrame(); return true;
    case MenuAction::kBringToFront: RestackEditedFrame(true); return true;
    case MenuAction::kSendToBack: RestackEditedFrame(false); return true;
    case MenuAction::kInsert: InsertIntoActiveFrame(entry.kind); return true;
    case MenuAction::kInsertDocument: BeginPrompt(name, PromptPurpose::kInsertDocument); return false;
    case MenuAction::kAdornments:
      fAdorned = !fAdorned;
      fLog.Line(fAdorned ? "adornments shown" : "adornments hidden");
      return true;
    case MenuAction::kZoomIn: Zoom(+1); return false;
    case MenuAction::kZoomOut: Zoom(-1); return false;
    case MenuAction::kHelp: ShowHelp(name); return false;
    }
    return false;
  }

  /// Every window shown `step` desktop pixels larger per framework pixel,
  /// within 1 .. kMaxViewScale; the framework's windows keep their sizes.
  void Zoom(int step) {
    const int scale = std::clamp(fScale + step, 1, int(kMaxViewScale));
    if (scale != fScale)
      for (auto& [key, window] : fWindows)
        window->SetScale(scale);
    fScale = scale;
    fLog.Line("scale " + std::to_string(fScale));
  }

  /// The frame a menu's entry acts on: the one holding the selection focus.
  std::string ActiveFrame() {
    std::string frame = fHost.FocusOwnerOf(kKVLSelectionFocus);
    if (frame == "none")
      throw HostError("no frame is active: click one first");
    return frame;
  }

  /// The frame Remove, Bring to Front and Send to Back act on: the selected
  /// frame, in its own document (made current, so the record says so too),
  /// or the active frame when none is selected.
  std::string EditedFrame() {
    if (fSelection.IsEmpty())
      return ActiveFrame();
    Use(fSelectedDocument);
    return fSelection.Frame();
  }

  /// Delete and Edit's Remove take away the edited frame: an embedded one
  /// through its container (`remove-frame`), a placed one from its window
  /// and part (`remove`).
  void RemoveEditedFrame() {
    const std::string frame = EditedFrame();
    if (fHost.ContainingFrameOf(frame) != "none")
      Perform("remove-frame " + frame, [&] { fHost.RemoveEmbeddedFrame(frame); });
    else
      Perform("remove " + frame, [&] { fHost.RemoveFrame(frame, Host::FrameLeaving::kRemoved); });
  }

  /// Bring to Front (`toFront`) or Send to Back of the edited frame among
  /// the frames embedded with it.
  void RestackEditedFrame(bool toFront) {
    std::string frame = EditedFrame();
    if (toFront)
      Perform("front " + frame, [&] { fHost.BringToFront(frame); });
    else
      Perform("back " + frame, [&] { fHost.SendToBack(frame); });
  }

  /// A new part of `kind` embedded by the active frame's part, near its
  /// top-left corner, each one a little further in than the one before.
  void InsertIntoActiveFrame(const std::string& kind) {
    NewFrame frame{"", ActiveFrame(), {}, {kInsertedWidth, kInsertedHeight}, {}, {}};
    frame.frame = fHost.UnusedName("frame");
    const LONG step = LONG(fInserted++ % kInsertedSteps) * kInsertedStep;
    frame.at = {kInsertedStep + step, kInsertedStep + step};
    Perform("embed " + kind + " as " + frame.frame + " in " + frame.in + " at " +
                std::to_string(frame.at.x) + "," + std::to_string(frame.at.y) + " size " +
                FormatSize(frame.size),
            [&] { fHost.EmbedFrame(kind, frame); });
  }

  // Inserting an existing document's root part: Insert > Document... asks
  // for its path and copies it into the active frame, at the next place a
  // new part would go; a file dropped on a window from the desktop goes
  // into the innermost container under the pointer (the window's root
  // frame when the pointer is not over the window), at the pointer. Each is
  // recorded as one `insert` line.

  void InsertDocumentIntoActiveFrame(const WindowKey& over, const std::string& path) {
    if (!fHost.IsOpen(over.document))
      return; // closed while the person typed
    Use(over);
    const std::string into = ActiveFrame();
    const LONG step = LONG(fInserted++ % kInsertedSteps) * kInsertedStep;
    InsertDocument(path, into, {kInsertedStep + step, kInsertedStep + step});
  }

  /// SDL_DROPFILE: `file` dropped on window `windowID`.
  bool HandleDroppedFile(Uint32 windowID, const std::string& file) {
    const WindowKey key = KeyOf(windowID);
    if (key.name.empty())
      return false;
    Use(key);
    int x = -1, y = -1;
    if (SDL_GetMouseFocus() == SDL_GetWindowFromID(windowID))
      SDL_GetMouseState(&x, &y);
    const std::optional<POINTL> where = FrameworkPoint(key, x, y);
    const std::optional<std::pair<std::string, POINTL>> into =
        fHost.ContainerPointAt(key.name, where.value_or(POINTL{0, 0}));
    if (!into) {
      fLog.Line("dropped " + file + ": no frame there embeds frames");
      return false;
    }
    InsertDocument(file, into->first, into->second);
    return true;
  }

  void InsertDocument(const std::string& path, const std::string& into, POINTL at) {
    const std::string as = fHost.UnusedName("inserted");
    Perform("insert " + ScriptWord(fRecorder ? fRecorder->PathFor(path) : path) + " into " + into + " at " + std::to_string(at.x) + "," +
                std::to_string(at.y) + " as " + as,
            [&] { fHost.InsertDocument(path, into, at, as); });
  }

  Uint32 WindowID(const WindowKey& key) {
    DesktopWindow* window = WindowShown(key);
    return window ? window->ID() : 0;
  }

  /// Ctrl+C and Ctrl+X copy or cut the active frame (the one holding the
  /// selection focus); Ctrl+V pastes into the innermost frame under the
  /// pointer, at the pointer, under a new name "pastedN". Answers whether
  /// `key` was one of them.
  bool HandleClipboardKey(SDL_Keycode key) {
    if (key == SDLK_c || key == SDLK_x) {
      std::string active = fHost.FocusOwnerOf("Selection");
      if (active == "none")
        fLog.Line("no frame is active: nothing to copy");
      else if (key == SDLK_c)
        Perform("copy " + active, [&] { fHost.Copy(active); });
      else
        Perform("cut " + active, [&] { fHost.Cut(active); });
      return true;
    }
    if (key != SDLK_v)
      return false;
    SDL_Window* pointed = SDL_GetMouseFocus();
    const WindowKey window = pointed ? KeyOf(SDL_GetWindowID(pointed)) : WindowKey{};
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    std::optional<POINTL> where = window.name.empty() ? std::nullopt : FrameworkPoint(window, x, y);
    std::optional<std::pair<std::string, POINTL>> target;
    if (where) {
      Use(window); // the paste goes into the document under the pointer
      target = fHost.FramePointAt(window.name, *where);
    }
    if (!target) {
      fLog.Line("no frame under the pointer: nothing to paste into");
      return true;
    }
    const std::string into = target->first;
    const POINTL at = target->second;
    std::string as = fHost.UnusedName("pasted");
    Perform("paste into " + into + " at " + std::to_string(at.x) + "," + std::to_string(at.y) +
                " as " + as,
            [&] { fHost.Paste(into, at, as); });
    return true;
  }

  /// Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y redo. Answers whether `key`
  /// (pressed with Ctrl) was one of them.
  bool HandleUndoKey(SDL_Keycode key, Uint16 modifiers) {
    const bool shifted = (modifiers & KMOD_SHIFT) != 0;
    if (key == SDLK_z && !shifted)
      Perform("undo", [&] { fHost.Undo(); });
    else if (key == SDLK_z || key == SDLK_y)
      Perform("redo", [&] { fHost.Redo(); });
    else
      return false;
    return true;
  }

  /// [V3]
  template <class Action> void Perform(const std::string& command, Action action) {
    action();
    if (fRecorder)
      fRecorder->Line(command);
  }

  /// Makes the document of window `key` the current one, recorded as
  /// `use DOC`, so that what the person does there acts on that document
  /// and finds its windows and frames by their names in it.
  void Use(const WindowKey& key) { Use(key.document); }
  void Use(Draft* document) {
    if (!document || document == fHost.CurrentDocument())
      return;
    Perform("use " + ScriptNameOf(*document), [&] { fHost.UseDocument(*document); });
  }

  /// How a script names `document`: as the record's replay has it, or its
  /// path when nothing is recorded.
  std::string ScriptNameOf(Draft& document) {
    return fRecorder ? fRecorder->ScriptNameOf(document) : ScriptWord(fHost.DocumentPath(document));
  }

  /// Saves the current document.
  void Save() {
    Perform("save", [&] { fHost.Save(); });
  }

  /// Asks, over window `key`, for a path: to save its document as (its own
  /// path the text to begin with), or for a new document or one to open.
  void BeginPrompt(const WindowKey& key, PromptPurpose purpose) {
    const char* label = purpose == PromptPurpose::kSaveAs           ? "save as: "
                        : purpose == PromptPurpose::kNew            ? "new: "
                        : purpose == PromptPurpose::kInsertDocument ? "insert: "
                                                                    : "open: ";
    fPrompt.emplace(label,
                    purpose == PromptPurpose::kSaveAs ? fHost.DocumentPath(*key.document) : "");
    fPromptPurpose = purpose;
    fPromptWindow = key;
    SDL_StartTextInput();
    fWindows.at(key)->SetOverlay([this](SDL_Renderer* renderer, int width, int height, int scale) {
      fPrompt->Draw(renderer, width, height, scale);
    });
  }

  /// Does what the prompt was for with the path typed, unless the person
  /// gave up or typed none; answers whether the framework may have changed.
  bool FinishPrompt() {
    const TextPrompt prompt = *fPrompt;
    const WindowKey over = fPromptWindow;
    if (DesktopWindow* window = WindowShown(over))
      window->SetOverlay({});
    fPrompt.reset();
    fPromptWindow = {};
    SDL_StopTextInput();
    const std::string& path = prompt.Text();
    if (prompt.GetState() != TextPrompt::State::kAccepted || path.empty())
      return false;
    switch (fPromptPurpose) {
    case PromptPurpose::kSaveAs: SaveAs(over, path); break;
    case PromptPurpose::kNew: NewDocument(path); break;
    case PromptPurpose::kOpen:
      OpenForViewing(path, RecoveryChoice::kAsk);
      ActivateShownFirst(*fHost.CurrentDocument());
      break;
    case PromptPurpose::kInsertDocument: InsertDocumentIntoActiveFrame(over, path); break;
    }
    return true;
  }

  /// Saves the document of window `key` as `path`.
  void SaveAs(const WindowKey& key, const std::string& path) {
    if (!fHost.IsOpen(key.document))
      return; // closed while the person typed
    Use(key);
    // The record names the path as its replay will find it.
    Perform("save-as " + ScriptWord(fRecorder ? fRecorder->PathFor(path) : path),
            [&] { fHost.SaveAs(path); });
    if (fRecorder)
      fRecorder->Named(*key.document, path);
  }

  /// A new document of the default kind at `path` with one window `main`,
  /// recorded as `new` and `window` (the replay's `new` at a file of its own).
  void NewDocument(const std::string& path) {
    RequireNothingAt(path, "choose another name");
    fHost.NewDocument(path, false);
    Draft& made = *fHost.CurrentDocument();
    try {
      fHost.OpenWindow(kNewDocumentWindow, std::nullopt);
    } catch (...) {
      fHost.CloseDocument(); // nothing recorded: nothing made
      throw;
    }
    if (fRecorder) {
      fRecorder->New(made, kDefaultPartKind);
      fRecorder->Line(std::string("window ") + kNewDocumentWindow);
    }
    ActivateShownFirst(made);
  }

  /// The first window of `document`, just made or opened, shown and given
  /// the input focus: the framework activates it when the desktop says so.
  void ActivateShownFirst(Draft& document) {
    Sync();
    const WindowKey key{&document, fHost.WindowNames(document).front()};
    SDL_RaiseWindow(fWindows.at(key)->Handle());
    SDL_SetWindowInputFocus(fWindows.at(key)->Handle());
  }

  /// Close (Ctrl+W, or closing a document's last window): with one document
  /// open, quitting; else the document of window `key` is closed, once
  /// its unsaved changes are saved or given up as the person answers.
  bool CloseDocumentOf(const WindowKey& key) {
    if (fHost.Documents().size() == 1) {
      fQuitRequested = true;
      return false;
    }
    Use(key);
    if (!MayLeave(*key.document, "closing it"))
      return false;
    Perform("close", [&] { fHost.CloseDocument(); });
    if (fRecorder)
      fRecorder->Closed(*key.document);
    FollowRecoveryCopies(); // the closed document's copy has nothing more to keep
    Sync();
    return true;
  }

  /// A window the part selected (a click in an inactive window) is brought
  /// forward on the desktop too, and takes the input focus.
  void FollowActiveWindow() {
    const WindowKey active{fHost.ActiveWindowDocument(), fHost.ActiveWindowName()};
    auto shown = fWindows.find(active);
    if (active.name.empty() || active == fFocused || shown == fWindows.end())
      return;
    SDL_RaiseWindow(shown->second->Handle());
    SDL_SetWindowInputFocus(shown->second->Handle());
  }

  /// Whether quitting may go on: for each document, nothing unsaved, or
  /// saved, or discarded, as the person answers.
  bool MayQuit() {
    for (Draft* document : fHost.Documents()) {
      if (fOptions.saveOnExit) {
        Use(document);
        Save(); // a failure passes on: the run has failed
      } else if (!MayLeave(*document, "quitting")) {
        return false;
      }
    }
    return true;
  }

  /// Whether `document` may be left (`leaving` says how, for the question):
  /// nothing unsaved, or saved (made current first, recorded), or
  /// discarded, as the person answers.
  bool MayLeave(Draft& document, const char* leaving) {
    if (!fHost.HasUnsavedChanges(document))
      return true;
    switch (AskAboutChanges(document, leaving)) {
    case QuitAnswer::kSave:
      try {
        Use(&document);
        Save();
        return true;
      } catch (const std::exception& failure) {
        std::cerr << "kelvora: " << DescribeError(failure) << '\n';
        return false;
      }
    case QuitAnswer::kDiscard: return true;
    case QuitAnswer::kCancel: return false;
    }
    return false;
  }

  /// Asks whether to save `document`'s changes before `leaving` it
  /// ("quitting", "closing it").
  QuitAnswer AskAboutChanges(Draft& document, const char* leaving) {
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, int(QuitAnswer::kSave), "Save"},
        {0, int(QuitAnswer::kDiscard), "Discard"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, int(QuitAnswer::kCancel), "Cancel"},
    };
    std::string name = fs::path(fHost.DocumentPath(document)).filename().string();
    std::string message = "Save the changes to " + name + " before " + leaving + "?";
    auto focused = fWindows.find(fFocused);
    SDL_MessageBoxData box{SDL_MESSAGEBOX_WARNING | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                           focused == fWindows.end() ? nullptr : focused->second->Handle(),
                           "kelvora: unsaved changes",
                           message.c_str(),
                           SDL_arraysize(buttons),
                           buttons,
                           nullptr};
    int answer = int(QuitAnswer::kCancel);
    // Without an answer nothing is lost: the viewer stays open.
    if (SDL_ShowMessageBox(&box, &answer) != 0 || answer < 0)
      return QuitAnswer::kCancel;
    return QuitAnswer(answer);
  }

  WindowKey KeyOf(Uint32 windowID) const {
    for (const auto& [key, window] : fWindows)
      if (window->ID() == windowID)
        return key;
    return {};
  }

  DesktopWindow* WindowShown(const WindowKey& key) {
    auto shown = fWindows.find(key);
    return shown == fWindows.end() ? nullptr : shown->second.get();
  }

  // Recovery copies, [V6]: one per open document, made as it opens.
  void FollowRecoveryCopies() {
    if (!fKeepsRecoveryCopies)
      return;
    for (Draft* document : fHost.Documents())
      fRecovery.try_emplace(document, fHost, *document);
    // A copy of a closed document removes itself as it follows, and goes.
    for (auto kept = fRecovery.begin(); kept != fRecovery.end();) {
      kept->second.Follow(std::cerr);
      kept = fHost.IsOpen(kept->first) ? std::next(kept) : fRecovery.erase(kept);
    }
  }

  /// The changes are saved or given up: the copies have nothing more to keep.
  void DiscardRecoveryCopies() {
    for (auto& [document, copy] : fRecovery)
      copy.Discard();
  }

  Host& fHost;
  const Log& fLog;
  const ViewOptions& fOptions;
  bool fKeepsRecoveryCopies = false; ///< for documents viewed, not a script's
  std::map<Draft*, RecoveryCopy> fRecovery;
  Recorder* fRecorder = nullptr;
  std::map<WindowKey, std::unique_ptr<DesktopWindow>> fWindows;
  WindowKey fFocused; ///< the window with the desktop's input focus; none when empty
  std::optional<TextPrompt> fPrompt; ///< the path asked for, while asked
  PromptPurpose fPromptPurpose = PromptPurpose::kSaveAs;
  WindowKey fPromptWindow; ///< the window it is drawn over
  std::vector<MenuSection> fMenu = ViewerMenu(fHost.KindNames());
  std::optional<MenuPanel> fPanel; ///< the menu or the help, while shown
  WindowKey fPanelWindow;          ///< the window it is drawn over
  bool fAdorned = !fOptions.plain;
  int fScale = fOptions.scale; ///< desktop pixels per framework pixel, each way
  unsigned fInserted = 0; ///< parts inserted from the menu so far
  bool fQuitRequested = false;
  std::string fDragged;   ///< the frame dragged
  WindowKey fDragWindow;  ///< the window the pointer was in last
  POINTL fDragAt{0, 0};   ///< where in it
  bool fControlHeld = false; ///< Ctrl is held, as of the event handled
  bool fNoDropShown = false;
  Selection fSelection;
  Draft* fSelectedDocument = nullptr; ///< the document of the selection's window
  /// The window whose selection changed since it was last shown; none has
  /// an empty name.
  WindowKey fStaleWindow;
  std::unique_ptr<SDL_Cursor, decltype(&SDL_FreeCursor)> fNoDropCursor{nullptr, SDL_FreeCursor};
  /// Where the pointer went last in a window during this batch of events:
  /// a point of it, or none when it left the window.
  struct PointerMove {
    WindowKey window;
    std::optional<POINTL> where;
  };
  std::optional<PointerMove> fPendingPointer;
  int fNextLeft = kWindowGap; ///< where the next new window goes
};

} // namespace

void RunViewer(const std::vector<std::string>& partsSearchPath, const Log& log,
               const ViewOptions& view, const Script* script) {
  // A mistyped name is the likelier fault, and the one to hear of first.
  std::error_code error;
  if (!script)
    for (const std::string& document : view.documents)
      if (!fs::exists(document, error))
        throw HostError(document + ": no such file");
  Display display;
  // Seeded before the documents open and written down, so that a replay's
  // parts draw the same colours.
  std::uint32_t seed = view.seed ? *view.seed : std::random_device{}();
  std::srand(seed);
  Host host(partsSearchPath, log);
  Sound sound;
  Viewer viewer(host, log, view);
  std::unique_ptr<Recorder> recorder;
  if (script) {
    viewer.RunVisibly(*script);
  } else {
    std::vector<std::string> openedFrom;
    for (const std::string& document : view.documents)
      openedFrom.push_back(viewer.OpenForViewing(document, view.recovery));
    // Made only now, so that a document that fails to open leaves no record.
    if (!view.record.empty()) {
      recorder = std::make_unique<Recorder>(view.record);
      recorder->Seed(seed);
      for (std::size_t i = 0; i < openedFrom.size(); ++i)
        recorder->Open(*host.Documents()[i], view.documents[i], openedFrom[i]);
      viewer.RecordInto(recorder.get());
    }
    viewer.ActivateFirstWindow();
    viewer.KeepRecoveryCopies();
  }
  viewer.Interact();
}
