//===- support/ScopeExit.h - Run a cleanup however a scope is left --------===//
///
/// \file
/// `ScopeExit cleanup([&] { ... });` runs the lambda when `cleanup` goes out
/// of scope, by return or by exception, unless Dismiss() was called. The
/// lambda must not raise: it may run while an exception unwinds.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <utility>

template <class Cleanup> class [[nodiscard]] ScopeExit {
public:
  explicit ScopeExit(Cleanup cleanup) : fCleanup(std::move(cleanup)) {}
  ~ScopeExit() {
    if (fArmed)
      fCleanup();
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

  /// The cleanup will not run.
  void Dismiss() { fArmed = false; }

private:
  Cleanup fCleanup;
  bool fArmed = true;
};
