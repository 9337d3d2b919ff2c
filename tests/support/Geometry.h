//===- tests/support/Geometry.h - Points, rectangles, matrices compared whole ===//
///
/// \file
/// Equality and printing for the graphics layer's POINTL, RECTL and
/// MATRIXLF, which declare neither: tests compare each as one value, and a
/// failure prints it whole.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "pm/Gpi.h"

#include <ostream>

inline bool operator==(const POINTL& a, const POINTL& b) { return a.x == b.x && a.y == b.y; }
inline bool operator==(const RECTL& a, const RECTL& b) {
  return a.xLeft == b.xLeft && a.yBottom == b.yBottom && a.xRight == b.xRight && a.yTop == b.yTop;
}
inline void PrintTo(const POINTL& p, std::ostream* os) { *os << "(" << p.x << "," << p.y << ")"; }
inline void PrintTo(const RECTL& r, std::ostream* os) {
  *os << "(" << r.xLeft << "," << r.yBottom << "," << r.xRight << "," << r.yTop << ")";
}

inline bool operator==(const MATRIXLF& a, const MATRIXLF& b) {
  return a.fxM11 == b.fxM11 && a.fxM12 == b.fxM12 && a.lM13 == b.lM13 && a.fxM21 == b.fxM21 &&
         a.fxM22 == b.fxM22 && a.lM23 == b.lM23 && a.lM31 == b.lM31 && a.lM32 == b.lM32 &&
         a.lM33 == b.lM33;
}
inline void PrintTo(const MATRIXLF& m, std::ostream* os) {
  *os << "[" << m.fxM11 << " " << m.fxM12 << " " << m.lM13 << "; " << m.fxM21 << " " << m.fxM22
      << " " << m.lM23 << "; " << m.lM31 << " " << m.lM32 << " " << m.lM33 << "]";
}
