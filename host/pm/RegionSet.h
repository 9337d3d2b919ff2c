//===- pm/RegionSet.h - Rectangle-set geometry behind HRGN (internal) -----===//
///
/// \file
/// INTERNAL to the pm layer (included only by host/pm/*.cpp): the geometry
/// of a region, without handles. Coordinates are half-open ([x0, x1) x
/// [y0, y1)) and held in 64 bits; the callers keep them within the LONG
/// range.
///
/// A region is kept in a canonical form, so two equal sets have equal
/// representations:
///  (1) the empty set: no bands and an all-zero rectangle;
///  (2) one rectangle: that rectangle, and no bands. Most regions are one
///      rectangle (frame shapes, facet clips), and this form needs no heap
///      memory, so making, copying, cutting and moving them allocates
///      nothing;
///  (3) anything else: no rectangle (all zeros) and y bands sorted bottom to
///      top, not overlapping, each with sorted x spans that neither overlap
///      nor touch, and no two touching bands with the same spans.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <span>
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
  /// The common part of both boxes (possibly empty).
  Box Cut(const Box& other) const;
  bool operator==(const Box&) const = default;
};

enum class SetOp { Or, And, Xor, Diff };

class RegionSet {
public:
  RegionSet() = default;
  /// The union of the boxes; empty boxes add nothing.
  static RegionSet FromBoxes(std::span<const Box> boxes);
  static RegionSet Combine(const RegionSet& a, const RegionSet& b, SetOp op);

  bool Empty() const { return fBands.empty() && fRect.Empty(); }
  /// 1 (RGN_NULL) empty, 2 (RGN_RECT) one rectangle, 3 (RGN_COMPLEX) more.
  int Complexity() const;
  /// The bounding box; all zeros when empty.
  Box Bounds() const;
  bool Contains(std::int64_t x, std::int64_t y) const;
  void Offset(std::int64_t dx, std::int64_t dy);
  /// Disjoint boxes whose union is the region, bottom band first.
  std::vector<Box> Boxes() const;

  /// Calls visit(box) for the non-empty part within `area` of each of the
  /// disjoint boxes that make up the region, bottom band first; allocates
  /// nothing.
  template <class Visit> void ForEachBoxWithin(const Box& area, Visit&& visit) const;

  bool operator==(const RegionSet&) const = default;

private:
  /// Brings a region built as bands into canonical form (1) or (2) when it
  /// is empty or one rectangle.
  void Canonicalise();
  /// The region as bands, whatever its form.
  std::vector<Band> AsBands() const;

  Box fRect{0, 0, 0, 0};    // form (2)
  std::vector<Band> fBands; // form (3)
};

inline Box Box::Cut(const Box& other) const {
  return {x0 > other.x0 ? x0 : other.x0, y0 > other.y0 ? y0 : other.y0,
          x1 < other.x1 ? x1 : other.x1, y1 < other.y1 ? y1 : other.y1};
}

template <class Visit> void RegionSet::ForEachBoxWithin(const Box& area, Visit&& visit) const {
  if (fBands.empty()) {
    const Box part = fRect.Cut(area);
    if (!part.Empty())
      visit(part);
    return;
  }
  for (const Band& band : fBands) {
    if (band.y1 <= area.y0)
      continue;
    if (band.y0 >= area.y1)
      return; // bands are sorted bottom to top
    for (const Span& span : band.spans) {
      const Box part = Box{span.x0, band.y0, span.x1, band.y1}.Cut(area);
      if (!part.Empty())
        visit(part);
    }
  }
}

} // namespace kvpm
