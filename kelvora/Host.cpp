//===- kelvora/Host.cpp - One session with at most one open document ------===//

#include "Host.h"

#include "Errors.h"
#include "NamedFrames.h"
#include "PartState.h"
#include "PartsDirectory.h"
#include "Summary.h"

#include "framework/Draft.h"
#include "framework/Frame.h"
#include "framework/Session.h"
#include "framework/KVLPart.h"
#include "framework/Windows.h"
#include "part/KV_Part.h"
#include "tone/Tone.h"

#include <algorithm>

namespace {

/// Gives back a reference the host was handed, however the caller leaves.
class FrameReference {
public:
  explicit FrameReference(KVLFrame* frame) : fFrame(frame) {}
  ~FrameReference() { fFrame->Release(); }
  FrameReference(const FrameReference&) = delete;
  FrameReference& operator=(const FrameReference&) = delete;

private:
  KVLFrame* fFrame;
};

/// Closes a draft the host opened for one operation, however it ends.
class DraftCloser {
public:
  DraftCloser(Session& session, Draft& draft) : fSession(session), fDraft(draft) {}
  ~DraftCloser() { fSession.CloseDraft(fDraft); }
  DraftCloser(const DraftCloser&) = delete;
  DraftCloser& operator=(const DraftCloser&) = delete;

private:
  Session& fSession;
  Draft& fDraft;
};

/// The document's root part, live.
KVLPart* rootPartOf(Draft& draft) {
  KVLPart* part = draft.GetRootPart();
  if (!part || !part->GetRealPart())
    throw HostError("the document has no root part");
  return part;
}

std::string plural(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string positionText(POINTL at) { return std::to_string(at.x) + "," + std::to_string(at.y); }

} // namespace

Host::Host(const std::vector<std::string>& partsSearchPath, const Log& log)
    : fPartsSearchPath(partsSearchPath), fLog(log),
      fSession(std::make_unique<Session>(partsSearchPath)) {
  ClearToneLog();
}

// The session closes a document still open, without saving it.
Host::~Host() = default;

Draft& Host::RequireDocument() {
  if (!fDraft)
    throw HostError("no document is open");
  return *fDraft;
}

Window& Host::WindowNamed(const std::string& name) {
  RequireDocument();
  Window* window = fSession->GetWindows().FindWindowByName(name);
  if (!window)
    throw HostError("no window named " + name);
  return *window;
}

NamedFrame Host::FrameNamed(const std::string& name) {
  for (const NamedFrame& shown : NamedFramesOf(fSession->GetWindows(), RequireDocument()))
    if (shown.name == name)
      return shown;
  throw HostError("no frame named " + name);
}

void Host::RequireUnusedName(const std::string& name) {
  std::vector<NamedFrame> frames = NamedFramesOf(fSession->GetWindows(), RequireDocument());
  bool used = fSession->GetWindows().FindWindowByName(name) ||
              std::any_of(frames.begin(), frames.end(),
                          [&](const NamedFrame& shown) { return shown.name == name; });
  if (used)
    throw HostError("the name " + name + " is already used");
}

void Host::NoteWritten(const std::string& path) {
  if (std::find(fFilesWritten.begin(), fFilesWritten.end(), path) == fFilesWritten.end())
    fFilesWritten.push_back(path);
}

void Host::NewDocument(const std::string& path, const std::string& kind) {
  if (fDraft)
    throw HostError("a document is already open: close it first");
  if (!fSession->FindPartKind(kind))
    throw HostError("part kind " + kind + " is not installed: looked in " +
                    DescribeSearchPath(fPartsSearchPath) + " (see kelvora kinds)");
  Draft& draft = fSession->NewDraft();
  try {
    draft.SetRootPart(draft.CreatePart(kind));
  } catch (...) {
    fSession->CloseDraft(draft);
    throw;
  }
  draft.SetPath(path);
  fDraft = &draft;
  std::optional<Colour> colour = PartStateOf(draft.GetRootPart())->colour;
  fLog.Line("new " + path + ": a " + kind + " part" +
            (colour ? ", colour " + FormatColour(*colour) : ""));
}

void Host::OpenDocument(const std::string& path) {
  if (fDraft)
    throw HostError("a document is already open: close it first");
  fDraft = &fSession->OpenDraft(path);
  fLog.Line("open " + path + ": " + plural(WindowNames().size(), "window") + ", " +
            plural(FrameCount(), "frame"));
}

void Host::Save() {
  Draft& draft = RequireDocument();
  draft.Save(draft.GetPath());
  NoteWritten(draft.GetPath());
  fLog.Line("saved " + draft.GetPath());
}

void Host::SaveAs(const std::string& path) {
  Draft& draft = RequireDocument();
  draft.Save(path);
  NoteWritten(path);
  fLog.Line("saved " + path);
}

void Host::CloseDocument() {
  Draft& draft = RequireDocument();
  std::string path = draft.GetPath();
  fDraft = nullptr;
  fSession->CloseDraft(draft);
  fLog.Line("closed " + path);
}

void Host::CloneInto(const std::string& path) {
  Draft& source = RequireDocument();
  Draft& clone = fSession->NewDraft();
  DraftCloser closer(*fSession, clone);
  source.CloneRootInto(clone);
  // Saving writes the windows open for a draft over its stored ones: the
  // windows copied with the part are opened first, or the clone would have none.
  fSession->GetWindows().Internalize(clone);
  clone.Save(path);
  NoteWritten(path);
  fLog.Line("cloned the part into " + path);
}

void Host::OpenWindow(const std::string& name, std::optional<Size> size) {
  RequireUnusedName(name);
  KVLID id = rootPartOf(*fDraft)->GetRealPart()->Open(fSession->GetEnvironment(), nullptr);
  WindowState& windows = fSession->GetWindows();
  Window* window = windows.FindWindow(id);
  if (!window)
    throw HostError("window " + name + ": the part opened no window");
  window->SetName(name);
  window->SetRootFrameName(name);
  windows.DispatchPendingEvents();
  if (size && (size->width != window->GetWidth() || size->height != window->GetHeight()))
    window->Resize(size->width, size->height);
  fLog.Line("window " + name + ": " + FormatSize({window->GetWidth(), window->GetHeight()}));
}

void Host::AddFrame(const cmd::Frame& request) {
  Window& window = WindowNamed(request.window);
  RequireUnusedName(request.frame);
  auto tokenOf = [&](const std::optional<std::string>& name) {
    return name ? fSession->Tokenize(name->c_str()) : kKVLNullTypeToken;
  };
  Frame* frame = fDraft->CreateFrame(rootPartOf(*fDraft),
                                     {0, 0, request.size.width, request.size.height}, false,
                                     tokenOf(request.view), tokenOf(request.presentation));
  FrameReference created(frame);
  fDraft->AddDisplayFrame(frame);
  window.PlaceFrame(frame, request.at, request.frame);
  fLog.Line("frame " + request.frame + " in " + request.window + " at " +
            positionText(request.at) + " size " + FormatSize(request.size));
}

void Host::RemoveFrame(const std::string& name, bool close) {
  NamedFrame shown = FrameNamed(name);
  if (!shown.placement)
    throw HostError(name + " is the root frame of window " + shown.window->GetName());
  if (close)
    fDraft->CloseDisplayFrame(shown.frame);
  else
    fDraft->RemoveDisplayFrame(shown.frame);
  shown.window->UnplaceFrame(shown.frame);
  fLog.Line(std::string(close ? "closed" : "removed") + " frame " + name + " of window " +
            shown.window->GetName());
}

void Host::Activate(const std::string& name) {
  Window& window = WindowNamed(name);
  window.Select();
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

void Host::Key(const std::string& name, bool autoRepeat) {
  std::size_t before = BeepCount();
  WindowNamed(name).KeyDown(autoRepeat);
  fLog.Line(std::string(autoRepeat ? "autokey " : "key ") + name + ": " +
            plural(BeepCount() - before, "tone"));
}

void Host::Draw(const std::string& name, const std::string& png) {
  Window& window = WindowNamed(name);
  window.Draw();
  KvWritePNG(window.GetSurface(), png);
  NoteWritten(png);
  fLog.Line("drew window " + name + " into " + png);
}

void Host::DrawTo(const std::string& name, FILE* out, const std::string& where) {
  Window& window = WindowNamed(name);
  window.Draw();
  KvWritePNGTo(window.GetSurface(), out, where);
  fLog.Line("drew window " + name + " into " + where);
}

void Host::ListKinds() {
  std::vector<PartKind> kinds = fSession->GetPartKinds().Kinds();
  if (kinds.empty())
    fLog.Line("no part kinds found: looked in " + DescribeSearchPath(fPartsSearchPath));
  for (const PartKind& kind : kinds)
    fLog.Line(kind.kind + ": module " + kind.moduleName + ", class " + kind.className + ", in " +
              kind.directory);
}

void Host::PrintSummary() { PrintSummary(fLog); }

void Host::PrintSummary(const Log& log) { WriteSummary(*fSession, RequireDocument(), log); }

std::optional<FrameState> Host::InfoOf(const std::string& name) {
  return FrameStateOf(FrameNamed(name).frame);
}

std::size_t Host::FrameCount() {
  return NamedFramesOf(fSession->GetWindows(), RequireDocument()).size();
}

std::size_t Host::BeepCount() const { return GetToneLog().size(); }

std::vector<std::string> Host::WindowNames() {
  std::vector<std::string> names;
  for (Window* window : WindowsOf(fSession->GetWindows(), RequireDocument()))
    names.push_back(window->GetName());
  return names;
}
