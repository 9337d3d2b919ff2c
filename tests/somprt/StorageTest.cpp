//===- tests/somprt/StorageTest.cpp - The part's content in storage -------===//
//
// The part's own unit holds Contents (value of the part's kind) with a strong
// reference to its content unit; the content unit holds DisplayFrames (weak
// references to the frames, 4 bytes each), FrameGroup (the counter) and an
// empty Contents. The units are real, so the bytes checked are the stored ones.
//
//===----------------------------------------------------------------------===//

#include "PartHarness.h"

#include <gmock/gmock.h>

#include <set>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Bytes = std::vector<std::uint8_t>;

// One property with a single value of zero bytes, in the form ContentOf reports, so whole units
// can be compared with ==.
UnitProperty EmptyValue(std::string property, std::string valueType) {
  return {std::move(property), {{std::move(valueType), {}}}};
}

// Low byte first, the inverse of AsWords: 7 becomes 07 00 00 00 and 99 becomes 63 00 00 00.
void AppendWord(Bytes& bytes, std::uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<std::uint8_t>(word >> shift));
}

class StorageTest : public PartTest {
protected:
  UnitStore& Units() { return draft.Units(); }
  const UnitContent& ContentOf(KVLStorageUnit* unit) { return Units().ContentOf(unit->GetID()); }
  // Usable only once fPartSU is set, which means after InitPart, or after InitPartFromStorage has
  // found the content unit.
  KVLID ContentUnitID(STovelPart* part) { return DataOf(part)->fPartSU->GetID(); }

  /// Every unit's content and which units are referenced: storage untouched
  /// means this is the same before and after.
  std::pair<std::map<KVLID, UnitContent>, std::vector<KVLID>> StorageSnapshot() {
    // Contents are copied by value, so a snapshot taken earlier does not change when the store
    // does.
    std::map<KVLID, UnitContent> contents;
    for (KVLID id : Units().UnitIDs())
      contents[id] = Units().ContentOf(id);
    return {contents, Units().UnitsStillReferenced()};
  }

  /// Writes into `partUnit` the content of a stored part whose DisplayFrames
  /// value is `displayFrames(contentUnit)` and whose counter is `counter`.
  void StoreContent(KVLStorageUnit* partUnit,
                    const std::function<Bytes(KVLStorageUnit*)>& displayFrames, KVLULong counter) {
    KVLStorageUnit* content = Units().CreateUnit();
    // The callback gets the content unit because a reference number is meaningful only in the unit
    // that handed it out. It runs before DisplayFrames is added, so it has to return the bytes and
    // not write them itself.
    Bytes frames = displayFrames(content);
    content->AddProperty(kKVLPropDisplayFrames)
        ->AddValue(kKVLIDs)
        ->SetValue(frames.size(), frames.data());
    content->AddProperty(kKVLPropFrameGroup)
        ->AddValue(kKVLULong)
        ->SetValue(sizeof counter, &counter);
    content->AddProperty(kKVLPropContents)->AddValue(kKVLIDs);
    // The strong reference is taken before the creating reference is released. That release leaves
    // no counted reference behind from the helper, which the check at the end of the test relies
    // on.
    KVLStorageUnitRef ref = partUnit->GetStrongStorageUnitRef(content);
    partUnit->AddProperty(kKVLPropContents)->AddValue(kTovelKind)->SetValue(sizeof ref, &ref);
    content->Release();
  }

  /// Records every call that reaches a base implementation and logs, as
  /// "parent.<Class>.<Method>", those of the methods this Part's operations
  /// override, so the log shows where a parent call came, or that it did not.
  static BaseCallRecorder::Answer LoggingParentCalls(CallLog& log) {
    // The lambda keeps a reference to the log and leaves call.result alone, so it observes the
    // calls without replacing their answers. Other base calls, such as Initialized, are filtered
    // out and do not appear as parent entries.
    return [&log](KVBaseCall& call) {
      static const std::set<std::string_view> kOverridden = {"InitPart", "InitPartFromStorage",
                                                             "Externalize", "CloneInto"};
      if (kOverridden.contains(call.method))
        log.Add("parent." + std::string(call.className) + "." + call.method);
    };
  }

  static std::string Name(KVLStorageUnit* unit) { return "unit" + std::to_string(unit->GetID()); }

  /// Sets `seen` to the part's session as it is when the part calls
  /// CommonInitTovelPart on itself: a subclass's override finds it there.
  static void KeepSessionAtCommonInit(STovelPart* part, KVLSession*& seen) {
    // Only a part of the recording class triggers this hook. The variable behind `seen` is
    // captured by reference, so it has to outlive the part's initialisation. The entry is compared
    // whole, which works because CommonInitTovelPart is logged without arguments.
    BeforeEachSelfCall([part, &seen](const std::string& entry) {
      if (entry == "self.CommonInitTovelPart")
        seen = DataOf(part)->fSession;
    });
  }

  /// What Externalize does on a part without frames whose own unit is
  /// `own` and content unit `content`, which the strong reference `ref`
  /// names, called through the object.
  static std::vector<std::string> ExternalizeCallsWithoutFrames(const std::string& own,
                                                                const std::string& content,
                                                                KVLStorageUnitRef ref) {
    // The reference number is assigned by the store, so the caller reads it back from storage
    // after the call and passes it in. The "=1" for the counter holds only for a part whose
    // counter still has its initial value.
    const std::string strong = std::to_string(ref);
    return {"self.Externalize",
            "parent.KV_PersistentObject.Externalize",
            content + ".Focus Kelvora:Property:DisplayFrames -1 null 1 2",
            content + ".Remove",
            content + ".AddProperty Kelvora:Property:DisplayFrames",
            content + ".AddValue Kelvora:Type:IDs",
            content + ".Focus Kelvora:Property:FrameGroup -1 null 1 2",
            content + ".SetValue 4 =1",
            "self.GetStorageUnit",
            own + ".Focus Kelvora:Property:Contents 0 Torvo:Kind:Tovel 1 2",
            own + ".GetStrongStorageUnitRef " + content + " =" + strong,
            own + ".SetValue 4 =" + strong};
  }

  void OverwriteCounter(KVLID contentUnit, KVLULong counter) {
    // GetUnit hands over a reference of its own, which the Release below gives back. The counter
    // is overwritten in the store directly, without going through a part.
    KVLStorageUnit* content = Units().GetUnit(contentUnit);
    content->Focus(kKVLPropFrameGroup, kKVLPosUndefined, kKVLULong, 0, kKVLPosUndefined);
    content->SetValue(sizeof counter, &counter);
    content->Release();
  }
};

TEST_F(StorageTest, InitPartCreatesExactlyTheEmptyContentStructure) {
  STovelPart* part = NewPart();

  part->InitPart(&ev, UnitOf(part));

  // NewPart cleared the entry for the part's own unit, so the one creation left in the log is that
  // of the content unit.
  EXPECT_THAT(Log(), ElementsAre("draft.CreateStorageUnit"));
  // The empty second member says that the unit holds no references yet. InitPart only lays out the
  // Contents value; the strong reference to the content unit is first written by Externalize.
  EXPECT_EQ(ContentOf(UnitOf(part)), (UnitContent{{EmptyValue(kKVLPropContents, kTovelKind)}, {}}));
  EXPECT_EQ(Units().ContentOf(ContentUnitID(part)),
            (UnitContent{{EmptyValue(kKVLPropDisplayFrames, kKVLIDs),
                          EmptyValue(kKVLPropFrameGroup, kKVLULong),
                          EmptyValue(kKVLPropContents, kKVLIDs)},
                         {}}));
  ReleasePart(part);
}

TEST_F(StorageTest, InitPartOfAnInitialisedPartOnlyTraces) {
  struct Case {
    const char* name;
    bool reallyInitialised; ///< else the base's Initialized is made to answer true
  };
  // The first case forces the base's answer on a part that was never initialised, so it shows that
  // the decision rests on what Initialized answers. The second reaches the same state by a real
  // InitPart.
  for (const Case& c : {Case{"Initialized answers true", false}, Case{"after InitPart", true}}) {
    SCOPED_TRACE(c.name);
    STovelPart* part = c.reallyInitialised ? NewInitialisedPart() : NewPart();
    // A fresh unit, not the part's own, so anything InitPart wrote would show up as a difference
    // between the snapshots. The log is cleared afterwards because creating the unit adds an
    // entry.
    KVLStorageUnit* unit = draft.CreateStorageUnit();
    log.Clear();
    auto before = StorageSnapshot();
    {
      BaseCallRecorder base([](KVBaseCall& call) {
        if (std::string_view(call.method) == "Initialized")
          call.result = kKVLTrue;
      });
      TraceCapture trace;

      part->InitPart(&ev, unit);

      EXPECT_THAT(trace.Methods(), ElementsAre("InitPart"));
      // The Initialized query is the only base call, so the persistent base's initialisation was
      // not reached and took no second reference.
      EXPECT_THAT(base.Names(), ElementsAre("KV_Object.Initialized"));
    }
    EXPECT_EQ(StorageSnapshot(), before);
    EXPECT_THAT(Log(), IsEmpty());
    unit->Release();
    ReleasePart(part);
  }
}

TEST_F(StorageTest, InitPartFromStorageOfAnInitialisedPartOnlyCallsTheParent) {
  STovelPart* part = NewInitialisedPart();
  KVLStorageUnit* partSU = DataOf(part)->fPartSU;
  FakeFrame& frame = NewFrame("F1");
  KVLStorageUnit* stored = draft.CreateStorageUnit();
  // The unit given to the part holds a valid frame entry and a counter of 7. If the part did read
  // it, F1 would be listed and the counter would change from 1 to 7, so the checks below cannot
  // pass by accident.
  StoreContent(
      stored,
      [&](KVLStorageUnit* content) {
        Bytes bytes;
        AppendWord(bytes, content->GetWeakStorageUnitRef(frame.GetStorageUnit()));
        return bytes;
      },
      7);
  log.Clear();
  auto before = StorageSnapshot();
  {
    BaseCallRecorder base;

    part->InitPartFromStorage(&ev, stored);

    // The parent is called before the part asks whether it is initialised, so that call happens
    // even when nothing else does. InitPart differs here: in the same situation it makes no parent
    // call.
    EXPECT_THAT(base.Names(), ElementsAre("KV_Part.InitPartFromStorage", "KV_Object.Initialized"));
    EXPECT_THAT(base.Calls()[0].args, ElementsAre(reinterpret_cast<std::uintptr_t>(stored)));
  }
  EXPECT_EQ(StorageSnapshot(), before);
  EXPECT_THAT(Log(), IsEmpty());
  EXPECT_THAT(ListedFrames(part), IsEmpty());
  EXPECT_EQ(DataOf(part)->fPartSU, partSU);
  EXPECT_EQ(DataOf(part)->fFrameGroupIDCounter, 1u);
  stored->Release();
  ReleasePart(part);
}

TEST_F(StorageTest, ExternalizeAfterInitPartStoresTheCounterAndAStrongReferenceToTheContent) {
  STovelPart* part = NewInitialisedPart();

  part->Externalize(&ev);

  const KVLID content = ContentUnitID(part);
  // The counter starts at 1 and is stored as a 4-byte number with the low byte first.
  EXPECT_THAT(StoredBytes(Units(), content, kKVLPropFrameGroup, kKVLULong),
              ElementsAre(1, 0, 0, 0));
  EXPECT_THAT(StoredBytes(Units(), content, kKVLPropDisplayFrames, kKVLIDs), IsEmpty());
  const Bytes contents = StoredBytes(Units(), UnitOf(part)->GetID(), kKVLPropContents, kTovelKind);
  ASSERT_EQ(contents.size(), 4u);
  // The stored bytes are a reference number, not a unit ID. Looking the number up in the part's
  // own unit must lead to the content unit, with the strong flag set; at() throws if the number is
  // not held.
  EXPECT_EQ(ContentOf(UnitOf(part)).references.at(AsWords(contents)[0]),
            (HeldRef{content, true}));
  ReleasePart(part);
}

TEST_F(StorageTest, ExternalizeWritesEachFramesWeakReferenceInOrderAfterExternalizingTheFrame) {
  // Has to be set before the part is made, so that the units the draft creates for it come wrapped
  // and their SetValue calls are logged.
  draft.wrapUnits = true;
  STovelPart* part = NewInitialisedPart();
  std::vector<FakeFrame*> frames = {&AddFrame(part, "F1"), &AddFrame(part, "F2"),
                                    &AddFrame(part, "F3")};

  part->Externalize(&ev);

  const KVLID content = ContentUnitID(part);
  const Bytes stored = StoredBytes(Units(), content, kKVLPropDisplayFrames, kKVLIDs);
  // Three frames at 4 bytes each.
  ASSERT_EQ(stored.size(), 12u);
  const std::vector<std::uint32_t> refs = AsWords(stored);
  std::vector<std::string> expectedOrder;
  // For each frame two entries are expected in a row: the frame's own Externalize, then the write
  // of its reference. Externalizing all frames first and writing the list afterwards would fail,
  // although the stored bytes would be the same.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(Units().ContentOf(content).references.at(refs[i]),
              (HeldRef{frames[i]->GetID(), false}));
    expectedOrder.push_back(frames[i]->Name() + ".Externalize");
    expectedOrder.push_back("unit" + std::to_string(content) +
                            ".SetValue 4 =" + std::to_string(refs[i]));
  }
  expectedOrder.push_back("unit" + std::to_string(content) + ".SetValue 4 =1"); // the counter
  std::vector<std::string> order;
  // Keeps only the frames' Externalize calls and the writes to the content unit. The write of the
  // content reference goes to the part's own unit and so drops out here.
  for (const std::string& entry : Log())
    if (entry.ends_with(".Externalize") ||
        entry.starts_with("unit" + std::to_string(content) + ".SetValue"))
      order.push_back(entry);
  EXPECT_EQ(order, expectedOrder);
  ReleasePart(part);
}

TEST_F(StorageTest, EachExternalizeWritesTheFrameListAfreshAndNeverTheContentUnitsContents) {
  STovelPart* part = NewInitialisedPart();
  FakeFrame& f1 = AddFrame(part, "F1");
  FakeFrame& f2 = AddFrame(part, "F2");
  FakeFrame& f3 = AddFrame(part, "F3");
  const KVLID content = ContentUnitID(part);
  part->Externalize(&ev);
  // Removing the first and the last frame leaves only F2. The value held 12 bytes after the first
  // Externalize, so a write that did not start afresh would leave old references behind and the
  // size would not be 4.
  part->RemoveDisplayFrame(&ev, &f1);
  part->RemoveDisplayFrame(&ev, &f3);

  // Repeating the call shows that the list neither grows by another 4 bytes per round nor falls
  // back to its earlier content.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(testing::Message() << "Externalize after the shrink, round " << round);
    part->Externalize(&ev);
    const Bytes stored = StoredBytes(Units(), content, kKVLPropDisplayFrames, kKVLIDs);
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(Units().ContentOf(content).references.at(AsWords(stored)[0]),
              (HeldRef{f2.GetID(), false}));
    EXPECT_THAT(StoredBytes(Units(), content, kKVLPropContents, kKVLIDs), IsEmpty());
    EXPECT_EQ(StoredBytes(Units(), content, kKVLPropFrameGroup, kKVLULong).size(), 4u);
  }
  ReleasePart(part);
}

TEST_F(StorageTest, InitPartFromStorageRestoresWhatExternalizeWrote) {
  STovelPart* writer = NewInitialisedPart();
  FakeFrame& f1 = AddFrame(writer, "F1");
  FakeFrame& f2 = AddFrame(writer, "F2");
  FakeFrame& f3 = AddFrame(writer, "F3");
  writer->Externalize(&ev);
  const KVLID content = ContentUnitID(writer);
  // A new part's counter is 1, so finding 7 in the reader proves that the number came from
  // storage.
  OverwriteCounter(content, 7);
  // The harness holds a reference on this unit until TearDown, so the pointer stays usable after
  // the writer is released.
  KVLStorageUnit* stored = UnitOf(writer);
  ReleasePart(writer);
  STovelPart* reader = NewPart();

  reader->InitPartFromStorage(&ev, stored);

  EXPECT_THAT(ListedFrames(reader), ElementsAre(&f1, &f2, &f3));
  EXPECT_EQ(DataOf(reader)->fFrameGroupIDCounter, 7u);
  // The reader takes over the stored content unit and does not create one of its own.
  EXPECT_EQ(ContentUnitID(reader), content);
  // Each frame keeps the reference GetFrame handed over: the part takes none.
  EXPECT_THAT(Log(),
              ElementsAre("draft.GetStorageUnit " + std::to_string(content),
                          "draft.GetFrame " + std::to_string(f1.GetID()), "F1.SetDroppable 1",
                          "draft.GetFrame " + std::to_string(f2.GetID()), "F2.SetDroppable 1",
                          "draft.GetFrame " + std::to_string(f3.GetID()), "F3.SetDroppable 1"));
  log.Clear();
  ReleasePart(reader);
}

TEST_F(StorageTest, InitPartFromStorageSkipsEntriesThatNameNoFrame) {
  enum class Damage { kUnitWithoutFrame, kReferenceNotHeld, kFrameAnsweredAsNull, kPartialEntry };
  struct Case {
    const char* name;
    Damage damage;
    std::vector<std::string> restored;
  };
  // In each case the second or third entry is damaged and the others are good. The expected names
  // show that one bad entry costs only itself and that reading goes on behind it.
  const Case cases[] = {
      {"GetFrame raises for the second entry", Damage::kUnitWithoutFrame, {"F1", "F3"}},
      {"the second entry is a reference the unit does not hold",
       Damage::kReferenceNotHeld,
       {"F1", "F3"}},
      {"GetFrame answers null for the second entry", Damage::kFrameAnsweredAsNull, {"F1", "F3"}},
      {"9 bytes: a partial third entry", Damage::kPartialEntry, {"F1", "F2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    STovelPart* part = NewPart();
    FakeFrame& f1 = NewFrame("F1", {.part = part});
    FakeFrame& f2 = NewFrame("F2", {.part = part});
    FakeFrame& f3 = NewFrame("F3", {.part = part});
    KVLStorageUnit* noFrame = Units().CreateUnit();
    // Registering null makes GetFrame answer null for this unit. In the first case the unit is
    // left unregistered, so the same lookup raises instead.
    if (c.damage == Damage::kFrameAnsweredAsNull)
      draft.RegisterFrame(noFrame->GetID(), nullptr);
    StoreContent(
        UnitOf(part),
        [&](KVLStorageUnit* content) {
          Bytes bytes;
          AppendWord(bytes, content->GetWeakStorageUnitRef(f1.GetStorageUnit()));
          switch (c.damage) {
          case Damage::kUnitWithoutFrame:
          case Damage::kFrameAnsweredAsNull:
            AppendWord(bytes, content->GetWeakStorageUnitRef(noFrame));
            break;
          // The number 99 is none that this content unit handed out, so the failure comes when the
          // reference is turned into an ID, before any frame is asked for.
          case Damage::kReferenceNotHeld: AppendWord(bytes, 99); break;
          case Damage::kPartialEntry:
            AppendWord(bytes, content->GetWeakStorageUnitRef(f2.GetStorageUnit()));
            // Two whole entries and one extra byte make 4 + 4 + 1 = 9 bytes. The early return
            // keeps F3 out of the value, so only F1 and F2 can be restored.
            bytes.push_back(1);
            return bytes;
          }
          AppendWord(bytes, content->GetWeakStorageUnitRef(f3.GetStorageUnit()));
          return bytes;
        },
        7);
    // The list holds this unit only weakly, so after this release nothing counts a reference on it
    // and the check in TearDown holds.
    noFrame->Release();
    TraceCapture quiet(0);

    EXPECT_NO_THROW(part->InitPartFromStorage(&ev, UnitOf(part)));

    EXPECT_THAT(quiet.Text(), IsEmpty()) << "a skipped entry is not reported";

    std::vector<std::string> restored;
    for (KVLFrame* frame : ListedFrames(part)) {
      restored.push_back(FakeFrame::NameOf(frame));
      EXPECT_EQ(frame->IsDroppable(), kKVLTrue);
    }
    EXPECT_EQ(restored, c.restored);
    // The counter is read after the list, so its arrival shows that a skipped entry did not end
    // the whole operation.
    EXPECT_EQ(DataOf(part)->fFrameGroupIDCounter, 7u);
    ReleasePart(part);
  }
}

// What the guarded steps did for an entry before one of them failed stays
// done, and reading goes on with the next entry.
TEST_F(StorageTest, AStoredFrameThatCannotBeMadeDroppableStaysListed) {
  STovelPart* part = NewPart();
  FakeFrame* frames[] = {&NewFrame("F1", {.part = part}), &NewFrame("F2", {.part = part}),
                         &NewFrame("F3", {.part = part})};
  // The hook raises only for F2, in the middle of the list. That way the test sees both what
  // remains of the failed entry and whether the one after it is still handled.
  frames[1]->onSetDroppable = [] { THROW(RecordingUnit::kRaisedByTest, nullptr); };
  StoreContent(
      UnitOf(part),
      [&](KVLStorageUnit* content) {
        Bytes bytes;
        for (FakeFrame* frame : frames)
          AppendWord(bytes, content->GetWeakStorageUnitRef(frame->GetStorageUnit()));
        return bytes;
      },
      7);

  EXPECT_NO_THROW(part->InitPartFromStorage(&ev, UnitOf(part)));

  // F2 is listed even though its SetDroppable raised, so a frame is added to the list before it is
  // made droppable. Swapping these two steps would drop F2 here.
  EXPECT_THAT(ListedFrames(part), ElementsAre(frames[0], frames[1], frames[2]));
  EXPECT_EQ(frames[2]->IsDroppable(), kKVLTrue);
  EXPECT_EQ(DataOf(part)->fFrameGroupIDCounter, 7u);
  // Taken away before the part is released, so the hook cannot raise during cleanup.
  frames[1]->onSetDroppable = nullptr;
  ReleasePart(part);
}

// Externalize guards nothing: an error of a call on the content unit, inside
// the frame loop or before it, reaches the caller unchanged.
TEST_F(StorageTest, ExternalizePassesOnTheErrorsOfItsContentUnit) {
  draft.wrapUnits = true;
  for (const char* failing : {"Remove", "GetWeakStorageUnitRef", "SetOffset", "SetValue"}) {
    SCOPED_TRACE(failing);
    // Each round uses a new part, so an Externalize broken off halfway cannot influence the next
    // case. The frame is needed because without one the part would not ask for a weak reference at
    // all.
    STovelPart* part = NewInitialisedPart();
    AddFrame(part, "F1");
    // The cast is valid only because wrapUnits was set before the part was made; otherwise fPartSU
    // would be a plain unit of the store.
    auto& content = *static_cast<RecordingUnit*>(DataOf(part)->fPartSU);
    content.raiseOn = failing;

    try {
      part->Externalize(&ev);
      // ADD_FAILURE does not leave the function, so the part is released even when the expected
      // error stays away.
      ADD_FAILURE() << "no error came through";
    } catch (const KVLException& error) {
      EXPECT_EQ(error.GetCode(), RecordingUnit::kRaisedByTest) << error.what();
    }
    // The wrapper raises for as long as the name is set, so it is cleared before the part is
    // released.
    content.raiseOn.clear();
    ReleasePart(part);
  }
}

TEST_F(StorageTest, CloneIntoGivesTheDestinationAStrongReferenceToACopyOfTheContent) {
  draft.wrapUnits = true; // to see the calls on the part's own unit
  STovelPart* part = NewInitialisedPart();
  AddFrame(part, "F1");
  KVLStorageUnit* partSU = DataOf(part)->fPartSU;
  KVLDraftKey key = draft.BeginClone(&otherDraft);
  KVLStorageUnit* destination = otherDraft.CreateStorageUnit();
  const KVLID destinationID = destination->GetID();
  log.Clear();

  part->CloneInto(&ev, &key, destination, nullptr);

  // Cloning must not make the part switch to the copy: it goes on using its own content unit.
  EXPECT_EQ(DataOf(part)->fPartSU, partSU);
  // The copy CloneTo answered referenced was given back once: only the
  // test's destination unit is still referenced.
  EXPECT_THAT(otherDraft.Units().UnitsStillReferenced(), ElementsAre(destinationID));
  const std::string ownUnit = "unit" + std::to_string(UnitOf(part)->GetID());
  EXPECT_THAT(log.StartingWith(ownUnit + ".CloneInto"),
              ElementsAre(ownUnit + ".CloneInto " + std::to_string(key) + " unit" +
                          std::to_string(destinationID) + " scope null"));
  draft.EndClone(key);

  UnitStore& destinationUnits = otherDraft.Units();
  const Bytes contents = StoredBytes(destinationUnits, destinationID, kKVLPropContents, kTovelKind);
  ASSERT_EQ(contents.size(), 4u);
  const HeldRef copy =
      destinationUnits.ContentOf(destinationID).references.at(AsWords(contents)[0]);
  EXPECT_TRUE(copy.strong);
  // The reference must name a unit of its own in the other draft, not the destination itself.
  ASSERT_NE(copy.target, destinationID);
  // Only the properties are compared. The tables of held references name unit IDs, and those
  // differ from one draft to the other.
  EXPECT_EQ(destinationUnits.ContentOf(copy.target).properties,
            Units().ContentOf(partSU->GetID()).properties);
  destination->Release();
  ReleasePart(part);
}

// The recording subclass logs each call the part makes on itself, and the
// units log each call on them: the whole log is the operation's steps in order.
TEST_F(StorageTest, InitPartTakesItsStepsInOrderThroughTheObjectWithoutAParentCall) {
  draft.wrapUnits = true;
  STovelPart* part = NewPart(RecordingTovelPartClass());
  const std::string own = Name(UnitOf(part));
  KVLSession* sessionAtCommonInit = nullptr;
  // Must be installed before InitPart, as the session is wanted at the moment of the self-call and
  // not only at the end.
  KeepSessionAtCommonInit(part, sessionAtCommonInit);
  // With this recorder alive, a call to a parent's InitPart would appear in the log as a "parent."
  // entry. The exact list below therefore also proves that there was none.
  BaseCallRecorder base(LoggingParentCalls(log));

  part->InitPart(&ev, UnitOf(part));

  const std::string content = Name(DataOf(part)->fPartSU);
  // The persistent base takes a reference on the unit it is given.
  EXPECT_THAT(Log(), ElementsAre("self.Initialized", "self.InitPersistentObject " + own,
                                 own + ".IncrementRefCount", "self.CommonInitTovelPart",
                                 "self.GetStorageUnit", "self.GetStorageUnit",
                                 own + ".AddProperty Kelvora:Property:Contents",
                                 own + ".AddValue Torvo:Kind:Tovel", "draft.CreateStorageUnit",
                                 content + ".AddProperty Kelvora:Property:DisplayFrames",
                                 content + ".AddValue Kelvora:Type:IDs",
                                 content + ".AddProperty Kelvora:Property:FrameGroup",
                                 content + ".AddValue Kelvora:Type:ULong",
                                 content + ".AddProperty Kelvora:Property:Contents",
                                 content + ".AddValue Kelvora:Type:IDs"));
  EXPECT_EQ(DataOf(part)->fSession, &session);
  // The first check shows the session after InitPart; this one shows that it was already set when
  // CommonInitTovelPart was called, so a subclass's override can use it.
  EXPECT_EQ(sessionAtCommonInit, &session);
  ReleasePart(part);
}

TEST_F(StorageTest, InitPartFromStorageTakesItsStepsInOrderThroughTheObject) {
  draft.wrapUnits = true;
  STovelPart* writer = NewInitialisedPart();
  FakeFrame& f1 = AddFrame(writer, "F1");
  FakeFrame& f2 = AddFrame(writer, "F2");
  writer->Externalize(&ev);
  KVLStorageUnit* stored = UnitOf(writer);
  const std::string own = Name(stored), content = Name(DataOf(writer)->fPartSU);
  const KVLID contentID = DataOf(writer)->fPartSU->GetID();
  // The reference numbers appear in the log entries expected from the reader, so they are taken
  // from storage before the reader runs.
  const std::vector<std::uint32_t> contentsRef =
      AsWords(StoredBytes(Units(), stored->GetID(), kKVLPropContents, kTovelKind));
  const std::vector<std::uint32_t> frameRefs =
      AsWords(StoredBytes(Units(), contentID, kKVLPropDisplayFrames, kKVLIDs));
  ASSERT_EQ(contentsRef.size(), 1u);
  ASSERT_EQ(frameRefs.size(), 2u);
  ReleasePart(writer);
  // The reader also has an own unit made by the harness, but it is initialised from the writer's.
  // The entries named `own` below therefore belong to the unit passed in.
  STovelPart* reader = NewPart(RecordingTovelPartClass());
  KVLSession* sessionAtCommonInit = nullptr;
  KeepSessionAtCommonInit(reader, sessionAtCommonInit);
  BaseCallRecorder base(LoggingParentCalls(log));

  reader->InitPartFromStorage(&ev, stored);

  std::vector<std::string> expected = {
      "parent.KV_Part.InitPartFromStorage",
      "self.Initialized",
      "self.InitPersistentObjectFromStorage " + own,
      own + ".IncrementRefCount",
      "self.CommonInitTovelPart",
      "self.GetStorageUnit",
      "self.GetStorageUnit",
      own + ".Focus Kelvora:Property:Contents 0 Torvo:Kind:Tovel 1 2",
      own + ".GetValue 4",
      own + ".GetIDFromStorageUnitRef " + std::to_string(contentsRef[0]),
      "draft.GetStorageUnit " + std::to_string(contentID),
      content + ".Focus Kelvora:Property:DisplayFrames 0 null 1 2"};
  FakeFrame* frames[] = {&f1, &f2};
  for (std::size_t i = 0; i < 2; ++i) {
    // The part sets the offset anew for each entry, 0 for F1 and 4 for F2, and does not rely on
    // where the last read ended. This keeps later entries aligned when one is skipped.
    expected.insert(expected.end(),
                    {content + ".SetOffset " + std::to_string(4 * i), content + ".GetValue 4",
                     content + ".GetIDFromStorageUnitRef " + std::to_string(frameRefs[i]),
                     "draft.GetFrame " + std::to_string(frames[i]->GetID()),
                     frames[i]->Name() + ".SetDroppable 1"});
  }
  expected.insert(expected.end(), {content + ".Focus Kelvora:Property:FrameGroup 0 null 1 2",
                                   content + ".GetValue 4"});
  EXPECT_THAT(Log(), ElementsAreArray(expected));
  EXPECT_THAT(ListedFrames(reader), ElementsAre(&f1, &f2));
  EXPECT_EQ(sessionAtCommonInit, &session);
  log.Clear();
  ReleasePart(reader);
}

TEST_F(StorageTest, ExternalizeCallsItsParentFirstThenWritesListCounterAndReference) {
  draft.wrapUnits = true;
  STovelPart* part = NewInitialisedPart(RecordingTovelPartClass());
  KVLStorageUnit* partSU = DataOf(part)->fPartSU;
  BaseCallRecorder base(LoggingParentCalls(log));

  part->Externalize(&ev);

  // Read only after the call, because the number does not exist until Externalize asks for the
  // strong reference.
  const std::vector<std::uint32_t> ref =
      AsWords(StoredBytes(Units(), UnitOf(part)->GetID(), kKVLPropContents, kTovelKind));
  ASSERT_EQ(ref.size(), 1u);
  EXPECT_THAT(Log(), ElementsAreArray(
                         ExternalizeCallsWithoutFrames(Name(UnitOf(part)), Name(partSU), ref[0])));
  ReleasePart(part);
}

// The destination is in another draft; its unit and the copy of the content
// unit get IDs there.
TEST_F(StorageTest, CloneIntoExternalizesThroughTheObjectThenCopiesWithTheKeyAndScope) {
  draft.wrapUnits = true;
  STovelPart* part = NewInitialisedPart(RecordingTovelPartClass());
  KVLStorageUnit* scope = draft.Units().CreateUnit(); // stands for the initiating frame's unit
  KVLDraftKey key = draft.BeginClone(&otherDraft);
  KVLStorageUnit* made = otherDraft.CreateStorageUnit();
  // wrapUnits is not set on the other draft, so the unit it creates is not logged. Record supplies
  // the logging view of the same unit, and that is what the part is given.
  KVLStorageUnit* destination = &otherDraft.Record(made->GetID());
  const std::string own = Name(UnitOf(part)), content = Name(DataOf(part)->fPartSU);
  const std::string keyText = std::to_string(key);
  // Calls on the destination are logged under the other draft's prefix, while a unit shown as an
  // argument is always written "unit" and its ID. Both spellings occur in the expected entries
  // below.
  const std::string dest = "otherUnit" + std::to_string(destination->GetID());
  log.Clear();
  BaseCallRecorder base(LoggingParentCalls(log));

  part->CloneInto(&ev, &key, destination, scope);

  const std::vector<std::uint32_t> ownRef =
      AsWords(StoredBytes(Units(), UnitOf(part)->GetID(), kKVLPropContents, kTovelKind));
  const std::vector<std::uint32_t> destRef =
      AsWords(StoredBytes(otherDraft.Units(), destination->GetID(), kKVLPropContents, kTovelKind));
  ASSERT_EQ(ownRef.size(), 1u);
  ASSERT_EQ(destRef.size(), 1u);
  const KVLID copy =
      otherDraft.Units().ContentOf(destination->GetID()).references.at(destRef[0]).target;
  // The whole Externalize sequence comes before the copy is made, so the clone carries the current
  // frame list and counter and not those last saved.
  std::vector<std::string> expected = {"self.GetStorageUnit"};
  for (const std::string& step : ExternalizeCallsWithoutFrames(own, content, ownRef[0]))
    expected.push_back(step);
  expected.insert(expected.end(),
                  {content + ".CloneTo " + keyText + " scope " + Name(scope),
                   "otherDraft.CreateStorageUnit", // the copy, made by the store
                   dest + ".AddProperty Kelvora:Property:Contents",
                   dest + ".AddValue Torvo:Kind:Tovel",
                   dest + ".GetStrongStorageUnitRef unit" + std::to_string(copy) + " =" +
                       std::to_string(destRef[0]),
                   dest + ".SetValue 4 =" + std::to_string(destRef[0]),
                   own + ".CloneInto " + keyText + " unit" + std::to_string(destination->GetID()) +
                       " scope " + Name(scope)});
  EXPECT_THAT(Log(), ElementsAreArray(expected));
  // Closes the clone begun above, after which the test gives back the references it took on the
  // destination and the scope.
  draft.EndClone(key);
  made->Release();
  scope->Release();
  ReleasePart(part);
}

// Only the reading of one stored frame is guarded; every other error of a
// framework call reaches the caller unchanged.
TEST_F(StorageTest, InitPartFromStoragePassesOnEveryErrorOutsideAFramesEntry) {
  enum class Fault {
    kNoContents,
    kContentsNamesNoUnit,
    kNoFrameList,
    kNoCounter,
    kSetOffset,
    kGetValue,
  };
  struct Case {
    const char* name;
    Fault fault;
    KVLError code;
    bool contentUnitSet; ///< whether fPartSU was set before the error
  };
  // For each fault, contentUnitSet tells how far the part got. The first two fail while the
  // content unit is still being looked up; the others fail once fPartSU is set. The last two show
  // that moving to an entry and reading its bytes lie outside the guard, unlike resolving the
  // reference and getting the frame.
  const Case cases[] = {
      {.name = "the part's unit has no Contents",
       .fault = Fault::kNoContents,
       .code = kKVLErrPropertyNotFound,
       .contentUnitSet = false},
      {.name = "Contents holds a reference the unit does not hold",
       .fault = Fault::kContentsNamesNoUnit,
       .code = kKVLErrInvalidStorageUnitRef,
       .contentUnitSet = false},
      {.name = "the content unit has no DisplayFrames value",
       .fault = Fault::kNoFrameList,
       .code = kKVLErrValueNotFound,
       .contentUnitSet = true},
      {.name = "the content unit has no FrameGroup value",
       .fault = Fault::kNoCounter,
       .code = kKVLErrValueNotFound,
       .contentUnitSet = true},
      {.name = "SetOffset of an entry raises",
       .fault = Fault::kSetOffset,
       .code = RecordingUnit::kRaisedByTest,
       .contentUnitSet = true},
      {.name = "GetValue of an entry raises",
       .fault = Fault::kGetValue,
       .code = RecordingUnit::kRaisedByTest,
       .contentUnitSet = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    STovelPart* part = NewPart();
    FakeFrame& frame = NewFrame("F1", {.part = part});
    KVLStorageUnit* own = UnitOf(part);
    KVLID contentID = 0;
    // Without this step the part's unit stays empty, which is the fault of the first case. The
    // other cases start from valid content and damage one thing in it.
    if (c.fault != Fault::kNoContents) {
      StoreContent(
          own,
          [&](KVLStorageUnit* content) {
            contentID = content->GetID();
            Bytes bytes;
            AppendWord(bytes, content->GetWeakStorageUnitRef(frame.GetStorageUnit()));
            return bytes;
          },
          7);
    }
    if (c.fault == Fault::kContentsNamesNoUnit) {
      KVLStorageUnitRef unheld = 99;
      // Replaces the valid reference with 99, a number this unit does not hold. The Contents value
      // itself still exists, so the error is about the reference and not about a missing property.
      own->Focus(kKVLPropContents, kKVLPosSame, kTovelKind, 1, kKVLPosFirstSib)
          ->SetValue(sizeof unheld, &unheld);
    }
    if (c.fault == Fault::kNoFrameList || c.fault == Fault::kNoCounter) {
      KVLStorageUnit* content = Units().GetUnit(contentID);
      // Focuses on the value, not the whole property, and removes it. The property is left without
      // a value, hence the value-not-found code in these two cases.
      content
          ->Focus(c.fault == Fault::kNoFrameList ? kKVLPropDisplayFrames : kKVLPropFrameGroup,
                  kKVLPosSame, nullptr, 1, kKVLPosFirstSib)
          ->Remove();
      content->Release();
    }
    // The fault is set on the content unit alone. GetValue on the part's own unit, which reads the
    // Contents reference, still works, so the error comes from the first frame entry.
    if (c.fault == Fault::kSetOffset || c.fault == Fault::kGetValue)
      draft.Record(contentID).raiseOn = c.fault == Fault::kSetOffset ? "SetOffset" : "GetValue";

    try {
      part->InitPartFromStorage(&ev, own);
      ADD_FAILURE() << "no error came through";
    } catch (const KVLException& error) { EXPECT_EQ(error.GetCode(), c.code) << error.what(); }
    EXPECT_EQ(DataOf(part)->fPartSU != nullptr, c.contentUnitSet);
    if (c.fault == Fault::kNoCounter) {
      EXPECT_THAT(ListedFrames(part), ElementsAre(&frame)) << "frames listed before stay listed";
    }
    // Releasing must also work for a part whose initialisation was broken off, with or without a
    // content unit; TearDown then checks that no reference was left behind.
    ReleasePart(part);
  }
}

} // namespace
