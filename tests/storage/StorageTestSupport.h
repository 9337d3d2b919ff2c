//===- tests/storage/StorageTestSupport.h - Drafts and helpers for tests --===//
#pragma once

#include "Raised.h"

#include "framework/storage/UnitStore.h"
#include "kvl/KVLDraft.h"
#include "kvl/KVLError.h"
#include "kvl/KVLStorageUnit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

/// A draft that is nothing but its unit store.
class TestDraft final : public KVLDraft {
public:
  KVLSession* GetSession() override { return nullptr; }
  KVLStorageUnit* CreateStorageUnit() override { return Checked(store.CreateUnit()); }
  KVLStorageUnit* GetStorageUnit(KVLID id) override { return store.GetUnit(id); }
  KVLFrame* GetFrame(KVLID) override {
    THROW(kKVLErrInvalidID, "the storage tests have no frames");
  }
  void ReleasePart(KVLPart*) override { ADD_FAILURE() << "the storage tests have no parts"; }
  KVLDraftKey BeginClone(KVLDraft* destination) override {
    return Checked(store.BeginClone(destination));
  }
  void EndClone(KVLDraftKey key) override {
    store.EndClone(key);
    store.CheckInvariants();
  }
  void AbortClone(KVLDraftKey key) override {
    store.AbortClone(key);
    store.CheckInvariants();
  }
  KVLFrame* CreateFrame(KVLFrame*, KVLPlatShape*, KVLPlatTransform*, KVLPart*, KVLTypeToken,
                        KVLTypeToken, KVLID, KVLBoolean) override {
    THROW(kKVLErrInvalidFrame, "the storage tests have no frames");
  }
  void RemoveFrame(KVLFrame*) override {
    THROW(kKVLErrInvalidFrame, "the storage tests have no frames");
  }

  UnitStore store{nullptr, this};

private:
  /// `result`, once the store's invariants are checked after the step.
  template <class T> T Checked(T result) {
    store.CheckInvariants();
    return result;
  }
};

using UnitPtr = KVLStorageUnitHolder;

/// Every test ends with all references given back.
class StorageTest : public ::testing::Test {
protected:
  void TearDown() override {
    draft.store.CheckInvariants();
    EXPECT_TRUE(draft.store.UnitsStillReferenced().empty());
  }

  UnitPtr NewUnit() { return UnitPtr(draft.CreateStorageUnit()); }

  TestDraft draft;
};

/// Selects (or adds) the value of `type` in `property` and writes `text` at its start.
inline void Put(KVLStorageUnit* unit, const char* property, const char* type,
                std::string_view text) {
  unit->AddProperty(property)->AddValue(type);
  unit->SetValue(static_cast<KVLULong>(text.size()), text.data());
}

/// The selected value from its start; leaves the position at its end.
inline std::string WholeValue(KVLStorageUnit* unit) {
  unit->SetOffset(0);
  std::string text(unit->GetSize(), '\0');
  text.resize(unit->GetValue(static_cast<KVLULong>(text.size()), text.data()));
  return text;
}

inline std::vector<std::byte> Bytes(std::string_view text) {
  const auto* begin = reinterpret_cast<const std::byte*>(text.data());
  return {begin, begin + text.size()};
}
