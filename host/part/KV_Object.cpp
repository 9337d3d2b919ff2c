//===- part/KV_Object.cpp - The framework's object base classes -----------===//
//
// Invariants:
//  (1) An object's reference count is 1 when somInit has run and never goes
//      below 0; reaching 0 frees nothing here (the object's owner does that).
//  (2) A persistent object holds one reference on its storage unit from the
//      init method that attached it until somUninit.
//
//===----------------------------------------------------------------------===//

#include "part/KV_Object.h"

#include "kvl/KVLStorageUnit.h"
#include "part/BaseClassHost.h"
#include "runtime/ClassDescription.h"

KV_ObjectClassDataStructure KV_ObjectClassData;
somCClassDataStructure KV_ObjectCClassData;
KV_RefCntObjectClassDataStructure KV_RefCntObjectClassData;
somCClassDataStructure KV_RefCntObjectCClassData;
KV_PersistentObjectClassDataStructure KV_PersistentObjectClassData;
somCClassDataStructure KV_PersistentObjectCClassData;

namespace {

using kv_detail::answerBaseCall;

struct KV_ObjectData {
  KVLPart* fProxy;
  KVLBoolean fInitialized;
};

struct KV_RefCntObjectData {
  KVLULong fRefCount;
};

struct KV_PersistentObjectData {
  KVLStorageUnit* fStorageUnit;
};

KV_ObjectData& objectData(SOMObject* self) {
  return *static_cast<KV_ObjectData*>(somDataResolve(self, KV_ObjectCClassData.instanceDataToken));
}

KV_RefCntObjectData& refCntData(SOMObject* self) {
  return *static_cast<KV_RefCntObjectData*>(
      somDataResolve(self, KV_RefCntObjectCClassData.instanceDataToken));
}

KV_PersistentObjectData& persistentData(SOMObject* self) {
  return *static_cast<KV_PersistentObjectData*>(
      somDataResolve(self, KV_PersistentObjectCClassData.instanceDataToken));
}

KVLPart* GetProxy(KV_Object* somSelf, Environment* ev) {
  return answerBaseCall<KVLPart*>("KV_Object", "GetProxy", somSelf, ev,
                                  kv_detail::encodeArg(objectData(somSelf).fProxy));
}

KVLBoolean Initialized(KV_Object* somSelf, Environment* ev) {
  return answerBaseCall<KVLBoolean>("KV_Object", "Initialized", somSelf, ev,
                                    objectData(somSelf).fInitialized);
}

void RefCntSomInit(KV_RefCntObject* somSelf) {
  reinterpret_cast<somTD_SOMObject_somInit>(somParentNumResolve(
      KV_RefCntObjectCClassData.parentMtab, 1, SOMObjectClassData.somInit))(somSelf);
  refCntData(somSelf).fRefCount = 1; // invariant 1
}

void IncrementRefCount(KV_RefCntObject* somSelf, Environment* ev) {
  ++refCntData(somSelf).fRefCount;
  answerBaseCall<void>("KV_RefCntObject", "IncrementRefCount", somSelf, ev, 0);
}

void Release(KV_RefCntObject* somSelf, Environment* ev) {
  KVLULong& count = refCntData(somSelf).fRefCount;
  if (count > 0) // invariant 1
    --count;
  answerBaseCall<void>("KV_RefCntObject", "Release", somSelf, ev, 0);
}

KVLULong GetRefCount(KV_RefCntObject* somSelf, Environment* ev) {
  return answerBaseCall<KVLULong>("KV_RefCntObject", "GetRefCount", somSelf, ev,
                                  refCntData(somSelf).fRefCount);
}

void attachStorageUnit(KV_PersistentObject* somSelf, KVLStorageUnit* storageUnit) {
  KVLStorageUnit*& attached = persistentData(somSelf).fStorageUnit;
  if (storageUnit)
    storageUnit->IncrementRefCount(); // invariant 2
  if (attached)
    attached->Release();
  attached = storageUnit;
  objectData(somSelf).fInitialized = kKVLTrue;
}

void InitPersistentObject(KV_PersistentObject* somSelf, Environment* ev,
                          KVLStorageUnit* storageUnit) {
  attachStorageUnit(somSelf, storageUnit);
  answerBaseCall<void>("KV_PersistentObject", "InitPersistentObject", somSelf, ev, 0, storageUnit);
}

void InitPersistentObjectFromStorage(KV_PersistentObject* somSelf, Environment* ev,
                                     KVLStorageUnit* storageUnit) {
  attachStorageUnit(somSelf, storageUnit);
  answerBaseCall<void>("KV_PersistentObject", "InitPersistentObjectFromStorage", somSelf, ev, 0,
                       storageUnit);
}

KVLStorageUnit* GetStorageUnit(KV_PersistentObject* somSelf, Environment* ev) {
  return answerBaseCall<KVLStorageUnit*>(
      "KV_PersistentObject", "GetStorageUnit", somSelf, ev,
      kv_detail::encodeArg(persistentData(somSelf).fStorageUnit));
}

void Externalize(KV_PersistentObject* somSelf, Environment* ev) {
  answerBaseCall<void>("KV_PersistentObject", "Externalize", somSelf, ev, 0);
}

void PersistentSomUninit(KV_PersistentObject* somSelf) {
  KVLStorageUnit*& attached = persistentData(somSelf).fStorageUnit;
  if (attached) { // invariant 2
    attached->Release();
    attached = nullptr;
  }
  reinterpret_cast<somTD_SOMObject_somUninit>(somParentNumResolve(
      KV_PersistentObjectCClassData.parentMtab, 1, SOMObjectClassData.somUninit))(somSelf);
}

} // namespace

namespace {

// The method tables and the macros over them keep their columns.
// clang-format off
/// Each method of a class's table is implemented by the function of this
/// file named as the method, with the procedure type the table gives it.
#define KV_OBJECT_ADD_METHOD(Class, R, Name, Params, Args, Neutral)             \
  .AddMethod(#Name, &Class##ClassData.Name, somMethod(&Name))

/// Builds `Class` once, after its parent: its new methods come from its
/// table, then the overrides given.
#define KV_OBJECT_BUILD(Class, Parent, Data, Methods, Overrides)                \
  if (Class##ClassData.classObject)                                             \
    return Class##ClassData.classObject;                                        \
  Parent##NewClass(0, 0);                                                       \
  static ClassDescription& description =                                        \
      ClassDescription::Make(#Class, #Parent, sizeof(Data),                     \
                             reinterpret_cast<somClassDataStructure*>(&Class##ClassData), \
                             &Class##CClassData)                                \
          Methods(KV_OBJECT_ADD_METHOD) Overrides;                              \
  return description.Build();

/// KV_Object's instance data has no method of its own to set up, so it
/// overrides nothing; the other two set up and give back theirs.
#define KV_OBJECT_NO_OVERRIDES
#define KV_REFCNTOBJECT_OVERRIDES                                               \
  .AddOverride("somInit", somMethod<somTD_SOMObject_somInit, &RefCntSomInit>())
#define KV_PERSISTENTOBJECT_OVERRIDES                                           \
  .AddOverride("somUninit", somMethod<somTD_SOMObject_somUninit, &PersistentSomUninit>())

} // namespace

SOMClass* KV_ObjectNewClass(std::int32_t, std::int32_t) {
  KV_OBJECT_BUILD(KV_Object, SOMObject, KV_ObjectData, KV_OBJECT_METHODS, KV_OBJECT_NO_OVERRIDES)
}

SOMClass* KV_RefCntObjectNewClass(std::int32_t, std::int32_t) {
  KV_OBJECT_BUILD(KV_RefCntObject, KV_Object, KV_RefCntObjectData, KV_REFCNTOBJECT_METHODS,
                  KV_REFCNTOBJECT_OVERRIDES)
}

SOMClass* KV_PersistentObjectNewClass(std::int32_t, std::int32_t) {
  KV_OBJECT_BUILD(KV_PersistentObject, KV_RefCntObject, KV_PersistentObjectData,
                  KV_PERSISTENTOBJECT_METHODS, KV_PERSISTENTOBJECT_OVERRIDES)
}
// clang-format on

void KV_ObjectSetProxy(KV_Object* object, KVLPart* proxy) { objectData(object).fProxy = proxy; }
