//===- tests/somprt/PartHarness.h - Fakes and fixture for STovelPart ------===//
///
/// \file
/// Small hand-written fakes of the framework objects the part talks to. Every
/// call that changes something (or hands out a reference) is written into one
/// shared, ordered CallLog as "<object>.<Method>[ <argument>]", e.g.
/// "F1.Release" or "arbitrator.RequestFocusSet F1"; pure queries (GetWindow,
/// GetFocusOwner, Tokenize, IsRoot, ...) are not logged.
///
/// Storage units are the real ones of a UnitStore owned by the fake draft, so
/// the bytes a test reads back are what the part stored; RecordingUnit wraps a
/// real unit where the order of calls on it matters. Drawing goes to a real
/// presentation space on a real PixelSurface.
///
/// PartTest is the fixture: it makes parts the way the framework does (object,
/// proxy, storage unit), and at the end of every test checks that no part is
/// alive and every frame and unit reference came back.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "STvlPrt.h"
#include "framework/storage/UnitStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

//===-- The shared call log ----------------------------------------------===//

class CallLog {
public:
  void Add(std::string entry) { fEntries.push_back(std::move(entry)); }
  const std::vector<std::string>& Entries() const { return fEntries; }
  void Clear() { fEntries.clear(); }
  /// The entries that start with `prefix`, in order.
  std::vector<std::string> StartingWith(std::string_view prefix) const;
  /// The position of the first entry equal to `entry`, or -1.
  int IndexOf(std::string_view entry) const;

private:
  std::vector<std::string> fEntries;
};

//===-- Storage ----------------------------------------------------------===//

/// A real unit seen through a decorator that logs every call as
/// "<name>.<Method> <argument>", except the plain queries (GetSession,
/// GetDraft, GetID, GetRefCount, GetOffset, GetSize, IsValidStorageUnitRef).
/// A 4-byte SetValue shows the number written ("SetValue 4 =7").
/// Units handed to it as targets or destinations are unwrapped first, since
/// the store only accepts its own units.
class RecordingUnit final : public KVLStorageUnit {
public:
  RecordingUnit(CallLog& log, std::string name, KVLStorageUnit* inner);

  /// The real unit behind `unit`, which may or may not be a RecordingUnit.
  static KVLStorageUnit* Unwrap(KVLStorageUnit* unit);

  KVLSession* GetSession() override { return fInner->GetSession(); }
  KVLDraft* GetDraft() override { return fInner->GetDraft(); }
  KVLID GetID() override { return fInner->GetID(); }
  void IncrementRefCount() override;
  void Release() override;
  KVLULong GetRefCount() override;
  KVLStorageUnit* Focus(KVLPropertyName property, KVLPositionCode propertyPosition,
                        KVLValueType valueType, KVLValueIndex valueIndex,
                        KVLPositionCode valuePosition) override;
  KVLStorageUnit* AddProperty(KVLPropertyName property) override;
  KVLStorageUnit* AddValue(KVLValueType valueType) override;
  KVLStorageUnit* Remove() override;
  void SetOffset(KVLULong offset) override;
  KVLULong GetOffset() override;
  KVLULong GetValue(KVLULong length, void* buffer) override;
  void SetValue(KVLULong length, const void* buffer) override;
  KVLULong GetSize() override;
  KVLStorageUnitRef GetStrongStorageUnitRef(KVLStorageUnit* target) override;
  KVLStorageUnitRef GetWeakStorageUnitRef(KVLStorageUnit* target) override;
  KVLBoolean IsValidStorageUnitRef(KVLStorageUnitRef ref) override;
  KVLID GetIDFromStorageUnitRef(KVLStorageUnitRef ref) override;
  void RemoveStorageUnitRef(KVLStorageUnitRef ref) override;
  KVLStorageUnit* CloneTo(KVLDraftKey key, KVLDraft* destination, KVLStorageUnit* scope) override;
  void CloneInto(KVLDraftKey key, KVLStorageUnit* destination, KVLStorageUnit* scope) override;

private:
  void Log(std::string_view method, const std::string& argument = {});

  CallLog& fLog;
  std::string fName;
  KVLStorageUnit* fInner;
};

//===-- Frames, facets, windows, focus -----------------------------------===//

class FakeFrame final : public KVLFrame {
public:
  /// A frame of `part` kept in `unit` (the frame takes over one reference on
  /// it and gives it back when destroyed), with reference count 1: the test's.
  FakeFrame(CallLog& log, KVLSession& session, std::string name, KVLPart* part,
            KVLStorageUnit* unit, bool isRoot, const RECTL& shape);
  ~FakeFrame() override;

  /// "null" for no frame, the frame's name for a FakeFrame.
  static std::string NameOf(KVLFrame* frame);
  const std::string& Name() const { return fName; }

  KVLStorageUnit* GetStorageUnit() override { return fUnit; }
  KVLID GetID() override { return fUnit->GetID(); }
  KVLDraft* GetDraft() override { return fUnit->GetDraft(); }
  KVLPart* GetPart() override { return fPart; }
  KVLBoolean IsRoot() override { return fIsRoot ? kKVLTrue : kKVLFalse; }
  KVLPtr GetPartInfo() override { return fPartInfo; }
  void SetPartInfo(KVLPtr partInfo) override;
  void IncrementRefCount() override;
  void Release() override;
  KVLULong GetRefCount() override { return fRefCount; }
  void SetDroppable(KVLBoolean isDroppable) override;
  KVLBoolean IsDroppable() override { return fDroppable; }
  KVLTypeToken GetViewType() override { return fViewType; }
  void SetViewType(KVLTypeToken viewType) override;
  KVLTypeToken GetPresentation() override { return fPresentation; }
  void SetPresentation(KVLTypeToken presentation) override;
  KVLPlatShape* GetFrameShape() override { return &fShape; }
  void Externalize() override;

  /// The reference a draft's GetFrame hands out: counted, not logged, since
  /// it is the draft's doing and not the part's.
  void HandOutReference() { ++fRefCount; }
  /// Sets view type and presentation without logging, as the frame's maker.
  void Preset(KVLTypeToken viewType, KVLTypeToken presentation);
  /// Runs at the start of every Release, while the caller's state is as it
  /// was just before the call.
  std::function<void()> onRelease;

private:
  CallLog& fLog;
  KVLSession& fSession;
  std::string fName;
  KVLPart* fPart;
  KVLStorageUnit* fUnit;
  bool fIsRoot;
  KVLPlatShape fShape;
  KVLPtr fPartInfo = nullptr;
  KVLULong fRefCount = 1;
  KVLBoolean fDroppable = kKVLFalse;
  KVLTypeToken fViewType = kKVLNullTypeToken;
  KVLTypeToken fPresentation = kKVLNullTypeToken;
};

class FakeWindow final : public KVLPlatWindow {
public:
  FakeWindow(CallLog& log, KVLID id, HWND platformWindow);

  KVLID GetID() override { return fID; }
  void Open() override;
  void Show() override;
  void Select() override;
  KVLBoolean IsActive() override { return active ? kKVLTrue : kKVLFalse; }
  KVLFrame* GetRootFrame() override { return nullptr; }
  HWND GetPlatformWindow() override { return fPlatformWindow; }

  bool active = false;

private:
  void Log(std::string_view method);

  CallLog& fLog;
  KVLID fID;
  HWND fPlatformWindow;
};

class FakeWindowState final : public KVLPlatWindowState {
public:
  explicit FakeWindowState(CallLog& log) : fLog(log) {}

  KVLPlatWindow* GetWindow(KVLID id) override;
  /// Logs "windowState.CreateWindow <hwnd>"; answers a new window with the
  /// next ID (from 1), or null when `refuseCreate` is set.
  KVLPlatWindow* CreateWindow(HWND platformWindow, KVLPart* rootPart) override;

  /// A window made here; null when there is none with `id`.
  FakeWindow* Find(KVLID id);
  /// Makes a window outside the part's doing, e.g. to give a facet one.
  FakeWindow& AddWindow(HWND platformWindow = 1);
  /// The window goes away: GetWindow no longer finds it.
  void Close(KVLID id);

  bool refuseCreate = false;
  /// The part CreateWindow was last asked to show.
  KVLPart* lastRootPart = nullptr;

private:
  CallLog& fLog;
  std::map<KVLID, std::unique_ptr<FakeWindow>> fWindows;
  KVLID fNextID = 1;
};

class FakeArbitrator final : public KVLArbitrator {
public:
  FakeArbitrator(CallLog& log, KVLSession& session) : fLog(log), fSession(session) {}

  /// Logs "arbitrator.RequestFocusSet <frame>" and answers `grant`.
  KVLBoolean RequestFocusSet(KVLFocusSet* focusSet, KVLFrame* frame) override;
  void RelinquishFocusSet(KVLFocusSet* focusSet, KVLFrame* frame) override;
  /// Answers what `owners` holds for `focus` (null when nothing).
  KVLFrame* GetFocusOwner(KVLTypeToken focus) override;

  KVLBoolean grant = kKVLTrue;
  std::map<KVLTypeToken, KVLFrame*> owners;
  /// The focus set of every RequestFocusSet and RelinquishFocusSet, in order.
  std::vector<KVLFocusSet*> focusSetsSeen;

private:
  CallLog& fLog;
  KVLSession& fSession;
};

class FakeSession final : public KVLSession {
public:
  explicit FakeSession(CallLog& log);

  /// Tokens are 1, 2, 3, ... in the order names are first seen.
  KVLTypeToken Tokenize(const char* name) override;
  const char* GetString(KVLTypeToken token) override;
  KVLArbitrator* GetArbitrator() override { return &arbitrator; }
  KVLPlatWindowState* GetWindowState() override { return &windowState; }
  /// Logs "session.CreatePlatformWindow <xLeft> <yBottom> <xRight> <yTop>"
  /// and answers `platformWindow` (0: no window can be made).
  HWND CreatePlatformWindow(const RECTL& windRect) override;

  /// The name of `token`, "none" for kKVLNullTypeToken.
  std::string NameOf(KVLTypeToken token);

  FakeArbitrator arbitrator;
  FakeWindowState windowState;
  HWND platformWindow = 81;

private:
  CallLog& fLog;
  std::vector<std::string> fNames; // token - 1 -> name
};

class FakeFacet final : public KVLPlatFacet {
public:
  /// A facet showing `frame` on `canvas`, clipped to `clip` (frame
  /// coordinates), placed by `contentTransform`; `window` may be null.
  FakeFacet(KVLFrame* frame, KVLPlatCanvas* canvas, KVLPlatWindow* window, const RECTL& clip,
            KVLPlatTransform contentTransform);

  KVLFrame* GetFrame() override { return fFrame; }
  KVLPlatCanvas* GetCanvas() override { return fCanvas; }
  KVLPlatWindow* GetWindow() override { return fWindow; }
  KVLPlatShape* GetAggregateClipShape() override { return &fClip; }
  KVLPlatTransform* GetContentTransform() override { return &fContentTransform; }

private:
  KVLFrame* fFrame;
  KVLPlatCanvas* fCanvas;
  KVLPlatWindow* fWindow;
  KVLPlatShape fClip;
  KVLPlatTransform fContentTransform;
};

//===-- The draft --------------------------------------------------------===//

class FakeDraft final : public KVLDraft {
public:
  FakeDraft(CallLog& log, FakeSession& session, std::string name);

  KVLSession* GetSession() override { return &fSession; }
  /// Logs "<draft>.CreateStorageUnit"; a RecordingUnit named "unit<ID>" while
  /// `wrapUnits` is set.
  KVLStorageUnit* CreateStorageUnit() override;
  /// Logs "<draft>.GetStorageUnit <ID>"; the unit's RecordingUnit if it has one.
  KVLStorageUnit* GetStorageUnit(KVLID id) override;
  /// Logs "<draft>.GetFrame <ID>". A frame registered for `id` is answered with
  /// a reference handed out; one registered as null is answered as null; any
  /// other ID raises kKVLErrInvalidID.
  KVLFrame* GetFrame(KVLID id) override;
  /// Logs "<draft>.ReleasePart <name>" and frees the part, as the framework does.
  void ReleasePart(KVLPart* part) override;
  KVLDraftKey BeginClone(KVLDraft* destination) override;
  void EndClone(KVLDraftKey key) override;
  void AbortClone(KVLDraftKey key) override;

  UnitStore& Units() { return fUnits; }
  /// What GetFrame answers for `id`.
  void RegisterFrame(KVLID id, FakeFrame* frame) { fFrames[id] = frame; }
  void NameProxy(const KVLPart* proxy, std::string name) { fProxyNames[proxy] = std::move(name); }

  bool wrapUnits = false;

private:
  KVLStorageUnit* Wrapped(KVLStorageUnit* unit);

  CallLog& fLog;
  FakeSession& fSession;
  std::string fName;
  UnitStore fUnits;
  std::map<KVLID, std::unique_ptr<RecordingUnit>> fWrappers;
  std::map<KVLID, FakeFrame*> fFrames;
  std::map<const KVLPart*, std::string> fProxyNames;
};

//===-- Trace output and base calls --------------------------------------===//

struct TraceLine {
  int line;
  std::string method; ///< empty for a line not in the trace format
};

/// Sends the runtime's trace output to memory at `level` while it lives.
class TraceCapture {
public:
  explicit TraceCapture(int level = 1);
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  /// Everything printed so far, byte for byte.
  std::string Text();
  std::vector<TraceLine> Lines();
  /// The method named by each line, in order.
  std::vector<std::string> Methods();
  /// The lines that name `method`.
  std::vector<TraceLine> LinesNaming(std::string_view method);

private:
  char* fBuffer = nullptr;
  std::size_t fSize = 0;
  std::FILE* fStream;
  std::FILE* fPreviousStream;
  int fPreviousLevel;
};

/// One call that reached a base implementation, as the hook saw it.
struct SeenBaseCall {
  std::string className;
  std::string method;
  SOMObject* self;
  Environment* ev;
  std::vector<std::uintptr_t> args;
};

/// Records every base call while it lives; `answer`, when set, replaces the
/// result of the calls it is asked about.
class BaseCallRecorder {
public:
  using Answer = std::function<void(KVBaseCall&)>;
  explicit BaseCallRecorder(Answer answer = {});
  ~BaseCallRecorder();
  BaseCallRecorder(const BaseCallRecorder&) = delete;
  BaseCallRecorder& operator=(const BaseCallRecorder&) = delete;

  const std::vector<SeenBaseCall>& Calls() const { return fCalls; }
  /// "<Class>.<Method>" of each call, in order.
  std::vector<std::string> Names() const;

private:
  std::vector<SeenBaseCall> fCalls;
  KVBaseCallHook fPrevious;
};

//===-- The recording subclass -------------------------------------------===//

/// A subclass of STovelPart, built with the runtime, that overrides the part's
/// calls to itself (ActivateFrame, DeActivateFrame, ActivatingWindow,
/// DeActivatingWindow, HandleMouseDown, CreateWindow, FocusAcquired,
/// FocusLost): each logs "self.<Method> <arguments>" and then runs
/// STovelPart's implementation. An entry in the log therefore shows that the
/// part reached the method through the object, as a subclass needs.
SOMClass* RecordingTovelPartClass();

//===-- The fixture ------------------------------------------------------===//

struct FrameOptions {
  bool isRoot = false;
  RECTL shape = {0, 0, 100, 70};
  /// The part the frame displays; null: the first part made.
  STovelPart* part = nullptr;
};

class PartTest : public ::testing::Test {
protected:
  PartTest();
  ~PartTest() override;
  /// Every test ends with no part alive and every reference given back.
  void TearDown() override;

  /// A new part object with its proxy and its own storage unit (made by the
  /// draft), not initialised; the log is cleared afterwards.
  STovelPart* NewPart(SOMClass* cls = nullptr);
  /// NewPart, then InitPart on its unit; the log is cleared afterwards.
  STovelPart* NewInitialisedPart(SOMClass* cls = nullptr);
  /// Gives back the reference the part was made with: at count 0 the draft frees it.
  void ReleasePart(STovelPart* part) { part->Release(&ev); }

  KVLPart* ProxyOf(STovelPart* part);
  /// The unit made for the part (the harness holds one reference on it).
  KVLStorageUnit* UnitOf(STovelPart* part);
  static STovelPartData* DataOf(STovelPart* part);
  static std::vector<KVLFrame*> ListedFrames(STovelPart* part);
  static bool IsListed(STovelPart* part, KVLFrame* frame);
  static PartInfoRec* RecordOf(KVLFrame* frame);
  /// Puts in place of the frame's record an equal one whose destructor logs
  /// "<frame>.record deleted", to see when the part deletes it.
  void ObserveRecordOf(FakeFrame& frame);

  /// A frame named `name` ("F1", ...) in a unit of `draft`, known to the
  /// draft's GetFrame.
  FakeFrame& NewFrame(std::string name, FrameOptions options = {});
  /// NewFrame, then the part's AddDisplayFrame; the log is cleared afterwards.
  FakeFrame& AddFrame(STovelPart* part, std::string name, FrameOptions options = {});
  /// A facet on the harness's canvas.
  FakeFacet& NewFacet(KVLFrame* frame, KVLPlatWindow* window = nullptr,
                      KVLPlatTransform contentTransform = {});
  FakeFacet& NewFacet(KVLFrame* frame, KVLPlatWindow* window, const RECTL& clip,
                      KVLPlatTransform contentTransform);

  KVLTypeToken Token(const char* name) { return session.Tokenize(name); }
  const std::vector<std::string>& Log() const { return log.Entries(); }

  CallLog log;
  FakeSession session{log};
  FakeDraft draft{log, session, "draft"};
  FakeDraft otherDraft{log, session, "otherDraft"};
  Environment ev{};
  PixelSurface surface{200, 200};
  HPS hps;
  KVLPlatCanvas canvas;

private:
  /// A part made by NewPart; its proxy points at it until the draft frees it.
  struct MadePart {
    std::unique_ptr<KVLPart> proxy;
    KVLStorageUnit* unit;
  };
  MadePart& Made(STovelPart* part);

  std::vector<MadePart> fParts;
  std::vector<std::unique_ptr<FakeFrame>> fFrames;
  std::vector<std::unique_ptr<FakeFacet>> fFacets;
};

/// The bytes of a value of a real unit of `store` (empty when it has none).
std::vector<std::uint8_t> StoredBytes(UnitStore& store, KVLID unit, std::string_view property,
                                      std::string_view valueType);
/// 4-byte little-endian numbers, e.g. the references of a DisplayFrames value.
std::vector<std::uint32_t> AsWords(const std::vector<std::uint8_t>& bytes);
