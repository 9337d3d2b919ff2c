//===- pm/GpiHost.h - The host side of the graphics service ---------------===//
///
/// \file
/// What the host, not a part, calls: it makes presentation spaces that draw
/// into a PixelSurface (pm/Surface.h), keeps their call logs, and maps
/// regions through a transform. A part only draws on the presentation spaces
/// it is given (pm/Gpi.h).
///
/// The call log's lines, call by call, are described in docs/CALL-LOG.md.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "pm/Gpi.h"
#include "pm/Surface.h"
#include "support/Limits.h"

#include <cstddef>
#include <string>
#include <vector>

/// Asserts the invariants of the presentation spaces and regions ([G1] to
/// [G3], [G5], [G6] in pm/Gpi.cpp) over every live one. With the compile
/// definition KELVORA_CHECK_INVARIANTS the layer also checks them itself
/// after each call that changes them, while it holds few objects.
void CheckInvariants();

/// A new PS drawing into `surface`, in the initial state described in
/// pm/Gpi.h, keeping no call log. The surface must outlive the PS (KvDestroyPS
/// it first). Returns NULLHANDLE only if the 2^32 - 2 handle values are used up.
HPS KvCreatePS(PixelSurface& surface);

/// Destroys the PS; its handle is stale from then on. The clip region it had
/// selected is deselected (not destroyed). GPI_ERROR on an unknown handle.
BOOL KvDestroyPS(HPS hps);

/// Starts keeping the PS's call log afresh (empty), holding at most
/// min(maxLines, kMaxCallLogLines) lines: once that many are kept, further
/// calls are only counted (KvCallLogDropped). maxLines 0 stops keeping a
/// log and empties it. GPI_ERROR on an unknown handle.
BOOL KvKeepCallLog(HPS hps, std::size_t maxLines);

/// The PS's call log, one line per call (docs/CALL-LOG.md), oldest first; empty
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

/// Host extension: `rect` mapped as KvTransformRegion maps a region of that
/// one rectangle, without making a region: the bounding box of its mapped
/// corners, clamped to the LONG range, or all zeros when that is empty (as
/// an empty region's box is). `rect` itself may be empty (all zeros).
RECTL KvTransformRectangle(const RECTL& rect, const MATRIXLF& matrix);
