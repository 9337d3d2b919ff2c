//===- tests/somprt/PartHarness.cpp - The fixture for STovelPart ----------===//

#include "PartHarness.h"

//===-- PartTest ---------------------------------------------------------===//

PartTest::PartTest() : hps(KvCreatePS(surface)), canvas(hps) {
  KvKeepCallLog(hps, kMaxCallLogLines); // the drawing tests read what Draw called
  // The members these pointers name are declared in the class before hps and canvas, so they are
  // fully built here. The recording subclass keeps the pointers outside the fixture, which is why
  // the destructor has to take them back.
  RecordSelfCallsInto(&log, &session, &ev);
}

// Log, session and environment die with the fixture, so the recorder's pointers and hook are
// dropped first. The presentation space goes here too, while the surface it was created on still
// exists.
PartTest::~PartTest() {
  RecordSelfCallsInto(nullptr, nullptr, nullptr);
  BeforeEachSelfCall({});
  KvDestroyPS(hps);
}

void PartTest::TearDown() {
  // The class object is null until the class has been built, and without a class there can be no
  // objects to count.
  if (SOMClass* cls = STovelPartClassData.classObject) {
    EXPECT_EQ(somGetLiveObjectCount(cls), 0u) << "a part is still alive";
  }
  EXPECT_EQ(LiveRecordingParts(), 0u) << "a recording part is still alive";
  for (const auto& frame : fFrames) {
    EXPECT_EQ(frame->GetRefCount(), 1u) << frame->Name() << ": a reference was not given back";
    EXPECT_EQ(frame->GetPartInfo(), nullptr) << frame->Name() << " still carries a record";
  }
  // Facets were made from frame pointers and frames from proxy pointers, so the order is facets,
  // frames, then parts. The harness's own unit references must also be gone before the checks
  // below, or they would be counted as leaks.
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
  // The size is read before the push, so the first part is named "part1" and the second "part2".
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

// A null argument is ruled out explicitly, because the proxy of a freed part is detached and must
// not count as a match for null. With no match the method throws and never returns an empty
// record.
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

// The token belongs to STovelPart, so this also reaches the STovelPart data inside an object of a
// subclass.
STovelPartData* PartTest::DataOf(STovelPart* part) {
  return static_cast<STovelPartData*>(somDataResolve(part, STovelPartCClassData.instanceDataToken));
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

// Copies the original's fields through the base copy constructor. Its destructor overrides the
// base one, so deleting it through a PartInfoRec pointer still runs the hook and the logging.
class ObservedRecord final : public PartInfoRec {
public:
  ObservedRecord(const PartInfoRec& original, CallLog& log, std::string frame,
                 std::function<void()> onDelete)
      : PartInfoRec(original), fLog(log), fFrame(std::move(frame)), fOnDelete(std::move(onDelete)) {
  }
  ~ObservedRecord() override {
    // The hook runs before the entry is added, so it sees the log as it stood when the deletion
    // began.
    if (fOnDelete)
      fOnDelete();
    fLog.Add(fFrame + ".record deleted");
  }

private:
  CallLog& fLog;
  std::string fFrame;
  std::function<void()> fOnDelete;
};

} // namespace

// The frame must already carry a record, since it is dereferenced for the copy. The unique_ptr
// deletes the original on return, and the frame is left with the replacement.
void PartTest::ObserveRecordOf(FakeFrame& frame, std::function<void()> onDelete) {
  std::unique_ptr<PartInfoRec> original(RecordOf(&frame));
  frame.SetPartInfo(new ObservedRecord(*original, log, frame.Name(), std::move(onDelete)));
  log.Clear();
}

FakeFrame& PartTest::NewFrame(std::string name, FrameOptions options) {
  // Without a part in the options this needs at least one part made earlier; at(0) throws when
  // there is none.
  KVLPart* proxy = options.part ? ProxyOf(options.part) : fParts.at(0).proxy.get();
  auto frame =
      std::make_unique<FakeFrame>(log, session, std::move(name), proxy, draft.Units().CreateUnit(),
                                  options.isRoot, options.shape);
  draft.RegisterFrame(frame->GetID(), frame.get());
  fFrames.push_back(std::move(frame));
  // The vector holds pointers, so this reference stays valid when later frames make the vector
  // grow.
  return *fFrames.back();
}

FakeFrame& PartTest::AddFrame(STovelPart* part, std::string name, FrameOptions options) {
  // Overrides whatever part the caller's options named, so the frame's proxy and the part it is
  // added to agree.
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
  for (const UnitProperty& p : store.ContentOf(unit).properties)
    if (p.name == property)
      for (const UnitValue& v : p.values)
        if (v.type == valueType) {
          std::vector<std::uint8_t> bytes;
          for (std::byte b : v.data)
            bytes.push_back(static_cast<std::uint8_t>(b));
          return bytes;
        }
  // A missing property, a missing value type and a value of zero bytes all give the same empty
  // result.
  return {};
}

std::vector<std::uint32_t> AsWords(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint32_t> words;
  // Bytes left over after the last full group of four are dropped: 9 bytes give 2 words. The top
  // byte is cast before its shift so that a value of 0x80 or more does not land in the sign bit of
  // an int.
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
    words.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 |
                    static_cast<std::uint32_t>(bytes[i + 3]) << 24);
  return words;
}
