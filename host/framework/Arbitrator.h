//===- framework/Arbitrator.h - The focus arbitrator ----------------------===//
///
/// \file
/// Records one owner frame per focus token and moves foci between frames
/// through the relinquish protocol of the owners' parts (see KVLArbitrator).
///
/// A request asks each other owner of a focus in the set to let go
/// (BeginRelinquishFocus), in the set's order; on a refusal it tells those
/// that agreed (AbortRelinquishFocus) and moves nothing; else the whole set
/// moves to the requester first and each owner that agreed is told
/// (CommitRelinquishFocus), in the same order.
///
/// The framework itself can hold a focus (HoldFocusForFramework): a held
/// focus has no owner frame and never lets go, so every request that
/// includes it is refused until ReleaseHeldFocus.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/KVLArbitrator.h"

#include <map>
#include <set>

struct Environment;

class Arbitrator : public KVLArbitrator {
public:
  /// An arbitrator with every focus free; it calls parts with
  /// `environment` (the session's), which must outlive it.
  explicit Arbitrator(Environment* environment);
  ~Arbitrator() override;

  /// A null `focusSet` asks for nothing and is granted; a null `frame` is
  /// refused, asking nobody.
  KVLBoolean RequestFocusSet(KVLFocusSet* focusSet, KVLFrame* frame) override;
  /// A null `focusSet` or `frame` frees nothing.
  void RelinquishFocusSet(KVLFocusSet* focusSet, KVLFrame* frame) override;
  KVLFrame* GetFocusOwner(KVLTypeToken focus) override;

  /// Makes the framework hold `focus`: its owner frame, if any, loses it
  /// (the owner's part gets CommitRelinquishFocus with a null proposed
  /// frame), GetFocusOwner answers null, and every request that includes it
  /// is refused until ReleaseHeldFocus. Holding a held focus again does
  /// nothing.
  void HoldFocusForFramework(KVLTypeToken focus);
  /// Makes a held focus free again; a focus not held is left as it is.
  void ReleaseHeldFocus(KVLTypeToken focus);
  /// Whether the framework holds `focus`.
  bool IsHeldByFramework(KVLTypeToken focus) const;

  /// Frees every focus `frame` owns, notifying nobody. A frame's destructor
  /// calls it, so that no focus is ever owned by a frame that is gone.
  void ForgetFrame(KVLFrame* frame);

  /// Asserts the arbitrator's invariants ([A1], [A2]); [A3] and [A4], about
  /// a request's calls, are for tests to watch.
  void CheckInvariants() const;

private:
  Environment* fEnvironment;
  std::map<KVLTypeToken, KVLFrame*> fOwners;
  std::set<KVLTypeToken> fHeld;
};
