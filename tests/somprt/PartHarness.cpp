//===- tests/somprt/PartHarness.cpp - Fakes and fixture for STovelPart ----===//

#include "PartHarness.h"

#include "runtime/ClassDescription.h"

#include <cstring>
#include <regex>
#include <sstream>

namespace {

std::string Text(const char* text) { return text ? text : "null"; }

std::string Rect(const RECTL& r) {
  std::ostringstream out;
  out << r.xLeft << ' ' << r.yBottom << ' ' << r.xRight << ' ' << r.yTop;
  return out.str();
}

/// Where the recording subclass logs; set while a PartTest runs.
CallLog* gSelfLog = nullptr;
FakeSession* gSelfSession = nullptr;

} // namespace

//===-- CallLog ----------------------------------------------------------===//

std::vector<std::string> CallLog::StartingWith(std::string_view prefix) const {
  std::vector<std::string> matching;
  for (const std::string& entry : fEntries)
    if (std::string_view(entry).starts_with(prefix))
      matching.push_back(entry);
  return matching;
}

int CallLog::IndexOf(std::string_view entry) const {
  for (std::size_t i = 0; i < fEntries.size(); ++i)
    if (fEntries[i] == entry)
      return static_cast<int>(i);
  return -1;
}

//===-- RecordingUnit ----------------------------------------------------===//

RecordingUnit::RecordingUnit(CallLog& log, std::string name, KVLStorageUnit* inner)
    : fLog(log), fName(std::move(name)), fInner(inner) {}

KVLStorageUnit* RecordingUnit::Unwrap(KVLStorageUnit* unit) {
  auto* recording = dynamic_cast<RecordingUnit*>(unit);
  return recording ? recording->fInner : unit;
}

void RecordingUnit::Log(std::string_view method, const std::string& argument) {
  fLog.Add(fName + "." + std::string(method) + (argument.empty() ? "" : " " + argument));
}

void RecordingUnit::IncrementRefCount() {
  Log("IncrementRefCount");
  fInner->IncrementRefCount();
}

void RecordingUnit::Release() {
  Log("Release");
  fInner->Release();
}

KVLULong RecordingUnit::GetRefCount() { return fInner->GetRefCount(); }

KVLStorageUnit* RecordingUnit::Focus(KVLPropertyName property, KVLPositionCode propertyPosition,
                                     KVLValueType valueType, KVLValueIndex valueIndex,
                                     KVLPositionCode valuePosition) {
  Log("Focus", Text(property) + " " + Text(valueType));
  fInner->Focus(property, propertyPosition, valueType, valueIndex, valuePosition);
  return this;
}

KVLStorageUnit* RecordingUnit::AddProperty(KVLPropertyName property) {
  Log("AddProperty", Text(property));
  fInner->AddProperty(property);
  return this;
}

KVLStorageUnit* RecordingUnit::AddValue(KVLValueType valueType) {
  Log("AddValue", Text(valueType));
  fInner->AddValue(valueType);
  return this;
}

KVLStorageUnit* RecordingUnit::Remove() {
  Log("Remove");
  fInner->Remove();
  return this;
}

void RecordingUnit::SetOffset(KVLULong offset) {
  Log("SetOffset", std::to_string(offset));
  fInner->SetOffset(offset);
}

KVLULong RecordingUnit::GetOffset() { return fInner->GetOffset(); }

KVLULong RecordingUnit::GetValue(KVLULong length, void* buffer) {
  Log("GetValue", std::to_string(length));
  return fInner->GetValue(length, buffer);
}

void RecordingUnit::SetValue(KVLULong length, const void* buffer) {
  std::string argument = std::to_string(length);
  if (length == sizeof(std::uint32_t)) { // a reference or a counter: show the number
    std::uint32_t word = 0;
    std::memcpy(&word, buffer, sizeof word);
    argument += " =" + std::to_string(word);
  }
  Log("SetValue", argument);
  fInner->SetValue(length, buffer);
}

KVLULong RecordingUnit::GetSize() { return fInner->GetSize(); }

KVLStorageUnitRef RecordingUnit::GetStrongStorageUnitRef(KVLStorageUnit* target) {
  KVLStorageUnitRef ref = fInner->GetStrongStorageUnitRef(Unwrap(target));
  Log("GetStrongStorageUnitRef", "unit" + std::to_string(target->GetID()) + " =" +
                                     std::to_string(ref));
  return ref;
}

KVLStorageUnitRef RecordingUnit::GetWeakStorageUnitRef(KVLStorageUnit* target) {
  KVLStorageUnitRef ref = fInner->GetWeakStorageUnitRef(Unwrap(target));
  Log("GetWeakStorageUnitRef", "unit" + std::to_string(target->GetID()) + " =" +
                                   std::to_string(ref));
  return ref;
}

KVLBoolean RecordingUnit::IsValidStorageUnitRef(KVLStorageUnitRef ref) {
  return fInner->IsValidStorageUnitRef(ref);
}

KVLID RecordingUnit::GetIDFromStorageUnitRef(KVLStorageUnitRef ref) {
  Log("GetIDFromStorageUnitRef", std::to_string(ref));
  return fInner->GetIDFromStorageUnitRef(ref);
}

void RecordingUnit::RemoveStorageUnitRef(KVLStorageUnitRef ref) {
  Log("RemoveStorageUnitRef", std::to_string(ref));
  fInner->RemoveStorageUnitRef(ref);
}

KVLStorageUnit* RecordingUnit::CloneTo(KVLDraftKey key, KVLDraft* destination,
                                       KVLStorageUnit* scope) {
  Log("CloneTo", std::to_string(key));
  return fInner->CloneTo(key, destination, Unwrap(scope));
}

void RecordingUnit::CloneInto(KVLDraftKey key, KVLStorageUnit* destination,
                              KVLStorageUnit* scope) {
  Log("CloneInto", std::to_string(key) + " unit" + std::to_string(destination->GetID()));
  fInner->CloneInto(key, Unwrap(destination), Unwrap(scope));
}

//===-- FakeFrame --------------------------------------------------------===//

FakeFrame::FakeFrame(CallLog& log, KVLSession& session, std::string name, KVLPart* part,
                     KVLStorageUnit* unit, bool isRoot, const RECTL& shape)
    : fLog(log), fSession(session), fName(std::move(name)), fPart(part), fUnit(unit),
      fIsRoot(isRoot), fShape(shape) {}

FakeFrame::~FakeFrame() { fUnit->Release(); }

std::string FakeFrame::NameOf(KVLFrame* frame) {
  if (!frame)
    return "null";
  auto* fake = dynamic_cast<FakeFrame*>(frame);
  return fake ? fake->fName : "?";
}

void FakeFrame::SetPartInfo(KVLPtr partInfo) {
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
  EXPECT_GT(fRefCount, 0u) << fName << " released more often than referenced";
  if (fRefCount > 0)
    --fRefCount;
}

void FakeFrame::SetDroppable(KVLBoolean isDroppable) {
  fLog.Add(fName + ".SetDroppable " + std::to_string(isDroppable));
  fDroppable = isDroppable;
}

void FakeFrame::SetViewType(KVLTypeToken viewType) {
  fLog.Add(fName + ".SetViewType " + Text(fSession.GetString(viewType)));
  fViewType = viewType;
}

void FakeFrame::SetPresentation(KVLTypeToken presentation) {
  fLog.Add(fName + ".SetPresentation " + Text(fSession.GetString(presentation)));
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
void FakeWindow::Select() { Log("Select"); }

KVLPlatWindow* FakeWindowState::GetWindow(KVLID id) { return Find(id); }

KVLPlatWindow* FakeWindowState::CreateWindow(HWND platformWindow, KVLPart* rootPart) {
  fLog.Add("windowState.CreateWindow " + std::to_string(platformWindow));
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
  return grant;
}

void FakeArbitrator::RelinquishFocusSet(KVLFocusSet* focusSet, KVLFrame* frame) {
  fLog.Add("arbitrator.RelinquishFocusSet " + FakeFrame::NameOf(frame));
  focusSetsSeen.push_back(focusSet);
}

KVLFrame* FakeArbitrator::GetFocusOwner(KVLTypeToken focus) {
  auto found = owners.find(focus);
  return found == owners.end() ? nullptr : found->second;
}

FakeSession::FakeSession(CallLog& log) : arbitrator(log, *this), windowState(log), fLog(log) {}

KVLTypeToken FakeSession::Tokenize(const char* name) {
  for (std::size_t i = 0; i < fNames.size(); ++i)
    if (fNames[i] == name)
      return static_cast<KVLTypeToken>(i + 1);
  fNames.emplace_back(name);
  return static_cast<KVLTypeToken>(fNames.size());
}

const char* FakeSession::GetString(KVLTypeToken token) {
  return token >= 1 && token <= fNames.size() ? fNames[token - 1].c_str() : nullptr;
}

HWND FakeSession::CreatePlatformWindow(const RECTL& windRect) {
  fLog.Add("session.CreatePlatformWindow " + Rect(windRect));
  return platformWindow;
}

std::string FakeSession::NameOf(KVLTypeToken token) {
  if (token == kKVLNullTypeToken)
    return "none";
  return Text(GetString(token));
}

FakeFacet::FakeFacet(KVLFrame* frame, KVLPlatCanvas* canvas, KVLPlatWindow* window,
                     const RECTL& clip, KVLPlatTransform contentTransform)
    : fFrame(frame), fCanvas(canvas), fWindow(window), fClip(clip),
      fContentTransform(contentTransform) {}

//===-- FakeDraft --------------------------------------------------------===//

FakeDraft::FakeDraft(CallLog& log, FakeSession& session, std::string name)
    : fLog(log), fSession(session), fName(std::move(name)), fUnits(&session, this) {}

KVLStorageUnit* FakeDraft::Wrapped(KVLStorageUnit* unit) {
  auto& wrapper = fWrappers[unit->GetID()];
  if (!wrapper)
    wrapper = std::make_unique<RecordingUnit>(fLog, "unit" + std::to_string(unit->GetID()), unit);
  return wrapper.get();
}

KVLStorageUnit* FakeDraft::CreateStorageUnit() {
  fLog.Add(fName + ".CreateStorageUnit");
  KVLStorageUnit* unit = fUnits.CreateUnit();
  return wrapUnits ? Wrapped(unit) : unit;
}

KVLStorageUnit* FakeDraft::GetStorageUnit(KVLID id) {
  fLog.Add(fName + ".GetStorageUnit " + std::to_string(id));
  KVLStorageUnit* unit = fUnits.GetUnit(id);
  return fWrappers.count(id) ? fWrappers[id].get() : unit;
}

KVLFrame* FakeDraft::GetFrame(KVLID id) {
  fLog.Add(fName + ".GetFrame " + std::to_string(id));
  auto found = fFrames.find(id);
  if (found == fFrames.end())
    THROW(kKVLErrInvalidID, "no frame in that unit");
  if (found->second)
    found->second->HandOutReference();
  return found->second;
}

void FakeDraft::ReleasePart(KVLPart* part) {
  fLog.Add(fName + ".ReleasePart " + fProxyNames[part]);
  ASSERT_NE(part->GetRealPart(), nullptr) << "the part was released twice";
  somFree(part->GetRealPart());
  part->Detach();
}

KVLDraftKey FakeDraft::BeginClone(KVLDraft* destination) {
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

//===-- Trace output -----------------------------------------------------===//

TraceCapture::TraceCapture(int level)
    : fStream(open_memstream(&fBuffer, &fSize)), fPreviousStream(somSetTraceStream(fStream)),
      fPreviousLevel(SOM_TraceLevel) {
  SOM_TraceLevel = level;
}

TraceCapture::~TraceCapture() {
  SOM_TraceLevel = fPreviousLevel;
  somSetTraceStream(fPreviousStream);
  std::fclose(fStream);
  std::free(fBuffer);
}

std::string TraceCapture::Text() {
  std::fflush(fStream);
  return std::string(fBuffer, fSize);
}

std::vector<TraceLine> TraceCapture::Lines() {
  static const std::regex kFormat(R"re("STvlPrt\.cpp": (\d+):\tIn STovelPart:(\w+) )re");
  std::vector<TraceLine> lines;
  std::istringstream text(Text());
  for (std::string line; std::getline(text, line);) {
    std::smatch match;
    if (std::regex_match(line, match, kFormat))
      lines.push_back({std::stoi(match[1]), match[2]});
    else
      lines.push_back({0, ""});
  }
  return lines;
}

std::vector<std::string> TraceCapture::Methods() {
  std::vector<std::string> methods;
  for (const TraceLine& line : Lines())
    methods.push_back(line.method);
  return methods;
}

std::vector<TraceLine> TraceCapture::LinesNaming(std::string_view method) {
  std::vector<TraceLine> naming;
  for (const TraceLine& line : Lines())
    if (line.method == method)
      naming.push_back(line);
  return naming;
}

//===-- Base calls -------------------------------------------------------===//

BaseCallRecorder::BaseCallRecorder(Answer answer) {
  fPrevious = KVSetBaseCallHook([this, answer](KVBaseCall& call) {
    fCalls.push_back({call.className, call.method, call.self, call.ev, call.args});
    if (answer)
      answer(call);
  });
}

BaseCallRecorder::~BaseCallRecorder() { KVSetBaseCallHook(std::move(fPrevious)); }

std::vector<std::string> BaseCallRecorder::Names() const {
  std::vector<std::string> names;
  for (const SeenBaseCall& call : fCalls)
    names.push_back(call.className + "." + call.method);
  return names;
}

//===-- The recording subclass -------------------------------------------===//

namespace {

somClassDataStructure gRecordingClassData;
somCClassDataStructure gRecordingCClassData;

template <class Proc> Proc Inherited(somMToken token) {
  return reinterpret_cast<Proc>(somParentNumResolve(gRecordingCClassData.parentMtab, 1, token));
}

void LogSelf(const std::string& entry) {
  if (gSelfLog)
    gSelfLog->Add("self." + entry);
}

std::string FocusName(KVLTypeToken focus) {
  return gSelfSession ? gSelfSession->NameOf(focus) : std::to_string(focus);
}

void RecActivateFrame(STovelPart* self, Environment* ev, KVLFrame* frame) {
  LogSelf("ActivateFrame " + FakeFrame::NameOf(frame));
  Inherited<somTD_STovelPart_ActivateFrame>(STovelPartClassData.ActivateFrame)(self, ev, frame);
}

void RecDeActivateFrame(STovelPart* self, Environment* ev, KVLFrame* frame) {
  LogSelf("DeActivateFrame " + FakeFrame::NameOf(frame));
  Inherited<somTD_STovelPart_DeActivateFrame>(STovelPartClassData.DeActivateFrame)(self, ev,
                                                                                  frame);
}

void RecActivatingWindow(STovelPart* self, Environment* ev, KVLFrame* frame) {
  LogSelf("ActivatingWindow " + FakeFrame::NameOf(frame));
  Inherited<somTD_STovelPart_ActivatingWindow>(STovelPartClassData.ActivatingWindow)(self, ev,
                                                                                    frame);
}

void RecDeActivatingWindow(STovelPart* self, Environment* ev, KVLFrame* frame) {
  LogSelf("DeActivatingWindow " + FakeFrame::NameOf(frame));
  Inherited<somTD_STovelPart_DeActivatingWindow>(STovelPartClassData.DeActivatingWindow)(
      self, ev, frame);
}

KVLBoolean RecHandleMouseDown(STovelPart* self, Environment* ev, KVLPlatFacet* facet,
                              KVLPoint* where, KVLEventData event) {
  LogSelf("HandleMouseDown");
  return Inherited<somTD_STovelPart_HandleMouseDown>(STovelPartClassData.HandleMouseDown)(
      self, ev, facet, where, event);
}

KVLPlatWindow* RecCreateWindow(STovelPart* self, Environment* ev, KVLFrame* sourceFrame) {
  LogSelf("CreateWindow " + FakeFrame::NameOf(sourceFrame));
  return Inherited<somTD_STovelPart_CreateWindow>(STovelPartClassData.CreateWindow)(self, ev,
                                                                                   sourceFrame);
}

void RecFocusAcquired(KV_Part* self, Environment* ev, KVLTypeToken focus, KVLFrame* owner) {
  LogSelf("FocusAcquired " + FocusName(focus) + " " + FakeFrame::NameOf(owner));
  Inherited<somTD_KV_Part_FocusAcquired>(KV_PartClassData.FocusAcquired)(self, ev, focus, owner);
}

void RecFocusLost(KV_Part* self, Environment* ev, KVLTypeToken focus, KVLFrame* owner) {
  LogSelf("FocusLost " + FocusName(focus) + " " + FakeFrame::NameOf(owner));
  Inherited<somTD_KV_Part_FocusLost>(KV_PartClassData.FocusLost)(self, ev, focus, owner);
}

} // namespace

SOMClass* RecordingTovelPartClass() {
  STovelPartNewClass(0, 0);
  static SOMClass* cls = ClassDescription::Make("RecordingTovelPart", "STovelPart", 0,
                                                &gRecordingClassData, &gRecordingCClassData)
                             .AddOverride("ActivateFrame", somMethod(&RecActivateFrame))
                             .AddOverride("DeActivateFrame", somMethod(&RecDeActivateFrame))
                             .AddOverride("ActivatingWindow", somMethod(&RecActivatingWindow))
                             .AddOverride("DeActivatingWindow", somMethod(&RecDeActivatingWindow))
                             .AddOverride("HandleMouseDown", somMethod(&RecHandleMouseDown))
                             .AddOverride("CreateWindow", somMethod(&RecCreateWindow))
                             .AddOverride("FocusAcquired", somMethod(&RecFocusAcquired))
                             .AddOverride("FocusLost", somMethod(&RecFocusLost))
                             .Build();
  return cls;
}

//===-- PartTest ---------------------------------------------------------===//

PartTest::PartTest() : hps(KvCreatePS(surface)), canvas(hps) {
  gSelfLog = &log;
  gSelfSession = &session;
}

PartTest::~PartTest() {
  gSelfLog = nullptr;
  gSelfSession = nullptr;
  KvDestroyPS(hps);
}

void PartTest::TearDown() {
  if (SOMClass* cls = STovelPartClassData.classObject) {
    EXPECT_EQ(somGetLiveObjectCount(cls), 0u) << "a part is still alive";
  }
  if (SOMClass* cls = gRecordingClassData.classObject) {
    EXPECT_EQ(somGetLiveObjectCount(cls), 0u) << "a recording part is still alive";
  }
  for (const auto& frame : fFrames) {
    EXPECT_EQ(frame->GetRefCount(), 1u) << frame->Name() << ": a reference was not given back";
    EXPECT_EQ(frame->GetPartInfo(), nullptr) << frame->Name() << " still carries a record";
  }
  fFacets.clear();
  fFrames.clear();
  for (MadePart& made : fParts)
    made.unit->Release();
  fParts.clear();
  EXPECT_TRUE(draft.Units().UnitsStillReferenced().empty()) << "a unit is still referenced";
  EXPECT_TRUE(otherDraft.Units().UnitsStillReferenced().empty())
      << "a unit of the other draft is still referenced";
}

STovelPart* PartTest::NewPart(SOMClass* cls) {
  if (!cls)
    cls = STovelPartNewClass(0, 0);
  auto* object = static_cast<STovelPart*>(somNew(cls));
  KVLStorageUnit* unit = draft.CreateStorageUnit(); // recorded when the draft wraps units
  auto proxy = std::make_unique<KVLPart>(object, &draft, unit->GetID(), kTovelKind);
  KV_ObjectSetProxy(object, proxy.get());
  draft.NameProxy(proxy.get(), "part" + std::to_string(fParts.size() + 1));
  fParts.push_back({std::move(proxy), unit});
  log.Clear();
  return object;
}

STovelPart* PartTest::NewInitialisedPart(SOMClass* cls) {
  STovelPart* part = NewPart(cls);
  part->InitPart(&ev, UnitOf(part));
  log.Clear();
  return part;
}

PartTest::MadePart& PartTest::Made(STovelPart* part) {
  // A record is known by its proxy, which lives until TearDown and so is
  // never reused; the draft detaches it when it frees the part, so a new part
  // at a freed one's address never finds the freed one's record.
  for (MadePart& made : fParts)
    if (part && made.proxy->GetRealPart() == part)
      return made;
  throw std::logic_error("not a live part of this test");
}

KVLPart* PartTest::ProxyOf(STovelPart* part) { return Made(part).proxy.get(); }

KVLStorageUnit* PartTest::UnitOf(STovelPart* part) { return Made(part).unit; }

STovelPartData* PartTest::DataOf(STovelPart* part) {
  return static_cast<STovelPartData*>(
      somDataResolve(part, STovelPartCClassData.instanceDataToken));
}

std::vector<KVLFrame*> PartTest::ListedFrames(STovelPart* part) {
  std::vector<KVLFrame*> frames;
  OrderedCollection* list = DataOf(part)->fDisplayFrames;
  if (!list)
    return frames;
  OrderedCollectionIterator it(list);
  for (ElementType e = it.First(); it.IsNotComplete(); e = it.Next())
    frames.push_back(static_cast<KVLFrame*>(e));
  return frames;
}

bool PartTest::IsListed(STovelPart* part, KVLFrame* frame) {
  OrderedCollection* list = DataOf(part)->fDisplayFrames;
  return list && list->Contains(frame);
}

PartInfoRec* PartTest::RecordOf(KVLFrame* frame) {
  return static_cast<PartInfoRec*>(frame->GetPartInfo());
}

namespace {

class ObservedRecord final : public PartInfoRec {
public:
  ObservedRecord(const PartInfoRec& original, CallLog& log, std::string frame)
      : PartInfoRec(original), fLog(log), fFrame(std::move(frame)) {}
  ~ObservedRecord() override { fLog.Add(fFrame + ".record deleted"); }

private:
  CallLog& fLog;
  std::string fFrame;
};

} // namespace

void PartTest::ObserveRecordOf(FakeFrame& frame) {
  std::unique_ptr<PartInfoRec> original(RecordOf(&frame));
  frame.SetPartInfo(new ObservedRecord(*original, log, frame.Name()));
  log.Clear();
}

FakeFrame& PartTest::NewFrame(std::string name, FrameOptions options) {
  KVLPart* proxy = options.part ? ProxyOf(options.part) : fParts.at(0).proxy.get();
  auto frame = std::make_unique<FakeFrame>(log, session, std::move(name), proxy,
                                           draft.Units().CreateUnit(), options.isRoot,
                                           options.shape);
  draft.RegisterFrame(frame->GetID(), frame.get());
  fFrames.push_back(std::move(frame));
  return *fFrames.back();
}

FakeFrame& PartTest::AddFrame(STovelPart* part, std::string name, FrameOptions options) {
  options.part = part;
  FakeFrame& frame = NewFrame(std::move(name), options);
  part->AddDisplayFrame(&ev, &frame);
  log.Clear();
  return frame;
}

FakeFacet& PartTest::NewFacet(KVLFrame* frame, KVLPlatWindow* window,
                              KVLPlatTransform contentTransform) {
  return NewFacet(frame, window, frame->GetFrameShape()->GetBoundingBox(), contentTransform);
}

FakeFacet& PartTest::NewFacet(KVLFrame* frame, KVLPlatWindow* window, const RECTL& clip,
                              KVLPlatTransform contentTransform) {
  fFacets.push_back(std::make_unique<FakeFacet>(frame, &canvas, window, clip, contentTransform));
  return *fFacets.back();
}

std::vector<std::uint8_t> StoredBytes(UnitStore& store, KVLID unit, std::string_view property,
                                      std::string_view valueType) {
  for (const StoredProperty& p : store.ContentOf(unit).properties)
    if (p.name == property)
      for (const StoredValue& v : p.values)
        if (v.type == valueType) {
          std::vector<std::uint8_t> bytes;
          for (std::byte b : v.data)
            bytes.push_back(static_cast<std::uint8_t>(b));
          return bytes;
        }
  return {};
}

std::vector<std::uint32_t> AsWords(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint32_t> words;
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
    words.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 |
                    static_cast<std::uint32_t>(bytes[i + 3]) << 24);
  return words;
}
