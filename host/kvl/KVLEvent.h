//===- kvl/KVLEvent.h - Events, points and event codes --------------------===//
#pragma once

#include "kvl/KVLTypes.h"
#include "pm/Gpi.h"

/// The framework's event record; every field is 32 bits wide.
struct EventRecord {
  ULONG what; ///< event code, one of kKVLEvt…
  HWND hwnd;  ///< the window system's window
  ULONG msg;  ///< the window system's message number
  MPARAM mp1; ///< for kKVLEvtActivate: low 16 bits nonzero = activation
  MPARAM mp2;
  POINTL where; ///< pointer position in window coordinates
  ULONG ulExtra;
  MRESULT result;
};
static_assert(sizeof(EventRecord) == 36, "every field of an event record is 32 bits wide");

inline constexpr ULONG kKVLEvtNull = 0;
inline constexpr ULONG kKVLEvtMouseDown = 1;
inline constexpr ULONG kKVLEvtMouseUp = 2;
inline constexpr ULONG kKVLEvtMouseMove = 3;
inline constexpr ULONG kKVLEvtKeyDown = 4;
inline constexpr ULONG kKVLEvtKeyUp = 5;
inline constexpr ULONG kKVLEvtAutoKey = 6;
inline constexpr ULONG kKVLEvtUpdate = 7;
inline constexpr ULONG kKVLEvtActivate = 8;
inline constexpr ULONG kKVLEvtTimer = 9;
inline constexpr ULONG kHighLevelEvent = 23;
inline constexpr ULONG kKVLEvtMenu = 98;
inline constexpr ULONG kKVLEvtMouseDownEmbedded = 99;
inline constexpr ULONG kKVLEvtMouseUpEmbedded = 100;
inline constexpr ULONG kKVLEvtMouseDownBorder = 101;
inline constexpr ULONG kKVLEvtMouseUpBorder = 102;
inline constexpr ULONG kKVLEvtWindow = 103;

//===-- Commands a container takes (SDK 1.1) -------------------------------===//
// An event kKVLEvtMenu with one of these in mp1, given to the containing
// part's HandleEvent with the containing frame, asks it to restack the frame
// embedded there whose ID is mp2: above all its siblings, or below them all.
// The part keeps the order of its embedded frames, so it changes it and
// tells the framework through KVLFrame::MoveBelow, then answers kKVLTrue; it
// answers kKVLFalse, changing nothing, when it does not restack frames or
// mp2 names no frame embedded in that frame. A part's own menu commands are
// below kKVLFirstSharedCommand.
inline constexpr MPARAM kKVLFirstSharedCommand = 0x100;
inline constexpr MPARAM kKVLCmdBringToFront = 0x100;
inline constexpr MPARAM kKVLCmdSendToBack = 0x101;

/// The framework's point: two 16.16 fixed-point coordinates.
struct KVLPoint {
  KVLCoordinate x = 0;
  KVLCoordinate y = 0;

  KVLPoint() = default;
  /// The point at the whole-number position `pt`.
  explicit KVLPoint(const POINTL& pt)
      : x(static_cast<KVLCoordinate>(static_cast<std::uint32_t>(pt.x) << 16)),
        y(static_cast<KVLCoordinate>(static_cast<std::uint32_t>(pt.y) << 16)) {}
};
