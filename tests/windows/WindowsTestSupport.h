//===- tests/windows/WindowsTestSupport.h - Recording parts and fixtures --===//
#pragma once

#include "TestPartSupport.h"
#include "Geometry.h"

#include "framework/Arbitrator.h"
#include "framework/Draft.h"
#include "framework/Frame.h"
#include "framework/Session.h"
#include "framework/Windows.h"
#include "kvl/KVLEvent.h"
#include "kvl/KVLFrame.h"
#include "kvl/KVLPart.h"
#include "part/KV_Part.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

/// One call that reached a RecordingPart; fields a method has no use for
/// stay at their defaults.
struct PartCall {
  std::string method;
  KVLFrame* frame = nullptr;
  KVLPlatFacet* facet = nullptr;
  EventRecord event{};
  KVLTypeToken focus = kKVLNullTypeToken;
  KVLFrame* owner = nullptr;
  KVLFrame* proposed = nullptr;
  /// FacetAdded, FacetRemoved: whether the facet was among its window's
  /// facets when the call came.
  bool facetShown = false;
  /// ViewTypeChanged, PresentationChanged: what the frame answered then.
  KVLTypeToken changedTo = kKVLNullTypeToken;
  /// MouseEnter, MouseWithin: the point handed over.
  KVLPoint where{};
};

/// A part object of a test-only class derived from KV_Part that records the
/// framework's calls and answers as the test sets it up. It lists display
/// frames as a real part does (one reference each) and, when given a
/// colour, paints each facet's frame box in it through the facet's clip and
/// transform.
class RecordingPart {
public:
  /// A part in `draft` with a storage unit of its own; with a null draft, a
  /// part for tests that need no frames of a draft.
  explicit RecordingPart(Draft* draft);
  /// Frees the object; the frames must have given back their references.
  ~RecordingPart();
  RecordingPart(const RecordingPart&) = delete;
  RecordingPart& operator=(const RecordingPart&) = delete;

  KVLPart* Proxy() { return fProxy.get(); }
  KVLULong RefCount();

  /// The calls of `method`, oldest first.
  std::vector<PartCall> CallsOf(const std::string& method) const;
  /// The HandleEvent calls whose event is `what`, oldest first.
  std::vector<PartCall> EventsOf(ULONG what) const;

  std::vector<PartCall> calls;
  /// Called with each call once it is recorded, while the framework waits
  /// for the part: to look at the framework's state at that moment.
  std::function<void(const PartCall&)> onCall;
  KVLBoolean agreesToRelinquish = kKVLTrue;
  KVLBoolean handlesEvents = kKVLTrue;
  /// Whether its Externalize writes its display frames (Frame::Externalize).
  bool writesItsFrames = false;
  std::optional<LONG> paintColour; ///< 0x00RRGGBB; nothing painted when unset
  DisplayFrameList displayFrames;

private:
  KV_Part* fObject;
  std::unique_ptr<KVLPart> fProxy;
};

/// A frame that is nothing but its part, for the arbitrator.
class PartOnlyFrame final : public KVLFrame {
public:
  explicit PartOnlyFrame(KVLPart* part) : fPart(part) {}
  KVLStorageUnit* GetStorageUnit() override { return nullptr; }
  KVLID GetID() override { return kKVLNULLID; }
  KVLDraft* GetDraft() override { return nullptr; }
  KVLPart* GetPart() override { return fPart; }
  KVLBoolean IsRoot() override { return kKVLFalse; }
  KVLPtr GetPartInfo() override { return nullptr; }
  void SetPartInfo(KVLPtr) override {}
  void IncrementRefCount() override {}
  void Release() override {}
  KVLULong GetRefCount() override { return 1; }
  void SetDroppable(KVLBoolean) override {}
  KVLBoolean IsDroppable() override { return kKVLFalse; }
  KVLTypeToken GetViewType() override { return kKVLNullTypeToken; }
  void SetViewType(KVLTypeToken) override {}
  KVLTypeToken GetPresentation() override { return kKVLNullTypeToken; }
  void SetPresentation(KVLTypeToken) override {}
  KVLPlatShape* GetFrameShape() override { return nullptr; }
  void Externalize() override {}
  KVLFrame* GetContainingFrame() override { return nullptr; }
  KVLPlatTransform* GetExternalTransform() override { return nullptr; }
  KVLID GetFrameGroup() override { return kKVLNULLID; }
  KVLBoolean IsOverlaid() override { return kKVLFalse; }
  KVLPlatShape* RequestFrameShape(KVLPlatShape*) override { return GetFrameShape(); }
  void ChangeExternalTransform(KVLPlatTransform*) override {}
  void ChangeFrameShape(KVLPlatShape*) override {}
  void MoveBelow(KVLFrame*) override {}

private:
  KVLPart* fPart;
};

/// A session with one draft and two recording parts in it. Every test ends
/// with the draft closed and every reference given back: no unit still
/// referenced, no frame holding a part.
class WindowsTest : public ::testing::Test {
protected:
  void TearDown() override;

  WindowState& Windows() { return session.GetWindows(); }
  /// A new, open window of `part` with a client area of `width` x `height`.
  Window* MakeWindow(RecordingPart& part, LONG width, LONG height);
  /// A new frame of `part` (in the part's draft) with `shape` that the part
  /// lists (the test holds no reference of its own).
  Frame* MakeFrame(RecordingPart& part, const RECTL& shape);
  /// A new frame of `shown` with `shape`, embedded in `containing` at
  /// `offset` (Draft::CreateFrame); the test holds no reference of its own.
  Frame* EmbedFrame(Frame* containing, KVLPart* shown, const RECTL& shape, POINTL offset);

  Session session{KELVORA_TEST_PARTS_DIR};
  Draft& draft = session.NewDraft();
  RecordingPart rootPart{&draft};
  RecordingPart part{&draft};
};
