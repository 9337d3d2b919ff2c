//===- part/MethodTable.h - What one method table row generates -----------===//
///
/// \file
/// Each class of this layer lists its new methods once, as rows of an X-macro
/// table: X(Class, Result, Name, (parameters), (arguments), neutralAnswer).
/// From that one table come the class-data token fields, the procedure types
/// somTD_<Class>_<Name>, the member functions that dispatch through the
/// object, the traits that let a subclass forward an override in one line,
/// and the base implementations.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "runtime/som.h"

/// Splices a parenthesised parameter or argument list after a leading one.
#define KV_TAIL(...) __VA_OPT__(, ) __VA_ARGS__

#define KV_TOKEN_FIELD(Class, R, Name, Params, Args, Neutral) somMToken Name;

// The method tables and the macros over them keep their columns.
// clang-format off
#define KV_PROC_TYPE(Class, R, Name, Params, Args, Neutral)                     \
  using somTD_##Class##_##Name = R (*)(Class * somSelf, Environment * ev KV_TAIL Params);

/// A member that calls the method through the object, so an override runs.
#define KV_DISPATCH_MEMBER(Class, R, Name, Params, Args, Neutral)               \
  R Name(Environment* ev KV_TAIL Params) {                                      \
    return reinterpret_cast<somTD_##Class##_##Name>(                            \
        somResolve(this, Class##ClassData.Name))(this, ev KV_TAIL Args);        \
  }

/// Names one method for code that handles methods generically.
#define KV_METHOD_TRAITS(Class, R, Name, Params, Args, Neutral)                 \
  struct Class##Method_##Name {                                                 \
    using Proc = somTD_##Class##_##Name;                                        \
    static constexpr const char* kName = #Name;                                 \
    static somMToken Token() { return Class##ClassData.Name; }                  \
  };
// clang-format on

/// SOMObject's two methods, named as the generated traits name the others.
struct SOMObjectMethod_somInit {
  using Proc = somTD_SOMObject_somInit;
  static constexpr const char* kName = "somInit";
  static somMToken Token() { return SOMObjectClassData.somInit; }
};
struct SOMObjectMethod_somUninit {
  using Proc = somTD_SOMObject_somUninit;
  static constexpr const char* kName = "somUninit";
  static somMToken Token() { return SOMObjectClassData.somUninit; }
};

/// An override of `Method` that only traces and hands the call to the
/// parent's implementation, with every argument unchanged, answering its
/// result. `ClassData` is the overriding class's auxiliary class data; `Trace`
/// is called as Trace(Line, Method::kName) while SOM_TraceLevel is above 0.
/// `Call` has the procedure type of the class that introduced the method.
/// BindParent, called once the class is built, resolves the parent's
/// implementation; from then on a call without tracing is one jump.
template <class Method, const somCClassDataStructure& ClassData, void (*Trace)(int, const char*),
          int Line, class Proc = typename Method::Proc>
struct KVForwarder;
template <class Method, const somCClassDataStructure& ClassData, void (*Trace)(int, const char*),
          int Line, class R, class Self, class... A>
struct KVForwarder<Method, ClassData, Trace, Line, R (*)(Self*, Environment*, A...)> {
  static R Call(Self* somSelf, Environment* ev, A... args) {
    if (SOM_TraceLevel > 0) [[unlikely]]
      return TracedCall(somSelf, ev, args...);
    return sParent(somSelf, ev, args...);
  }
  [[gnu::noinline, gnu::cold]] static R TracedCall(Self* somSelf, Environment* ev, A... args) {
    Trace(Line, Method::kName);
    return sParent(somSelf, ev, args...);
  }
  static somMethodPtr Entry() { return reinterpret_cast<somMethodPtr>(&Call); }
  static void BindParent() {
    sParent = reinterpret_cast<typename Method::Proc>(
        somParentNumResolve(ClassData.parentMtab, 1, Method::Token()));
  }
  static inline typename Method::Proc sParent = nullptr;
};
