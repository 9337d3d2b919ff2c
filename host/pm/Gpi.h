//===- pm/Gpi.h - A Presentation-Manager-style 2D graphics service --------===//
///
/// \file
/// The stand-in for the PM Graphics Programming Interface: presentation
/// spaces (HPS) that draw boxes and lines through a model transform, confined
/// to a clip region, plus regions (HRGN). This is what a part calls; the host
/// makes the presentation spaces, on pixel surfaces, with pm/GpiHost.h.
///
/// Handles are small integers into registries, never pointers. A handle value
/// is never reused during the life of the process, so a stale handle (one
/// whose object was destroyed) or an unknown one is detected and the call
/// fails with its error result, without touching anything. Both kinds of
/// handle come from one counter starting at 1, so a PS handle passed as a
/// region (or the other way round) is refused too. The registries are used from
/// one thread only (the host's UI thread): there are no locks.
///
/// Calls return PM's results: BOOL calls GPI_OK (1) or GPI_ERROR (0); region
/// calls a complexity (RGN_*), RGN_ERROR (0) on failure; handle-creating calls
/// NULLHANDLE on failure.
///
/// Coordinates
/// -----------
/// World coordinates (what the calls take) are mapped to device pixels by
/// the model transform:
///   x' = round((fxM11*x + fxM21*y) / 65536) + lM31
///   y' = round((fxM12*x + fxM22*y) / 65536) + lM32
/// computed without overflow (128-bit intermediates, the same results as
/// 64-bit arithmetic wherever that does not overflow); round() rounds halves
/// away from zero. lM13, lM23 and lM33 are stored but not used. Device pixel
/// (x', y') is surface pixel (x', y'), y upward. Regions and the clip region
/// are in device coordinates. Nothing is ever written outside the clip region
/// or outside the surface, whatever the coordinates (±2^31 included); lines
/// and boxes are cut to the surface and to each rectangle of the clip region
/// before they are rasterised, so the cost of a call grows with the pixels
/// it draws (and the rectangles of the clip), never with the coordinates or
/// with what lies outside the clip.
///
/// The state of a PS
/// -----------------
/// colour (initially CLR_DEFAULT), line type (LINETYPE_DEFAULT), model
/// transform (identity), clip region handle (NULLHANDLE = the whole surface)
/// and current position ((0,0)). GpiSavePS pushes all five, GpiRestorePS pops
/// them. The PS refers to its clip region only by handle: it never copies it,
/// so changing the region (GpiCombineRegion, GpiOffsetRegion, ...) changes
/// what later drawing is clipped to.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>

using LONG = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = std::int32_t;
using FIXED = std::int32_t; ///< 16.16 fixed point: 65536 is 1.0.

using HPS = std::uint32_t;
using HRGN = std::uint32_t;
using RgnHandle = HRGN;
using HWND = std::uint32_t;
using MPARAM = std::uint32_t;
using MRESULT = std::uint32_t;

inline constexpr std::uint32_t NULLHANDLE = 0;
/// What GpiQueryClipRegion answers on an unknown PS (never a region's handle).
inline constexpr HRGN HRGN_ERROR = 0xFFFFFFFFu;

// Results.
inline constexpr BOOL GPI_OK = 1;
inline constexpr BOOL GPI_ERROR = 0;
inline constexpr LONG GPI_ALTERROR = -1;

struct POINTL {
  LONG x;
  LONG y;
};

/// For regions: inclusive at xLeft/yBottom, EXCLUSIVE at xRight/yTop.
struct RECTL {
  LONG xLeft;
  LONG yBottom;
  LONG xRight;
  LONG yTop;
};

/// Row-vector convention: [x y 1] * M.
struct MATRIXLF {
  FIXED fxM11;
  FIXED fxM12;
  LONG lM13;
  FIXED fxM21;
  FIXED fxM22;
  LONG lM23;
  LONG lM31;
  LONG lM32;
  LONG lM33;
};

static_assert(sizeof(POINTL) == 8);
static_assert(sizeof(RECTL) == 16);
static_assert(sizeof(MATRIXLF) == 9 * 4);
static_assert(offsetof(MATRIXLF, fxM11) == 0 && offsetof(MATRIXLF, fxM12) == 4 &&
              offsetof(MATRIXLF, lM13) == 8 && offsetof(MATRIXLF, fxM21) == 12 &&
              offsetof(MATRIXLF, fxM22) == 16 && offsetof(MATRIXLF, lM23) == 20 &&
              offsetof(MATRIXLF, lM31) == 24 && offsetof(MATRIXLF, lM32) == 28 &&
              offsetof(MATRIXLF, lM33) == 32);

/// The identity transform.
inline constexpr MATRIXLF kIdentityMatrix = {65536, 0, 0, 0, 65536, 0, 0, 0, 1};

// GpiResetPS options.
inline constexpr ULONG GRES_ATTRS = 1;
inline constexpr ULONG GRES_SEGMENTS = 2;
inline constexpr ULONG GRES_ALL = 4;

// GpiBox control.
inline constexpr LONG DRO_FILL = 1;
inline constexpr LONG DRO_OUTLINE = 2;
inline constexpr LONG DRO_OUTLINEFILL = 3;

// Line types.
inline constexpr LONG LINETYPE_ERROR = -1; ///< GpiQueryLineType on an unknown PS
inline constexpr LONG LINETYPE_DEFAULT = 0;
inline constexpr LONG LINETYPE_DOT = 1;
inline constexpr LONG LINETYPE_SHORTDASH = 2;
inline constexpr LONG LINETYPE_DASHDOT = 3;
inline constexpr LONG LINETYPE_DOUBLEDOT = 4;
inline constexpr LONG LINETYPE_LONGDASH = 5;
inline constexpr LONG LINETYPE_DASHDOUBLEDOT = 6;
inline constexpr LONG LINETYPE_SOLID = 7;
inline constexpr LONG LINETYPE_INVISIBLE = 8;

// Colours. See GpiSetColor for how a value is drawn.
inline constexpr LONG CLR_ERROR = -255; ///< GpiQueryColor on an unknown PS
inline constexpr LONG CLR_DEFAULT = -3;
inline constexpr LONG CLR_WHITE = -2;
inline constexpr LONG CLR_BLACK = -1;
inline constexpr LONG CLR_BACKGROUND = 0;

// GpiSetModelTransformMatrix options.
inline constexpr LONG TRANSFORM_REPLACE = 0;
inline constexpr LONG TRANSFORM_ADD = 1;
inline constexpr LONG TRANSFORM_PREEMPT = 2;

// Region complexity.
inline constexpr LONG RGN_ERROR = 0;
inline constexpr LONG RGN_NULL = 1;
inline constexpr LONG RGN_RECT = 2;
inline constexpr LONG RGN_COMPLEX = 3;

// GpiCombineRegion modes.
inline constexpr LONG CRGN_OR = 1;
inline constexpr LONG CRGN_COPY = 2;
inline constexpr LONG CRGN_XOR = 4;
inline constexpr LONG CRGN_AND = 6;
inline constexpr LONG CRGN_DIFF = 7;

// GpiPtInRegion results.
inline constexpr LONG PRGN_ERROR = 0;
inline constexpr LONG PRGN_OUTSIDE = 1;
inline constexpr LONG PRGN_INSIDE = 2;

//===----------------------------------------------------------------------===//
// Presentation-space state.
//===----------------------------------------------------------------------===//

/// Pushes the state (colour, line type, model transform, clip region handle,
/// current position) and returns the new depth: 1 for the first save, 2 for
/// the next, ... 0 on an unknown PS or past 4096 nested saves.
LONG GpiSavePS(HPS hps);

/// id > 0: restores the state saved as that depth and drops every save above
/// it (the depth becomes id - 1). id < 0: relative, -1 is the most recent save,
/// -2 the one before, ... (the depth becomes depth + id). GPI_ERROR, with
/// nothing changed, for id == 0 or an id that names no save. The restored clip
/// handle is taken as saved; if that region has been destroyed since (which
/// GpiDestroyRegion allows once the PS no longer has it selected), drawing
/// clips everything away until another clip region is selected.
BOOL GpiRestorePS(HPS hps, LONG id);

/// `options` is any combination of GRES_ATTRS, GRES_SEGMENTS, GRES_ALL
/// (GPI_ERROR, nothing changed, for 0 or other bits).
///   GRES_ATTRS:    colour -> CLR_DEFAULT, line type -> LINETYPE_DEFAULT,
///                  current position -> (0,0); transform, clip and the saved
///                  states stay.
///   GRES_SEGMENTS: nothing (there are no segments).
///   GRES_ALL:      as GRES_ATTRS, and also the transform -> identity, the clip
///                  region -> NULLHANDLE (deselected, not destroyed) and every
///                  saved state is dropped (depth 0).
BOOL GpiResetPS(HPS hps, ULONG options);

//===----------------------------------------------------------------------===//
// Regions. Each call accepts hps == NULLHANDLE (then it is not logged, see
// pm/GpiHost.h); a
// non-null hps must be a live PS, else the call fails. A region is a set of
// non-overlapping rectangles in device coordinates, each RECTL inclusive at
// xLeft/yBottom and exclusive at xRight/yTop; every coordinate stays within
// the LONG range.
//===----------------------------------------------------------------------===//

/// The union of `count` rectangles (count 0: the empty region; rects may then
/// be null). A rectangle with xLeft >= xRight or yBottom >= yTop adds nothing.
/// NULLHANDLE for count < 0 or count > 0 with rects null.
HRGN GpiCreateRegion(HPS hps, LONG count, const RECTL* rects);

/// GPI_ERROR for an unknown region and for one that some PS has selected as
/// its current clip region (as PM does); a region only referred to by a
/// saved state (GpiSavePS) may be destroyed.
BOOL GpiDestroyRegion(HPS hps, HRGN hrgn);

/// dest := src1 <mode> src2, for CRGN_OR (union), CRGN_AND (intersection),
/// CRGN_XOR, CRGN_DIFF (src1 minus src2) and CRGN_COPY (src1; src2 is ignored
/// and may be NULLHANDLE). dest may be src1 or src2. Returns dest's complexity
/// afterwards; RGN_ERROR, dest unchanged, for an unknown handle or mode.
LONG GpiCombineRegion(HPS hps, HRGN dest, HRGN src1, HRGN src2, LONG mode);

/// Moves the region by (x, y). GPI_ERROR, region unchanged, if a coordinate
/// would leave the LONG range.
BOOL GpiOffsetRegion(HPS hps, HRGN hrgn, const POINTL* offset);

/// Writes the bounding box (exclusive at xRight/yTop) and returns the
/// complexity: RGN_NULL with the box all zeros for the empty region, RGN_RECT
/// when the region is one rectangle, RGN_COMPLEX otherwise.
LONG GpiQueryRegionBox(HPS hps, HRGN hrgn, RECTL* box);

/// PRGN_INSIDE, PRGN_OUTSIDE, or PRGN_ERROR for an unknown region or a null
/// point.
LONG GpiPtInRegion(HPS hps, HRGN hrgn, const POINTL* point);

/// Selects `hrgn` (device coordinates) as the clip region; NULLHANDLE selects
/// no clip region, i.e. the whole surface. Writes the previously selected
/// handle to *oldRegion when oldRegion is non-null. Returns the complexity of
/// the new clip: that of the region, or RGN_RECT for NULLHANDLE (the whole
/// surface). RGN_ERROR, nothing changed, for an unknown region. The PS keeps
/// only the handle. A region may be selected in several PSs at once.
LONG GpiSetClipRegion(HPS hps, HRGN hrgn, HRGN* oldRegion);

/// The selected clip region's handle (NULLHANDLE for none); HRGN_ERROR on an
/// unknown PS.
HRGN GpiQueryClipRegion(HPS hps);

//===----------------------------------------------------------------------===//
// Attributes.
//===----------------------------------------------------------------------===//

/// The colour index for `rgb` (0x00RRGGBB) in RGB mode, which is the value
/// itself. `options` is accepted and ignored. GPI_ALTERROR for an unknown PS or an rgb
/// outside 0..0x00FFFFFF. (CLR_BLACK and GPI_ALTERROR are both -1, as in PM;
/// on a live PS with a valid rgb the answer is never an error.)
LONG GpiQueryColorIndex(HPS hps, ULONG options, LONG rgb);

/// Sets the colour of lines and boxes. A value >= 0 is an RGB-mode index,
/// 0x00RRGGBB (at most 0x00FFFFFF; so CLR_BACKGROUND, 0, is black here);
/// CLR_BLACK and CLR_DEFAULT draw black (0x000000), CLR_WHITE white
/// (0xFFFFFF). GPI_ERROR, nothing changed, for any other value.
BOOL GpiSetColor(HPS hps, LONG colour);

/// The colour value last set (as given to GpiSetColor); CLR_ERROR on an
/// unknown PS.
LONG GpiQueryColor(HPS hps);

/// Patterns, in device pixels counted along the line's major axis, starting
/// "on" (on, off, on, off, ...):
///   LINETYPE_DEFAULT, LINETYPE_SOLID  solid
///   LINETYPE_DOT                      1 on, 2 off
///   LINETYPE_SHORTDASH                4 on, 4 off
///   LINETYPE_DASHDOT                  8 on, 3 off, 1 on, 3 off
///   LINETYPE_DOUBLEDOT                1 on, 2 off, 1 on, 5 off
///   LINETYPE_LONGDASH                 12 on, 4 off
///   LINETYPE_DASHDOUBLEDOT            8 on, 3 off, 1 on, 3 off, 1 on, 3 off
///   LINETYPE_INVISIBLE                nothing drawn
/// The pattern runs on from one GpiLine to the next (the shared end pixel of
/// two joined lines takes the same place in the pattern in both), and starts
/// afresh at GpiMove, GpiSetLineType, GpiRestorePS and GpiResetPS. Each box
/// outline (GpiBox) starts the pattern afresh at its first corner and leaves
/// the lines' pattern alone. GPI_ERROR for any other value.
BOOL GpiSetLineType(HPS hps, LONG lineType);

/// The line type; LINETYPE_ERROR on an unknown PS.
LONG GpiQueryLineType(HPS hps);

/// count must be 9 (else GPI_ERROR, nothing changed). TRANSFORM_REPLACE makes
/// `matrix` the model transform. TRANSFORM_ADD applies `matrix` AFTER the
/// current transform (new = current * matrix, row vectors: a point goes
/// through the current one first, then through `matrix`); TRANSFORM_PREEMPT
/// applies it BEFORE (new = matrix * current). Composition is done in 16.16
/// fixed point, products rounded half away from zero, results clamped to the
/// LONG range; the composed lM13 = lM23 = 0 and lM33 = 1.
BOOL GpiSetModelTransformMatrix(HPS hps, LONG count, const MATRIXLF* matrix, LONG options);

/// Writes the model transform; count must be 9.
BOOL GpiQueryModelTransformMatrix(HPS hps, LONG count, MATRIXLF* matrix);

//===----------------------------------------------------------------------===//
// Drawing. Everything is drawn in the current colour, inside the clip region
// and the surface only.
//===----------------------------------------------------------------------===//

/// The box with corners at the current position and `corner` (world
/// coordinates, both corners inclusive). The four corners are mapped through
/// the model transform. DRO_FILL fills the bounding box of the mapped corners
/// in device pixels, both ends inclusive: exactly the box for transforms
/// without rotation or shear, the box around the quadrilateral otherwise.
/// DRO_OUTLINE draws the four mapped edges as lines (GpiLine's rasterisation)
/// with the current line type, from the current position's corner, along the
/// x-edge first, around back to it. DRO_OUTLINEFILL does both. hround and
/// vround (corner rounding) are ignored: corners are always square. The
/// current position is not changed. GPI_OK, or GPI_ERROR for an unknown PS,
/// control or a null corner.
LONG GpiBox(HPS hps, LONG control, const POINTL* corner, LONG hround, LONG vround);

/// Sets the current position (world coordinates) and restarts the line pattern.
BOOL GpiMove(HPS hps, const POINTL* point);

/// Draws from the current position to `point`, both end pixels included:
/// both ends are mapped through the model transform and joined by integer
/// Bresenham (pixel i along the major axis is offset round(i * minor / major)
/// on the minor axis, halves rounding up, so a 45-degree line hits exactly
/// the diagonal pixels). Then the current position becomes `point`. GPI_OK,
/// or GPI_ERROR for an unknown PS or a null point.
LONG GpiLine(HPS hps, const POINTL* point);

/// Writes the current position (world coordinates).
BOOL GpiQueryCurrentPosition(HPS hps, POINTL* point);
