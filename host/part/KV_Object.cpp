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

#include "framework/storage/KVLStorageUnit.h"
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
  reinterpret_cast<somTD_SOMObject_somInit>(
      somParentNumResolve(KV_RefCntObjectCClassData.parentMtab, 1, SOMObjectClassData.somInit))(
      somSelf);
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
  answerBaseCall<void>("KV_PersistentObject", "InitPersistentObject", somSelf, ev, 0,
                       storageUnit);
}

void InitPersistentObjectFromStorage(KV_PersistentObject* somSelf, Environment* ev,
                                     KVLStorageUnit* storageUnit) {
  attachStorageUnit(somSelf, storageUnit);
  answerBaseCall<void>("KV_PersistentObject", "InitPersistentObjectFromStorage", somSelf, ev,
                       0, storageUnit);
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

SOMClass* KV_ObjectNewClass(std::int32_t, std::int32_t) {
  if (KV_ObjectClassData.classObject)
    return KV_ObjectClassData.classObject;
  SOMObjectNewClass(0, 0);
  static ClassDescription& description =
      ClassDescription::Make("KV_Object", "SOMObject", sizeof(KV_ObjectData),
                             reinterpret_cast<somClassDataStructure*>(&KV_ObjectClassData),
                             &KV_ObjectCClassData)
          .AddMethod("GetProxy", &KV_ObjectClassData.GetProxy, somMethod(&GetProxy))
          .AddMethod("Initialized", &KV_ObjectClassData.Initialized, somMethod(&Initialized));
  return description.Build();
}

SOMClass* KV_RefCntObjectNewClass(std::int32_t, std::int32_t) {
  if (KV_RefCntObjectClassData.classObject)
    return KV_RefCntObjectClassData.classObject;
  KV_ObjectNewClass(0, 0);
  static ClassDescription& description =
      ClassDescription::Make("KV_RefCntObject", "KV_Object", sizeof(KV_RefCntObjectData),
                             reinterpret_cast<somClassDataStructure*>(&KV_RefCntObjectClassData),
                             &KV_RefCntObjectCClassData)
          .AddMethod("IncrementRefCount", &KV_RefCntObjectClassData.IncrementRefCount,
                 somMethod(&IncrementRefCount))
      .AddMethod("Release", &KV_RefCntObjectClassData.Release, somMethod(&Release))
      .AddMethod("GetRefCount", &KV_RefCntObjectClassData.GetRefCount, somMethod(&GetRefCount))
          .AddOverride("somInit", somMethod<somTD_SOMObject_somInit, &RefCntSomInit>());
  return description.Build();
}

SOMClass* KV_PersistentObjectNewClass(std::int32_t, std::int32_t) {
  if (KV_PersistentObjectClassData.classObject)
    return KV_PersistentObjectClassData.classObject;
  KV_RefCntObjectNewClass(0, 0);
  auto& data = KV_PersistentObjectClassData;
  static ClassDescription& description =
      ClassDescription::Make("KV_PersistentObject", "KV_RefCntObject",
                             sizeof(KV_PersistentObjectData),
                             reinterpret_cast<somClassDataStructure*>(&data),
                             &KV_PersistentObjectCClassData)
          .AddMethod("InitPersistentObject", &data.InitPersistentObject,
                 somMethod(&InitPersistentObject))
      .AddMethod("InitPersistentObjectFromStorage", &data.InitPersistentObjectFromStorage,
                 somMethod(&InitPersistentObjectFromStorage))
      .AddMethod("GetStorageUnit", &data.GetStorageUnit, somMethod(&GetStorageUnit))
      .AddMethod("Externalize", &data.Externalize, somMethod(&Externalize))
          .AddOverride("somUninit", somMethod<somTD_SOMObject_somUninit, &PersistentSomUninit>());
  return description.Build();
}

void KV_ObjectSetProxy(KV_Object* object, KVLPart* proxy) { objectData(object).fProxy = proxy; }
