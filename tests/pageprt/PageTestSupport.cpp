//===- tests/pageprt/PageTestSupport.cpp ----------------------------------===//

#include "PageTestSupport.h"

#include <cstring>

// Adds the translation from OffsetOf to all four edges, so the size stays the same: a shape {0, 0,
// 100, 80} at offset {10, 20} gives {10, 20, 110, 100}. A scale or shear in the external transform
// is not applied.
RECTL BoxInContainer(KVLFrame* frame) {
  RECTL box = frame->GetFrameShape()->GetBoundingBox();
  POINTL offset = OffsetOf(frame);
  return {box.xLeft + offset.x, box.yBottom + offset.y, box.xRight + offset.x, box.yTop + offset.y};
}

POINTL OffsetOf(KVLFrame* frame) {
  const MATRIXLF* matrix = frame->GetExternalTransform()->GetPlatformTransform();
  // lM31 and lM32 are the x and y translation of the matrix, in whole units rather than 16.16
  // fixed point.
  return {matrix->lM31, matrix->lM32};
}

std::vector<KVLFrame*> EmbeddedFramesOf(KVLPart* part, Environment* ev) {
  std::unique_ptr<KVLEmbeddedFramesIterator> it(
      part->GetRealPart()->CreateEmbeddedFramesIterator(ev));
  std::vector<KVLFrame*> frames;
  // First() has to run before IsNotComplete() can tell whether there is a frame, so a part that
  // embeds nothing leaves the list empty. The pointers are borrowed; the iterator itself is
  // deleted on return.
  if (it)
    for (KVLFrame* frame = it->First(); it->IsNotComplete(); frame = it->Next())
      frames.push_back(frame);
  return frames;
}

KVLULong ReadULong(KVLStorageUnit* unit, KVLPropertyName property) {
  // GetSize and GetValue name no property: they work on the value focused here.
  unit->Focus(property, kKVLPosSame, kKVLULong, 1, kKVLPosFirstSib);
  KVLULong value = 0;
  // A wrong size fails the test without ending it; the read below still asks for no more than the
  // size of value.
  EXPECT_EQ(unit->GetSize(), sizeof value) << property;
  unit->GetValue(sizeof value, &value);
  return value;
}

void WriteULong(KVLStorageUnit* unit, KVLPropertyName property, KVLULong value) {
  // SetValue takes no property either, so it depends on the focus this chain leaves on the unit.
  unit->AddProperty(property)->AddValue(kKVLULong);
  unit->SetValue(sizeof value, &value);
}

void PageTest::TearDown() {
  // CloseCleanly sets draft to null, so this closes a draft that the test left open. It must
  // happen before the session that made the draft is destroyed.
  if (draft)
    session->CloseDraft(*draft);
  session.reset();
}

void PageTest::MakeDraft(LONG width, LONG height) {
  draft = &session->NewDraft();
  page = draft->CreatePart(kPageKind);
  draft->SetRootPart(page);
  pageFrame = AddFrame(page, {0, 0, width, height});
}

Frame* PageTest::AddFrame(KVLPart* part, const RECTL& shape) {
  Frame* frame = draft->CreateFrame(part, shape, FrameRole::kNotRoot);
  draft->AddDisplayFrame(frame);
  // Gives up the reference from CreateFrame once the draft lists the frame; releasing it before
  // AddDisplayFrame could leave nothing holding it.
  frame->Release();
  return frame;
}

KVLFrame* PageTest::Embed(KVLPart* container, KVLFrame* containingFrame, const char* kind,
                          const Placement& where) {
  KVLPart* part = draft->CreatePart(kind);
  KVLPlatShape shape(where.shape);
  KVLPlatTransform offset = KVLPlatTransform::Translation(where.offset.x, where.offset.y);
  return Real(container)->CreateEmbeddedFrame(Env(), containingFrame, &shape, &offset, part,
                                              kKVLNullTypeToken, kKVLNullTypeToken, 0, kKVLFalse);
}

std::string PageTest::SpecOf(KVLPart* container, KVLFrame* frame) {
  KVLObjectSpec spec;
  Real(container)->EmbeddedFrameSpec(Env(), frame, &spec);
  return spec.GetText();
}

KVLBoolean PageTest::TellSettingsChanged(KVLPart* container, KVLFrame* frame) {
  EventRecord event{};
  event.what = kKVLEvtMenu;
  event.mp1 = kSettingsChanged;
  // Calls the page directly with a hand-made event and no facet, so no window is needed.
  return Real(container)->HandleEvent(Env(), &event, frame, nullptr);
}

void PageTest::CloseCleanly() {
  // The list is taken before Close so that each part can still be asked afterwards whether its
  // real part is gone. Those checks must also come before CloseDraft.
  const std::vector<KVLPart*> parts = draft->GetParts();
  EXPECT_EQ(draft->Close(), std::vector<KVLID>{}) << "units still referenced";
  for (KVLPart* part : parts)
    EXPECT_EQ(part->GetRealPart(), nullptr) << "part " << part->GetID() << " is not freed";
  session->CloseDraft(*draft);
  draft = nullptr;
}

BaseCalls::BaseCalls(std::string method) {
  // The hook captures this, so the object must stay in place while it is installed. It replaces
  // the earlier hook without calling it; nested recorders must therefore end in reverse order for
  // each destructor to put back the right one.
  fPrevious = KVSetBaseCallHook([this, method](KVBaseCall& call) {
    if (method == call.method)
      calls.push_back(call);
  });
}

BaseCalls::~BaseCalls() { KVSetBaseCallHook(fPrevious); }
