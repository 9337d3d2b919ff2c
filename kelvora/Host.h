//===- kelvora/Host.h - One session, several open documents ---------------===//
///
/// \file
/// What the program does with the framework: every script command and every
/// subcommand is made of these operations, and each operation writes one
/// log line saying what it did. Windows and frames are found by the names
/// the window state keeps (an embedded frame keeps its own, NamedFrames.h),
/// so names survive saving and opening.
///
/// Several documents may be open at once, kept in the order they were
/// opened. One of them is the current document: the one made or opened
/// last, or chosen with UseDocument. Every operation that names a window or
/// a frame finds it in the current document (names are unique within a
/// document, not across them), and every operation that names none (save,
/// close, undo, the summary, ...) acts on the current document. A document
/// is named by its draft while it is open (the name stays across a Save
/// As) and found by its path with DocumentAt.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Commands.h"
#include "Log.h"
#include "PartState.h"
#include "Script.h"
#include "Syntax.h"

#include "kvl/KVLDragItemIterator.h"
#include "pm/Surface.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class KeyPress; // framework/Windows.h

class Clipboard;
class Draft;
class Frame;
class Session;
class Window;
struct EditingScope;
struct NamedFrame;

/// A further display frame to show: its name, the window it is placed in
/// (or the frame it is embedded in), where in it and how large, and view
/// type and presentation when not the default.
struct NewFrame {
  std::string frame;
  std::string in;
  POINTL at;
  Size size;
  std::optional<std::string> view;
  std::optional<std::string> presentation;
};

/// Raises "PATH: already exists (HINT)" when anything is at `path`, even a
/// link to nothing.
void RequireNothingAt(const std::string& path, const std::string& hint);

class Host {
public:
  /// A session knowing the part kinds found along `partsSearchPath`. The
  /// tone log starts empty, so beeps are counted from here.
  Host(const std::vector<std::string>& partsSearchPath, const Log& log);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  /// A new document, to be saved at `path`, whose root part is a new part
  /// of `kind`; no window yet. It becomes the current document. Unless
  /// `replace`, its first save there is refused when a file has appeared at
  /// `path` meanwhile (another program made it): the check at `new` is made
  /// again when it counts. Raises HostError naming the search path when no
  /// such kind was found, when a document open already is at `path`, and
  /// when kMaxOpenDocuments are open.
  void NewDocument(const std::string& path, bool replace,
                   const std::string& kind = kDefaultPartKind);
  /// The document at `path` with its windows and frames back; it becomes
  /// the current document. Raises HostError when that file is open already
  /// (under any spelling of its path), and when kMaxOpenDocuments are open.
  void OpenDocument(const std::string& path);
  void Save();
  /// Saves the current document at `path`, which becomes its path. Raises
  /// HostError when another open document is at `path`.
  void SaveAs(const std::string& path);
  /// Closes every window and frame of the current document and releases its
  /// part. The document opened before it becomes the current one (when it
  /// was the first, the first of those left; none when none is left).
  void CloseDocument();

  // Several documents.
  /// The open documents, in the order they were opened.
  std::vector<Draft*> Documents() const;
  /// The current document; null when none is open.
  Draft* CurrentDocument() const { return fDraft; }
  /// The open document whose file is the one at `path` (compared as files,
  /// not spellings: `./a.kvd` and `dir/../a.kvd` are one). Raises HostError
  /// when no open document is there.
  Draft& DocumentAt(const std::string& path);
  /// Makes `document`, one of Documents(), the current document, and logs
  /// it. Nothing a part can see changes.
  void UseDocument(Draft& document);
  /// UseDocument(DocumentAt(path)).
  void UseDocument(const std::string& path);
  /// Raises HostError "PATH: that document is open already ..." when an
  /// open document other than `except` is at `path` (compared as
  /// DocumentAt compares).
  void RequireNotOpen(const std::string& path, const Draft* except = nullptr);
  /// Clones the root part into a new document saved at `path`. Raises
  /// HostError, writing nothing, when another open document is at `path`.
  void CloneInto(const std::string& path);

  // Recovery copies (kelvora/Recovery.h).
  /// Writes the current document, or `document`, to `path` as a copy: its
  /// own path, and what HasUnsavedChanges and a later Save compare, stay.
  /// Raises as Save does.
  void SaveCopy(const std::string& path);
  void SaveCopy(Draft& document, const std::string& path);
  /// Opens the document saved at `copy` as the document at `path`: the next
  /// Save writes `path`, and it has unsaved changes until then. Raises as
  /// OpenDocument does, naming `copy`.
  void OpenCopyAs(const std::string& copy, const std::string& path);

  /// Opens a new window on the part named `name`, its root frame named the
  /// same, given `size` when that differs from the one the part chose.
  void OpenWindow(const std::string& name, std::optional<Size> size);
  /// Shows a further display frame of the part in a window.
  void AddFrame(const NewFrame& frame);
  /// How a frame leaves its part.
  enum class FrameLeaving { kRemoved, kClosed };
  /// Takes a placed frame from its window, then from the part
  /// (RemoveDisplayFrame, or CloseDisplayFrame for FrameLeaving::kClosed).
  void RemoveFrame(const std::string& name, FrameLeaving leaving);
  /// Gives the frame named `name` the view type named `viewType`; its part
  /// is told (ViewTypeChanged).
  void ChangeViewType(const std::string& name, const std::string& viewType);
  /// Gives the frame named `name` the presentation named `presentation`;
  /// its part is told (PresentationChanged).
  void ChangePresentation(const std::string& name, const std::string& presentation);
  /// Opens the part of the frame named `frame` with that frame (its Open
  /// with a frame): the part brings its remembered window forward, or makes
  /// a new one, which is named `window` with its root frame. Raises
  /// HostError when `window` names a window or frame already, whichever the
  /// part does.
  void OpenWithFrame(const std::string& frame, const std::string& window);

  /// Makes a new part of `kind` and has the part of the frame named
  /// `frame.in` embed a frame of it (its CreateEmbeddedFrame), named
  /// `frame.frame`, with its origin at `frame.at` of the containing frame's
  /// coordinates. Raises HostError for a kind not installed, a name in use,
  /// or a containing part that embeds nothing; the framework's refusal
  /// (depth or count beyond the limits) passes through, nothing embedded.
  void EmbedFrame(const std::string& kind, const NewFrame& frame);
  /// Moves the frame named `name` so that its origin is at `to`: an
  /// embedded frame in its containing frame's coordinates
  /// (ChangeExternalTransform), a placed one in its window's, kept inside
  /// the window (moved the least that does; one larger than the window at
  /// its edge 0), placed again above the other placed frames (see
  /// MoveFrameTo in Editing.h). The log says where it went. Raises HostError
  /// for a root frame.
  void MoveFrame(const std::string& name, POINTL to);
  /// Asks for the frame named `name` to be `size` (RequestFrameShape): an
  /// embedded frame gets what its container grants; a placed one is granted
  /// any size that fits inside its window from its origin (a larger one is
  /// cut to it; HostError, nothing changed, when its origin is outside).
  /// The log says what was granted.
  void ResizeFrame(const std::string& name, Size size);
  /// Moves the frame named `name` to `at`, as MoveFrame counts it, and asks
  /// for it to be `size` there, as one edit (a handle dragged in the
  /// viewer): an embedded frame moves, then gets what its container grants;
  /// a placed one gets the box of `at` and `size` cut to its window (raises
  /// HostError, changing nothing, when nothing of it is inside). The log
  /// says where it is and what was granted.
  void ReshapeFrame(const std::string& name, POINTL at, Size size);
  /// Where a frame is: its origin as MoveFrame counts it, its size, and its
  /// frame box in a window's coordinates.
  struct FramePlace {
    POINTL at;
    Size size;
    RECTL onWindow; ///< exclusive at xRight and yTop
  };
  /// The place of the frame named `name` in window `window`; nothing for a
  /// root frame, a name no frame has, or a frame that window does not show.
  std::optional<FramePlace> PlaceOf(const std::string& window, const std::string& name);
  /// The same in `document`, current or not.
  std::optional<FramePlace> PlaceOf(Draft& document, const std::string& window,
                                    const std::string& name);
  /// Has the containing part take the embedded frame named `name` away
  /// (its RemoveEmbeddedFrame).
  void RemoveEmbeddedFrame(const std::string& name);
  /// Has the containing part bring the embedded frame named `name` into
  /// view (its RevealFrame).
  void RevealFrame(const std::string& name);
  /// Has the containing part put the embedded frame named `name` above all
  /// the frames embedded with it, or below them all (Editing.h, Restack);
  /// undoable. Raises HostError for a frame not embedded, or a container
  /// that does not restack, changing nothing.
  void BringToFront(const std::string& name);
  void SendToBack(const std::string& name);
  /// Stores whether the container part of the frame named `name` refuses
  /// to give up its focus set. Raises HostError when that part is not a
  /// container.
  void SetRefusesFocus(const std::string& name, bool refuses);

  // The clipboard (Clipboard.h): it outlives the document it was filled from.
  /// Puts a copy of the part of the frame named `name` on the clipboard.
  void Copy(const std::string& name);
  /// Copy, then the frame goes: an embedded frame through its containing
  /// part's RemoveEmbeddedFrame, a placed one as RemoveFrame removes it.
  /// Raises HostError for a window's root frame, copying nothing.
  void Cut(const std::string& name);
  /// Has the part of the frame named `into` embed the clipboard's copy's
  /// own frame, named `as`, with its origin at `at` of `into`'s frame
  /// coordinates (the container's CreateEmbeddedFrame for that frame, see
  /// Draft::EmbedExistingFrame); a frame NAME embedded in it, at any depth,
  /// is named "as-NAME" (numbered on while that is taken). Raises HostError, changing nothing, for an
  /// empty clipboard, a name in use, or a part that embeds nothing.
  void Paste(const std::string& into, POINTL at, const std::string& as);
  /// Has the part of the frame named `into` embed a copy of the root part
  /// of the document at `path`, named `as`, as Paste embeds the clipboard's
  /// (frames inside named "as-NAME"): the document is read into a draft of
  /// its own without opening its windows, the frame its root part lists
  /// (its first window's root frame) copied with the part through its
  /// CloneInto, and that draft closed unsaved, so the file is never
  /// written. Raises HostError, changing nothing, for a name in use, a part
  /// that embeds nothing, a file that does not open as a document (one line
  /// naming it), or a root part that lists no frame.
  void InsertDocument(const std::string& path, const std::string& into, POINTL at,
                      const std::string& as);
  /// The name of the innermost frame under window point `where`, with that
  /// point in the frame's coordinates; nothing when no frame is there.
  std::optional<std::pair<std::string, POINTL>> FramePointAt(const std::string& window,
                                                             POINTL where);
  /// The name of the innermost frame under window point `where` whose part
  /// embeds frames (the window's root frame's when no frame is there), with
  /// that point in its coordinates; nothing when none there embeds frames.
  std::optional<std::pair<std::string, POINTL>> ContainerPointAt(const std::string& window,
                                                                 POINTL where);
  /// `stem` followed by the least number from 1 that makes a name no window
  /// or frame has.
  std::string UnusedName(const std::string& stem);
  // Undo and redo of the document's edits (Editing.h): embed, remove-frame,
  // cut, paste, insert, drag, frame, remove, move-frame, resize-frame,
  // reshape-frame, view and presentation.
  /// Takes back the newest edit in effect, or a part's own action; the log
  /// says how many are left, or that there was nothing to undo (no error).
  /// A step that fails (its frame was closed since) raises, the history as
  /// it was.
  void Undo();
  /// Does again the edit undone last; as Undo otherwise.
  void Redo();
  /// How many actions undo, and how many redo, can take in turn.
  std::size_t UndoableCount();
  std::size_t RedoableCount();
  // Drag and drop.
  /// Drags the embedded frame named `name` to window point `where` of
  /// `window` and drops it there (framework/Drag.h) for `operation`: one
  /// log line per call the drag made on a part, with the part's answer,
  /// then the outcome. A frame moved into another container is shown there
  /// by a new frame, which takes the name; a copy (its part cloned through
  /// CloneInto, as the clipboard copies) is named "NAME-copyN", the first
  /// such name unused, and a frame E embedded in it "NAME-copyN-E". A
  /// refused drop changes nothing. `window` is one of `document`'s (the
  /// current document when null): a drop on a frame of another document
  /// is a copy whatever `operation` says (framework/Drag.h), named and
  /// recorded as an edit of that document (its undo takes it back); the
  /// source's document and its history are left as they were, and the
  /// current document stays.
  void DragFrame(const std::string& name, const std::string& window, POINTL where,
                 KVLDragOperation operation = kKVLDragMove, Draft* document = nullptr);
  /// The same in steps, as a person drags: StartDrag takes up the embedded
  /// frame named `name` (HostError while a drag is under way); MoveDrag
  /// moves the pointer to window point `where` of `window` and answers
  /// whether the part under it answered never-drop; SetDragOperation
  /// changes what the drop does, the parts told at the next MoveDrag
  /// (DragOperation answers it);
  /// FinishDrag drops it where the pointer was last moved to (log lines as
  /// DragFrame's); CancelDrag ends it with no drop (the target's part gets
  /// DragLeave, the source DropCompleted with fail), nothing changed. All
  /// but StartDrag raise HostError when no drag is under way.
  void StartDrag(const std::string& name, KVLDragOperation operation = kKVLDragMove);
  bool MoveDrag(const std::string& window, POINTL where);
  /// MoveDrag over a window of `document`, current or not.
  bool MoveDrag(Draft& document, const std::string& window, POINTL where);
  void SetDragOperation(KVLDragOperation operation);
  KVLDragOperation DragOperation();
  void FinishDrag();
  void CancelDrag();
  /// Whether a drag is under way.
  bool IsDragging() const { return fDrag != nullptr; }

  /// The name of the innermost frame under window point `where`; "none"
  /// when there is none.
  std::string InnermostFrameAt(const std::string& window, POINTL where);
  /// The name of the frame the frame named `name` is embedded in; "none".
  std::string ContainingFrameOf(const std::string& name);
  /// The name of the frame holding the focus named `focus`; "none".
  std::string FocusOwnerOf(const std::string& focus);

  /// Makes the framework hold the focus named `focus`: its owner frame loses
  /// it, and every request that includes it is refused until ReleaseFocus.
  void HoldFocus(const std::string& focus);
  /// Lets a focus the framework holds go; one not held stays as it is.
  void ReleaseFocus(const std::string& focus);

  void Activate(const std::string& window);
  void Deactivate(const std::string& window);
  void Click(const std::string& window, POINTL where);
  void Key(const std::string& window, KeyPress press);

  // Mouse tracking.
  /// Moves the pointer to window point `where` of window `window`, or out of
  /// the window when `where` is empty (Window::MovePointer, LeavePointer);
  /// logs which frame the pointer left and which it entered, or the frame it
  /// moved within.
  void Pointer(const std::string& window, std::optional<POINTL> where);
  /// Gives the window a client area of `size`; its part hears
  /// FrameShapeChanged for the root frame.
  void Resize(const std::string& window, Size size);
  /// Closes the window and its frames: each frame it shows, placed frames
  /// first, is closed through the part (CloseDisplayFrame), then the window.
  void CloseWindow(const std::string& window);
  /// Draws the window and writes it to `png`, with the framework's
  /// adornments over the part's pixels when `adorned` (see Adornments.h).
  void Draw(const std::string& window, const std::string& png, bool adorned);
  /// Draws the window and writes its PNG into the open stream `out`;
  /// `name` says where that is, for the log and errors.
  void DrawTo(const std::string& window, FILE* out, const std::string& name, bool adorned);
  /// Draws the window and answers its pixels, adorned when `adorned`.
  PixelSurface Picture(const std::string& window, bool adorned);
  /// The same for the window named `window` of `document`, current or not.
  PixelSurface Picture(Draft& document, const std::string& window, bool adorned);

  // The viewer's menus.
  /// Before a menu opens: the part of the frame owning the menu focus
  /// adjusts its menus (its AdjustMenus on that frame), and the log says
  /// so. Answers that frame's name; "none" when nobody owns the menu focus,
  /// and then no part is called.
  std::string AdjustMenus();
  /// The names of the part kinds the session knows, in the order listed.
  std::vector<std::string> KindNames();

  /// The window's size.
  Size SizeOf(const std::string& window);
  Size SizeOf(Draft& document, const std::string& window);

  void PrintSummary();
  /// One log line per part kind the session knows.
  void ListKinds();
  /// The summary into `log` instead of the host's own.
  void PrintSummary(const Log& log);

  /// The part's record for the frame named `name`; nothing when it has none.
  /// Raises HostError when the frame's part is of a kind that offers none.
  std::optional<FrameState> InfoOf(const std::string& name);
  /// The number of frames shown in the document's windows.
  std::size_t FrameCount();
  /// The tones sounded since the host was made.
  std::size_t BeepCount() const;
  /// The names of the document's windows, in the order they were made.
  std::vector<std::string> WindowNames();
  std::vector<std::string> WindowNames(Draft& document);
  /// Whether a document is open.
  bool HasDocument() const { return fDraft != nullptr; }
  /// The current document's path; raises when none is open.
  std::string DocumentPath();
  /// The path of `document`, one of Documents().
  std::string DocumentPath(Draft& document);
  /// Whether `document` is one of Documents(); it is never dereferenced.
  bool IsOpen(const Draft* document) const;
  /// Whether saving now would write something else than the document's
  /// file holds, as far as the host's operations can change it (windows and
  /// their sizes, frames and their places, colours and stored flags), or
  /// the document's undo history says it changed (Draft::IsChanged: an
  /// undo after a save); always true for a new document never saved. False when no document is open.
  bool HasUnsavedChanges();
  /// The same for `document`, one of Documents().
  bool HasUnsavedChanges(Draft& document);
  /// The name of the active window; "" when none is.
  std::string ActiveWindowName();
  /// The document of the active window; null when no window is active.
  Draft* ActiveWindowDocument();
  /// Asserts the invariants [H1]..[H2] (Host.cpp).
  void CheckInvariants() const;
  /// Every document and picture written, in order, each once.
  const std::vector<std::string>& FilesWritten() const { return fFilesWritten; }

private:
  Draft& RequireDocument();
  /// The window named `name` of the current document, or of `document`.
  Window& WindowNamed(const std::string& name);
  Window& WindowNamed(Draft& document, const std::string& name);
  NamedFrame FrameNamed(const std::string& name);
  /// The frame named `name`, which must be embedded in one.
  NamedFrame EmbeddedFrameNamed(const std::string& name);
  /// BringToFront (`toFront`) or SendToBack.
  void RestackFrame(const std::string& name, bool toFront);
  /// The name the document's windows give `frame`; "none" for null.
  std::string NameOf(KVLFrame* frame);
  void RequireUnusedName(const std::string& name);
  /// Raises HostError "WHAT: its part, of kind K, embeds no frames" unless
  /// the part of `container` embeds frames.
  void RequireEmbedsFrames(Frame* container, const std::string& what);
  /// Embeds a copy of what `from` holds in `container` (of the current
  /// document) at `at`, named `as`, frames inside "as-NAME", recorded as one
  /// edit; answers the copy's frame, borrowed. Raises HostError "WHAT: ..."
  /// when the container embeds nothing, leaving nothing behind.
  Frame* EmbedCopy(Clipboard& from, const std::string& what, Frame* container, POINTL at,
                   const std::string& as);
  /// Names the copy just embedded `as` and the frames inside it "as-NAME",
  /// and records it as one edit.
  void NameCopy(Frame* copy, const std::string& as);
  /// Raises HostError naming the search path when `kind` is not installed.
  void RequireKind(const std::string& kind);
  void NoteWritten(const std::string& path);
  /// Where the steps of the document's edits find its frames.
  EditingScope Editing();
  /// What HasUnsavedChanges compares, for `document`.
  std::string StoredState(Draft& document);
  /// An open document, and StoredState when it was last opened or saved
  /// (none for a new document, or one whose file holds something else).
  struct OpenEntry {
    Draft* draft;
    std::optional<std::string> savedState;
  };
  OpenEntry& EntryOf(Draft& document);
  /// Raises HostError when kMaxOpenDocuments are open already.
  void RequireRoomForADocument() const;
  /// Adds `draft` to the open documents and makes it current.
  void AddDocument(Draft& draft, std::optional<std::string> savedState);

  std::vector<std::string> fPartsSearchPath;
  const Log& fLog;
  std::unique_ptr<Session> fSession;
  std::unique_ptr<Clipboard> fClipboard; ///< after fSession: its draft closes first
  /// The open documents in the order opened ([H1] in Host.cpp).
  std::vector<OpenEntry> fDocuments;
  /// The current document, one of fDocuments; null when none is open ([H2]).
  Draft* fDraft = nullptr;
  std::vector<std::string> fFilesWritten;
  /// The drag under way, if any; it holds frames, so it goes before the
  /// session.
  struct ActiveDrag;
  std::unique_ptr<ActiveDrag> fDrag;
  ActiveDrag& RequireDrag();
};
