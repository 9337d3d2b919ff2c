// The part base classes: their own behaviour, their neutral answers, and the
// hook that shows every call reaching a base implementation.

#include "framework/storage/UnitStore.h"
#include "kvl/KVLStorageUnit.h"
#include "part/BaseClassHost.h"
#include "part/KV_Part.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Checks what the part base classes do on their own, using a KV_Part made afresh for each test
// through its class object. The tests share that part and the global SOM environment. The
// base-call hook is set without naming an object, so it outlasts a test body unless cleared;
// TearDown clears it before freeing the part, so that no call made while freeing can reach a hook
// whose captured locals are gone. A test that frees the part itself must put another in its place.
class BaseClassTest : public ::testing::Test {
protected:
  void SetUp() override { part = static_cast<KV_Part*>(somNew(KV_PartNewClass(0, 0))); }
  void TearDown() override {
    KVSetBaseCallHook(nullptr);
    somFree(part);
  }
  Environment* ev = somGetGlobalEnvironment();
  KV_Part* part = nullptr;
};

TEST_F(BaseClassTest, ChainFromSOMObjectToKV_Part) {
  std::vector<std::string> chain;
  for (SOMClass* cls = part->somGetClass(); cls; cls = somGetParentClass(cls))
    chain.push_back(somGetClassName(cls));
  EXPECT_EQ(chain, (std::vector<std::string>{"KV_Part", "KV_PersistentObject", "KV_RefCntObject",
                                             "KV_Object", "SOMObject"}));
  EXPECT_EQ(KV_PartClassData.classObject, part->somGetClass());
}

TEST_F(BaseClassTest, ReferenceCountStartsAtOneAndNeverGoesBelowZero) {
  EXPECT_EQ(part->GetRefCount(ev), 1u);
  part->IncrementRefCount(ev);
  EXPECT_EQ(part->GetRefCount(ev), 2u);
  // Three releases against a count of 2 go 1, 0 and stay at 0. Reaching zero does not free the
  // object, which still answers GetRefCount and is freed by TearDown.
  part->Release(ev);
  part->Release(ev);
  part->Release(ev);
  EXPECT_EQ(part->GetRefCount(ev), 0u);
}

TEST_F(BaseClassTest, PersistentObjectHoldsItsStorageUnitUntilFreed) {
  UnitStore store(nullptr, nullptr);
  KVLStorageUnit* su = store.CreateUnit();
  EXPECT_FALSE(part->Initialized(ev));
  part->InitPersistentObject(ev, su);
  EXPECT_TRUE(part->Initialized(ev));
  EXPECT_EQ(part->GetStorageUnit(ev), su);
  EXPECT_EQ(su->GetRefCount(), 2u) << "the object took a reference of its own";
  // Freed here and not in TearDown, because the store is local to this test and the unit's count
  // must be seen falling from 2 to 1 while the creator's reference keeps it alive.
  somFree(part);
  part = nullptr;
  EXPECT_EQ(su->GetRefCount(), 1u);
  su->Release();
  EXPECT_TRUE(store.UnitsStillReferenced().empty());
  // TearDown frees whatever the fixture points to, so it gets a new part.
  part = static_cast<KV_Part*>(somNew(KV_PartNewClass(0, 0)));
}

TEST_F(BaseClassTest, ProxyIsWhatTheFrameworkSet) {
  EXPECT_EQ(part->GetProxy(ev), nullptr);
  // An invented address will do because the proxy is only stored and compared, never followed.
  auto* proxy = reinterpret_cast<KVLPart*>(0x1234);
  KV_ObjectSetProxy(part, proxy);
  EXPECT_EQ(part->GetProxy(ev), proxy);
}

TEST_F(BaseClassTest, KV_PartMethodsAnswerNeutrallyAndAgreeToRelinquish) {
  EXPECT_EQ(part->Open(ev, nullptr), 0u);
  EXPECT_EQ(part->ReadPartInfo(ev, nullptr, nullptr), nullptr);
  EXPECT_EQ(part->HandleEvent(ev, nullptr, nullptr, nullptr), kKVLFalse);
  EXPECT_EQ(part->Drop(ev, nullptr, nullptr, nullptr), kKVLDropFail);
  EXPECT_EQ(part->BeginRelinquishFocus(ev, 7, nullptr, nullptr), kKVLTrue);
}

TEST_F(BaseClassTest, HookSeesArgumentsAndMayReplaceTheResult) {
  std::vector<KVBaseCall> calls;
  KVSetBaseCallHook([&](KVBaseCall& call) {
    // The record is copied before the result is replaced, so the saved copy does not show the 600.
    calls.push_back(call);
    if (std::string(call.method) == "GetPrintResolution")
      call.result = 600;
  });
  auto* frame = reinterpret_cast<KVLFrame*>(0xF00);
  EXPECT_EQ(part->GetPrintResolution(ev, frame), 600u);
  // The largest 32-bit value must arrive in the pointer-sized argument list without sign
  // extension, and the null pointer must still take its place as 0.
  part->LinkUpdated(ev, nullptr, 0xFFFFFFFFu);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_STREQ(calls[0].className, "KV_Part");
  EXPECT_STREQ(calls[0].method, "GetPrintResolution");
  EXPECT_EQ(calls[0].self, part);
  EXPECT_EQ(calls[0].ev, ev);
  EXPECT_EQ(calls[0].args, std::vector<std::uintptr_t>{0xF00});
  EXPECT_EQ(calls[1].args, (std::vector<std::uintptr_t>{0, 0xFFFFFFFFu}));
  KVSetBaseCallHook(nullptr);
  EXPECT_EQ(part->GetPrintResolution(ev, frame), 0u) << "without a hook the neutral answer";
}

} // namespace
