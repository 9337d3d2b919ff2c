//===- kelvora/Host.h - One session with at most one open document --------===//
///
/// \file
/// What the program does with the framework: every script command and every
/// subcommand is made of these operations, and each operation writes one
/// log line saying what it did. Windows and frames are found by the names
/// the window state keeps, so names survive saving and opening.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Commands.h"
#include "Log.h"
#include "PartState.h"
#include "Script.h"

#include <memory>
#include <string>
#include <vector>

class Draft;
class Frame;
class Session;
class Window;
struct NamedFrame;

class Host {
public:
  /// A session knowing the part kinds found along `partsSearchPath`. The
  /// tone log starts empty, so beeps are counted from here.
  Host(const std::vector<std::string>& partsSearchPath, const Log& log);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  /// A new document, to be saved at `path`, whose root part is a new part
  /// of `kind`; no window yet. Raises HostError naming the search path when
  /// no such kind was found.
  void NewDocument(const std::string& path, const std::string& kind = kDefaultPartKind);
  /// The document at `path` with its windows and frames back.
  void OpenDocument(const std::string& path);
  void Save();
  void SaveAs(const std::string& path);
  /// Closes every window and frame of the document and releases its part.
  void CloseDocument();
  /// Clones the root part into a new document saved at `path`.
  void CloneInto(const std::string& path);

  /// Opens a new window on the part named `name`, its root frame named the
  /// same, given `size` when that differs from the one the part chose.
  void OpenWindow(const std::string& name, std::optional<Size> size);
  /// Shows a further display frame of the part in a window.
  void AddFrame(const cmd::Frame& frame);
  /// Takes a placed frame from the part (RemoveDisplayFrame, or
  /// CloseDisplayFrame when `close`) and from its window.
  void RemoveFrame(const std::string& name, bool close);

  void Activate(const std::string& window);
  void Deactivate(const std::string& window);
  void Click(const std::string& window, POINTL where);
  void Key(const std::string& window, bool autoRepeat);
  /// Draws the window and writes it to `png`.
  void Draw(const std::string& window, const std::string& png);
  /// Draws the window and writes its PNG into the open stream `out`;
  /// `name` says where that is, for the log and errors.
  void DrawTo(const std::string& window, FILE* out, const std::string& name);

  void PrintSummary();
  /// One log line per part kind the session knows.
  void ListKinds();
  /// The summary into `log` instead of the host's own.
  void PrintSummary(const Log& log);

  /// The part's record for the frame named `name`; nothing when it has none.
  std::optional<FrameState> InfoOf(const std::string& name);
  /// The number of frames shown in the document's windows.
  std::size_t FrameCount();
  /// The tones sounded since the host was made.
  std::size_t BeepCount() const;
  /// The names of the document's windows, in the order they were made.
  std::vector<std::string> WindowNames();
  /// Every document and picture written, in order, each once.
  const std::vector<std::string>& FilesWritten() const { return fFilesWritten; }

private:
  Draft& RequireDocument();
  Window& WindowNamed(const std::string& name);
  NamedFrame FrameNamed(const std::string& name);
  void RequireUnusedName(const std::string& name);
  void NoteWritten(const std::string& path);

  std::vector<std::string> fPartsSearchPath;
  const Log& fLog;
  std::unique_ptr<Session> fSession;
  Draft* fDraft = nullptr;
  std::vector<std::string> fFilesWritten;
};
