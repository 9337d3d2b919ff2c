//===- support/SelfCheck.h - Invariants checked after each change ---------===//
///
/// \file
/// With the compile definition KELVORA_CHECK_INVARIANTS a module checks its
/// invariants itself after each change it makes (`CheckAfterChange(*this,
/// size)`); without it the call compiles to nothing. A check walks the whole
/// object, so objects larger than kSelfCheckedSize are left to the tests'
/// own calls: checking one after each of its changes would make filling it
/// quadratic.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>

inline constexpr std::size_t kSelfCheckedSize = 1024;

/// Calls `checked.CheckInvariants()` when KELVORA_CHECK_INVARIANTS is set and
/// `size` (the object's element count) is at most kSelfCheckedSize.
template <class Checked>
inline void CheckAfterChange([[maybe_unused]] const Checked& checked,
                             [[maybe_unused]] std::size_t size) {
#ifdef KELVORA_CHECK_INVARIANTS
  if (size <= kSelfCheckedSize)
    checked.CheckInvariants();
#endif
}
