//===- tests/windows/WindowsTestSupport.cpp - The recording part class ----===//
#include "WindowsTestSupport.h"

#include "kvl/KVLError.h"
#include "kvl/KVLStorageUnit.h"
#include "part/BaseClassHost.h"
#include "runtime/ClassDescription.h"

#include <algorithm>
#include <cassert>

namespace {

// Holds only the class object and no method tokens, because the class introduces no methods of its
// own and only overrides inherited ones.
struct RecordingPartClassDataStructure {
  SOMClass* classObject;
};
RecordingPartClassDataStructure RecordingPartClassData;
// Filled in when recordingPartClass() builds the class. Its instanceDataToken is what
// somDataResolve needs to find RecordingPartData inside an object, so nothing may resolve that
// data before the class is built.
somCClassDataStructure RecordingPartCClassData;

/// The instance data: the test-side object that records and decides.
struct RecordingPartData {
  // A borrowed pointer back to the C++ object that owns this SOM object. It stays valid because a
  // RecordingPart can't be copied and frees the SOM object in its own destructor.
  RecordingPart* recorder;
};

RecordingPart& recorderOf(KV_Part* somSelf) {
  auto* data = static_cast<RecordingPartData*>(
      somDataResolve(somSelf, RecordingPartCClassData.instanceDataToken));
  assert(data->recorder && "a recording part is made by RecordingPart");
  return *data->recorder;
}

// Every override comes through here. The call is stored before onCall runs, so the hook finds it
// as the last entry of `calls`, and the reference it gets points into that vector.
void record(KV_Part* somSelf, PartCall call) {
  RecordingPart& recorder = recorderOf(somSelf);
  recorder.calls.push_back(std::move(call));
  if (recorder.onCall)
    recorder.onCall(recorder.calls.back());
}

void AddDisplayFrame(KV_Part* somSelf, Environment*, KVLFrame* frame) {
  // Recorded before the list changes, so an onCall hook still sees displayFrames without the new
  // frame.
  record(somSelf, {"AddDisplayFrame", frame});
  recorderOf(somSelf).displayFrames.Add(frame);
}

/// Removes a listed frame and gives back its reference, as a part does.
void giveUpFrame(KV_Part* somSelf, const char* method, KVLFrame* frame) {
  // Recorded while the list still holds its reference. The stored frame pointer carries no
  // reference of its own, so a test may compare it later but can't count on the frame still being
  // there.
  record(somSelf, {method, frame});
  recorderOf(somSelf).displayFrames.GiveUp(frame);
}

void RemoveDisplayFrame(KV_Part* somSelf, Environment*, KVLFrame* frame) {
  giveUpFrame(somSelf, "RemoveDisplayFrame", frame);
}

void CloseDisplayFrame(KV_Part* somSelf, Environment*, KVLFrame* frame) {
  giveUpFrame(somSelf, "CloseDisplayFrame", frame);
}

void FrameShapeChanged(KV_Part* somSelf, Environment*, KVLFrame* frame) {
  record(somSelf, {"FrameShapeChanged", frame});
}

void ViewTypeChanged(KV_Part* somSelf, Environment*, KVLFrame* frame) {
  PartCall call{"ViewTypeChanged", frame};
  // Asked now and kept by value, so a later change of the frame doesn't alter what was recorded.
  call.changedTo = frame->GetViewType();
  record(somSelf, call);
}

void PresentationChanged(KV_Part* somSelf, Environment*, KVLFrame* frame) {
  PartCall call{"PresentationChanged", frame};
  call.changedTo = frame->GetPresentation();
  record(somSelf, call);
}

/// Writes the display frames when the test asks for it, as a part that
/// keeps its frames in its own content does.
void Externalize(KV_PersistentObject* somSelf, Environment*) {
  auto* self = static_cast<KV_Part*>(somSelf);
  record(self, {"Externalize"});
  if (recorderOf(self).writesItsFrames)
    for (KVLFrame* frame : recorderOf(self).displayFrames.Frames())
      frame->Externalize();
}

void WritePartInfo(KV_Part* somSelf, Environment*, KVLPtr, KVLStorageUnitView*) {
  record(somSelf, {"WritePartInfo"});
}

void recordFacet(KV_Part* somSelf, const char* method, KVLPlatFacet* facet) {
  PartCall call{method, facet->GetFrame(), facet};
  // False both when the window has no facet for this frame and when it has a different one. This
  // lets a test tell whether the call came before or after the window's facets changed.
  call.facetShown = static_cast<Window*>(facet->GetWindow())->FindFacet(facet->GetFrame()) == facet;
  record(somSelf, call);
}

void FacetAdded(KV_Part* somSelf, Environment*, KVLPlatFacet* facet) {
  recordFacet(somSelf, "FacetAdded", facet);
}

void FacetRemoved(KV_Part* somSelf, Environment*, KVLPlatFacet* facet) {
  recordFacet(somSelf, "FacetRemoved", facet);
}

void ClipShapeChanged(KV_Part* somSelf, Environment*, KVLPlatFacet* facet) {
  recordFacet(somSelf, "ClipShapeChanged", facet);
}

void ExternalTransformChanged(KV_Part* somSelf, Environment*, KVLPlatFacet* facet) {
  recordFacet(somSelf, "ExternalTransformChanged", facet);
}

void recordMouse(KV_Part* somSelf, const char* method, KVLPlatFacet* facet, KVLPoint* where) {
  PartCall call{method, facet->GetFrame(), facet};
  call.facetShown = static_cast<Window*>(facet->GetWindow())->FindFacet(facet->GetFrame()) == facet;
  // MouseLeave has no point and passes null; `where` then keeps its default.
  if (where)
    call.where = *where;
  record(somSelf, call);
}

void MouseEnter(KV_Part* somSelf, Environment*, KVLPlatFacet* facet, KVLPoint* where) {
  recordMouse(somSelf, "MouseEnter", facet, where);
}

void MouseWithin(KV_Part* somSelf, Environment*, KVLPlatFacet* facet, KVLPoint* where) {
  recordMouse(somSelf, "MouseWithin", facet, where);
}

void MouseLeave(KV_Part* somSelf, Environment*, KVLPlatFacet* facet) {
  recordMouse(somSelf, "MouseLeave", facet, nullptr);
}

/// Fills the frame's bounding box in `colour`, clipped and placed as the
/// facet says.
void paintFacet(KVLPlatFacet* facet, LONG colour) {
  HPS hps = facet->GetCanvas()->GetPlatformCanvas();
  KVLPlatShape clip;
  // Works on a copy because Transform changes the shape in place, and the facet's own clip must
  // stay as it is.
  clip.CopyFrom(facet->GetAggregateClipShape());
  clip.Transform(facet->GetContentTransform());
  // A clip region is taken in device coordinates and isn't moved by the model transform, so the
  // shape had to be transformed by hand first.
  GpiSetClipRegion(hps, clip.GetRegion(), nullptr);
  MATRIXLF toWindow = facet->GetContentTransform()->ToFixedMatrix();
  // Replaces the model transform instead of adding to it, so the box below can be given in the
  // frame's own coordinates.
  GpiSetModelTransformMatrix(hps, 9, &toWindow, TRANSFORM_REPLACE);
  GpiSetColor(hps, colour);
  RECTL box = facet->GetFrame()->GetFrameShape()->GetBoundingBox();
  // GpiBox draws from the current position to the given corner. A box from (0, 0) to (100, 50) is
  // filled from (0, 0) to (99, 49), which is 100 by 50 units.
  POINTL corner{box.xLeft, box.yBottom};
  GpiMove(hps, &corner);
  corner = {box.xRight - 1, box.yTop - 1}; // a box's corners are inclusive
  GpiBox(hps, DRO_FILL, &corner, 0, 0);
  GpiResetPS(hps, GRES_ALL); // deselects the clip before its shape goes
}

// The call is recorded even when no colour is set. The shape argument is ignored: the whole frame
// box is painted, limited only by the facet's clip.
void Draw(KV_Part* somSelf, Environment*, KVLPlatFacet* facet, KVLPlatShape*) {
  record(somSelf, {"Draw", facet->GetFrame(), facet});
  if (std::optional<LONG> colour = recorderOf(somSelf).paintColour)
    paintFacet(facet, *colour);
}

KVLBoolean HandleEvent(KV_Part* somSelf, Environment*, KVLEventData event, KVLFrame* frame,
                       KVLPlatFacet* facet) {
  // The event is copied, so the record doesn't depend on the caller's event. The facet is stored
  // without being dereferenced.
  record(somSelf, {"HandleEvent", frame, facet, *event});
  // Read after onCall has run, so a hook can still decide the answer to this very call.
  return recorderOf(somSelf).handlesEvents;
}

KVLBoolean BeginRelinquishFocus(KV_Part* somSelf, Environment*, KVLTypeToken focus, KVLFrame* owner,
                                KVLFrame* proposed) {
  // The values follow the field order of PartCall: no frame, no facet, an empty event, then focus,
  // owner and proposed. Reordering those fields would break this and the two functions below.
  record(somSelf, {"BeginRelinquishFocus", nullptr, nullptr, {}, focus, owner, proposed});
  return recorderOf(somSelf).agreesToRelinquish;
}

void CommitRelinquishFocus(KV_Part* somSelf, Environment*, KVLTypeToken focus, KVLFrame* owner,
                           KVLFrame* proposed) {
  record(somSelf, {"CommitRelinquishFocus", nullptr, nullptr, {}, focus, owner, proposed});
}

void AbortRelinquishFocus(KV_Part* somSelf, Environment*, KVLTypeToken focus, KVLFrame* owner,
                          KVLFrame* proposed) {
  record(somSelf, {"AbortRelinquishFocus", nullptr, nullptr, {}, focus, owner, proposed});
}

// Builds the class on first use and returns the same one afterwards. Methods without an override
// here keep the behaviour of KV_Part.
SOMClass* recordingPartClass() {
  static SOMClass* built = [] {
    // The parent class is created first, since the description below refers to it only by name.
    KV_PartNewClass(0, 0);
    return ClassDescription::Make("WindowsTestRecordingPart", "KV_Part", sizeof(RecordingPartData),
                                  reinterpret_cast<somClassDataStructure*>(&RecordingPartClassData),
                                  &RecordingPartCClassData)
        .AddOverride("AddDisplayFrame", somMethod(&AddDisplayFrame))
        .AddOverride("RemoveDisplayFrame", somMethod(&RemoveDisplayFrame))
        .AddOverride("CloseDisplayFrame", somMethod(&CloseDisplayFrame))
        .AddOverride("FrameShapeChanged", somMethod(&FrameShapeChanged))
        .AddOverride("ViewTypeChanged", somMethod(&ViewTypeChanged))
        .AddOverride("PresentationChanged", somMethod(&PresentationChanged))
        .AddOverride("Externalize", somMethod(&Externalize))
        .AddOverride("WritePartInfo", somMethod(&WritePartInfo))
        .AddOverride("FacetAdded", somMethod(&FacetAdded))
        .AddOverride("FacetRemoved", somMethod(&FacetRemoved))
        .AddOverride("ClipShapeChanged", somMethod(&ClipShapeChanged))
        .AddOverride("ExternalTransformChanged", somMethod(&ExternalTransformChanged))
        .AddOverride("Draw", somMethod(&Draw))
        .AddOverride("MouseEnter", somMethod(&MouseEnter))
        .AddOverride("MouseWithin", somMethod(&MouseWithin))
        .AddOverride("MouseLeave", somMethod(&MouseLeave))
        .AddOverride("HandleEvent", somMethod(&HandleEvent))
        .AddOverride("BeginRelinquishFocus", somMethod(&BeginRelinquishFocus))
        .AddOverride("CommitRelinquishFocus", somMethod(&CommitRelinquishFocus))
        .AddOverride("AbortRelinquishFocus", somMethod(&AbortRelinquishFocus))
        .Build();
  }();
  assert(built && "the recording part class builds");
  return built;
}

KVLID newUnitID(Draft* draft) {
  if (!draft)
    return kKVLNULLID;
  KVLStorageUnit* unit = draft->CreateStorageUnit();
  KVLID id = unit->GetID();
  unit->Release(); // the unit stays in the draft
  return id;
}

} // namespace

// fObject is declared before fProxy and so is initialised first: the proxy is built around an
// existing object, and the class data is filled in before the body uses its token.
RecordingPart::RecordingPart(Draft* draft)
    : fObject(static_cast<KV_Part*>(somNew(recordingPartClass()))),
      fProxy(std::make_unique<KVLPart>(fObject, draft, newUnitID(draft), "Test:Kind:Recording")) {
  // Must be set before an overridden method is called on the object, because recorderOf asserts on
  // it.
  static_cast<RecordingPartData*>(
      somDataResolve(fObject, RecordingPartCClassData.instanceDataToken))
      ->recorder = this;
  KV_ObjectSetProxy(fObject, fProxy.get());
}

// The body runs before the members are destroyed, so the proxy, the call list and the display
// frame list still exist while the object is freed.
RecordingPart::~RecordingPart() { somFree(fObject); }

KVLULong RecordingPart::RefCount() { return fObject->GetRefCount(somGetGlobalEnvironment()); }

std::vector<PartCall> RecordingPart::CallsOf(const std::string& method) const {
  std::vector<PartCall> found;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
               [&](const PartCall& call) { return call.method == method; });
  return found;
}

std::vector<PartCall> RecordingPart::EventsOf(ULONG what) const {
  std::vector<PartCall> found;
  for (const PartCall& call : CallsOf("HandleEvent"))
    if (call.event.what == what)
      found.push_back(call);
  return found;
}

// The order matters: the window state is checked while the draft is still open, and the parts are
// counted only after the draft is closed, when its frames should have let go of them. The one
// remaining reference is the fixture's own.
void WindowsTest::TearDown() {
  Windows().CheckInvariants();
  EXPECT_TRUE(draft.Close().empty()) << "every storage unit reference is given back";
  session.CloseDraft(draft);
  EXPECT_EQ(rootPart.RefCount(), 1u) << "no frame keeps the root part";
  EXPECT_EQ(part.RefCount(), 1u) << "no frame keeps the part";
}

// Returns null, with nothing opened, when no window could be made for the platform window.
Window* WindowsTest::MakeWindow(RecordingPart& owner, LONG width, LONG height) {
  HWND hwnd = session.CreatePlatformWindow({0, 0, width, height});
  auto* window = static_cast<Window*>(Windows().CreateWindow(hwnd, owner.Proxy()));
  if (window)
    window->Open();
  return window;
}

Frame* WindowsTest::EmbedFrame(Frame* containing, KVLPart* shown, const RECTL& shape,
                               POINTL offset) {
  KVLPlatShape frameShape(shape);
  // With a shape of {0, 0, 40, 30} and an offset of {10, 20}, the frame covers 10 to 50 across and
  // 20 to 50 up in its containing frame.
  KVLPlatTransform external = KVLPlatTransform::Translation(offset.x, offset.y);
  Frame* frame = draft.CreateFrame(containing, &frameShape, &external, shown, kKVLNullTypeToken,
                                   kKVLNullTypeToken, kKVLNULLID, kKVLFalse);
  frame->Release(); // its part and its containing frame's list keep it
  return frame;
}

Frame* WindowsTest::MakeFrame(RecordingPart& owner, const RECTL& shape) {
  // The owner must have been made with a draft, since the result is dereferenced at once. The
  // frame goes into that draft, whereas EmbedFrame uses the fixture's.
  auto& ownersDraft = *static_cast<Draft*>(owner.Proxy()->GetDraft());
  Frame* frame = ownersDraft.CreateFrame(owner.Proxy(), shape, FrameRole::kNotRoot);
  // Has to come before the Release below, so that the part holds its reference by the time this
  // function gives up its own.
  ownersDraft.AddDisplayFrame(frame);
  frame->Release(); // the draft and the part keep theirs
  return frame;
}
