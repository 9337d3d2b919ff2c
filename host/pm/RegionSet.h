//===- pm/RegionSet.h - Rectangle-set geometry behind HRGN (internal) -----===//
///
/// \file
/// INTERNAL to the pm layer (included only by host/pm/*.cpp): the geometry
/// of a region, without handles. A region is kept in a canonical form: y
/// bands sorted bottom to top, not overlapping, each with sorted x spans that
/// neither overlap nor touch, and no two touching bands with the same spans.
/// Two equal sets therefore have equal representations. Coordinates are
/// half-open ([x0, x1) x [y0, y1)) and held in 64 bits; the callers keep them
/// within the LONG range.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <vector>

namespace kvpm {

struct Span {
  std::int64_t x0, x1;
  bool operator==(const Span&) const = default;
};

struct Band {
  std::int64_t y0, y1;
  std::vector<Span> spans;
  bool operator==(const Band&) const = default;
};

/// A half-open box [x0, x1) x [y0, y1).
struct Box {
  std::int64_t x0, y0, x1, y1;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
  bool operator==(const Box&) const = default;
};

enum class SetOp { Or, And, Xor, Diff };

class RegionSet {
public:
  RegionSet() = default;
  /// The union of the boxes; empty boxes add nothing.
  static RegionSet FromBoxes(const std::vector<Box>& boxes);
  static RegionSet FromBox(const Box& box) { return FromBoxes({box}); }
  static RegionSet Combine(const RegionSet& a, const RegionSet& b, SetOp op);

  bool Empty() const { return bands_.empty(); }
  /// 1 (RGN_NULL) empty, 2 (RGN_RECT) one rectangle, 3 (RGN_COMPLEX) more.
  int Complexity() const;
  /// The bounding box; all zeros when empty.
  Box Bounds() const;
  bool Contains(std::int64_t x, std::int64_t y) const;
  void Offset(std::int64_t dx, std::int64_t dy);
  /// Disjoint boxes whose union is the region, bottom band first.
  std::vector<Box> Boxes() const;
  const std::vector<Band>& Bands() const { return bands_; }

  bool operator==(const RegionSet&) const = default;

private:
  std::vector<Band> bands_;
};

} // namespace kvpm
