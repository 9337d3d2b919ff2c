//===- pm/GpiHost.h - The host side of the graphics service ---------------===//
///
/// \file
/// What the host, not a part, calls: it makes presentation spaces that draw
/// into a PixelSurface (pm/Surface.h), keeps their call logs, and maps
/// regions through a transform. A part only draws on the presentation spaces
/// it is given (pm/Gpi.h).
///
/// The call log (KvKeepCallLog, KvCallLog)
/// ---------------------------------------
/// A PS keeps a call log only when asked to (KvKeepCallLog), as tests do to
/// see what a part draws; otherwise no log text is ever made. A kept log
/// holds at most the lines it was given. While a log is kept, every
/// call of a Gpi* function listed below that names that PS appends exactly
/// one line to it, whether it succeeds or fails. Region calls with
/// hps == NULLHANDLE, calls on an unknown HPS, and the Kv* host functions
/// are not logged. A line is the call's name, then its arguments each
/// preceded by one space, in these forms:
///   point        "(x,y)"                     decimal, e.g. "(0,32)"
///   box          "(xLeft,yBottom,xRight,yTop)"  e.g. "(0,0,100,70)"; the
///                                            empty region's box is "(0,0,0,0)"
///   rgb          "0x%08X", e.g. "0x00123456" (upper-case hex digits)
///   enumerations by their constant's name ("DRO_FILL", "CRGN_AND",
///                "LINETYPE_DASHDOUBLEDOT", "TRANSFORM_REPLACE", "CLR_BLACK");
///                a value with no name in decimal
///   other numbers in decimal; a null pointer argument as "NULL"
/// A failing call's line ends in " ERROR"; parts of the line that come from
/// the call's answer (marked "answer" below) are left out of a failing line.
/// The lines, per call:
///   GpiSavePS
///   GpiRestorePS <id>                          "GpiRestorePS -1"
///   GpiResetPS <options>                       "GpiResetPS 1"
///   GpiCreateRegion <count> <answer: box of the new region>
///                                              "GpiCreateRegion 2 (0,0,30,10)"
///   GpiDestroyRegion                           (no arguments)
///   GpiCombineRegion <mode> <answer: box of dest afterwards>
///                                              "GpiCombineRegion CRGN_AND (5,5,10,10)"
///   GpiOffsetRegion <point> <answer: box afterwards>
///                                              "GpiOffsetRegion (3,-4) (3,-4,13,6)"
///   GpiQueryRegionBox <answer: box>            "GpiQueryRegionBox (0,0,100,70)"
///   GpiPtInRegion <point> <answer: PRGN_INSIDE|PRGN_OUTSIDE>
///                                              "GpiPtInRegion (5,5) PRGN_INSIDE"
///   GpiSetClipRegion <answer: box of the selected region | NULLHANDLE>
///                                              "GpiSetClipRegion (10,20,110,90)"
///                                              "GpiSetClipRegion NULLHANDLE"
///   GpiQueryClipRegion                         (no arguments)
///   GpiQueryColorIndex <options> <rgb argument>  "GpiQueryColorIndex 0 0x00123456"
///   GpiSetColor <colour>   the value as an rgb, or its name when it is
///                          CLR_BLACK, CLR_WHITE or CLR_DEFAULT:
///                          "GpiSetColor 0x00123456", "GpiSetColor CLR_BLACK"
///   GpiQueryColor
///   GpiBox <control> <corner> <hround> <vround>  "GpiBox DRO_FILL (100,70) 0 0"
///   GpiSetLineType <type>                      "GpiSetLineType LINETYPE_DASHDOUBLEDOT"
///   GpiQueryLineType
///   GpiMove <point>                            "GpiMove (0,32)"
///   GpiLine <point>                            "GpiLine (100,132)"
///   GpiQueryCurrentPosition
///   GpiSetModelTransformMatrix <count> [<elements>] <options>
///       the first min(count, 9) elements (none for count <= 0) in MATRIXLF
///       order separated by single spaces, or NULL for a null matrix:
///       "GpiSetModelTransformMatrix 9 [131072 0 0 0 196608 0 10 20 1] TRANSFORM_REPLACE"
///   GpiQueryModelTransformMatrix <count>
/// Examples of failing lines: "GpiRestorePS 5 ERROR", "GpiSetClipRegion ERROR",
/// "GpiQueryRegionBox ERROR", "GpiSetModelTransformMatrix 4 [65536 0 0 0] TRANSFORM_REPLACE ERROR".
///
//===----------------------------------------------------------------------===//
#pragma once

#include "pm/Gpi.h"
#include "pm/Surface.h"

#include <cstddef>
#include <string>
#include <vector>

/// A new PS drawing into `surface`, in the initial state described in
/// pm/Gpi.h, keeping no call log. The surface must outlive the PS (KvDestroyPS
/// it first). Returns NULLHANDLE only if the 2^32 - 2 handle values are used up.
HPS KvCreatePS(PixelSurface& surface);

/// Destroys the PS; its handle is stale from then on. The clip region it had
/// selected is deselected (not destroyed). GPI_ERROR on an unknown handle.
BOOL KvDestroyPS(HPS hps);

/// The most lines a call log holds.
inline constexpr std::size_t kMaxCallLogLines = std::size_t(1) << 16;

/// Starts keeping the PS's call log afresh (empty), holding at most
/// min(maxLines, kMaxCallLogLines) lines: once that many are kept, further
/// calls are only counted (KvCallLogDropped). maxLines 0 stops keeping a
/// log and empties it. GPI_ERROR on an unknown handle.
BOOL KvKeepCallLog(HPS hps, std::size_t maxLines);

/// The PS's call log, one line per call (format above), oldest first; empty
/// when no log is kept and on an unknown handle. The reference stays valid
/// until KvDestroyPS of that PS.
const std::vector<std::string>& KvCallLog(HPS hps);

/// How many calls found the kept log full since it was last emptied; 0 on
/// an unknown handle.
std::size_t KvCallLogDropped(HPS hps);

/// Empties the PS's call log and its count of dropped lines; it goes on
/// being kept (or not) as before. Nothing on an unknown handle.
void KvClearCallLog(HPS hps);

/// Host extension (not a PM call): maps every rectangle of the region through
/// `matrix` with the same mapping as drawing (see Coordinates in pm/Gpi.h; a
/// rectangle's corners (xLeft,yBottom), (xRight,yBottom), (xLeft,yTop),
/// (xRight,yTop) are mapped as points) and replaces it by the bounding box of
/// the mapped corners, again exclusive at the right and top; the region
/// becomes the union of those boxes. Exact for scaling (negative too) and
/// translation; for rotation or shear it grows to the bounding boxes.
/// Coordinates beyond the LONG range are clamped to it. GPI_ERROR for an
/// unknown region or a null matrix. Not logged (no PS).
BOOL KvTransformRegion(HRGN hrgn, const MATRIXLF* matrix);
