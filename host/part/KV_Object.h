//===- part/KV_Object.h - The framework's object base classes -------------===//
///
/// \file
/// KV_Object, KV_RefCntObject and KV_PersistentObject: the classes of the
/// runtime between SOMObject and KV_Part. Their methods are called through
/// the object (see MethodTable.h), so a part's overrides run.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/KVLTypes.h"
#include "part/MethodTable.h"

class KV_Object;
class KV_RefCntObject;
class KV_PersistentObject;

// The method tables and the macros over them keep their columns.
// clang-format off
/// KV_Object: the proxy that stands for the object on the framework's side,
/// and whether the object has been initialised.
#define KV_OBJECT_METHODS(X)                                                    \
  X(KV_Object, KVLPart*, GetProxy, (), (), 0)                                   \
  X(KV_Object, KVLBoolean, Initialized, (), (), 0)

/// KV_RefCntObject: a reference count, 1 when the object is created. Release
/// only counts down (never below 0); whoever owns the object frees it.
#define KV_REFCNTOBJECT_METHODS(X)                                              \
  X(KV_RefCntObject, void, IncrementRefCount, (), (), 0)                        \
  X(KV_RefCntObject, void, Release, (), (), 0)                                  \
  X(KV_RefCntObject, KVLULong, GetRefCount, (), (), 0)

/// KV_PersistentObject: the object's own storage unit. Both init methods
/// attach the unit (taking one reference on it, given back when the object is
/// freed) and mark the object initialised; Externalize writes nothing of its
/// own.
#define KV_PERSISTENTOBJECT_METHODS(X)                                          \
  X(KV_PersistentObject, void, InitPersistentObject, (KVLStorageUnit * storageUnit), \
    (storageUnit), 0)                                                           \
  X(KV_PersistentObject, void, InitPersistentObjectFromStorage,                 \
    (KVLStorageUnit * storageUnit), (storageUnit), 0)                           \
  X(KV_PersistentObject, KVLStorageUnit*, GetStorageUnit, (), (), 0)            \
  X(KV_PersistentObject, void, Externalize, (), (), 0)
// clang-format on

KV_OBJECT_METHODS(KV_PROC_TYPE)
KV_REFCNTOBJECT_METHODS(KV_PROC_TYPE)
KV_PERSISTENTOBJECT_METHODS(KV_PROC_TYPE)

struct KV_ObjectClassDataStructure {
  SOMClass* classObject;
  KV_OBJECT_METHODS(KV_TOKEN_FIELD)
};
struct KV_RefCntObjectClassDataStructure {
  SOMClass* classObject;
  KV_REFCNTOBJECT_METHODS(KV_TOKEN_FIELD)
};
struct KV_PersistentObjectClassDataStructure {
  SOMClass* classObject;
  KV_PERSISTENTOBJECT_METHODS(KV_TOKEN_FIELD)
};

extern KV_ObjectClassDataStructure KV_ObjectClassData;
extern somCClassDataStructure KV_ObjectCClassData;
extern KV_RefCntObjectClassDataStructure KV_RefCntObjectClassData;
extern somCClassDataStructure KV_RefCntObjectCClassData;
extern KV_PersistentObjectClassDataStructure KV_PersistentObjectClassData;
extern somCClassDataStructure KV_PersistentObjectCClassData;

class KV_Object : public SOMObject {
public:
  KV_OBJECT_METHODS(KV_DISPATCH_MEMBER)
};

class KV_RefCntObject : public KV_Object {
public:
  KV_REFCNTOBJECT_METHODS(KV_DISPATCH_MEMBER)
};

class KV_PersistentObject : public KV_RefCntObject {
public:
  KV_PERSISTENTOBJECT_METHODS(KV_DISPATCH_MEMBER)
};

KV_OBJECT_METHODS(KV_METHOD_TRAITS)
KV_REFCNTOBJECT_METHODS(KV_METHOD_TRAITS)
KV_PERSISTENTOBJECT_METHODS(KV_METHOD_TRAITS)

/// Build the class (and its ancestors) once; answer the class object.
SOMClass* KV_ObjectNewClass(std::int32_t majorVersion, std::int32_t minorVersion);
SOMClass* KV_RefCntObjectNewClass(std::int32_t majorVersion, std::int32_t minorVersion);
SOMClass* KV_PersistentObjectNewClass(std::int32_t majorVersion, std::int32_t minorVersion);
