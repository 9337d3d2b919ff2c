//===- pm/Region.cpp - Rectangle-set geometry behind HRGN -----------------===//
///
/// \file
/// Boolean operations by a sweep: the y edges of both operands cut the plane
/// into bands in which each operand is a fixed list of x spans; within a band
/// the x edges of both cut the line into pieces that are wholly in or out of
/// each operand. Touching pieces and equal touching bands are merged, which
/// keeps the canonical form described in RegionSet.h.
///
//===----------------------------------------------------------------------===//
#include "pm/RegionSet.h"

#include <algorithm>

namespace kvpm {
namespace {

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

std::vector<Span> CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b,
                               SetOp op) {
  std::vector<std::int64_t> xs;
  xs.reserve(2 * (a.size() + b.size()));
  for (const Span& s : a) { xs.push_back(s.x0); xs.push_back(s.x1); }
  for (const Span& s : b) { xs.push_back(s.x0); xs.push_back(s.x1); }
  SortUnique(xs);
  std::vector<Span> out;
  std::size_t ia = 0, ib = 0;
  for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
    const std::int64_t xa = xs[k], xb = xs[k + 1];
    while (ia < a.size() && a[ia].x1 <= xa) ++ia;
    while (ib < b.size() && b[ib].x1 <= xa) ++ib;
    const bool inA = ia < a.size() && a[ia].x0 <= xa;
    const bool inB = ib < b.size() && b[ib].x0 <= xa;
    if (!Apply(op, inA, inB)) continue;
    if (!out.empty() && out.back().x1 == xa)
      out.back().x1 = xb;
    else
      out.push_back({xa, xb});
  }
  return out;
}

void AppendBand(std::vector<Band>& bands, std::int64_t y0, std::int64_t y1,
                std::vector<Span>&& spans) {
  if (spans.empty() || y0 >= y1) return;
  if (!bands.empty() && bands.back().y1 == y0 && bands.back().spans == spans) {
    bands.back().y1 = y1;
    return;
  }
  bands.push_back({y0, y1, std::move(spans)});
}

} // namespace

RegionSet RegionSet::FromBoxes(const std::vector<Box>& boxes) {
  std::vector<const Box*> live;
  std::vector<std::int64_t> ys;
  for (const Box& b : boxes) {
    if (b.Empty()) continue;
    live.push_back(&b);
    ys.push_back(b.y0);
    ys.push_back(b.y1);
  }
  SortUnique(ys);
  RegionSet r;
  std::vector<Span> spans;
  for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
    const std::int64_t ya = ys[k], yb = ys[k + 1];
    spans.clear();
    for (const Box* b : live)
      if (b->y0 <= ya && b->y1 >= yb) spans.push_back({b->x0, b->x1});
    std::sort(spans.begin(), spans.end(),
              [](const Span& l, const Span& r) { return l.x0 < r.x0; });
    std::vector<Span> merged;
    for (const Span& s : spans) {
      if (!merged.empty() && s.x0 <= merged.back().x1)
        merged.back().x1 = std::max(merged.back().x1, s.x1);
      else
        merged.push_back(s);
    }
    AppendBand(r.bands_, ya, yb, std::move(merged));
  }
  return r;
}

RegionSet RegionSet::Combine(const RegionSet& a, const RegionSet& b, SetOp op) {
  std::vector<std::int64_t> ys;
  for (const Band& band : a.bands_) { ys.push_back(band.y0); ys.push_back(band.y1); }
  for (const Band& band : b.bands_) { ys.push_back(band.y0); ys.push_back(band.y1); }
  SortUnique(ys);
  static const std::vector<Span> kNone;
  RegionSet r;
  std::size_t ia = 0, ib = 0;
  for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
    const std::int64_t ya = ys[k], yb = ys[k + 1];
    while (ia < a.bands_.size() && a.bands_[ia].y1 <= ya) ++ia;
    while (ib < b.bands_.size() && b.bands_[ib].y1 <= ya) ++ib;
    const std::vector<Span>& sa =
        ia < a.bands_.size() && a.bands_[ia].y0 <= ya ? a.bands_[ia].spans : kNone;
    const std::vector<Span>& sb =
        ib < b.bands_.size() && b.bands_[ib].y0 <= ya ? b.bands_[ib].spans : kNone;
    AppendBand(r.bands_, ya, yb, CombineSpans(sa, sb, op));
  }
  return r;
}

int RegionSet::Complexity() const {
  if (bands_.empty()) return 1;
  if (bands_.size() == 1 && bands_[0].spans.size() == 1) return 2;
  return 3;
}

Box RegionSet::Bounds() const {
  if (bands_.empty()) return {0, 0, 0, 0};
  Box box{bands_.front().spans.front().x0, bands_.front().y0,
          bands_.front().spans.back().x1, bands_.back().y1};
  for (const Band& band : bands_) {
    box.x0 = std::min(box.x0, band.spans.front().x0);
    box.x1 = std::max(box.x1, band.spans.back().x1);
  }
  return box;
}

bool RegionSet::Contains(std::int64_t x, std::int64_t y) const {
  auto band = std::upper_bound(bands_.begin(), bands_.end(), y,
                               [](std::int64_t v, const Band& b) { return v < b.y1; });
  if (band == bands_.end() || band->y0 > y) return false;
  auto span = std::upper_bound(band->spans.begin(), band->spans.end(), x,
                               [](std::int64_t v, const Span& s) { return v < s.x1; });
  return span != band->spans.end() && span->x0 <= x;
}

void RegionSet::Offset(std::int64_t dx, std::int64_t dy) {
  for (Band& band : bands_) {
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
  for (const Band& band : bands_)
    for (const Span& s : band.spans) out.push_back({s.x0, band.y0, s.x1, band.y1});
  return out;
}

} // namespace kvpm
