//===- part/BaseClassHost.h - The host side of the part base classes ------===//
///
/// \file
/// What the framework and the tests, not a part, call on the base classes:
/// binding an object to its framework-side proxy, and observing every call
/// that reaches a base implementation. The base implementations report to
/// the observer through kv_detail::answerBaseCall.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "part/KV_Object.h"

#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

/// Sets the framework-side proxy that GetProxy answers; the framework calls
/// it once, when it makes the proxy for a new object.
void KV_ObjectSetProxy(KV_Object* object, KVLPart* proxy);

/// One call that reached a base implementation of this layer's classes.
/// Arguments are kept as their bits (pointers as addresses, integers
/// zero- or sign-extended) so that a test can see that they arrived unchanged.
struct KVBaseCall {
  const char* className;
  const char* method;
  SOMObject* self;
  Environment* ev;
  std::vector<std::uintptr_t> args;
  /// What the base implementation answers; a hook may replace it, and the
  /// base implementation then answers the replacement.
  std::uintptr_t result;
};

using KVBaseCallHook = std::function<void(KVBaseCall&)>;

/// Installs `hook`, called for every call that reaches a base implementation
/// (none is installed by default); an empty hook removes it. Answers the
/// hook it replaces.
KVBaseCallHook KVSetBaseCallHook(KVBaseCallHook hook);

namespace kv_detail {

/// The installed hook, or null: base implementations test this pointer
/// inline, so a call costs nothing more while no hook is installed.
extern const KVBaseCallHook* installedBaseCallHook;

template <class T> std::uintptr_t encodeArg(T value) {
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<std::uintptr_t>(value);
  else
    return static_cast<std::uintptr_t>(value);
}

template <class R> R decodeResult(std::uintptr_t bits) {
  if constexpr (std::is_void_v<R>)
    return;
  else if constexpr (std::is_pointer_v<R>)
    return reinterpret_cast<R>(bits);
  else
    return static_cast<R>(bits);
}

/// Hands one base call to the installed hook; answers the result it left.
/// Out of line, so that a base implementation without a hook does no more
/// than test the pointer.
template <class... A>
[[gnu::noinline, gnu::cold]] std::uintptr_t
reportBaseCall(const char* className, const char* method, SOMObject* self, Environment* ev,
               std::uintptr_t answer, A... args) {
  KVBaseCall call{className, method, self, ev, {encodeArg(args)...}, answer};
  (*installedBaseCallHook)(call);
  return call.result;
}

/// Reports a base call to the hook, if one is installed, and answers what the
/// hook left as result.
template <class R, class... A>
R answerBaseCall(const char* className, const char* method, SOMObject* self, Environment* ev,
                 std::uintptr_t answer, A... args) {
  if (installedBaseCallHook) [[unlikely]]
    answer = reportBaseCall(className, method, self, ev, answer, args...);
  return decodeResult<R>(answer);
}

} // namespace kv_detail
