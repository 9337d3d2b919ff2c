//===- runtime/som.h - The object runtime ---------------------------------===//
///
/// \file
/// A small object runtime that builds classes at run time from static tables.
///
/// A class is described by a somStaticClassInfo record: its name, its one
/// parent, its new methods (somStaticMethod_t) and the inherited methods it
/// overrides (somOverrideMethod_t). somBuildClass turns the description into a
/// class: the method table starts as a copy of the parent's, every new method
/// gets a new slot, every override patches the slot of the method with the
/// same plain name. The tokens of the new methods are written into the class's
/// class-data record; the parent's method table and the token that locates the
/// class's instance data go into its auxiliary class-data record.
///
/// An object is a block of memory whose first word points at its class's
/// method table, followed by the instance data of each class of its chain,
/// root first. Methods are called through the object (somResolve, inline:
/// the table is flat and the token carries its slot), so a subclass's
/// override runs; a class calls the implementation it overrides through its
/// parent's table (somParentNumResolve).
///
/// Every implementation is a plain function whose first parameter is the
/// object. It is called through the procedure type of the class that
/// introduced the method, so a table entry must have exactly that type: an
/// implementation that declares its object as its own class is entered
/// through somTypedEntry, which has that type and hands the object on.
///
/// Single-threaded: classes and objects are used on the framework's thread.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>

/// Text as the runtime keeps it.
using somString = char*;
/// An id: a pointer to a pointer to the text.
using somId = somString*;

/// A method implementation as stored in a table; cast to the method's own
/// procedure type before calling.
using somMethodProc = void();
using somMethodPtr = somMethodProc*;

namespace som_detail {
template <class Proc> struct ObjectParameter;
template <class R, class Self, class... A> struct ObjectParameter<R (*)(Self, A...)> {
  using type = Self;
};
} // namespace som_detail

/// The method-table entry for implementation `Impl` of a method whose calls
/// go through procedure type `Proc` (the type the introducing class gives it).
/// An implementation may declare its object as its own class; `Call` has
/// exactly type `Proc` and hands the object on as that class, so every call
/// through a table is made through the type of the function it reaches.
/// Store `somTypedEntry<Proc, &Impl>::Entry()`, or the cast it does when a
/// table must be constant-initialised.
template <class Proc, auto Impl> struct somTypedEntry;
template <class R, class Self, class... A, auto Impl>
struct somTypedEntry<R (*)(Self*, A...), Impl> {
  static R Call(Self* self, A... args) {
    using Own = typename som_detail::ObjectParameter<decltype(Impl)>::type;
    return Impl(static_cast<Own>(self), args...);
  }
  static somMethodPtr Entry() { return reinterpret_cast<somMethodPtr>(&Call); }
};

/// The marker in a redispatch-stub field for "no stub supplied": all bits set.
inline somMethodPtr somNoStubMarker() {
  return reinterpret_cast<somMethodPtr>(~static_cast<std::uintptr_t>(0));
}

class SOMClass;

/// A method token's record. The slot comes first so that resolving a method
/// is two loads and an index, inline at the call (see somResolve).
struct somMethodTokenRec {
  std::size_t slot;           ///< the method's index in every method table that has it
  const SOMClass* introducer; ///< the class that introduced the method
  const char* name;           ///< the plain name; lives as long as the class
};
/// Names one method slot; valid in the class that introduced the method and
/// in every class derived from it.
using somMToken = const somMethodTokenRec*;

struct somDataTokenRec;
/// Locates one class's instance data inside an object of that class.
using somDToken = const somDataTokenRec*;

/// A class's method table: this header, followed in the same block by the
/// implementations indexed by slot, so that an object's first word reaches
/// an implementation in one indexed load, as a virtual table does. The table
/// is complete when the class is built and never changes after.
struct somMethodTab {
  SOMClass* classObject;
  std::size_t count;

  const somMethodPtr* entries() const { return reinterpret_cast<const somMethodPtr*>(this + 1); }
};

/// The list of a class's parents' method tables, first parent first.
struct somMethodTabList {
  somMethodTab* mtab;
  somMethodTabList* next;
};
using somMethodTabs = somMethodTabList*;

/// The runtime's environment record; handed through every method unchanged.
struct Environment {
  std::int32_t _major;
  void* exception;
};

/// The environment for callers that have none of their own.
Environment* somGetGlobalEnvironment();

/// Every class-data record begins with the class object.
struct somClassDataStructure {
  SOMClass* classObject;
};

/// Every auxiliary class-data record begins with these two fields.
struct somCClassDataStructure {
  somMethodTabs parentMtab;
  somDToken instanceDataToken;
};

/// Describes how a method's arguments are laid out for an apply stub.
struct somMethodInfo {
  std::uint32_t callType;
  std::int32_t va_listSize;
  std::int32_t* float_map;
};

/// The redispatch and apply stubs of a method, with their method info.
struct somApRdInfo {
  somMethodPtr rdStub;
  somMethodPtr apStub;
  somMethodInfo* stubInfo;
};

/// A method that a class introduces.
struct somStaticMethod_t {
  somMToken* classData;        ///< where the runtime writes the method's token
  somId* methodId;             ///< the plain name, e.g. "ActivateFrame"
  somId* methodDescriptor;     ///< e.g. "::STovelPart::ActivateFrame"
  somMethodPtr method;         ///< the implementation
  somMethodPtr redispatchStub; ///< somNoStubMarker() when the class supplies none
  somMethodPtr applyStub;      ///< null, or points at a somApRdInfo
};

/// An inherited method that a class overrides, found by its plain name.
struct somOverrideMethod_t {
  somId* methodId;
  somMethodPtr method;
};

/// The static description of a class, handed to somBuildClass.
struct somStaticClassInfo {
  std::uint32_t layoutVersion;
  std::uint32_t numStaticMethods;
  std::uint32_t numStaticOverrides;
  std::uint32_t numNonInternalData;
  std::uint32_t numProcMethods;
  std::uint32_t numVarargsFuncs;
  std::uint32_t majorVersion;
  std::uint32_t minorVersion;
  std::uint32_t instanceDataSize;
  std::uint32_t maxMethods;
  std::uint32_t numParents;
  somId classId;
  somId explicitMetaId;
  std::int32_t implicitParentMeta;
  somId* parents;
  somClassDataStructure* cds;
  somCClassDataStructure* ccds;
  somStaticMethod_t* smt;
  somOverrideMethod_t* omt;
  char* nitReferenceBase;
  void* nit;
  void* pmt;
  void* vft;
  void* cif;
  std::int32_t dataAlignment;
};

/// The layout version of somStaticClassInfo that somBuildClass reads.
inline constexpr std::uint32_t somStaticClassInfoLayout = 2;

/// The root of every object: the pointer to its class's method table.
class SOMObject {
public:
  somMethodTab* mtab;

  /// Sets up the instance data; the runtime calls it when it creates an object.
  void somInit();
  /// Tears down the instance data; the runtime calls it before freeing.
  void somUninit();
  /// The object's class.
  SOMClass* somGetClass();
};

/// The class data of SOMObject: its two methods.
struct SOMObjectClassDataStructure {
  SOMClass* classObject;
  somMToken somInit;
  somMToken somUninit;
};
extern SOMObjectClassDataStructure SOMObjectClassData;
extern somCClassDataStructure SOMObjectCClassData;
using somTD_SOMObject_somInit = void (*)(SOMObject* somSelf);
using somTD_SOMObject_somUninit = void (*)(SOMObject* somSelf);

/// Builds SOMObject (once); answers its class object.
SOMClass* SOMObjectNewClass(std::int32_t majorVersion, std::int32_t minorVersion);

/// Builds the class that `info` describes and answers it. `inheritVars` must
/// be 1 (instance data of the parents is inherited). The caller's versions
/// must not ask for a major version other than the description's (0 asks for
/// any) or a higher minor version.
///
/// Calling it again for a class that is already built answers the existing
/// class. Fails, answering null and writing the reason to stderr, when the
/// description is malformed (layout version, counts over maxMethods, more
/// than one parent), the parent is not built, an override names a method the
/// parent does not have, or the versions do not fit.
SOMClass* somBuildClass(std::int32_t inheritVars, somStaticClassInfo* info,
                        std::int32_t majorVersion, std::int32_t minorVersion);

/// The built class named `name`, or null.
SOMClass* somFindClass(const char* name);

/// The class's name, e.g. "STovelPart".
const char* somGetClassName(const SOMClass* cls);

/// The class's parent, or null for SOMObject.
SOMClass* somGetParentClass(const SOMClass* cls);

/// True when `cls` is `ancestor` or derives from it.
bool somIsDescendedFrom(const SOMClass* cls, const SOMClass* ancestor);

/// The size of an object of the class, all instance data included.
std::size_t somGetInstanceSize(const SOMClass* cls);

/// The token that locates the class's own instance data in its objects.
somDToken somGetInstanceDataToken(const SOMClass* cls);

/// The number of objects of the class (not of subclasses) alive now.
std::size_t somGetLiveObjectCount(const SOMClass* cls);

/// Allocates a zeroed object of `cls` and calls somInit through it.
/// Raises std::bad_alloc when memory runs out.
SOMObject* somNew(SOMClass* cls);

/// Calls somUninit through the object and frees it; null is ignored.
void somFree(SOMObject* obj);

/// The implementation that `obj`'s class has for `token`.
/// Asserts that the object's class has the method.
inline somMethodPtr somResolve(const SOMObject* obj, somMToken token) {
  assert(obj && token && "somResolve needs an object and a built token");
  assert(somIsDescendedFrom(obj->mtab->classObject, token->introducer) &&
         "the object's class does not have this method");
  return obj->mtab->entries()[token->slot];
}

/// The implementation that `cls` has for `token`, or null if it has none.
somMethodPtr somClassResolve(const SOMClass* cls, somMToken token);

/// The instance data of the class that `token` belongs to, inside `obj`.
/// Asserts that the object is of that class or a subclass.
void* somDataResolve(const SOMObject* obj, somDToken token);

/// The implementation of `token` in parent number `parentNumber` (from 1) of
/// the list `parentMtabs`: the implementation a class overrides.
/// Asserts that such a parent exists and has the method.
somMethodPtr somParentNumResolve(somMethodTabs parentMtabs, int parentNumber, somMToken token);

/// The plain name of the method that `token` names.
const char* somGetMethodName(somMToken token);

/// Forgets the classes whose class-data records lie in the loaded module that
/// contains `addressInModule`, so that the module can be unloaded. Fails
/// (answers false, forgets nothing) while any object of such a class is alive
/// or a class outside the module derives from one inside.
bool somUnregisterModuleClasses(const void* addressInModule);

/// Trace level: trace lines are printed only while it is above 0. Read on
/// every call. Set when the runtime loads from the environment variable
/// SOM_TRACELEVEL, which must be a whole decimal number in the range of int
/// (an optional sign, then digits, nothing else); other text leaves the level
/// at 0 and writes one warning line to stderr. Unset or empty means 0.
extern "C" int SOM_TraceLevel;

/// Sets SOM_TraceLevel after writing out the trace lines buffered so far.
void somSetTraceLevel(int level);

/// printf-style output to the runtime's trace stream; answers the count of
/// characters written, or a negative value on an output error.
///
/// On a terminal every line goes out at once. Otherwise lines are buffered
/// and written when the buffer fills, at somFlushTrace, when the level or the
/// stream changes (somSetTraceLevel, somSetTraceStream, or a changed
/// SOM_TraceLevel seen at the next line) and at exit, normal or with an
/// error status (`exit`, or a return from `main`); lines buffered when the
/// process is killed or aborts are lost. A stream other than stderr keeps the
/// buffering stdio gives it; stderr, which stdio leaves unbuffered, gets a
/// buffer of the runtime's. An output error of a buffered line shows at the
/// next flush.
int somPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Writes out the buffered trace lines and flushes the trace stream; answers
/// false on an output error. Code that writes to the trace stream by other
/// means (error messages on stderr) calls it first, so lines stay in order.
bool somFlushTrace();

/// Sends trace output to `stream` (stderr by default) after writing out the
/// lines buffered for the previous one; answers the previous stream.
/// `stream` must stay open while it is in use.
std::FILE* somSetTraceStream(std::FILE* stream);
