//===- kelvora/Host.cpp - One session, several open documents -------------===//
//
// Invariants:
//  [H1] fDocuments lists each draft the host opened or made and has not
//      closed, once, in the order they were opened, at most
//      kMaxOpenDocuments; no two of them are at the same file.
//  [H2] fDraft, the current document, is one of fDocuments, and null
//      exactly when fDocuments is empty.
//
//===----------------------------------------------------------------------===//

#include "Host.h"

#include "Adornments.h"
#include "Clipboard.h"
#include "Editing.h"
#include "Errors.h"
#include "NamedFrames.h"
#include "PartState.h"
#include "PartsDirectory.h"
#include "Summary.h"

#include "framework/Arbitrator.h"
#include "framework/Draft.h"
#include "framework/Drag.h"
#include "framework/Frame.h"
#include "framework/Session.h"
#include "kvl/KVLEmbeddedFramesIterator.h"
#include "kvl/KVLError.h"
#include "kvl/KVLPart.h"
#include "framework/Windows.h"
#include "part/KV_Part.h"
#include "tone/ToneHost.h"
#include "support/Limits.h"
#include "support/ScopeExit.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>

namespace {

/// The document's root part, live.
KVLPart* rootPartOf(Draft& draft) {
  // Callers use the result without a test of their own, as OpenWindow does with
  // GetRealPart()->Open, so both the part and its implementation are checked here.
  KVLPart* part = draft.GetRootPart();
  if (!part || !part->GetRealPart())
    throw HostError("the document has no root part");
  return part;
}

std::string plural(std::size_t count, const char* noun) {
  // Zero takes the plural too: "0 windows", "1 window", "2 windows".
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string positionText(POINTL at) { return std::to_string(at.x) + "," + std::to_string(at.y); }

std::string sizeOfShape(KVLPlatShape* shape) {
  RECTL box = shape->GetBoundingBox();
  // y grows upwards, so the height is yTop less yBottom. Taking differences makes the size right
  // for a box that does not start at 0,0: 10 to 110 across and 5 to 45 up is 100 wide and 40 high.
  return FormatSize({box.xRight - box.xLeft, box.yTop - box.yBottom});
}

/// Names each frame embedded in the pasted frame `pasted`, at any depth,
/// "AS-NAME" after its own name NAME and the pasted frame's name `as` (then
/// "AS-NAME-2" and on while that is taken), so that each name in `shown`
/// stays that of one frame.
void nameEmbeddedCopies(Frame* pasted, const std::string& as,
                        const std::vector<NamedFrame>& shown) {
  // Starts with the names in use across the document and grows with each one given below.
  std::set<std::string> used;
  for (const NamedFrame& frame : shown)
    used.insert(frame.name);
  // A stack of frames still to visit, in place of recursion. It starts with the frames inside
  // `pasted`, not `pasted` itself, which the caller has named already.
  std::vector<Frame*> pending(pasted->GetEmbeddedFrames());
  while (!pending.empty()) {
    Frame* frame = pending.back();
    pending.pop_back();
    // Pushed before the name is looked up, so a frame that has no name in `shown` is passed over
    // but the frames inside it are still reached.
    pending.insert(pending.end(), frame->GetEmbeddedFrames().begin(),
                   frame->GetEmbeddedFrames().end());
    const std::optional<std::string> name = NameAmong(shown, frame);
    if (!name)
      continue;
    // A frame "logo" inside a copy named "pic" becomes "pic-logo"; if that is taken it becomes
    // "pic-logo-2", then "pic-logo-3". The number starts at 2 because the plain name counts as the
    // first.
    std::string renamed = as + "-" + *name;
    for (int number = 2; used.contains(renamed); ++number)
      renamed = as + "-" + *name + "-" + std::to_string(number);
    // `shown` was read before the renaming began, so the new name has to be added here, or two
    // frames of one copy could be given the same one.
    used.insert(renamed);
    NameEmbeddedFrame(frame, renamed);
  }
}

/// Raises HostError for a window's root frame, which follows its window.
void requireNotRoot(const NamedFrame& shown) {
  // A named frame is embedded (containing), placed in a window (placement) or, with neither, the
  // root frame of its window. The rest of this file tells the three apart in this way.
  if (!shown.containing && !shown.placement)
    throw HostError(shown.name + " is the root frame of window " + shown.window->GetName());
}

/// A frame's origin as Host::MoveFrame counts it: in its containing frame's
/// coordinates when embedded, in its window's when placed.
POINTL originOf(const NamedFrame& shown) {
  // Not for a root frame, which has neither pointer: callers rule that out first, with
  // requireNotRoot or a test of their own.
  return shown.containing ? shown.frame->GetExternalOffset() : shown.placement->GetOffset();
}

Size sizeOfBox(const RECTL& box) { return {box.xRight - box.xLeft, box.yTop - box.yBottom}; }

/// `at` moved the least that keeps a frame of `size` inside `window`; 0 on
/// an axis where the frame is larger than the window.
POINTL keptInside(Window& window, Size size, POINTL at) {
  // In a window 400 wide, a frame 100 wide may start anywhere from 0 to 300, so 350 becomes 300
  // and -20 becomes 0. For a frame 500 wide the room is -100; max lifts that to 0, since
  // std::clamp needs an upper bound that is not below the lower one.
  auto axis = [](LONG at, LONG side, LONG room) {
    return std::clamp<LONG>(at, 0, std::max<LONG>(0, room - side));
  };
  return {axis(at.x, size.width, window.GetWidth()), axis(at.y, size.height, window.GetHeight())};
}

/// The box from `at` of `size` that placed frame `shown` asks for, cut to
/// its window (window coordinates, exclusive at xRight and yTop). Raises
/// HostError, naming `command`, when nothing of it is inside.
RECTL cutToWindow(const NamedFrame& shown, POINTL at, Size size, const std::string& command) {
  const Window& window = *shown.window;
  // In a window of 400 by 300, a frame of 100 by 100 asked for at -20,250 is cut to x 0 to 80 and
  // y 250 to 300, so it ends up 80 by 50 and starts at 0,250. Callers that also move the frame
  // must take the new corner along with the new size.
  const RECTL inside{std::max<LONG>(at.x, 0), std::max<LONG>(at.y, 0),
                     std::min<LONG>(at.x + size.width, window.GetWidth()),
                     std::min<LONG>(at.y + size.height, window.GetHeight())};
  // Equal edges count as nothing inside too, because the right and top edges are exclusive.
  if (inside.xRight <= inside.xLeft || inside.yTop <= inside.yBottom)
    throw HostError(command + " " + shown.name + ": nothing of it would be inside window " +
                    window.GetName());
  return inside;
}

/// The frame of `draft`'s root part that its part lists and nothing
/// embeds (a window's root frame, as stored); null for none.
Frame* rootFrameOf(Draft& draft) {
  KVLPart* root = draft.GetRootPart();
  // The root part may be shown by other frames as well, so its being the frame's part is not
  // enough. The first frame that passes all three tests is taken.
  for (Frame* frame : draft.GetFrames())
    if (frame->GetPart() == root && draft.IsListedByItsPart(frame) && !frame->GetContainingFrame())
      return frame;
  return nullptr;
}

/// Whether `a` and `b` name one file: the same file when both exist, else
/// the same path once made absolute with links and dot segments resolved.
bool isSameFile(const std::string& a, const std::string& b) {
  // Only there to choose the overload that does not throw. When a file is missing, equivalent sets
  // it and returns false, and the comparison of paths below decides, as it must for a new document
  // that has not been saved yet.
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error))
    return true;
  // weakly_canonical resolves as much of the path as exists and tidies the rest, so "a.kv" and
  // "./a.kv" compare equal even before the file is written. If that fails, links stay unresolved
  // and only the dot segments are folded.
  auto resolved = [](const std::string& path) {
    std::error_code error;
    std::filesystem::path whole =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    return error ? std::filesystem::absolute(path).lexically_normal() : whole;
  };
  return resolved(a) == resolved(b);
}

/// Window point `where` in the coordinates of `facet`'s frame.
POINTL framePoint(Facet* facet, POINTL where) {
  // Frame to window coordinates is a whole-unit translation.
  const MATRIXLF* toWindow = facet->GetContentTransform()->GetPlatformTransform();
  // With a translation of 30,40 the window point 50,45 is 20,5 in the frame.
  return {where.x - toWindow->lM31, where.y - toWindow->lM32};
}

/// The part's implementation behind the frame.
KV_Part& partOf(KVLFrame* frame) { return *frame->GetPart()->GetRealPart(); }

/// The frame `request` asks for, showing `part`: placed in its window, or
/// embedded in its containing frame.
FrameCopy copyOf(Session& session, const NewFrame& request, KVLPart* part, bool placed) {
  // A view type or presentation the request leaves out becomes the null token.
  auto tokenOf = [&](const std::optional<std::string>& name) {
    return name ? session.Tokenize(name->c_str()) : kKVLNullTypeToken;
  };
  // The shape is a box at 0,0 of the frame's own coordinates; where the frame goes is carried
  // apart from it, in request.at.
  return {request.frame, part, request.in, placed, request.at,
          {0, 0, request.size.width, request.size.height}, tokenOf(request.view),
          tokenOf(request.presentation), 0, kKVLFalse};
}

} // namespace

void RequireNothingAt(const std::string& path, const std::string& hint) {
  // symlink_status looks at the link itself and does not follow it, so a link whose target is gone
  // still counts as something at `path`.
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(path, error)))
    throw HostError(path + ": already exists (" + hint + ")");
}

// The clipboard is built on *fSession, so the session has to be initialised before it and must
// outlive it.
Host::Host(const std::vector<std::string>& partsSearchPath, const Log& log)
    : fPartsSearchPath(partsSearchPath), fLog(log),
      fSession(std::make_unique<Session>(partsSearchPath)),
      fClipboard(std::make_unique<Clipboard>(*fSession)) {
  // Warnings about skipped part kinds go to standard error and not to the log, with control
  // characters masked because their text comes from outside the program.
  for (const std::string& skipped : fSession->GetPartKinds().Warnings())
    std::cerr << MaskControlCharacters("kelvora: warning: " + skipped) << '\n';
  // BeepCount is the size of this log, which does not belong to the Host, so it is emptied here to
  // begin the count at zero.
  ClearToneLog();
}

// The session closes a document still open, without saving it.
Host::~Host() = default;

// The gate in front of fDraft: methods that use fDraft directly have called this first, often by
// way of FrameNamed, WindowNamed or RequireUnusedName.
Draft& Host::RequireDocument() {
  if (!fDraft)
    throw HostError("no document is open");
  return *fDraft;
}

Window& Host::WindowNamed(const std::string& name) { return WindowNamed(RequireDocument(), name); }

// Names are looked up within one document, so two open documents may each have a window of the
// same name.
Window& Host::WindowNamed(Draft& document, const std::string& name) {
  Window* window = FindWindowNamed(fSession->GetWindows(), document, name);
  if (!window)
    throw HostError("no window named " + name);
  return *window;
}

NamedFrame Host::FrameNamed(const std::string& name) {
  std::optional<NamedFrame> shown = FindNamedFrame(fSession->GetWindows(), RequireDocument(), name);
  if (shown)
    return *shown;
  throw HostError("no frame named " + name);
}

// The result has a non-null `containing`, which callers pass straight to partOf.
NamedFrame Host::EmbeddedFrameNamed(const std::string& name) {
  NamedFrame shown = FrameNamed(name);
  if (!shown.containing)
    throw HostError(name + " is not embedded in a frame");
  return shown;
}

// Looks in the frame's own document, not the current one, so that a focus owner or a drag target
// in another open document is named properly. Null gives "none", which lets callers hand over the
// result of a search that found nothing.
std::string Host::NameOf(KVLFrame* frame) {
  if (!frame)
    return "none";
  // A window shows the framework's frames; a frame is named in its own document.
  return NameAmong(NamedFramesOf(fSession->GetWindows(), *static_cast<Draft*>(frame->GetDraft())),
                   frame)
      .value_or("a frame shown in no window");
}

void Host::RequireKind(const std::string& kind) {
  if (!fSession->FindPartKind(kind))
    throw HostError("part kind " + kind + " is not installed: looked in " +
                    DescribeSearchPath(fPartsSearchPath) + " (see kelvora kinds)");
}

// Windows and frames of a document share one set of names. The one planned overlap is a window and
// its root frame, which OpenWindow and OpenWithFrame give the same name.
void Host::RequireUnusedName(const std::string& name) {
  WindowState& windows = fSession->GetWindows();
  Draft& document = RequireDocument();
  if (FindWindowNamed(windows, document, name) || FindNamedFrame(windows, document, name))
    throw HostError("the name " + name + " is already used");
}

// Keeps each path once, in the order of first writing, so saving a document twice lists it once.
// Paths are compared as text here, not with isSameFile.
void Host::NoteWritten(const std::string& path) {
  if (std::find(fFilesWritten.begin(), fFilesWritten.end(), path) == fFilesWritten.end())
    fFilesWritten.push_back(path);
}

void Host::NewDocument(const std::string& path, bool replace, const std::string& kind) {
  // The checks come before the draft is made, so a refused request leaves neither the session nor
  // the current document changed.
  RequireRoomForADocument();
  RequireNotOpen(path);
  RequireKind(kind);
  Draft& draft = fSession->NewDraft();
  try {
    draft.SetRootPart(draft.CreatePart(kind));
  } catch (...) {
    // The draft is not in fDocuments yet, so CloseDocument could not reach it: it has to be closed
    // here when its part cannot be made.
    fSession->CloseDraft(draft);
    throw;
  }
  if (replace)
    draft.SetPath(path);
  else
    draft.SetNewPath(path);
  // With no saved state the document counts as having unsaved changes until its first save.
  AddDocument(draft, std::nullopt);
  const PartState state = *PartStateOf(draft.GetRootPart());
  fLog.Line("new " + path + ": a part of kind " + kind +
            (state.tovel ? ", colour " + FormatColour(state.tovel->colour) : ""));
}

void Host::OpenDocument(const std::string& path) {
  RequireRoomForADocument();
  RequireNotOpen(path);
  // A pointer, because it is set inside the try block and used after it. Only framework failures
  // are reworded there; others, such as running out of memory, pass through as they are.
  Draft* draft = nullptr;
  try {
    draft = &fSession->OpenDraft(path);
  } catch (const KVLException& failure) {
    throw HostError(DescribeOpenFailure(path, failure));
  }
  // The state is taken right after opening, as the text later changes are measured against. This
  // comes before the log line because WindowNames and FrameCount read the current document, which
  // AddDocument sets.
  AddDocument(*draft, StoredState(*draft));
  fLog.Line("open " + path + ": " + plural(WindowNames().size(), "window") + ", " +
            plural(FrameCount(), "frame"));
}

void Host::Save() {
  Draft& draft = RequireDocument();
  draft.Save(draft.GetPath());
  // Taken only once Save has returned: if it throws, the earlier state stays and the document
  // still counts as unsaved.
  EntryOf(draft).savedState = StoredState(draft);
  NoteWritten(draft.GetPath());
  fLog.Line("saved " + draft.GetPath());
}

void Host::SaveAs(const std::string& path) {
  Draft& draft = RequireDocument();
  // The draft itself is excepted, so saving a document under the path it already has is allowed,
  // while the file of another open document is refused.
  RequireNotOpen(path, &draft);
  draft.Save(path);
  EntryOf(draft).savedState = StoredState(draft); // the draft's path is now `path`
  NoteWritten(path);
  fLog.Line("saved " + path);
}

void Host::CloseDocument() {
  Draft& draft = RequireDocument();
  fDrag.reset(); // its frames may go with the document
  // Copied now because the log line needs it after CloseDraft has ended the draft.
  std::string path = draft.GetPath();
  auto closing = std::find_if(fDocuments.begin(), fDocuments.end(),
                              [&](const OpenEntry& entry) { return entry.draft == &draft; });
  // erase returns the entry after the one taken out. With A, B and C open, closing B gives C, and
  // the entry before that is A, which becomes current. Closing A gives the first entry, which has
  // none before it, so B is taken.
  closing = fDocuments.erase(closing);
  // [H2] The one opened before it, else the first left.
  fDraft = fDocuments.empty()              ? nullptr
           : closing == fDocuments.begin() ? fDocuments.front().draft
                                           : std::prev(closing)->draft;
  // Last, when neither fDocuments nor fDraft refers to the draft any more.
  fSession->CloseDraft(draft);
  fLog.Line("closed " + path);
#ifdef KELVORA_CHECK_INVARIANTS
  CheckInvariants();
#endif
}

std::vector<Draft*> Host::Documents() const {
  std::vector<Draft*> documents;
  for (const OpenEntry& entry : fDocuments)
    documents.push_back(entry.draft);
  return documents;
}

// Finds the document by any spelling of its path, since isSameFile compares files and not text.
Draft& Host::DocumentAt(const std::string& path) {
  for (const OpenEntry& entry : fDocuments)
    if (isSameFile(entry.draft->GetPath(), path))
      return *entry.draft;
  throw HostError("no open document is at " + path);
}

void Host::UseDocument(Draft& document) {
  // Going through EntryOf refuses a draft the host does not have open, which is what keeps [H2]
  // true here.
  fDraft = EntryOf(document).draft;
  fLog.Line("using " + document.GetPath());
}

void Host::UseDocument(const std::string& path) { UseDocument(DocumentAt(path)); }

// Matches by identity, not by path. Other methods also call it just to check that a document
// handed to them is open.
Host::OpenEntry& Host::EntryOf(Draft& document) {
  for (OpenEntry& entry : fDocuments)
    if (entry.draft == &document)
      return entry;
  throw HostError("the document " + document.GetPath() + " is not open");
}

void Host::RequireRoomForADocument() const {
  // Called before a draft is made. With kMaxOpenDocuments already open one more would break the
  // limit, hence the test for equal as well.
  if (fDocuments.size() >= kMaxOpenDocuments) // [H1]
    throw HostError("too many documents open (at most " + std::to_string(kMaxOpenDocuments) +
                    "): close one first");
}

void Host::RequireNotOpen(const std::string& path, const Draft* except) {
  // With a null `except` every entry is compared, because no entry holds a null draft.
  for (const OpenEntry& entry : fDocuments)
    if (entry.draft != except && isSameFile(entry.draft->GetPath(), path))
      throw HostError(path + ": that document is open already (use it, or close it first)");
}

// Both new and opened documents join here, and the newest always becomes the current one.
// `savedState` is the StoredState text that matches the file, or nothing when the file does not
// hold what is open.
void Host::AddDocument(Draft& draft, std::optional<std::string> savedState) {
  fDocuments.push_back({&draft, std::move(savedState)});
  fDraft = &draft;
#ifdef KELVORA_CHECK_INVARIANTS
  CheckInvariants();
#endif
}

void Host::CheckInvariants() const {
  assert(fDocuments.size() <= kMaxOpenDocuments && "[H1] at most kMaxOpenDocuments open");
  for (auto entry = fDocuments.begin(); entry != fDocuments.end(); ++entry) {
    assert(entry->draft && "[H1] an open document has its draft");
    // Starts after `entry`, so each pair is compared once and no document with itself.
    for (auto other = std::next(entry); other != fDocuments.end(); ++other)
      assert(other->draft != entry->draft &&
             !isSameFile(other->draft->GetPath(), entry->draft->GetPath()) &&
             "[H1] no two open documents are at one file");
  }
  assert((fDraft == nullptr) == fDocuments.empty() && "[H2] a current document while any is open");
  assert((!fDraft || IsOpen(fDraft)) && "[H2] the current document is an open one");
}

void Host::CloneInto(const std::string& path) {
  Draft& source = RequireDocument();
  // Cloning onto the current document's own path is let through; only the other open documents are
  // kept from being overwritten.
  RequireNotOpen(path, &source); // another open document's file stays its own
  Draft& clone = fSession->NewDraft();
  // The clone is a working draft that never enters fDocuments: it takes no place under the limit,
  // the current document stays current, and it is closed whether or not a later step throws.
  ScopeExit closer([&] { fSession->CloseDraft(clone); });
  source.CloneRootInto(clone);
  // Saving writes the windows open for a draft over its stored ones: the
  // windows copied with the part are opened first, or the clone would have none.
  fSession->GetWindows().Internalize(clone);
  clone.Save(path);
  NoteWritten(path);
  fLog.Line("cloned the part into " + path);
}

void Host::SaveCopy(const std::string& path) { SaveCopy(RequireDocument(), path); }

void Host::SaveCopy(Draft& document, const std::string& path) {
  // The saved state is left alone, so writing a copy does not make the document count as saved.
  // EntryOf is here for its check that the document is open.
  EntryOf(document).draft->SaveCopy(path);
}

void Host::OpenCopyAs(const std::string& copy, const std::string& path) {
  // Checked before the copy is opened, because the draft is about to be given `path` and two
  // documents at one file would break [H1]. OpenDocument makes the same check for `copy`.
  RequireNotOpen(path);
  OpenDocument(copy);
  fDraft->SetPath(path);
  EntryOf(*fDraft).savedState.reset(); // what `path` holds is not what is open
}

void Host::OpenWindow(const std::string& name, std::optional<Size> size) {
  // Also raises the error when no document is open, which is why fDraft can be used on the next
  // line.
  RequireUnusedName(name);
  // A null frame asks the part for a window of its own; OpenWithFrame passes the frame to be
  // opened instead.
  KVLID id = rootPartOf(*fDraft)->GetRealPart()->Open(fSession->GetEnvironment(), nullptr);
  WindowState& windows = fSession->GetWindows();
  Window* window = windows.FindWindow(id);
  if (!window)
    throw HostError("window " + name + ": the part opened no window");
  // The window and its root frame are named before the pending events are dispatched, so what
  // those events set off already finds both under their names.
  window->SetName(name);
  window->SetRootFrameName(name);
  windows.DispatchPendingEvents();
  // Resized only when the size differs from what the part chose. The log line then reads the size
  // back from the window, so it tells what the window has and not what was asked.
  if (size && (size->width != window->GetWidth() || size->height != window->GetHeight()))
    window->Resize(size->width, size->height);
  fLog.Line("window " + name + ": " + FormatSize({window->GetWidth(), window->GetHeight()}));
}

void Host::AddFrame(const NewFrame& request) {
  // Called only for its error when there is no such window.
  WindowNamed(request.in);
  RequireUnusedName(request.frame);
  FrameCopy copy = copyOf(*fSession, request, rootPartOf(*fDraft), true);
  MakeFrame(Editing(), copy);
  // Recorded after MakeFrame has returned, so a frame that could not be made leaves nothing in the
  // undo history. The other edits keep to the same order.
  RecordShown(Editing(), {copy});
  fLog.Line("frame " + request.frame + " in " + request.in + " at " + positionText(request.at) +
            " size " + FormatSize(request.size));
}

void Host::RemoveFrame(const std::string& name, FrameLeaving leaving) {
  NamedFrame shown = FrameNamed(name);
  if (shown.containing)
    throw HostError(name + " is embedded in " + NameOf(shown.containing) + ": use remove-frame");
  if (!shown.placement)
    throw HostError(name + " is the root frame of window " + shown.window->GetName());
  const bool close = leaving == FrameLeaving::kClosed;
  // Filled only when the frame is removed, not when it is closed: without a copy nothing is
  // recorded for undo. The copy has to be taken while the frame is still placed, ahead of the
  // steps below.
  std::optional<FrameTreeCopy> removed;
  if (!close)
    removed = CopyFrameTree(Editing(), shown);
  // The facet goes first, as a frame's facets go before the frame leaves its
  // part; the draft still holds the frame.
  shown.window->UnplaceFrame(shown.frame);
  if (close)
    fDraft->CloseDisplayFrame(shown.frame);
  else
    fDraft->RemoveDisplayFrame(shown.frame);
  if (removed)
    RecordTakenAway(Editing(), std::move(*removed));
  fLog.Line(std::string(close ? "closed" : "removed") + " frame " + name + " of window " +
            shown.window->GetName());
}

void Host::ChangeViewType(const std::string& name, const std::string& viewType) {
  Frame* frame = FrameNamed(name).frame;
  // The old type is read before the change, as the undo record needs both; ChangePresentation does
  // likewise.
  const KVLTypeToken from = frame->GetViewType(), to = fSession->Tokenize(viewType.c_str());
  frame->ChangeViewType(to);
  RecordTypeChange(Editing(), name, FrameType::kViewType, from, to);
  fLog.Line("frame " + name + ": view type " + viewType);
}

void Host::ChangePresentation(const std::string& name, const std::string& presentation) {
  Frame* frame = FrameNamed(name).frame;
  const KVLTypeToken from = frame->GetPresentation(), to = fSession->Tokenize(presentation.c_str());
  frame->ChangePresentation(to);
  RecordTypeChange(Editing(), name, FrameType::kPresentation, from, to);
  fLog.Line("frame " + name + ": presentation " + presentation);
}

void Host::OpenWithFrame(const std::string& frameName, const std::string& windowName) {
  Frame* frame = FrameNamed(frameName).frame;
  RequireUnusedName(windowName);
  WindowState& windows = fSession->GetWindows();
  // The part may answer with a window that is already open. Comparing with the windows present
  // before the call tells the two cases apart, so a window that existed keeps its name and only a
  // new one takes `windowName`.
  const std::vector<Window*> before = windows.GetWindows();
  KV_Part* part = frame->GetPart()->GetRealPart();
  Window* window = windows.FindWindow(part->Open(fSession->GetEnvironment(), frame));
  if (!window)
    throw HostError("open-frame " + frameName + ": the part opened no window");
  const bool made = std::find(before.begin(), before.end(), window) == before.end();
  if (made) {
    window->SetName(windowName);
    window->SetRootFrameName(windowName);
  }
  windows.DispatchPendingEvents();
  fLog.Line("open-frame " + frameName + ": " +
            (made ? "new window " + windowName + " " +
                        FormatSize({window->GetWidth(), window->GetHeight()})
                  : "window " + window->GetName() + " brought forward"));
}

void Host::EmbedFrame(const std::string& kind, const NewFrame& request) {
  Frame* container = FrameNamed(request.in).frame;
  RequireUnusedName(request.frame);
  RequireKind(kind);
  // The part is made first because the request has to carry it. Whether the container embeds
  // frames shows only in what MakeFrame returns, and a refusal becomes the error below.
  FrameCopy copy = copyOf(*fSession, request, fDraft->CreatePart(kind), false);
  if (!MakeFrame(Editing(), copy))
    throw HostError(request.in + " is not a container: its part, of kind " +
                    PartStateOf(container->GetPart())->kind + ", embeds no frames");
  RecordShown(Editing(), {copy});
  fLog.Line("embedded " + request.frame + " (" + kind + ") in " + request.in + " at " +
            positionText(request.at) + " size " + FormatSize(request.size));
}

void Host::MoveFrame(const std::string& name, POINTL to) {
  NamedFrame shown = FrameNamed(name);
  requireNotRoot(shown);
  const POINTL from = originOf(shown);
  // Only a placed frame is held inside its window; an embedded one goes where it was asked to.
  // `to` is changed in place, so the record and the log line hold the final position.
  if (shown.placement)
    to = keptInside(*shown.window, sizeOfBox(shown.frame->GetFrameShape()->GetBoundingBox()), to);
  MoveFrameTo(Editing(), name, to);
  RecordMove(Editing(), name, from, to);
  fLog.Line("moved frame " + name + " to " + positionText(to));
}

void Host::ResizeFrame(const std::string& name, Size size) {
  NamedFrame shown = FrameNamed(name);
  Frame* frame = shown.frame;
  const RECTL from = frame->GetFrameShape()->GetBoundingBox();
  // A placed frame keeps its corner and asks only for what fits in the window from there. Embedded
  // and root frames ask for the size as given.
  const Size asking =
      shown.placement
          ? sizeOfBox(cutToWindow(shown, shown.placement->GetOffset(), size, "resize-frame"))
          : size;
  KVLPlatShape asked({0, 0, asking.width, asking.height});
  // The answer may differ from the request, so the granted shape, not the asked one, is recorded
  // and logged.
  KVLPlatShape* granted = frame->RequestFrameShape(&asked);
  RecordResize(Editing(), name, from, granted->GetBoundingBox());
  fLog.Line("resize-frame " + name + " " + FormatSize(size) + ": granted " + sizeOfShape(granted));
}

void Host::ReshapeFrame(const std::string& name, POINTL at, Size size) {
  NamedFrame shown = FrameNamed(name);
  requireNotRoot(shown);
  Frame* frame = shown.frame;
  const POINTL fromAt = originOf(shown);
  const RECTL fromShape = frame->GetFrameShape()->GetBoundingBox();
  // Cutting can change corner and size together: 100 by 50 at -20,10 becomes 80 by 50 at 0,10.
  // Both are replaced, so the move and the request below agree.
  if (shown.placement) {
    const RECTL inside = cutToWindow(shown, at, size, "reshape-frame");
    at = {inside.xLeft, inside.yBottom};
    size = sizeOfBox(inside);
  }
  // Moving and reshaping are two steps but are recorded as one edit, after both have worked. That
  // is why nothing is recorded here for the move alone.
  MoveFrameTo(Editing(), name, at);
  KVLPlatShape asked({0, 0, size.width, size.height});
  KVLPlatShape* granted = nullptr;
  try {
    granted = frame->RequestFrameShape(&asked);
  } catch (...) {
    MoveFrameTo(Editing(), name, fromAt); // a failed edit leaves the frame where it was
    throw;
  }
  RecordReshape(Editing(), name, fromAt, fromShape, at, granted->GetBoundingBox());
  fLog.Line("reshaped frame " + name + " to " + positionText(at) + ": granted " +
            sizeOfShape(granted));
}

std::optional<Host::FramePlace> Host::PlaceOf(const std::string& window, const std::string& name) {
  return PlaceOf(RequireDocument(), window, name);
}

std::optional<Host::FramePlace> Host::PlaceOf(Draft& document, const std::string& window,
                                              const std::string& name) {
  WindowState& windows = fSession->GetWindows();
  std::optional<NamedFrame> shown = FindNamedFrame(windows, document, name);
  Window* in = FindWindowNamed(windows, document, window);
  // Unlike FrameNamed and WindowNamed, a missing name is an empty answer and not an error. Root
  // frames are left out here, which originOf below depends on.
  if (!shown || !in || (!shown->containing && !shown->placement))
    return std::nullopt;
  // The frame may be shown in another window than the one asked about; it then has no facet in
  // this one.
  Facet* facet = in->FindFacet(shown->frame);
  if (!facet)
    return std::nullopt;
  const RECTL shape = shown->frame->GetFrameShape()->GetBoundingBox();
  // The box is the frame's shape shifted by the facet's offset: a shape from 0,0 to 100,40 with an
  // offset of 30,50 gives 30,50 to 130,90. The origin returned beside it is the one MoveFrame
  // takes.
  const POINTL offset = facet->GetOffset();
  return FramePlace{originOf(*shown),
                    sizeOfBox(shape),
                    {shape.xLeft + offset.x, shape.yBottom + offset.y, shape.xRight + offset.x,
                     shape.yTop + offset.y}};
}

void Host::RemoveEmbeddedFrame(const std::string& name) {
  NamedFrame shown = EmbeddedFrameNamed(name);
  // Copied while the frame is still embedded, because the containing part lets go of it on the
  // next line and undo needs the whole tree.
  FrameTreeCopy removed = CopyFrameTree(Editing(), shown);
  partOf(shown.containing).RemoveEmbeddedFrame(fSession->GetEnvironment(), shown.frame);
  RecordTakenAway(Editing(), std::move(removed));
  fLog.Line("removed embedded frame " + name + " from " + NameOf(shown.containing));
}

void Host::RevealFrame(const std::string& name) {
  NamedFrame shown = EmbeddedFrameNamed(name);
  partOf(shown.containing).RevealFrame(fSession->GetEnvironment(), shown.frame);
  // Read after the call, so that the log gives the position the frame has once revealed.
  POINTL at = shown.frame->GetExternalOffset();
  fLog.Line("revealed frame " + name + ": at " + positionText(at) + " of " +
            NameOf(shown.containing));
}

void Host::BringToFront(const std::string& name) { RestackFrame(name, true); }

void Host::SendToBack(const std::string& name) { RestackFrame(name, false); }

void Host::RestackFrame(const std::string& name, bool toFront) {
  const Restacking to = toFront ? Restacking::kToFront : Restacking::kToBack;
  NamedFrame shown = EmbeddedFrameNamed(name);
  // The order among the siblings is taken before restacking, since it cannot be worked out
  // afterwards and the undo record needs it.
  Siblings before = SiblingsOf(Editing(), shown);
  Restack(Editing(), name, to);
  RecordRestack(Editing(), name, to, std::move(before));
  fLog.Line((toFront ? "brought frame " + name + " to the front of "
                                        : "sent frame " + name + " to the back of ") +
            NameOf(shown.containing));
}

void Host::SetRefusesFocus(const std::string& name, bool refuses) {
  Frame* frame = FrameNamed(name).frame;
  SetContainerRefusesFocus(*fDraft, frame->GetPart(), refuses, name);
  fLog.Line(name + (refuses ? " refuses" : " gives up") + " its focus set");
}

void Host::Copy(const std::string& name) {
  Frame* frame = FrameNamed(name).frame;
  fClipboard->Take(*fDraft, *frame);
  fLog.Line("copied " + name + " (" + frame->GetPart()->GetKind() + ")");
}

void Host::Cut(const std::string& name) {
  NamedFrame shown = FrameNamed(name);
  // Checked before Copy, so a cut that is refused leaves the clipboard as it was.
  if (!shown.containing && !shown.placement)
    throw HostError(name + " is the root frame of window " + shown.window->GetName() +
                    ": it cannot be cut");
  Copy(name);
  if (shown.containing)
    RemoveEmbeddedFrame(name);
  else
    RemoveFrame(name, FrameLeaving::kRemoved);
}

void Host::Paste(const std::string& into, POINTL at, const std::string& as) {
  Frame* container = FrameNamed(into).frame;
  RequireUnusedName(as);
  // The name, the clipboard and the container are all checked before any copy is made, so a
  // refused paste has nothing to take back.
  if (fClipboard->IsEmpty())
    throw HostError("paste into " + into + ": the clipboard is empty (copy or cut a frame first)");
  const std::string what = "paste into " + into;
  RequireEmbedsFrames(container, what);
  Frame* pasted = EmbedCopy(*fClipboard, what, container, at, as);
  fLog.Line("pasted " + as + " (" + pasted->GetPart()->GetKind() + ") into " + into + " at " +
            positionText(at) + " size " + sizeOfShape(pasted->GetFrameShape()));
}

void Host::InsertDocument(const std::string& path, const std::string& into, POINTL at,
                          const std::string& as) {
  Frame* container = FrameNamed(into).frame;
  RequireUnusedName(as);
  const std::string what = "insert " + path;
  RequireEmbedsFrames(container, what);
  // A clipboard of its own, so that inserting a document does not replace what the user copied.
  Clipboard carried(*fSession);
  {
    Draft* read = nullptr;
    try {
      // Opened without its windows and never added to fDocuments, so the document being inserted
      // into stays the current one.
      read = &fSession->OpenDraft(path, Session::StoredWindows::kLeftClosed);
    } catch (const KVLException& failure) {
      throw HostError("insert: " + DescribeOpenFailure(path, failure));
    }
    ScopeExit closed([&] { fSession->CloseDraft(*read); }); // never saved: the file stays
    Frame* shown = rootFrameOf(*read);
    if (!shown)
      throw HostError(what + ": its root part shows no frame to copy");
    // Takes the frame while its draft is open. The draft closes at the end of this block, before
    // EmbedCopy puts the copy into the current document.
    carried.Take(*read, *shown);
  }
  Frame* inserted = EmbedCopy(carried, what, container, at, as);
  fLog.Line("inserted " + path + " as " + as + " (" + inserted->GetPart()->GetKind() +
            ") into " + into + " at " + positionText(at) + " size " +
            sizeOfShape(inserted->GetFrameShape()));
}

void Host::RequireEmbedsFrames(Frame* container, const std::string& what) {
  // A part that embeds no frames gives no iterator, so making one serves as the test; the
  // unique_ptr then deletes it.
  if (!std::unique_ptr<KVLEmbeddedFramesIterator>(
          partOf(container).CreateEmbeddedFramesIterator(fSession->GetEnvironment())))
    throw HostError(what + ": its part, of kind " + container->GetPart()->GetKind() +
                    ", embeds no frames");
}

Frame* Host::EmbedCopy(Clipboard& from, const std::string& what, Frame* container, POINTL at,
                       const std::string& as) {
  KV_Part& containingPart = partOf(container);
  Frame* pasted = from.CopyInto(*fDraft);
  // Runs on each way out. After success the container keeps the frame alive, which is why `pasted`
  // can still be returned.
  ScopeExit released([pasted] { pasted->Release(); }); // the reference CopyInto handed over
  KVLPlatTransform place = KVLPlatTransform::Translation(at.x, at.y);
  KVLFrame* embedded = nullptr;
  try {
    // The copied frame is offered to the draft and the containing part is asked to create an
    // embedded frame with the same shape, part and types, so the part does the embedding in its
    // usual way and the result is the copy's own frame.
    embedded = fDraft->EmbedExistingFrame(*pasted, [&] {
      return containingPart.CreateEmbeddedFrame(
          fSession->GetEnvironment(), container, pasted->GetFrameShape(), &place, pasted->GetPart(),
          pasted->GetViewType(), pasted->GetPresentation(), 0, kKVLFalse);
    });
  } catch (...) {
    fDraft->RemoveDisplayFrame(pasted); // nothing keeps the copy now: it is not saved
    throw;
  }
  // A part may also decline by returning null without an error, and the copy has to be taken out
  // of the draft then too.
  if (!embedded) {
    fDraft->RemoveDisplayFrame(pasted);
    throw HostError(what + ": its part embedded nothing");
  }
  NameCopy(static_cast<Frame*>(embedded), as); // the copy's own frame, offered above
  return pasted; // its container holds it
}

void Host::NameCopy(Frame* copy, const std::string& as) {
  // The order matters: the copy gets its own name first, so that the list read next already has it
  // in use. The frames inside are named after that, and the record is made last so that it holds
  // the final names.
  NameEmbeddedFrame(copy, as);
  nameEmbeddedCopies(copy, as, NamedFramesOf(fSession->GetWindows(), *fDraft));
  RecordShown(Editing(), CopyFrameTree(Editing(), FrameNamed(as)));
}

std::optional<std::pair<std::string, POINTL>> Host::FramePointAt(const std::string& window,
                                                                 POINTL where) {
  Facet* facet = WindowNamed(window).FindInnermostFacet(where);
  if (!facet)
    return std::nullopt;
  return std::pair{NameOf(facet->GetFrame()), framePoint(facet, where)};
}

// Climbs from the innermost frame at the point to the nearest one whose part embeds frames. For a
// point over a text frame inside a container the answer is the container, with the point in the
// container's coordinates.
std::optional<std::pair<std::string, POINTL>> Host::ContainerPointAt(const std::string& window,
                                                                     POINTL where) {
  Window& shown = WindowNamed(window);
  Facet* facet = shown.FindInnermostFacet(where);
  // Over no frame at all, the search starts from the window's root frame.
  if (!facet)
    facet = shown.FindFacet(shown.GetRootFrame());
  for (; facet; facet = facet->GetContainingFacet())
    if (std::unique_ptr<KVLEmbeddedFramesIterator>(
            partOf(facet->GetFrame()).CreateEmbeddedFramesIterator(fSession->GetEnvironment())))
      return std::pair{NameOf(facet->GetFrame()), framePoint(facet, where)};
  return std::nullopt;
}

std::string Host::UnusedName(const std::string& stem) {
  WindowState& windows = fSession->GetWindows();
  // Gives the lowest free number: with "box1" and "box3" taken, the stem "box" gives "box2".
  // Windows and frames are both checked, as in RequireUnusedName, so the name passes that check.
  for (std::size_t number = 1;; ++number) {
    std::string name = stem + std::to_string(number);
    if (!FindWindowNamed(windows, RequireDocument(), name) &&
        !FindNamedFrame(windows, RequireDocument(), name))
      return name;
  }
}

std::string Host::InnermostFrameAt(const std::string& window, POINTL where) {
  Facet* facet = WindowNamed(window).FindInnermostFacet(where);
  return NameOf(facet ? facet->GetFrame() : nullptr);
}

std::string Host::ContainingFrameOf(const std::string& name) {
  return NameOf(FrameNamed(name).containing);
}

std::string Host::FocusOwnerOf(const std::string& focus) {
  // Only for its error: the focus belongs to the session, and its owner may be in another document
  // than the current one.
  RequireDocument();
  return NameOf(fSession->GetFocusArbitrator().GetFocusOwner(fSession->Tokenize(focus.c_str())));
}

void Host::HoldFocus(const std::string& focus) {
  fSession->GetFocusArbitrator().HoldFocusForFramework(fSession->Tokenize(focus.c_str()));
  fLog.Line("the framework holds the " + focus + " focus");
}

void Host::ReleaseFocus(const std::string& focus) {
  Arbitrator& arbitrator = fSession->GetFocusArbitrator();
  const KVLTypeToken token = fSession->Tokenize(focus.c_str());
  // Read before the release, after which it could no longer be told whether the focus had been
  // held.
  const bool held = arbitrator.IsHeldByFramework(token);
  arbitrator.ReleaseHeldFocus(token);
  fLog.Line(held ? "the framework lets the " + focus + " focus go"
                 : "the " + focus + " focus was not held");
}

void Host::Activate(const std::string& name) {
  Window& window = WindowNamed(name);
  window.Select();
  // Dispatched before logging, so the effects of the new active window have taken place when the
  // line is written. Deactivate and the window-opening methods do the same.
  fSession->GetWindows().DispatchPendingEvents();
  fLog.Line("activated window " + name);
}

void Host::Deactivate(const std::string& name) {
  Window& window = WindowNamed(name);
  WindowState& windows = fSession->GetWindows();
  // Deactivating makes no window active: only the active window can be.
  if (windows.GetActiveWindow() != &window) {
    fLog.Line("window " + name + " was not active");
    return;
  }
  windows.DeactivateAll();
  windows.DispatchPendingEvents();
  fLog.Line("deactivated window " + name);
}

void Host::Click(const std::string& name, POINTL where) {
  KVLBoolean handled = WindowNamed(name).MouseDown(where);
  fLog.Line("click " + name + " " + positionText(where) + ": " +
            (handled ? "handled" : "not handled"));
}

void Host::Key(const std::string& name, KeyPress press) {
  // The tone log only grows during a session, so the tones of this key are the difference: 3
  // before and 5 after are logged as "2 tones".
  std::size_t before = BeepCount();
  WindowNamed(name).KeyDown(press);
  fLog.Line(std::string(press == KeyPress::kAutoRepeat ? "autokey " : "key ") + name + ": " +
            plural(BeepCount() - before, "tone"));
}

void Host::Pointer(const std::string& name, std::optional<POINTL> where) {
  Window& window = WindowNamed(name);
  Facet* was = window.GetTrackedFacet();
  // Kept as a name before the pointer moves, since handling the move could take the frame away.
  // After it, `was` is only compared and never followed.
  const std::string left = NameOf(was ? was->GetFrame() : nullptr);
  if (where)
    window.MovePointer(*where);
  else
    window.LeavePointer();
  Facet* now = window.GetTrackedFacet();
  std::string told;
  // The same facet before and after is "within" it; two different ones are a leave and an enter;
  // one alone is only the half that happened; none at all is "on no frame".
  if (now && now == was)
    told = "within " + left;
  else if (was && now)
    told = "leaves " + left + ", enters " + NameOf(now->GetFrame());
  else if (was)
    told = "leaves " + left;
  else if (now)
    told = "enters " + NameOf(now->GetFrame());
  else
    told = "on no frame";
  fLog.Line("pointer " + name + " " + (where ? positionText(*where) : "out") + ": " + told);
}

void Host::Resize(const std::string& name, Size size) {
  WindowNamed(name).Resize(size.width, size.height);
  fLog.Line("resized window " + name + " to " + FormatSize(size));
}

void Host::CloseWindow(const std::string& name) {
  Window& window = WindowNamed(name);
  // The facets go first, top to bottom, then the frames leave their part in
  // the same order, the root frame last: as for remove, close-frame and
  // closing a draft. The draft holds every frame meanwhile.
  auto* root = static_cast<Frame*>(window.GetRootFrame());
  std::vector<Frame*> placed;
  // Embedded frames stay in their containing frames, whose parts close them.
  for (Facet* facet : window.GetFacets())
    if (facet->GetFrame() != root)
      placed.push_back(static_cast<Frame*>(facet->GetFrame()));
  fSession->GetWindows().CloseWindow(&window);
  // The facets are listed from bottom to top, so walking backwards gives the order from top to
  // bottom.
  for (auto frame = placed.rbegin(); frame != placed.rend(); ++frame)
    fDraft->CloseDisplayFrame(*frame);
  fDraft->CloseDisplayFrame(root);
  fLog.Line("closed window " + name);
}

void Host::Draw(const std::string& name, const std::string& png, bool adorned) {
  KvWritePNG(Picture(name, adorned), png);
  // Noted after the write has returned, so a picture that could not be written is not listed among
  // the files.
  NoteWritten(png);
  fLog.Line("drew window " + name + " into " + png + (adorned ? ", adorned" : ""));
}

PixelSurface Host::Picture(const std::string& name, bool adorned) {
  return Picture(RequireDocument(), name, adorned);
}

PixelSurface Host::Picture(Draft& document, const std::string& name, bool adorned) {
  Window& window = WindowNamed(document, name);
  window.Draw();
  // The result holds its own pixels, so it must be filled before ForgetPixels drops those of the
  // window.
  PixelSurface picture = adorned ? AdornedPixels(*fSession, window) : window.GetSurface();
  // Every picture draws the window afresh: holding its pixels meanwhile
  // would hold those of every window of the document at once.
  window.ForgetPixels();
  return picture;
}

Size Host::SizeOf(const std::string& name) { return SizeOf(RequireDocument(), name); }

Size Host::SizeOf(Draft& document, const std::string& name) {
  Window& window = WindowNamed(document, name);
  return {window.GetWidth(), window.GetHeight()};
}

// Built anew for each call from the current document, so after fDraft changes, as in FinishDrag,
// the next edit and its record go to the new one.
EditingScope Host::Editing() {
  return {fSession->GetWindows(), RequireDocument(), fSession->GetEnvironment()};
}

void Host::Undo() {
  UndoHistory& history = RequireDocument().GetUndoHistory();
  // The count is read after the undo has run, so it tells what is left.
  fLog.Line(history.Undo() ? "undo: " + plural(history.UndoableCount(), "action") + " left to undo"
                           : "undo: nothing to undo");
}

void Host::Redo() {
  UndoHistory& history = RequireDocument().GetUndoHistory();
  fLog.Line(history.Redo() ? "redo: " + plural(history.RedoableCount(), "action") + " left to redo"
                           : "redo: nothing to redo");
}

std::size_t Host::UndoableCount() { return RequireDocument().GetUndoHistory().UndoableCount(); }

std::size_t Host::RedoableCount() { return RequireDocument().GetUndoHistory().RedoableCount(); }

std::string Host::DocumentPath() { return RequireDocument().GetPath(); }

std::string Host::DocumentPath(Draft& document) { return EntryOf(document).draft->GetPath(); }

// Compares addresses only, so it can be asked about a pointer to a document that may have been
// closed.
bool Host::IsOpen(const Draft* document) const {
  return std::any_of(fDocuments.begin(), fDocuments.end(),
                     [document](const OpenEntry& entry) { return entry.draft == document; });
}

// The history knows the edits it can take back; the stored state also sees
// what is not an edit (a window resized or closed, a click's colour).
bool Host::HasUnsavedChanges() { return fDraft && HasUnsavedChanges(*fDraft); }

bool Host::HasUnsavedChanges(Draft& document) {
  const std::optional<std::string>& saved = EntryOf(document).savedState;
  // The cheap tests come first: the state text, which goes through all frames, is built only when
  // there is a saved state and the draft reports no change.
  return !saved || document.IsChanged() || *saved != StoredState(document);
}

std::string Host::ActiveWindowName() {
  Window* active = fSession->GetWindows().GetActiveWindow();
  return active ? active->GetName() : "";
}

Draft* Host::ActiveWindowDocument() {
  Window* active = fSession->GetWindows().GetActiveWindow();
  // Null when no window is active, and also when the active window's draft is not among the host's
  // open documents.
  for (const OpenEntry& entry : fDocuments)
    if (active && active->GetRootFrame()->GetDraft() == entry.draft)
      return entry.draft;
  return nullptr;
}

std::string Host::StoredState(Draft& document) {
  // One line for each named frame with its window, name, position, size and, where its part offers
  // them, colour and flag. The texts are compared whole, so a change in any of these or in the
  // order of the frames counts as a change.
  std::string state;
  for (const NamedFrame& shown : NamedFramesOf(fSession->GetWindows(), document)) {
    RECTL box = shown.frame->GetFrameShape()->GetBoundingBox();
    // A root frame has no position of its own and is written at 0,0; its size still tells when the
    // window has been resized.
    POINTL at = shown.containing  ? shown.frame->GetExternalOffset()
                : shown.placement ? shown.placement->GetOffset()
                                  : POINTL{0, 0};
    state += shown.window->GetName() + "/" + shown.name + " " + positionText(at) + " " +
             FormatSize({box.xRight - box.xLeft, box.yTop - box.yBottom});
    if (std::optional<FrameState> info = FrameStateOf(shown.frame))
      state += " " + FormatColour(info->colour) +
               (info->active || info->needsActivating ? " flagged" : "");
    state += "\n";
  }
  return state;
}

// Writes to a stream the caller has opened. `where` is only the text that names it, so nothing is
// added to the files written.
void Host::DrawTo(const std::string& name, FILE* out, const std::string& where, bool adorned) {
  KvWritePNGTo(Picture(name, adorned), out, where);
  fLog.Line("drew window " + name + " into " + where + (adorned ? ", adorned" : ""));
}

void Host::ListKinds() {
  std::vector<PartKind> kinds = fSession->GetPartKinds().Kinds();
  if (kinds.empty())
    fLog.Line("no part kinds found: looked in " + DescribeSearchPath(fPartsSearchPath));
  for (const PartKind& kind : kinds)
    fLog.Line(DescribePartKind(kind));
}

// The viewer's menus.

std::string Host::AdjustMenus() {
  RequireDocument();
  KVLFrame* owner =
      fSession->GetFocusArbitrator().GetFocusOwner(fSession->Tokenize(kKVLMenuFocus));
  // With no owner of the menu focus there is no part to ask, so nothing is logged and "none" is
  // returned.
  if (!owner)
    return NameOf(nullptr);
  partOf(owner).AdjustMenus(fSession->GetEnvironment(), owner);
  const std::string name = NameOf(owner);
  fLog.Line("menus adjusted by the part of frame " + name);
  return name;
}

std::vector<std::string> Host::KindNames() {
  std::vector<std::string> names;
  for (const PartKind& kind : fSession->GetPartKinds().Kinds())
    names.push_back(kind.kind);
  return names;
}

void Host::PrintSummary() { PrintSummary(fLog); }

void Host::PrintSummary(const Log& log) { WriteSummary(*fSession, RequireDocument(), log); }

std::optional<FrameState> Host::InfoOf(const std::string& name) {
  KVLFrame* frame = FrameNamed(name).frame;
  RequireFrameStateOffered(frame, name);
  return FrameStateOf(frame);
}

std::size_t Host::FrameCount() {
  return CountNamedFrames(fSession->GetWindows(), RequireDocument());
}

std::size_t Host::BeepCount() const { return GetToneLog().size(); }

std::vector<std::string> Host::WindowNames() { return WindowNames(RequireDocument()); }

std::vector<std::string> Host::WindowNames(Draft& document) {
  std::vector<std::string> names;
  for (Window* window : WindowsOf(fSession->GetWindows(), document))
    names.push_back(window->GetName());
  return names;
}

//===-- Drag and drop -----------------------------------------------------===//

namespace {

std::string dropResultText(KVLULong result) {
  // A result other than the two named here reads as "fail".
  switch (result) {
  case kKVLDropSucceed: return "succeed";
  case kKVLDropUnfinished: return "unfinished";
  default: return "fail";
  }
}

/// What a part answered to one call of a drag, as the log writes it.
std::string answerText(const DragCall& call) {
  // Made a std::string so that the comparisons below compare text.
  const std::string method = call.method;
  if (method == "DragEnter" || method == "DragWithin") {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(call.answer));
    // The low 16 bits hold the drop indicator, apart from the bits above them: an answer of
    // 0x00010003 leaves 3 and is logged as ": 0x00010003 (never drop)".
    return std::string(": ") + hex + ((call.answer & 0xFFFF) == 3 ? " (never drop)" : "");
  }
  if (method == "DragLeave")
    return "";
  return ": " + dropResultText(call.answer) +
         (method == "DropCompleted" && call.operation == kKVLDragCopy ? ", copy" : "");
}

/// A copy of the part of `frame` made in `destination` as the clipboard
/// makes one, through a clipboard of its own (the session's keeps what it
/// holds); referenced.
Frame* copyForDrop(Session& session, Frame& frame, Draft& destination) {
  Clipboard carried(session);
  // Taken from the frame's own draft, which need not be the current document or the destination.
  carried.Take(*static_cast<Draft*>(frame.GetDraft()), frame);
  return carried.CopyInto(destination);
}

} // namespace

// What the host remembers between the calls of one drag. The document, window and point are those
// of the latest move and serve the line FinishDrag logs; the frame and its source document stay
// fixed from the start.
struct Host::ActiveDrag {
  std::string name;
  Frame* frame; // held by the drag
  Draft* source; // the frame's document
  std::unique_ptr<Drag> drag;
  Draft* document = nullptr; // the document of the window the pointer was last moved to
  std::string window;
  POINTL where{0, 0};
};

Host::ActiveDrag& Host::RequireDrag() {
  if (!fDrag)
    throw HostError("no drag is under way");
  return *fDrag;
}

void Host::StartDrag(const std::string& name, KVLDragOperation operation) {
  if (fDrag)
    throw HostError("a drag is under way already");
  Frame* frame = EmbeddedFrameNamed(name).frame;
  // Kept in a local until the Drag has been built, so if that throws fDrag stays empty and a new
  // drag can be started.
  auto active = std::make_unique<ActiveDrag>(ActiveDrag{name, frame, fDraft, nullptr, nullptr, {}, {0, 0}});
  // Both callbacks capture the name and the frame by value because they are called long after this
  // method has returned.
  active->drag = std::make_unique<Drag>(
      *fSession, *frame, operation,
      [this, name, frame](const DragCall& call) {
        // The dragged frame goes by the name it had at the start, since a drop may take it out of
        // its container and NameOf would then not find it.
        const std::string on = call.frame == frame ? name : NameOf(call.frame);
        fLog.Line("drag " + name + ": " + call.method + " on " + on + answerText(call));
      },
      [this, frame](Draft& destination) { return copyForDrop(*fSession, *frame, destination); });
  fDrag = std::move(active);
}

bool Host::MoveDrag(const std::string& window, POINTL where) {
  return MoveDrag(RequireDocument(), window, where);
}

bool Host::MoveDrag(Draft& document, const std::string& window, POINTL where) {
  ActiveDrag& active = RequireDrag();
  // The fields below are set only once the move has worked, so after an error they still describe
  // the last point reached.
  active.drag->MoveTo(WindowNamed(document, window), where);
  active.document = &document;
  active.window = window;
  active.where = where;
  return active.drag->IsOverNeverDrop();
}

void Host::SetDragOperation(KVLDragOperation operation) {
  RequireDrag().drag->SetOperation(operation);
}

KVLDragOperation Host::DragOperation() { return RequireDrag().drag->GetOperation(); }

void Host::FinishDrag() {
  RequireDrag();
  // Taken out of fDrag first, so the drag is over however this method ends, and is destroyed on
  // return.
  std::unique_ptr<ActiveDrag> active = std::move(fDrag);
  if (fDraft != active->source)
    UseDocument(*active->source); // the edits below find frames by name in it
  // A window shows the framework's frames.
  auto* target = static_cast<Frame*>(active->drag->GetTargetFrame());
  const bool copy = active->drag->GetDropOperation() == kKVLDragCopy;
  const POINTL from = active->frame->GetExternalOffset();
  FrameTreeCopy before = CopyFrameTree(Editing(), EmbeddedFrameNamed(active->name));
  const KVLDropResult result = active->drag->Drop();
  const std::string outcome = "dragged " + active->name + " to " + active->window + " " +
                              positionText(active->where) +
                              (active->document != active->source
                                   ? " of " + active->document->GetPath()
                                   : std::string()) +
                              ": ";
  // An unfinished drop is treated like a failed one: nothing is named or recorded.
  if (result != kKVLDropSucceed) {
    fLog.Line(outcome + "drop refused");
    return;
  }
  // The drag still holds the dragged frame: when the drop took it to
  // another container or copied it, the new frame on top of the target
  // shows its part or the copy.
  if (copy) {
    // A copy into another document is that document's edit, named and
    // recorded there; the current document stays.
    Draft* const current = fDraft;
    // Restores the current document even when naming or recording throws.
    ScopeExit back([&] { fDraft = current; });
    // UnusedName, NameCopy and Editing all work on fDraft, so switching it sends the name and the
    // undo record to the target's document.
    fDraft = static_cast<Draft*>(target->GetDraft());
    const std::string as = UnusedName(active->name + "-copy");
    NameCopy(target->GetEmbeddedFrames().back(), as);
    fLog.Line(outcome + "copied into " + NameOf(target) + " as " + as);
    return;
  }
  // Still in the same container, the frame has only moved, and old and new positions are enough
  // for undo. Otherwise another frame has taken its place, and undo needs both trees, the one
  // before and the one after.
  if (active->frame->GetContainingFrame() == target) {
    RecordMove(Editing(), active->name, from, active->frame->GetExternalOffset());
  } else if (!target->GetEmbeddedFrames().empty()) {
    // The new frame takes over the dragged frame's name, so scripts and the lookup on the next
    // line find it as before.
    NameEmbeddedFrame(target->GetEmbeddedFrames().back(), active->name);
    RecordReplaced(Editing(), std::move(before),
                   CopyFrameTree(Editing(), FrameNamed(active->name)));
  }
  fLog.Line(outcome + "dropped in " + NameOf(target));
}

void Host::CancelDrag() {
  RequireDrag();
  // Taken out first, as in FinishDrag, so that an error in Cancel does not leave a drag under way.
  std::unique_ptr<ActiveDrag> active = std::move(fDrag);
  active->drag->Cancel();
  fLog.Line("drag " + active->name + " cancelled: nothing changed");
}

void Host::DragFrame(const std::string& name, const std::string& window, POINTL where,
                     KVLDragOperation operation, Draft* document) {
  Draft& into = document ? *document : RequireDocument();
  // Checked before the drag begins, so a wrong window name is reported without any part having
  // been told of a drag.
  WindowNamed(into, window);
  StartDrag(name, operation);
  // After a normal finish fDrag is already empty and this does nothing.
  ScopeExit end([&] { fDrag.reset(); }); // a part's error ends the drag
  MoveDrag(into, window, where);
  FinishDrag();
}
