//===- tests/storage/CloneTest.cpp - Copying units between drafts ---------===//
#include "StorageTestSupport.h"

#include <cstring>

namespace {

class CloneTest : public StorageTest {
protected:
  // The UnitPtr locals of a test are gone by now, so a unit still referenced here means that
  // cloning took a count and did not give it back.
  void TearDown() override {
    StorageTest::TearDown();
    EXPECT_TRUE(destination.store.UnitsStillReferenced().empty());
  }

  /// Stores `ref` in the value "Refs"/"ref" of `holder`, as a part would.
  static void StoreRef(KVLStorageUnit* holder, KVLStorageUnitRef ref) {
    holder->AddProperty("Refs")->AddValue("ref");
    holder->SetOffset(holder->GetSize());
    holder->SetValue(sizeof ref, &ref);
  }
  /// The reference stored `index`-th in "Refs"/"ref" of `holder`.
  static KVLStorageUnitRef HeldRef(KVLStorageUnit* holder, KVLULong index) {
    KVLStorageUnitRef ref = 0;
    holder->Focus("Refs", kKVLPosUndefined, "ref", 0, kKVLPosUndefined)
        ->SetOffset(index * sizeof ref);
    EXPECT_EQ(holder->GetValue(sizeof ref, &ref), sizeof ref);
    return ref;
  }
  /// The unit `holder` reaches through its `index`-th stored reference.
  UnitPtr Follow(TestDraft& in, KVLStorageUnit* holder, KVLULong index) {
    return UnitPtr(in.GetStorageUnit(holder->GetIDFromStorageUnitRef(HeldRef(holder, index))));
  }

  TestDraft destination;
};

TEST_F(CloneTest, StrongChainIsCopiedAndAWeakReferenceToAnUncopiedUnitIsDropped) {
  UnitPtr a = NewUnit(), b = NewUnit(), c = NewUnit();
  Put(a.get(), "Name", "text", "A");
  Put(b.get(), "Name", "text", std::string("B\0b", 3));
  Put(c.get(), "Name", "text", "C");
  StoreRef(a.get(), a->GetStrongStorageUnitRef(b.get()));
  StoreRef(b.get(), b->GetWeakStorageUnitRef(c.get()));

  const KVLDraftKey key = draft.BeginClone(&destination);
  UnitPtr copyOfA(a->CloneTo(key, &destination, nullptr));
  draft.EndClone(key);

  EXPECT_EQ(copyOfA->GetDraft(), &destination);
  EXPECT_EQ(copyOfA->GetRefCount(), 1u);
  EXPECT_EQ(destination.store.UnitCount(), 2u) << "A and B are copied, C is not";
  EXPECT_EQ(destination.store.ContentOf(copyOfA->GetID()).properties,
            draft.store.ContentOf(a->GetID()).properties);
  UnitPtr copyOfB = Follow(destination, copyOfA.get(), 0);
  EXPECT_NE(copyOfB.get(), copyOfA.get());
  EXPECT_EQ(destination.store.ContentOf(copyOfB->GetID()).properties,
            draft.store.ContentOf(b->GetID()).properties);
  const KVLStorageUnitRef toC = HeldRef(copyOfB.get(), 0);
  EXPECT_FALSE(copyOfB->IsValidStorageUnitRef(toC));
  EXPECT_EQ(RaisedBy([&] { copyOfB->GetIDFromStorageUnitRef(toC); }).code,
            kKVLErrInvalidStorageUnitRef);
  EXPECT_EQ(b->GetIDFromStorageUnitRef(toC), c->GetID()) << "the original keeps its reference";
}

TEST_F(CloneTest, WeakReferencesToUnitsCopiedUnderTheSameKeyArePointedAtTheCopies) {
  UnitPtr a = NewUnit(), b = NewUnit(), c = NewUnit();
  StoreRef(a.get(), a->GetStrongStorageUnitRef(b.get()));
  StoreRef(b.get(), b->GetWeakStorageUnitRef(a.get())); // back to its holder
  StoreRef(a.get(), a->GetWeakStorageUnitRef(c.get())); // to a unit copied separately

  const KVLDraftKey key = draft.BeginClone(&destination);
  UnitPtr copyOfA(a->CloneTo(key, &destination, nullptr));
  // C is copied after A, so when A's copy was made the target of its weak reference did not exist
  // yet. The reference still has to lead to C's copy once the key is closed.
  UnitPtr copyOfC(c->CloneTo(key, &destination, nullptr));
  draft.EndClone(key);

  UnitPtr copyOfB = Follow(destination, copyOfA.get(), 0);
  EXPECT_EQ(Follow(destination, copyOfB.get(), 0).get(), copyOfA.get());
  EXPECT_EQ(Follow(destination, copyOfA.get(), 1).get(), copyOfC.get());
}

TEST_F(CloneTest, EachUnitIsCopiedOncePerKey) {
  // A diamond A->B, A->C, B->D, C->D closed into a cycle by D->A, all strong.
  UnitPtr a = NewUnit(), b = NewUnit(), c = NewUnit(), d = NewUnit();
  StoreRef(a.get(), a->GetStrongStorageUnitRef(b.get()));
  StoreRef(a.get(), a->GetStrongStorageUnitRef(c.get()));
  StoreRef(b.get(), b->GetStrongStorageUnitRef(d.get()));
  StoreRef(c.get(), c->GetStrongStorageUnitRef(d.get()));
  StoreRef(d.get(), d->GetStrongStorageUnitRef(a.get()));

  const KVLDraftKey key = draft.BeginClone(&destination);
  UnitPtr copyOfA(a->CloneTo(key, &destination, nullptr));
  // Asking again under the same key answers the existing copy with one more count, which is why
  // the count below is 2.
  UnitPtr againA(a->CloneTo(key, &destination, nullptr));
  UnitPtr copyOfD(d->CloneTo(key, &destination, nullptr));
  draft.EndClone(key);

  EXPECT_EQ(destination.store.UnitCount(), 4u);
  EXPECT_EQ(againA.get(), copyOfA.get());
  EXPECT_EQ(copyOfA->GetRefCount(), 2u);
  // The inner UnitPtr is a temporary that lives to the end of the full expression, so the pointer
  // taken from it stays valid during the outer Follow.
  UnitPtr dViaB = Follow(destination, Follow(destination, copyOfA.get(), 0).get(), 0);
  UnitPtr dViaC = Follow(destination, Follow(destination, copyOfA.get(), 1).get(), 0);
  EXPECT_EQ(dViaB.get(), copyOfD.get());
  EXPECT_EQ(dViaC.get(), copyOfD.get());
  EXPECT_EQ(Follow(destination, copyOfD.get(), 0).get(), copyOfA.get());

  const KVLDraftKey second = draft.BeginClone(&destination);
  EXPECT_NE(second, key);
  UnitPtr secondCopy(a->CloneTo(second, &destination, nullptr));
  draft.EndClone(second);
  EXPECT_NE(secondCopy.get(), copyOfA.get()) << "another key copies again";
  // Four units from the first key and four from the second.
  EXPECT_EQ(destination.store.UnitCount(), 8u);
}

TEST_F(CloneTest, CloneIntoReplacesPropertiesOfTheSameNameAndRecordsTheCopy) {
  UnitPtr source = NewUnit(), reached = NewUnit();
  Put(source.get(), "Shared", "text", "from source");
  Put(source.get(), "New", "text", "added");
  Put(reached.get(), "Name", "text", "reached");
  StoreRef(source.get(), source->GetStrongStorageUnitRef(reached.get()));
  UnitPtr existing(destination.CreateStorageUnit());
  Put(existing.get(), "Keep", "text", "mine");
  Put(existing.get(), "Shared", "text", "old");
  Put(existing.get(), "Shared", "other", "old too");

  const KVLDraftKey key = draft.BeginClone(&destination);
  source->CloneInto(key, existing.get(), nullptr);
  UnitPtr recorded(source->CloneTo(key, &destination, nullptr));
  EXPECT_EQ(RaisedBy([&] { source->CloneInto(key, existing.get(), nullptr); }).code,
            kKVLErrCloneKey);
  draft.EndClone(key);

  EXPECT_EQ(recorded.get(), existing.get());
  const auto& properties = destination.store.ContentOf(existing->GetID()).properties;
  ASSERT_EQ(properties.size(), 4u);
  EXPECT_EQ(properties[0], (UnitProperty{"Keep", {{"text", Bytes("mine")}}}));
  EXPECT_EQ(properties[1], (UnitProperty{"Shared", {{"text", Bytes("from source")}}}));
  EXPECT_EQ(properties[2], (UnitProperty{"New", {{"text", Bytes("added")}}}));
  EXPECT_EQ(properties[3].name, "Refs");
  UnitPtr copyOfReached = Follow(destination, existing.get(), 0);
  EXPECT_EQ(WholeValue(copyOfReached->Focus("Name", kKVLPosUndefined, "text", 0, kKVLPosUndefined)),
            "reached");
  EXPECT_EQ(destination.store.UnitCount(), 2u);
}

TEST_F(CloneTest, CloneIntoTheSameDraftMakesNewUnitsAndLeavesTheOriginalsAlone) {
  UnitPtr a = NewUnit(), b = NewUnit();
  Put(a.get(), "Name", "text", "A");
  StoreRef(a.get(), a->GetStrongStorageUnitRef(b.get()));
  StoreRef(b.get(), b->GetWeakStorageUnitRef(a.get()));
  // Taken by value before the clone, so that later changes to the store can't alter what the
  // original is compared with.
  const UnitContent originalA = draft.store.ContentOf(a->GetID());

  const KVLDraftKey key = draft.BeginClone(&draft);
  UnitPtr copyOfA(a->CloneTo(key, &draft, nullptr));
  draft.EndClone(key);

  // The originals are 1 and 2, the copies 3 and 4.
  EXPECT_EQ(draft.store.UnitIDs(), (std::vector<KVLID>{1, 2, 3, 4}));
  EXPECT_EQ(draft.store.ContentOf(a->GetID()), originalA);
  UnitPtr copyOfB = Follow(draft, copyOfA.get(), 0);
  EXPECT_NE(copyOfB.get(), b.get());
  EXPECT_EQ(Follow(draft, copyOfB.get(), 0).get(), copyOfA.get());
  EXPECT_EQ(Follow(draft, a.get(), 0).get(), b.get());
}

TEST_F(CloneTest, AbortKeepsTheCopiesButDropsTheReferencesTheyTookOver) {
  UnitPtr a = NewUnit(), b = NewUnit();
  Put(a.get(), "Name", "text", "A");
  // The number is not stored in a value. Holding the strong reference is enough for B to be copied
  // too, hence two units below.
  const KVLStorageUnitRef ref = a->GetStrongStorageUnitRef(b.get());

  const KVLDraftKey key = draft.BeginClone(&destination);
  UnitPtr copyOfA(a->CloneTo(key, &destination, nullptr));
  draft.AbortClone(key);

  EXPECT_EQ(destination.store.UnitCount(), 2u);
  EXPECT_EQ(WholeValue(copyOfA->Focus("Name", kKVLPosUndefined, "text", 0, kKVLPosUndefined)), "A");
  EXPECT_FALSE(copyOfA->IsValidStorageUnitRef(ref)) << "it would name a unit of the source draft";
  // AbortClone closes the key just as EndClone does.
  EXPECT_EQ(RaisedBy([&] { draft.EndClone(key); }).code, kKVLErrCloneKey);
}

TEST_F(CloneTest, KeysAndDestinationsAreChecked) {
  UnitPtr a = NewUnit();
  UnitPtr foreign(destination.CreateStorageUnit());
  // A draft that is neither the source nor the destination of the key, used to check that the key
  // is tied to its destination.
  TestDraft third;
  UnitPtr elsewhere(third.CreateStorageUnit());
  const KVLDraftKey key = draft.BeginClone(&destination);

  EXPECT_EQ(RaisedBy([&] { a->CloneTo(key + 1, &destination, nullptr); }).code, kKVLErrCloneKey);
  EXPECT_EQ(RaisedBy([&] { a->CloneTo(key, &third, nullptr); }).code, kKVLErrCloneKey);
  EXPECT_EQ(RaisedBy([&] { a->CloneTo(key, nullptr, nullptr); }).code, kKVLErrIllegalNullInput);
  EXPECT_EQ(RaisedBy([&] { a->CloneInto(key, elsewhere.get(), nullptr); }).code, kKVLErrCloneKey);
  EXPECT_EQ(RaisedBy([&] { a->CloneInto(key, nullptr, nullptr); }).code, kKVLErrIllegalNullInput);
  EXPECT_EQ(RaisedBy([&] { foreign->CloneTo(key, &destination, nullptr); }).code, kKVLErrCloneKey)
      << "a key belongs to the draft it was opened on";
  // The one unit is `foreign`; the refused calls added nothing to the destination.
  EXPECT_EQ(destination.store.UnitCount(), 1u);
  draft.EndClone(key);
  EXPECT_EQ(RaisedBy([&] { draft.EndClone(key); }).code, kKVLErrCloneKey);
  EXPECT_EQ(RaisedBy([&] { draft.AbortClone(key); }).code, kKVLErrCloneKey);
  EXPECT_EQ(RaisedBy([&] { draft.BeginClone(nullptr); }).code, kKVLErrIllegalNullInput);
}

} // namespace
