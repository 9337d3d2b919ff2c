//===- support/GappedVector.h - An array whose removals leave gaps --------===//
///
/// \file
/// The host's one gapped vector: elements in order in one array, where a
/// removal leaves a gap instead of moving what follows, so that removing
/// costs the same anywhere, and the gaps are closed at once when they come
/// to more than half the array. Walking it reads memory in order. Gaps at
/// the back are dropped at once, and the place of the first element is
/// kept, so that removing from either end over and over costs no walk.
///
/// `Gaps` tells and makes a gap: `static bool IsGap(const T&)` and `static
/// void MarkGap(T&)`, which may keep part of the element (a key that keeps
/// the array sorted for a binary search, say).
///
/// Invariants (checked by CheckInvariants):
///  [G1] fGaps is the number of gaps in fSlots, at most half its length.
///  [G2] The slots before fFront are gaps, and fSlots[fFront] is an element
///       (fFront is the length when there is none).
///  [G3] The last slot, if any, holds an element.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <span>
#include <vector>

template <class T, class Gaps> class GappedVector {
public:
  /// The number of elements, gaps left out.
  std::size_t Count() const { return fSlots.size() - fGaps; }
  /// One past the last place; every place of an element is below it.
  std::size_t End() const { return fSlots.size(); }
  /// Every slot, gaps included, in order (for a binary search over a key
  /// that gaps keep).
  std::span<const T> Slots() const { return fSlots; }
  const T& operator[](std::size_t at) const { return fSlots[at]; }
  T& operator[](std::size_t at) { return fSlots[at]; }

  /// The place of the first element, or End() when there is none ([G2]).
  std::size_t Front() const { return fFront; }
  /// The place of the first element at or after `from`, or End().
  std::size_t ElementAtOrAfter(std::size_t from) const {
    while (from < fSlots.size() && Gaps::IsGap(fSlots[from]))
      ++from;
    return from;
  }

  /// Appends `element` (not a gap).
  void PushBack(const T& element) {
    fSlots.push_back(element); // [G2]: with no element there were no slots ([G3]), fFront 0
  }
  /// Puts `element` (not a gap) at place `at`, moving the slots from there
  /// on one place up.
  void InsertAt(std::size_t at, const T& element) {
    fSlots.insert(fSlots.begin() + static_cast<std::ptrdiff_t>(at), element);
    if (at <= fFront)
      fFront = at; // [G2]: before the first element, or where it was
  }

  /// Makes the element at `at` a gap. Gaps at the back go at once ([G3]);
  /// once gaps are more than half, every gap is closed ([G1]), and
  /// `moved(element, from, to)` is called for each element that moves.
  template <class Moved> void Remove(std::size_t at, Moved moved) {
    assert(at < fSlots.size() && !Gaps::IsGap(fSlots[at]) && "GappedVector::Remove: an element");
    Gaps::MarkGap(fSlots[at]);
    ++fGaps;
    while (!fSlots.empty() && Gaps::IsGap(fSlots.back())) {
      fSlots.pop_back();
      --fGaps;
    }
    fFront = ElementAtOrAfter(std::min(fFront, fSlots.size()));
    if (2 * fGaps > fSlots.size())
      Compact(moved);
  }

  void Reserve(std::size_t count) { fSlots.reserve(count); }
  /// Whether adding one element may move the array.
  bool IsFull() const { return fSlots.size() == fSlots.capacity(); }

  /// Asserts [G1] to [G3].
  void CheckInvariants() const {
    const std::size_t gaps = static_cast<std::size_t>(std::count_if(
        fSlots.begin(), fSlots.end(), [](const T& slot) { return Gaps::IsGap(slot); }));
    assert(gaps == fGaps && 2 * fGaps <= fSlots.size() &&
           "[G1] fGaps counts the gaps, at most half");
    assert(fFront == ElementAtOrAfter(0) && "[G2] fFront is the first element's place");
    assert((fSlots.empty() || !Gaps::IsGap(fSlots.back())) &&
           "[G3] the last slot holds an element");
    (void)gaps;
  }

private:
  template <class Moved> void Compact(Moved moved) {
    std::size_t kept = 0;
    for (std::size_t at = fFront; at < fSlots.size(); ++at) {
      if (Gaps::IsGap(fSlots[at]))
        continue;
      if (kept != at)
        moved(fSlots[at], at, kept);
      fSlots[kept++] = fSlots[at];
    }
    fSlots.resize(kept);
    fGaps = 0;
    fFront = 0;
  }

  std::vector<T> fSlots;
  std::size_t fGaps = 0;
  std::size_t fFront = 0;
};
