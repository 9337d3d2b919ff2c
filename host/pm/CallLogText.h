//===- pm/CallLogText.h - The words of call-log lines (internal) ----------===//
///
/// \file
/// INTERNAL to the pm layer (included only by host/pm/*.cpp): how a call's
/// arguments and answers are written in a presentation space's call log.
/// The grammar of the lines is docs/CALL-LOG.md; Gpi.cpp puts the words
/// together, one line per call.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "pm/Gpi.h"
#include "pm/RegionSet.h"

#include <cstdint>
#include <string>

namespace kvpm {

/// A number in decimal.
std::string Decimal(std::int64_t v);
/// "(x,y)", or "NULL" for a null point.
std::string PointText(const POINTL* p);
/// "(xLeft,yBottom,xRight,yTop)".
std::string BoxText(const Box& b);
/// "0x%08X" of the value.
std::string RgbText(LONG v);
/// CLR_BLACK, CLR_WHITE and CLR_DEFAULT by name, other colours as RgbText
/// (negative ones in decimal).
std::string ColourText(LONG v);
/// The enumerations by their constant's name, a value without one in decimal.
std::string DroText(LONG v);
std::string LineTypeText(LONG v);
std::string TransformText(LONG v);
std::string CombineText(LONG v);
/// "<count> [<elements>] <options>" of GpiSetModelTransformMatrix: the first
/// min(count, 9) elements in MATRIXLF order, or NULL for a null matrix.
std::string MatrixArgumentsText(LONG count, const MATRIXLF* matrix, LONG options);

} // namespace kvpm
