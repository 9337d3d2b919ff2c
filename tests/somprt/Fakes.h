//===- tests/somprt/Fakes.h - The framework objects the part talks to -----===//
///
/// \file
/// Small hand-written fakes of the framework objects the part talks to. Every
/// call that changes something (or hands out a reference) is written into the
/// shared CallLog as "<object>.<Method>[ <argument>]", e.g. "F1.Release" or
/// "arbitrator.RequestFocusSet F1"; pure queries (GetWindow, GetFocusOwner,
/// Tokenize, IsRoot, ...) are not logged.
///
/// Storage units are the real ones of a UnitStore owned by the fake draft, so
/// the bytes a test reads back are what the part stored; a RecordingUnit
/// wraps a real unit where the order of calls on it matters.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Recorders.h"
#include "framework/storage/UnitStore.h"

#include <map>
#include <memory>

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
  // Embedding: a fake frame is never embedded.
  KVLFrame* GetContainingFrame() override { return nullptr; }
  KVLPlatTransform* GetExternalTransform() override { return &fExternalTransform; }
  KVLID GetFrameGroup() override { return kKVLNULLID; }
  KVLBoolean IsOverlaid() override { return kKVLFalse; }
  KVLPlatShape* RequestFrameShape(KVLPlatShape*) override { return &fShape; }
  void ChangeExternalTransform(KVLPlatTransform*) override {}
  void ChangeFrameShape(KVLPlatShape*) override {}
  void MoveBelow(KVLFrame*) override {}

  /// The reference a draft's GetFrame hands out: counted, not logged, since
  /// it is the draft's doing and not the part's.
  void HandOutReference() { ++fRefCount; }
  /// Sets view type and presentation without logging, as the frame's maker.
  void Preset(KVLTypeToken viewType, KVLTypeToken presentation);
  /// Runs at the start of every Release, while the caller's state is as it
  /// was just before the call.
  std::function<void()> onRelease;
  /// Runs at the start of every SetDroppable, before anything changes; it
  /// may raise, to see what the caller makes of the error.
  std::function<void()> onSetDroppable;

private:
  CallLog& fLog;
  KVLSession& fSession;
  std::string fName;
  KVLPart* fPart;
  KVLStorageUnit* fUnit;
  bool fIsRoot;
  KVLPlatShape fShape;
  KVLPlatTransform fExternalTransform;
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
  KVLUndo* GetUndo() override { return nullptr; } // the part never records actions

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
  KVLPlatFacet* GetContainingFacet() override { return nullptr; }
  KVLPlatTransform* GetExternalTransform() override { return &fContentTransform; }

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
  /// A draft logged as `name`, whose recorded units are logged as
  /// "<unitPrefix><ID>".
  FakeDraft(CallLog& log, FakeSession& session, std::string name, std::string unitPrefix);

  KVLSession* GetSession() override { return &fSession; }
  /// Logs "<draft>.CreateStorageUnit"; a RecordingUnit named "<unitPrefix><ID>" while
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
  // Embedding: the colour box embeds nothing.
  KVLFrame* CreateFrame(KVLFrame*, KVLPlatShape*, KVLPlatTransform*, KVLPart*, KVLTypeToken,
                        KVLTypeToken, KVLID, KVLBoolean) override {
    THROW(kKVLErrInvalidFrame, "the fake draft embeds nothing");
  }
  void RemoveFrame(KVLFrame*) override {
    THROW(kKVLErrInvalidFrame, "the fake draft embeds nothing");
  }

  UnitStore& Units() { return fUnits; }
  /// What GetFrame answers for `id`.
  void RegisterFrame(KVLID id, FakeFrame* frame) { fFrames[id] = frame; }
  void NameProxy(const KVLPart* proxy, std::string name) { fProxyNames[proxy] = std::move(name); }
  /// The RecordingUnit that GetStorageUnit answers for `id` from now on.
  RecordingUnit& Record(KVLID id);

  bool wrapUnits = false;

private:
  KVLStorageUnit* Wrapped(KVLStorageUnit* unit);

  CallLog& fLog;
  FakeSession& fSession;
  std::string fName;
  std::string fUnitPrefix;
  UnitStore fUnits;
  std::map<KVLID, std::unique_ptr<RecordingUnit>> fWrappers;
  std::map<KVLID, FakeFrame*> fFrames;
  std::map<const KVLPart*, std::string> fProxyNames;
};
