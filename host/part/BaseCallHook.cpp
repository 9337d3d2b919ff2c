//===- part/BaseCallHook.cpp - Observing calls of base implementations ----===//

#include "part/BaseClassHost.h"

#include <utility>

namespace {
KVBaseCallHook& installedHook() {
  // Built on first use, so static initializers elsewhere can already install a hook.
  static KVBaseCallHook hook;
  return hook;
}
} // namespace

const KVBaseCallHook* kv_detail::installedBaseCallHook = nullptr;

KVBaseCallHook KVSetBaseCallHook(KVBaseCallHook hook) {
  KVBaseCallHook previous = std::exchange(installedHook(), std::move(hook));
  // Calling an empty std::function throws, so an empty hook becomes null here and answerBaseCall
  // skips it.
  kv_detail::installedBaseCallHook = installedHook() ? &installedHook() : nullptr;
  return previous;
}
