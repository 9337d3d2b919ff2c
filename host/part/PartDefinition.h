//===- part/PartDefinition.h - A part class from one table ----------------===//
///
/// \file
/// A part lists the methods of its class once, in one table macro, and gets
/// the rest from it: the class with a dispatching member for each new method,
/// the class-data records, the exported `<Class>NewClass` entry the loader
/// calls, the new-method and override tables, the forwarders and the class
/// description handed to the runtime.
///
///     // The class's one table (each line but the last ends with a backslash).
///     #define MYPART_METHODS(NEW, OVERRIDE, FORWARD)
///       NEW(void, Flash, (KVLFrame * frame), (frame))
///       OVERRIDE(somInit)
///       OVERRIDE(Draw)
///       OVERRIDE(CloseDisplayFrame, RemoveDisplayFrame)
///       FORWARD(FacetAdded)
///
///     struct MyPartData { ... };                  // the instance data
///     KV_PART_CLASS(MyPart, KV_Part, MyPartData, MYPART_METHODS)
///     ...                                         // the implementations
///     KV_PART_DEFINE(MyPart, MYPART_METHODS)      // after them, at file scope
///
/// Rows:
///  - `NEW(Result, Name, (parameters), (arguments))` introduces a method. Its
///    implementation is `Result Name(MyPart* somSelf, Environment* ev, ...)`;
///    callers call it through the object, `part->Name(ev, ...)`.
///  - `OVERRIDE(Name)` overrides an inherited method (of KV_Part or a class
///    above it, named in namespace kv_method) with the function `Name`;
///    `OVERRIDE(Name, Function)` with another function. The function's first
///    parameter may be the part's own class or any class above it; the others
///    are the method's own.
///  - `FORWARD(Name)` overrides a method taking an Environment with one that
///    only hands the call to the parent's implementation, arguments unchanged,
///    and prints a trace line naming the class and method while
///    SOM_TraceLevel is above 0.
///
/// Each name appears in one row only (checked when compiling); an OVERRIDE or
/// FORWARD row naming no inherited method does not compile. The instance
/// data is the struct KV_PART_CLASS names, reached with
/// `MyPart::DataOf(somSelf)` (zeroed before somInit runs); an
/// implementation calls the method it overrides with
/// `MyPart::CallParent<kv_method::Name>(somSelf, ev, ...)`. The module
/// exports only `MyPartNewClass`; build it with kelvora_part() (hidden
/// visibility), whose CLASS names `MyPart`.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "part/KV_Part.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#define KV_PART_EXPORT __attribute__((visibility("default")))

/// Every inherited method a part may override, by its plain name, as the
/// traits of MethodTable.h: kv_method::Draw is KV_PartMethod_Draw.
namespace kv_method {
#define KV_NAME_METHOD(Class, R, Name, Params, Args, Neutral) using Name = Class##Method_##Name;
KV_OBJECT_METHODS(KV_NAME_METHOD)
KV_REFCNTOBJECT_METHODS(KV_NAME_METHOD)
KV_PERSISTENTOBJECT_METHODS(KV_NAME_METHOD)
KV_PART_METHODS(KV_NAME_METHOD)
#undef KV_NAME_METHOD
using somInit = SOMObjectMethod_somInit;
using somUninit = SOMObjectMethod_somUninit;
} // namespace kv_method

namespace kv_detail {

/// A runtime id (a pointer to a pointer to the text) whose text lives in the
/// object: a class's ids live in its module as long as the class does.
template <std::size_t N> struct StaticId {
  constexpr StaticId(const char (&name)[N]) {
    for (std::size_t i = 0; i < N; ++i)
      text[i] = name[i];
  }
  /// The descriptor "::Class::Method".
  template <std::size_t C, std::size_t M>
  constexpr StaticId(const char (&className)[C], const char (&method)[M]) {
    std::size_t at = 0;
    for (std::string_view part : {std::string_view("::"), std::string_view(className, C - 1),
                                  std::string_view("::"), std::string_view(method, M)})
      for (char c : part)
        text[at++] = c;
  }
  StaticId(const StaticId&) = delete;
  StaticId& operator=(const StaticId&) = delete;

  somId* Id() { return &id; }

  char text[N] = {};
  somString string = text;
  somId id = &string;
};
template <std::size_t N> StaticId(const char (&)[N]) -> StaticId<N>;
template <std::size_t C, std::size_t M>
StaticId(const char (&)[C], const char (&)[M]) -> StaticId<C + M + 3>;

/// True when no name appears twice.
constexpr bool AreDistinct(std::initializer_list<std::string_view> names) {
  for (const std::string_view* a = names.begin(); a != names.end(); ++a)
    for (const std::string_view* b = a + 1; b != names.end(); ++b)
      if (*a == *b)
        return false;
  return true;
}

/// The file name without its folders, for trace lines.
constexpr const char* BaseName(const char* path) {
  const char* name = path;
  for (const char* at = path; *at; ++at)
    if (*at == '/')
      name = at + 1;
  return name;
}

} // namespace kv_detail

// The row macros keep their columns.
// clang-format off
#define KV_PD_SKIP(...)
/// The first of the arguments: an OVERRIDE row's function, or its name.
#define KV_PD_FIRST(First, ...) First
#define KV_PD_ONE(...) +1
#define KV_PD_NEW_NAME(R, Name, Params, Args) std::string_view(#Name),
#define KV_PD_NAME(Name, ...) std::string_view(#Name),

#define KV_PD_TOKEN_FIELD(R, Name, Params, Args) somMToken Name;

/// A new method's traits, as MethodTable.h names them, and the member that
/// calls it through the object, so a subclass's override runs.
#define KV_PD_MEMBER(R, Name, Params, Args)                                     \
  struct Method_##Name {                                                        \
    using Proc = R (*)(KvSelf * somSelf, Environment * ev KV_TAIL Params);      \
    static constexpr const char* kName = #Name;                                 \
    static somMToken Token() { return KvClassData().Name; }                     \
  };                                                                            \
  R Name(Environment* ev KV_TAIL Params) {                                      \
    return reinterpret_cast<Method_##Name::Proc>(somResolve(this, KvClassData().Name))( \
        this, ev KV_TAIL Args);                                                 \
  }

/// Declares the part class `Class` derived from `Parent` (KV_Part or a class
/// derived from it that a definition of this kind describes), with instance
/// data `Data`, from the table `TABLE` (see the file comment).
#define KV_PART_CLASS(Class, Parent, Data, TABLE)                               \
  class Class;                                                                  \
  /** The class object, then one token per new method, in table order. */    \
  struct Class##ClassDataStructure : somClassDataStructure {                    \
    TABLE(KV_PD_TOKEN_FIELD, KV_PD_SKIP, KV_PD_SKIP)                            \
  };                                                                            \
  extern Class##ClassDataStructure Class##ClassData;                            \
  extern somCClassDataStructure Class##CClassData;                              \
  /** Builds the class (its parent first) once; answers it, or null when the */ \
  /** runtime refuses the description (the reason goes to stderr). */          \
  extern "C" KV_PART_EXPORT SOMClass* Class##NewClass(std::int32_t majorVersion, \
                                                      std::int32_t minorVersion); \
  class Class : public Parent {                                                 \
  public:                                                                       \
    using KvSelf = Class;                                                       \
    using InstanceData = Data;                                                  \
    static constexpr char KvClassName[] = #Class;                               \
    static constexpr char KvParentName[] = #Parent;                             \
    static SOMClass* KvBuildParent() { return Parent##NewClass(0, 0); }         \
    static Class##ClassDataStructure& KvClassData() { return Class##ClassData; } \
    /** The class's own instance data inside `object`. */                      \
    static InstanceData* DataOf(const SOMObject* object) {                      \
      return static_cast<InstanceData*>(                                        \
          somDataResolve(object, Class##CClassData.instanceDataToken));         \
    }                                                                           \
    /** Calls the parent's implementation of `Method` with `args`. */          \
    template <class Method, class... A> static auto CallParent(A... args) {     \
      return reinterpret_cast<typename Method::Proc>(                           \
          somParentNumResolve(Class##CClassData.parentMtab, 1, Method::Token()))(args...); \
    }                                                                           \
    TABLE(KV_PD_MEMBER, KV_PD_SKIP, KV_PD_SKIP)                                 \
  };

#define KV_PD_NEW_IDS(R, Name, Params, Args)                                    \
  constinit kv_detail::StaticId kvId_##Name{#Name};                                       \
  constinit kv_detail::StaticId kvDescriptor_##Name{KvSelf::KvClassName, #Name};
#define KV_PD_OVERRIDE_ID(Name, ...) constinit kv_detail::StaticId kvId_##Name{#Name};
#define KV_PD_FORWARD_ID(Name) constinit kv_detail::StaticId kvId_##Name{#Name};

#define KV_PD_NEW_ENTRY(R, Name, Params, Args)                                  \
  kvNewMethods[newAt++] = {&KvSelf::KvClassData().Name, kvId_##Name.Id(),       \
                           kvDescriptor_##Name.Id(),                            \
                           somTypedEntry<KvSelf::Method_##Name::Proc, &Name>::Entry(), \
                           somNoStubMarker(), nullptr};
#define KV_PD_OVERRIDE_ENTRY(Name, ...)                                         \
  kvOverrides[overrideAt++] = {                                                 \
      kvId_##Name.Id(),                                                         \
      somTypedEntry<kv_method::Name::Proc, &KV_PD_FIRST(__VA_ARGS__ __VA_OPT__(,) Name)>::Entry()};
#define KV_PD_FORWARD_ENTRY(Name)                                               \
  kvOverrides[overrideAt++] = {kvId_##Name.Id(), kvForward<kv_method::Name>::Entry()};
#define KV_PD_BIND(Name) kvForward<kv_method::Name>::BindParent();

/// Defines what KV_PART_CLASS declared: the class-data records, the ids and
/// tables the runtime reads, the class description and `Class##NewClass`.
/// Write it at file scope, after the implementations the table names.
#define KV_PART_DEFINE(Class, TABLE)                                            \
  Class##ClassDataStructure Class##ClassData;                                   \
  somCClassDataStructure Class##CClassData;                                     \
  namespace Class##Definition {                                                 \
  using KvSelf = Class;                                                         \
  constexpr const char* kvSourceFile = kv_detail::BaseName(__FILE__);          \
  void kvTrace(int line, const char* method) {                                  \
    if (SOM_TraceLevel > 0)                                                     \
      somPrintf("\"%s\": %d:\tIn %s:%s \n", kvSourceFile, line, KvSelf::KvClassName, \
                method);                                                        \
  }                                                                             \
  /* A forwarder's trace names the line of the definition. */                  \
  template <class Method>                                                       \
  using kvForward = KVForwarder<Method, Class##CClassData, kvTrace, __LINE__>;  \
  static_assert(kv_detail::AreDistinct({TABLE(KV_PD_NEW_NAME, KV_PD_NAME, KV_PD_NAME)}), \
                "each method of " #Class " has one row in its table");          \
  constexpr std::uint32_t kvNewCount = 0 TABLE(KV_PD_ONE, KV_PD_SKIP, KV_PD_SKIP); \
  constexpr std::uint32_t kvOverrideCount = 0 TABLE(KV_PD_SKIP, KV_PD_ONE, KV_PD_ONE); \
  constinit kv_detail::StaticId kvClassId{KvSelf::KvClassName};                           \
  constinit kv_detail::StaticId kvParentId{KvSelf::KvParentName};                         \
  constinit somId kvParents[] = {&kvParentId.string};                                          \
  TABLE(KV_PD_NEW_IDS, KV_PD_OVERRIDE_ID, KV_PD_FORWARD_ID)                     \
  /* Filled by Class##NewClass: the entries are casts, made at run time. */    \
  somStaticMethod_t kvNewMethods[kvNewCount + 1];                               \
  somOverrideMethod_t kvOverrides[kvOverrideCount + 1];                         \
  constinit somStaticClassInfo kvInfo = {                                                 \
      .layoutVersion = somStaticClassInfoLayout,                                \
      .numStaticMethods = kvNewCount,                                           \
      .numStaticOverrides = kvOverrideCount,                                    \
      .numNonInternalData = 0,                                                  \
      .numProcMethods = 0,                                                      \
      .numVarargsFuncs = 0,                                                     \
      .majorVersion = 0,                                                        \
      .minorVersion = 0,                                                        \
      .instanceDataSize = sizeof(KvSelf::InstanceData),                         \
      .maxMethods = kvNewCount,                                                 \
      .numParents = 1,                                                          \
      .classId = &kvClassId.string,                                             \
      .explicitMetaId = nullptr,                                                \
      .implicitParentMeta = 1,                                                  \
      .parents = kvParents,                                                     \
      .cds = &Class##ClassData,                                                 \
      .ccds = &Class##CClassData,                                               \
      .smt = kvNewMethods,                                                      \
      .omt = kvOverrides,                                                       \
      .nitReferenceBase = nullptr,                                              \
      .nit = nullptr,                                                           \
      .pmt = nullptr,                                                           \
      .vft = nullptr,                                                           \
      .cif = nullptr,                                                           \
      .dataAlignment = 0,                                                       \
  };                                                                            \
  }                                                                             \
  SOMClass* Class##NewClass(std::int32_t majorVersion, std::int32_t minorVersion) { \
    using namespace Class##Definition;                                          \
    if (!KvSelf::KvBuildParent())                                               \
      return nullptr;                                                           \
    [[maybe_unused]] std::size_t newAt = 0, overrideAt = 0;                     \
    TABLE(KV_PD_NEW_ENTRY, KV_PD_OVERRIDE_ENTRY, KV_PD_FORWARD_ENTRY)           \
    SOMClass* built = somBuildClass(1, &kvInfo, majorVersion, minorVersion);    \
    if (built) {                                                                \
      TABLE(KV_PD_SKIP, KV_PD_SKIP, KV_PD_BIND)                                 \
    }                                                                           \
    return built;                                                               \
  }
// clang-format on
