//===- support/Limits.h - Every limit on a stored or accepted quantity ----===//
///
/// \file
/// Every limit the host puts on a quantity that it stores, reads from a file
/// or accepts from a person or a part lives in this table, once, with why.
/// Code and messages name a limit from here rather than repeat its value,
/// and the docs that state a value cite this table. To add a limit, add a
/// line to its group (or a group of its own) with a comment that says what
/// it bounds and why it is that large; a check that needs types of a higher
/// layer (such as framework/Limits.h's shape checks) stays in that layer and
/// reads its limit from here.
///
/// This header is in the lowest layer so that every layer can include it;
/// it includes nothing but fixed-width integers.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>

//===-- Windows, frames and the places in them ---------------------------===//

/// The largest width or height of a window or a frame, in pixels, and the
/// farthest a frame's corner or a script's point may lie from the origin. A
/// document breaking it is damaged. It is far beyond any screen, and keeps
/// every coordinate small enough that arithmetic on them cannot overflow and
/// that a window's pixel surface stays under kMaxSurfacePixels.
inline constexpr std::int32_t kMaxWindowSide = 8192;

//===-- Embedding ---------------------------------------------------------===//

/// The most frames on a path from a window's top frame (a root frame or a
/// frame placed in a window: depth 1) down to a frame embedded in it:
/// far deeper than any document nests, and every walk up or down the tree
/// (clips, drawing, a load's cycle check) stays short.
inline constexpr int kMaxEmbeddingDepth = 64;

/// The most frames embedded in one containing frame: pages of many
/// thousand pictures fit, and a damaged document cannot make one frame's
/// list, or the facets made from it, take the host's memory.
inline constexpr std::size_t kMaxEmbeddedFrames = 65536;

//===-- Pixels and pictures ----------------------------------------------===//

/// log2 of the most pixels a pixel surface, so a picture read or written,
/// may hold: 2^28 pixels of four bytes is 1 GiB, the most one allocation of
/// the host may take. A window (kMaxWindowSide squared, 2^26) fits.
inline constexpr int kMaxSurfacePixelsLog2 = 28;
inline constexpr std::int64_t kMaxSurfacePixels = std::int64_t{1} << kMaxSurfacePixelsLog2;

/// The most pixels all surfaces may hold together (2 GiB): window surfaces
/// take their pixels only while drawn into, so a document of many large
/// windows opens and shows one at a time, and a document that would need
/// more at once fails in one line instead of taking the machine's memory.
inline constexpr std::int64_t kMaxPixelsAtOnce = std::int64_t{1} << 29;

//===-- Presentation spaces ----------------------------------------------===//

/// The deepest stack of states GpiSavePS keeps per presentation space: far
/// more than any drawing nests, and a part that saves without restoring
/// fails there instead of taking the host's memory.
inline constexpr std::size_t kMaxSavedStates = 4096;

/// The most lines a presentation space's call log holds; a log asked to
/// hold more holds this many. Enough for every call of a drawn window; a
/// part that draws in a loop only has its further calls counted.
inline constexpr std::size_t kMaxCallLogLines = std::size_t{1} << 16;

//===-- Part manifests ----------------------------------------------------===//

/// The longest manifest file read (MODULE.kvpart): four short keys fit many
/// times over, and a file named like one that is not is refused unread.
inline constexpr std::size_t kMaxManifestBytes = 4096;

/// The longest part kind, in bytes. Kinds are stored in every document that
/// holds such a part and shown in summaries; real ones are a few dozen.
inline constexpr std::size_t kMaxKindLength = 256;

/// The largest part of an SDK version (MAJOR.MINOR) in a manifest's stamp,
/// so the stamp's text is at most 9 characters.
inline constexpr unsigned kMaxSdkVersionPart = 9999;

//===-- Part modules ------------------------------------------------------===//

/// The most of a symbol table or string table `check-part` reads from a
/// module: far more than any part's, and a damaged module cannot make it
/// read a whole disk.
inline constexpr std::uint64_t kMaxSymbolTableBytes = std::uint64_t{64} << 20;

//===-- Scripts and the command line --------------------------------------===//

/// The largest script read, from a file or standard input: scripts of many
/// thousand commands fit, and reading stops before a runaway input takes
/// the host's memory.
inline constexpr std::size_t kMaxScriptBytes = std::size_t{16} << 20;

/// The largest `view --scale`: a window of kMaxWindowSide at scale 8 is
/// already more than any screen.
inline constexpr int kMaxViewScale = 8;

/// The longest `view --pause`, in milliseconds: one minute.
inline constexpr int kMaxViewPause = 60000;

/// The most documents one session holds open at once (besides the
/// clipboard's): each has its windows, frames and undo history in memory, and
/// a person works with a handful; a script that opens more is refused in one
/// line rather than holding without bound.
inline constexpr std::size_t kMaxOpenDocuments = 64;

//===-- Undo history -------------------------------------------------------===//

/// The most actions one document's undo history keeps; adding one more
/// disposes of the oldest. A person steps back through a few dozen actions
/// at most, and an action may keep alive what it took away (a removed frame
/// and its part), so the bound also bounds what a long editing session holds.
inline constexpr std::size_t kMaxUndoActions = 100;

/// The most bytes of data a part records with one action: enough for the
/// values an action changed; a part that needs more keeps it itself and
/// records a key to it. With kMaxUndoActions, a document's part actions hold
/// at most 400 KiB.
inline constexpr std::size_t kMaxActionDataBytes = 4096;

//===-- Files -------------------------------------------------------------===//

/// Symbolic links followed from a path that is written before giving up, as
/// the kernel does: a loop of links ends in an error, not a hang.
inline constexpr int kMaxSymbolicLinks = 40;
