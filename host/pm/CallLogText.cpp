//===- pm/CallLogText.cpp - The words of call-log lines -------------------===//

#include "pm/CallLogText.h"

#include <algorithm>
#include <cstdio>

namespace kvpm {

std::string Decimal(std::int64_t v) { return std::to_string(v); }

std::string PointText(const POINTL* p) {
  // A refused call is logged too, so a null point reaches this: GpiMove with one logs "GpiMove
  // NULL ERROR".
  if (!p)
    return "NULL";
  return "(" + Decimal(p->x) + "," + Decimal(p->y) + ")";
}

std::string BoxText(const Box& b) {
  return "(" + Decimal(b.x0) + "," + Decimal(b.y0) + "," + Decimal(b.x1) + "," + Decimal(b.y1) +
         ")";
}

std::string RgbText(LONG v) {
  char buf[16];
  // The cast prints a negative value as its 32-bit pattern, -1 as 0xFFFFFFFF; with the prefix,
  // eight digits and the terminator, 11 of the 16 bytes are used.
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
  return buf;
}

std::string ColourText(LONG v) {
  switch (v) {
  case CLR_BLACK: return "CLR_BLACK";
  case CLR_WHITE: return "CLR_WHITE";
  case CLR_DEFAULT: return "CLR_DEFAULT";
  }
  // The named colours are matched first, so 255 gives "0x000000FF" and an unnamed -100 stays
  // "-100".
  return v >= 0 ? RgbText(v) : Decimal(v);
}

std::string DroText(LONG v) {
  switch (v) {
  case DRO_FILL: return "DRO_FILL";
  case DRO_OUTLINE: return "DRO_OUTLINE";
  case DRO_OUTLINEFILL: return "DRO_OUTLINEFILL";
  }
  return Decimal(v);
}

std::string LineTypeText(LONG v) {
  // Indexed by the line type's own value, so the names must stay in the order of the constants,
  // and the bound 8 below must follow the last entry.
  static const char* const kNames[] = {
      "LINETYPE_DEFAULT",       "LINETYPE_DOT",       "LINETYPE_SHORTDASH",
      "LINETYPE_DASHDOT",       "LINETYPE_DOUBLEDOT", "LINETYPE_LONGDASH",
      "LINETYPE_DASHDOUBLEDOT", "LINETYPE_SOLID",     "LINETYPE_INVISIBLE"};
  return v >= 0 && v <= 8 ? kNames[v] : Decimal(v);
}

std::string TransformText(LONG v) {
  switch (v) {
  case TRANSFORM_REPLACE: return "TRANSFORM_REPLACE";
  case TRANSFORM_ADD: return "TRANSFORM_ADD";
  case TRANSFORM_PREEMPT: return "TRANSFORM_PREEMPT";
  }
  return Decimal(v);
}

std::string CombineText(LONG v) {
  switch (v) {
  case CRGN_OR: return "CRGN_OR";
  case CRGN_COPY: return "CRGN_COPY";
  case CRGN_XOR: return "CRGN_XOR";
  case CRGN_AND: return "CRGN_AND";
  case CRGN_DIFF: return "CRGN_DIFF";
  }
  // GpiCombineRegion logs a mode it refuses as well, so an unknown one still shows its number.
  return Decimal(v);
}

std::string MatrixArgumentsText(LONG count, const MATRIXLF* matrix, LONG options) {
  std::string text = Decimal(count) + " ";
  if (!matrix) {
    text += "NULL";
  } else {
    const LONG e[9] = {matrix->fxM11, matrix->fxM12, matrix->lM13, matrix->fxM21, matrix->fxM22,
                       matrix->lM23,  matrix->lM31,  matrix->lM32, matrix->lM33};
    text += "[";
    // The count is the caller's, unchecked: 12 stops after nine elements, and 0 or a negative one
    // leaves "[]".
    for (LONG i = 0; i < std::min<LONG>(count, 9); ++i)
      text += (i ? " " : "") + Decimal(e[i]);
    text += "]";
  }
  return text + " " + TransformText(options);
}

} // namespace kvpm
