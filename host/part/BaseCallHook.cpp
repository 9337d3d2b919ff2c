//===- part/BaseCallHook.cpp - Observing calls of base implementations ----===//

#include "part/MethodTable.h"

#include <utility>

namespace {
KVBaseCallHook& installedHook() {
  static KVBaseCallHook hook;
  return hook;
}
} // namespace

KVBaseCallHook KVSetBaseCallHook(KVBaseCallHook hook) {
  return std::exchange(installedHook(), std::move(hook));
}

const KVBaseCallHook& kv_detail::baseCallHook() { return installedHook(); }
