//===- tests/somprt/Fakes.cpp - The framework objects the part talks to ---===//

#include "Fakes.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Stands in for the framework with objects held in memory, which write an entry to a shared log
// and then change or answer their own state. Because frames, windows, arbitrator, session and
// draft use one log, the order of its entries is the order of calls across them. The session turns
// names into tokens and back, which lets entries show text instead of numbers. The draft passes
// storage calls on to a real UnitStore and can put a recording wrapper, kept by unit ID, in front
// of a unit.
std::string Rect(const RECTL& r) {
  std::ostringstream out;
  out << r.xLeft << ' ' << r.yBottom << ' ' << r.xRight << ' ' << r.yTop;
  return out.str();
}

} // namespace

//===-- FakeFrame --------------------------------------------------------===//

FakeFrame::FakeFrame(CallLog& log, KVLSession& session, std::string name, KVLPart* part,
                     KVLStorageUnit* unit, bool isRoot, const RECTL& shape)
    : fLog(log), fSession(session), fName(std::move(name)), fPart(part), fUnit(unit),
      fIsRoot(isRoot), fShape(shape) {}

FakeFrame::~FakeFrame() { fUnit->Release(); }

std::string FakeFrame::NameOf(KVLFrame* frame) {
  if (!frame)
    return "null";
  // A frame of another class gives "?" instead of being read as a FakeFrame.
  auto* fake = dynamic_cast<FakeFrame*>(frame);
  return fake ? fake->fName : "?";
}

void FakeFrame::SetPartInfo(KVLPtr partInfo) {
  // Only set or null is logged, as an address would differ from run to run and could not be
  // expected in a test.
  fLog.Add(fName + ".SetPartInfo " + (partInfo ? "record" : "null"));
  fPartInfo = partInfo;
}

void FakeFrame::IncrementRefCount() {
  fLog.Add(fName + ".IncrementRefCount");
  ++fRefCount;
}

void FakeFrame::Release() {
  if (onRelease)
    onRelease();
  fLog.Add(fName + ".Release");
  // Reports the extra release but lets the test go on. The check below then keeps the count at 0,
  // and reaching 0 does not destroy the frame, so a test can still inspect it.
  EXPECT_GT(fRefCount, 0u) << fName << " released more often than referenced";
  if (fRefCount > 0)
    --fRefCount;
}

void FakeFrame::SetDroppable(KVLBoolean isDroppable) {
  // If the hook raises, the call ends here with no log entry and the old droppable value in place.
  if (onSetDroppable)
    onSetDroppable();
  fLog.Add(fName + ".SetDroppable " + std::to_string(isDroppable));
  fDroppable = isDroppable;
}

void FakeFrame::SetViewType(KVLTypeToken viewType) {
  fLog.Add(fName + ".SetViewType " + TextOrNull(fSession.GetString(viewType)));
  fViewType = viewType;
}

void FakeFrame::SetPresentation(KVLTypeToken presentation) {
  fLog.Add(fName + ".SetPresentation " + TextOrNull(fSession.GetString(presentation)));
  fPresentation = presentation;
}

void FakeFrame::Externalize() { fLog.Add(fName + ".Externalize"); }

void FakeFrame::Preset(KVLTypeToken viewType, KVLTypeToken presentation) {
  fViewType = viewType;
  fPresentation = presentation;
}

//===-- Windows ----------------------------------------------------------===//

FakeWindow::FakeWindow(CallLog& log, KVLID id, HWND platformWindow)
    : fLog(log), fID(id), fPlatformWindow(platformWindow) {}

void FakeWindow::Log(std::string_view method) {
  fLog.Add("window" + std::to_string(fID) + "." + std::string(method));
}

void FakeWindow::Open() { Log("Open"); }
void FakeWindow::Show() { Log("Show"); }
// Selecting does not set `active`; only the test does, so a window stays inactive after a click
// has selected it.
void FakeWindow::Select() { Log("Select"); }

KVLPlatWindow* FakeWindowState::GetWindow(KVLID id) { return Find(id); }

KVLPlatWindow* FakeWindowState::CreateWindow(HWND platformWindow, KVLPart* rootPart) {
  fLog.Add("windowState.CreateWindow " + std::to_string(platformWindow));
  // Noted before the refusal check, so a test can see which part was passed even when no window is
  // made. A refusal uses up no ID.
  lastRootPart = rootPart;
  if (refuseCreate)
    return nullptr;
  return &AddWindow(platformWindow);
}

FakeWindow* FakeWindowState::Find(KVLID id) {
  auto found = fWindows.find(id);
  return found == fWindows.end() ? nullptr : found->second.get();
}

FakeWindow& FakeWindowState::AddWindow(HWND platformWindow) {
  // An ID is not given out again after Close, so one kept from a closed window finds nothing
  // instead of a newer window.
  KVLID id = fNextID++;
  auto& window = fWindows[id];
  window = std::make_unique<FakeWindow>(fLog, id, platformWindow);
  return *window;
}

void FakeWindowState::Close(KVLID id) { fWindows.erase(id); }

//===-- Focus and session ------------------------------------------------===//

KVLBoolean FakeArbitrator::RequestFocusSet(KVLFocusSet* focusSet, KVLFrame* frame) {
  fLog.Add("arbitrator.RequestFocusSet " + FakeFrame::NameOf(frame));
  focusSetsSeen.push_back(focusSet);
  // Neither calls the part back nor records an owner, so a FocusAcquired entry after a request is
  // the part's own doing. A test sets `owners` itself.
  return grant;
}

void FakeArbitrator::RelinquishFocusSet(KVLFocusSet* focusSet, KVLFrame* frame) {
  fLog.Add("arbitrator.RelinquishFocusSet " + FakeFrame::NameOf(frame));
  focusSetsSeen.push_back(focusSet);
}

KVLFrame* FakeArbitrator::GetFocusOwner(KVLTypeToken focus) {
  // Looks up with find because indexing would add an empty entry for each focus asked about.
  auto found = owners.find(focus);
  return found == owners.end() ? nullptr : found->second;
}

// The arbitrator gets a session that is still being built, which works because its constructor
// just stores the reference.
FakeSession::FakeSession(CallLog& log) : arbitrator(log, *this), windowState(log), fLog(log) {}

KVLTypeToken FakeSession::Tokenize(const char* name) {
  // A name seen before keeps its token: with two names stored, the second gives 2 again, and a new
  // one is appended and gives 3.
  for (std::size_t i = 0; i < fNames.size(); ++i)
    if (fNames[i] == name)
      return static_cast<KVLTypeToken>(i + 1);
  fNames.emplace_back(name);
  return static_cast<KVLTypeToken>(fNames.size());
}

const char* FakeSession::GetString(KVLTypeToken token) {
  // Token 0 and tokens not yet given out answer null. The pointer may stop being valid when
  // Tokenize adds a name, as the vector can then move its strings.
  return token >= 1 && token <= fNames.size() ? fNames[token - 1].c_str() : nullptr;
}

HWND FakeSession::CreatePlatformWindow(const RECTL& windRect) {
  fLog.Add("session.CreatePlatformWindow " + Rect(windRect));
  return platformWindow;
}

std::string FakeSession::NameOf(KVLTypeToken token) {
  if (token == kKVLNullTypeToken)
    return "none";
  return TextOrNull(GetString(token));
}

FakeFacet::FakeFacet(KVLFrame* frame, KVLPlatCanvas* canvas, KVLPlatWindow* window,
                     const RECTL& clip, KVLPlatTransform contentTransform)
    : fFrame(frame), fCanvas(canvas), fWindow(window), fClip(clip),
      fContentTransform(contentTransform) {}

//===-- FakeDraft --------------------------------------------------------===//

FakeDraft::FakeDraft(CallLog& log, FakeSession& session, std::string name, std::string unitPrefix)
    : fLog(log), fSession(session), fName(std::move(name)), fUnitPrefix(std::move(unitPrefix)),
      fUnits(&session, this) {}

KVLStorageUnit* FakeDraft::Wrapped(KVLStorageUnit* unit) {
  // Indexing makes an empty slot for a new ID, filled below; later calls for that ID get the same
  // wrapper, so its address is stable while the draft lives.
  auto& wrapper = fWrappers[unit->GetID()];
  if (!wrapper)
    wrapper =
        std::make_unique<RecordingUnit>(fLog, fUnitPrefix + std::to_string(unit->GetID()), unit);
  return wrapper.get();
}

RecordingUnit& FakeDraft::Record(KVLID id) {
  KVLStorageUnit* unit = fUnits.GetUnit(id);
  unit->Release(); // the store keeps the unit; the wrapper borrows it like the others
  return *static_cast<RecordingUnit*>(Wrapped(unit));
}

KVLStorageUnit* FakeDraft::CreateStorageUnit() {
  fLog.Add(fName + ".CreateStorageUnit");
  KVLStorageUnit* unit = fUnits.CreateUnit();
  return wrapUnits ? Wrapped(unit) : unit;
}

KVLStorageUnit* FakeDraft::GetStorageUnit(KVLID id) {
  fLog.Add(fName + ".GetStorageUnit " + std::to_string(id));
  KVLStorageUnit* unit = fUnits.GetUnit(id);
  // Checked with count, since indexing would leave an empty slot and answer null for a unit
  // without a wrapper. The store is asked first in both cases, so the reference is taken on the
  // real unit.
  return fWrappers.count(id) ? fWrappers[id].get() : unit;
}

KVLFrame* FakeDraft::GetFrame(KVLID id) {
  fLog.Add(fName + ".GetFrame " + std::to_string(id));
  // Separates an ID that was not registered, which raises, from one registered as null, which is
  // answered as null.
  auto found = fFrames.find(id);
  if (found == fFrames.end())
    THROW(kKVLErrInvalidID, "no frame in that unit");
  if (found->second)
    found->second->HandOutReference();
  return found->second;
}

void FakeDraft::ReleasePart(KVLPart* part) {
  fLog.Add(fName + ".ReleasePart " + fProxyNames[part]);
  // ASSERT returns on failure, so a second release does not reach somFree with null.
  ASSERT_NE(part->GetRealPart(), nullptr) << "the part was released twice";
  somFree(part->GetRealPart());
  // Comes last because somFree still needs the real part that the proxy answers.
  part->Detach();
}

KVLDraftKey FakeDraft::BeginClone(KVLDraft* destination) {
  // Logged before the store is called, so the entry is there even if the store raises.
  fLog.Add(fName + ".BeginClone");
  return fUnits.BeginClone(destination);
}

void FakeDraft::EndClone(KVLDraftKey key) {
  fLog.Add(fName + ".EndClone");
  fUnits.EndClone(key);
}

void FakeDraft::AbortClone(KVLDraftKey key) {
  fLog.Add(fName + ".AbortClone");
  fUnits.AbortClone(key);
}
