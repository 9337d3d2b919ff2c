//===- pm/Region.cpp - Rectangle-set geometry behind HRGN -----------------===//
///
/// \file
/// Boolean operations by a sweep: the y edges of both operands cut the plane
/// into bands in which each operand is a fixed list of x spans; within a band
/// the x edges of both cut the line into pieces that are wholly in or out of
/// each operand. Touching pieces and equal touching bands are merged, and a
/// result of one rectangle (or none) is kept as such: the canonical forms
/// (1) to (3) of RegionSet.h.
///
//===----------------------------------------------------------------------===//
#include "pm/RegionSet.h"

#include <algorithm>

namespace kvpm {
namespace {

// Combine also asks about pieces that lie in neither operand. Every operation answers false for
// those, so the gaps between spans stay out of the result.
bool Apply(SetOp op, bool a, bool b) {
  switch (op) {
  case SetOp::Or: return a || b;
  case SetOp::And: return a && b;
  case SetOp::Xor: return a != b;
  case SetOp::Diff: return a && !b;
  }
  return false;
}

void SortUnique(std::vector<std::int64_t>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Both lists must be sorted with no overlaps, since each is walked once by an index that never
// steps back. For Diff of [0, 10) and [4, 6) the cuts are 0, 4, 6, 10; the middle piece is in both
// operands and drops out, leaving [0, 4) and [6, 10).
std::vector<Span> CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b, SetOp op) {
  std::vector<std::int64_t> xs;
  xs.reserve(2 * (a.size() + b.size()));
  for (const Span& s : a) {
    xs.push_back(s.x0);
    xs.push_back(s.x1);
  }
  for (const Span& s : b) {
    xs.push_back(s.x0);
    xs.push_back(s.x1);
  }
  SortUnique(xs);
  std::vector<Span> out;
  std::size_t ia = 0, ib = 0;
  for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
    const std::int64_t xa = xs[k], xb = xs[k + 1];
    // Spans are half-open, so one that ends exactly at xa no longer covers the piece starting
    // there.
    while (ia < a.size() && a[ia].x1 <= xa)
      ++ia;
    while (ib < b.size() && b[ib].x1 <= xa)
      ++ib;
    // Testing the left end is enough: every span edge is a cut, so a span that holds xa reaches at
    // least to xb.
    const bool inA = ia < a.size() && a[ia].x0 <= xa;
    const bool inB = ib < b.size() && b[ib].x0 <= xa;
    if (!Apply(op, inA, inB))
      continue;
    // Or of [0, 4) and [4, 8) has a cut at 4; extending the last span here gives [0, 8) rather
    // than two touching spans.
    if (!out.empty() && out.back().x1 == xa)
      out.back().x1 = xb;
    else
      out.push_back({xa, xb});
  }
  return out;
}

// Bands must arrive bottom to top, because only the last one is compared. A band without spans is
// dropped and leaves a gap in y, which the y1 == y0 test keeps equal bands from being merged
// across.
void AppendBand(std::vector<Band>& bands, std::int64_t y0, std::int64_t y1,
                std::vector<Span>&& spans) {
  if (spans.empty() || y0 >= y1)
    return;
  if (!bands.empty() && bands.back().y1 == y0 && bands.back().spans == spans) {
    bands.back().y1 = y1;
    return;
  }
  bands.push_back({y0, y1, std::move(spans)});
}

} // namespace

RegionSet RegionSet::FromBoxes(std::span<const Box> boxes) {
  RegionSet r;
  if (boxes.size() == 1) { // a shape's rectangle, form (1) or (2)
    if (!boxes.front().Empty())
      r.fRect = boxes.front();
    return r;
  }
  const auto liveCount =
      std::count_if(boxes.begin(), boxes.end(), [](const Box& b) { return !b.Empty(); });
  if (liveCount <= 1) { // form (1) or (2) at once, without allocating
    for (const Box& b : boxes)
      if (!b.Empty())
        r.fRect = b;
    return r;
  }
  std::vector<const Box*> live;
  std::vector<std::int64_t> ys;
  for (const Box& b : boxes) {
    if (b.Empty())
      continue;
    live.push_back(&b);
    ys.push_back(b.y0);
    ys.push_back(b.y1);
  }
  SortUnique(ys);
  std::vector<Span> spans;
  for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
    const std::int64_t ya = ys[k], yb = ys[k + 1];
    spans.clear();
    // All y edges of the live boxes are in ys, so a box covers a strip wholly or not at all.
    for (const Box* b : live)
      if (b->y0 <= ya && b->y1 >= yb)
        spans.push_back({b->x0, b->x1});
    std::sort(spans.begin(), spans.end(), [](const Span& l, const Span& r) { return l.x0 < r.x0; });
    std::vector<Span> merged;
    for (const Span& s : spans) {
      // The larger right end must be kept, as a span may lie inside the one before: [0, 10)
      // followed by [2, 5) stays [0, 10).
      if (!merged.empty() && s.x0 <= merged.back().x1)
        merged.back().x1 = std::max(merged.back().x1, s.x1);
      else
        merged.push_back(s);
    }
    AppendBand(r.fBands, ya, yb, std::move(merged));
  }
  r.Canonicalise();
  return r;
}

RegionSet RegionSet::Combine(const RegionSet& a, const RegionSet& b, SetOp op) {
  if (op == SetOp::And && a.fBands.empty() && b.fBands.empty()) { // two rectangles
    RegionSet r;
    // Rectangles that do not meet give a box with crossed edges. It is not stored, so the result
    // keeps the all-zero rectangle that equality relies on.
    const Box common = a.fRect.Cut(b.fRect);
    if (!common.Empty())
      r.fRect = common;
    return r;
  }
  const std::vector<Band> bandsA = a.AsBands(), bandsB = b.AsBands();
  std::vector<std::int64_t> ys;
  for (const Band& band : bandsA) {
    ys.push_back(band.y0);
    ys.push_back(band.y1);
  }
  for (const Band& band : bandsB) {
    ys.push_back(band.y0);
    ys.push_back(band.y1);
  }
  SortUnique(ys);
  static const std::vector<Span> kNone;
  RegionSet r;
  std::size_t ia = 0, ib = 0;
  for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
    const std::int64_t ya = ys[k], yb = ys[k + 1];
    while (ia < bandsA.size() && bandsA[ia].y1 <= ya)
      ++ia;
    while (ib < bandsB.size() && bandsB[ib].y1 <= ya)
      ++ib;
    // The index may already point at a band that starts above ya; the strip then lies in a gap of
    // this operand, which counts as no spans.
    const std::vector<Span>& sa =
        ia < bandsA.size() && bandsA[ia].y0 <= ya ? bandsA[ia].spans : kNone;
    const std::vector<Span>& sb =
        ib < bandsB.size() && bandsB[ib].y0 <= ya ? bandsB[ib].spans : kNone;
    AppendBand(r.fBands, ya, yb, CombineSpans(sa, sb, op));
  }
  r.Canonicalise();
  return r;
}

// Expects fRect to be all zeros still, so a result without bands is already the empty form. The
// rectangle is copied out before the clear, which destroys the band it is read from.
void RegionSet::Canonicalise() {
  if (fBands.size() == 1 && fBands.front().spans.size() == 1) {
    const Band& band = fBands.front();
    fRect = {band.spans.front().x0, band.y0, band.spans.front().x1, band.y1};
    fBands.clear();
  }
}

std::vector<Band> RegionSet::AsBands() const {
  if (!fBands.empty())
    return fBands;
  if (fRect.Empty())
    return {};
  return {Band{fRect.y0, fRect.y1, {Span{fRect.x0, fRect.x1}}}};
}

int RegionSet::Complexity() const {
  if (!fBands.empty())
    return 3; // form (3) is never one rectangle
  return fRect.Empty() ? 1 : 2;
}

Box RegionSet::Bounds() const {
  if (fBands.empty())
    return fRect;
  // The band order gives the y range directly, but any band may reach furthest left or right, so x
  // needs the loop.
  Box box{fBands.front().spans.front().x0, fBands.front().y0, fBands.front().spans.back().x1,
          fBands.back().y1};
  for (const Band& band : fBands) {
    box.x0 = std::min(box.x0, band.spans.front().x0);
    box.x1 = std::max(box.x1, band.spans.back().x1);
  }
  return box;
}

bool RegionSet::Contains(std::int64_t x, std::int64_t y) const {
  if (fBands.empty())
    return x >= fRect.x0 && x < fRect.x1 && y >= fRect.y0 && y < fRect.y1;
  // Finds the first band ending above y. With bands [0, 2) and [5, 8), y = 2 finds the second,
  // whose y0 of 5 shows that the point is in the gap.
  auto band = std::upper_bound(fBands.begin(), fBands.end(), y,
                               [](std::int64_t v, const Band& b) { return v < b.y1; });
  if (band == fBands.end() || band->y0 > y)
    return false;
  auto span = std::upper_bound(band->spans.begin(), band->spans.end(), x,
                               [](std::int64_t v, const Span& s) { return v < s.x1; });
  return span != band->spans.end() && span->x0 <= x;
}

// Moving all edges by the same amount keeps order, gaps and equal spans as they were, so the bands
// need no new canonical pass.
void RegionSet::Offset(std::int64_t dx, std::int64_t dy) {
  if (fBands.empty()) {
    if (!fRect.Empty()) // form (1) stays all zeros
      fRect = {fRect.x0 + dx, fRect.y0 + dy, fRect.x1 + dx, fRect.y1 + dy};
    return;
  }
  for (Band& band : fBands) {
    band.y0 += dy;
    band.y1 += dy;
    for (Span& s : band.spans) {
      s.x0 += dx;
      s.x1 += dx;
    }
  }
}

std::vector<Box> RegionSet::Boxes() const {
  std::vector<Box> out;
  // Cutting to the region's own bounds removes nothing, so the boxes come out whole, left to right
  // within each band.
  ForEachBoxWithin(Bounds(), [&](const Box& box) { out.push_back(box); });
  return out;
}

} // namespace kvpm
