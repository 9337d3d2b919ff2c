//===- framework/Arbitrator.cpp - The focus arbitrator --------------------===//
//
// Invariants:
//  [A1] fOwners maps a focus only to a non-null frame; a free focus has no
//       entry.
//  [A2] A focus is never both held (fHeld) and owned (fOwners).
//  [A3] A request moves ownership only once every owner asked has agreed, so
//       a refused request leaves fOwners exactly as it was.
//  [A4] The calls of one request on the owners' parts come in one order:
//       BeginRelinquishFocus for each focus of the set that another frame
//       owns, in the set's order; then, on a refusal, AbortRelinquishFocus
//       for those that agreed, in the same order, and nothing more; else
//       ownership of the whole set moves, and CommitRelinquishFocus follows
//       for each agreed focus, in the same order.
//
//===----------------------------------------------------------------------===//

#include "framework/Arbitrator.h"

#include "framework/PartObject.h"
#include "kvl/KVLFocusSet.h"
#include "kvl/KVLFrame.h"
#include "kvl/KVLPart.h"
#include "part/KV_Part.h"
#include "support/SelfCheck.h"

#include <algorithm>
#include <cassert>
#include <vector>

namespace {

/// One focus that a request takes from another frame, whose part agreed.
struct Takeover {
  KVLTypeToken focus;
  KVLFrame* owner;
};

} // namespace

Arbitrator::Arbitrator(Environment* environment) : fEnvironment(environment) {}

Arbitrator::~Arbitrator() = default;

KVLBoolean Arbitrator::RequestFocusSet(KVLFocusSet* focusSet, KVLFrame* frame) {
  if (!frame)
    return kKVLFalse;
  if (!focusSet)
    return kKVLTrue;
  // A held focus never lets go: refuse before asking any part ([A2]).
  if (std::any_of(focusSet->begin(), focusSet->end(),
                  [this](KVLTypeToken focus) { return IsHeldByFramework(focus); }))
    return kKVLFalse;

  Environment* ev = fEnvironment;
  std::vector<Takeover> agreed;
  auto abortAgreed = [&] {
    for (const Takeover& takeover : agreed)
      if (KV_Part* part = PartObjectOf(takeover.owner))
        part->AbortRelinquishFocus(ev, takeover.focus, takeover.owner, frame);
  };
  for (KVLTypeToken focus : *focusSet) {
    KVLFrame* owner = GetFocusOwner(focus);
    if (!owner || owner == frame)
      continue;
    // A frame whose part is gone cannot object.
    KV_Part* part = PartObjectOf(owner);
    if (part && !part->BeginRelinquishFocus(ev, focus, owner, frame)) {
      abortAgreed();
      return kKVLFalse; // nothing has moved ([A3])
    }
    agreed.push_back({focus, owner});
  }

  // Ownership moves before the previous owners are told, so a part that asks
  // the arbitrator while it commits sees the new owner ([A4]).
  for (KVLTypeToken focus : *focusSet)
    fOwners[focus] = frame;
  CheckAfterChange(*this, fOwners.size());
  for (const Takeover& takeover : agreed)
    if (KV_Part* part = PartObjectOf(takeover.owner))
      part->CommitRelinquishFocus(ev, takeover.focus, takeover.owner, frame);
  return kKVLTrue;
}

void Arbitrator::RelinquishFocusSet(KVLFocusSet* focusSet, KVLFrame* frame) {
  if (!focusSet || !frame)
    return;
  for (KVLTypeToken focus : *focusSet)
    if (GetFocusOwner(focus) == frame)
      fOwners.erase(focus); // [A1]: a free focus has no entry
  CheckAfterChange(*this, fOwners.size());
}

KVLFrame* Arbitrator::GetFocusOwner(KVLTypeToken focus) {
  auto owner = fOwners.find(focus);
  return owner == fOwners.end() ? nullptr : owner->second;
}

void Arbitrator::HoldFocusForFramework(KVLTypeToken focus) {
  if (!fHeld.insert(focus).second)
    return;
  auto owner = fOwners.find(focus);
  if (owner == fOwners.end())
    return;
  KVLFrame* previous = owner->second;
  fOwners.erase(owner); // [A2]
  CheckAfterChange(*this, fOwners.size());
  if (KV_Part* part = PartObjectOf(previous))
    part->CommitRelinquishFocus(fEnvironment, focus, previous, nullptr);
}

void Arbitrator::ReleaseHeldFocus(KVLTypeToken focus) { fHeld.erase(focus); }

bool Arbitrator::IsHeldByFramework(KVLTypeToken focus) const { return fHeld.contains(focus); }

void Arbitrator::ForgetFrame(KVLFrame* frame) {
  assert(frame && "only a real frame can be forgotten");
  std::erase_if(fOwners, [frame](const auto& entry) { return entry.second == frame; });
  CheckAfterChange(*this, fOwners.size());
}

void Arbitrator::CheckInvariants() const {
  for ([[maybe_unused]] const auto& [focus, owner] : fOwners) {
    assert(owner && "[A1] an owned focus has an owner frame");
    assert(!fHeld.contains(focus) && "[A2] a held focus has no owner");
  }
}
