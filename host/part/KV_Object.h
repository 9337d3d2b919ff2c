//===- part/KV_Object.h - The framework's object base classes -------------===//
///
/// \file
/// KV_Object, KV_RefCntObject and KV_PersistentObject: the classes of the
/// runtime between SOMObject and KV_Part. Their methods are called through
/// the object (see MethodTable.h), so a part's overrides run.
///
/// What a part may override here, and the contract of each:
///  - somInit / somUninit (SOMObject's): the runtime, when the draft makes
///    the object (before the proxy is set and before InitPart or
///    InitPartFromStorage) and when ReleasePart frees it. Call the parent's
///    first in somInit and last in somUninit; set up and tear down the
///    instance data only (the object is zeroed before somInit). somUninit
///    runs inside ReleasePart, after the proxy has let go of the object:
///    free only what the instance data owns.
///  - Release: every holder of a reference gives it back through it: each
///    frame of the part when the frame goes (each frame takes one when it is
///    made), and the draft when it closes or discards the part (the
///    reference the part is made with). The base counts down, never below 0,
///    and frees nothing. A part's override calls the parent first; when
///    GetRefCount then answers 0 it gives up its display frames (record
///    deleted, unlisted, reference given back) and calls
///    GetProxy(ev)->GetDraft()->ReleasePart(proxy), which frees the object:
///    the part must do nothing after that call. A part that never calls
///    ReleasePart is never freed; one that calls it above 0 frees an object
///    still referenced.
///  - IncrementRefCount, GetRefCount: called by the frames and the draft as
///    above; a part overrides neither. The count is 1 when the object is
///    made.
///  - InitPersistentObject / InitPersistentObjectFromStorage: the part calls
///    one of them first in its InitPart / InitPartFromStorage; the framework
///    does not call them. Overriding them is not needed.
///  - Externalize: the draft, on every live part, when it saves the document
///    and before a clone, before it externalizes the frames. Call the
///    parent's, then write the part's content into GetStorageUnit(ev),
///    replacing what an earlier save wrote (remove the value and write it
///    afresh, so a shorter content leaves no old bytes). Base: writes
///    nothing.
///  - GetProxy, Initialized, GetStorageUnit: answers only; a part calls them
///    and never overrides them. The proxy is the part as the framework sees
///    it (KVLPart): what frames name with GetPart and what ReleasePart and
///    CreateWindow take.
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
