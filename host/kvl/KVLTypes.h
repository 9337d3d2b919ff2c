//===- kvl/KVLTypes.h - Scalars and names of the document framework -------===//
///
/// \file
/// The framework's scalar types, constants and forward declarations. Every
/// quantity that the framework stores or passes across a part boundary has a
/// fixed width, because parts and the framework are built separately.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

/// A 32-bit truth value; any nonzero value is tested as true.
using KVLBoolean = std::int32_t;
inline constexpr KVLBoolean kKVLTrue = 1;
inline constexpr KVLBoolean kKVLFalse = 0;

using KVLTypeToken = std::uint32_t; ///< Made from a string by KVLSession::Tokenize.
using KVLID = std::uint32_t;        ///< Identity of a storage unit, window or frame.
using KVLULong = std::uint32_t;     ///< Stored as a value of type kKVLULong (KVLStdProps.h).
using KVLChangeID = std::uint32_t;
using KVLStorageUnitRef = std::uint32_t; ///< Meaningful only inside the unit that holds it.
using KVLDraftKey = std::uint32_t;       ///< Groups the unit copies of one clone.
using KVLPtr = void*;

/// The token of something that is not set.
inline constexpr KVLTypeToken kKVLNullTypeToken = 0;
/// The ID that names nothing.
inline constexpr KVLID kKVLNULLID = 0;

using KVLPropertyName = const char*;
using KVLValueType = const char*;
using KVLType = const char*;
using KVLValueIndex = std::uint32_t;

/// How Focus moves from the current selection. A property or value selected
/// by name, type or index ignores the code.
using KVLPositionCode = std::int32_t;
inline constexpr KVLPositionCode kKVLPosUndefined = -1;
inline constexpr KVLPositionCode kKVLPosSame = 0;
inline constexpr KVLPositionCode kKVLPosAll = 1;
inline constexpr KVLPositionCode kKVLPosFirstSib = 2;
inline constexpr KVLPositionCode kKVLPosLastSib = 3;
inline constexpr KVLPositionCode kKVLPosNextSib = 4;
inline constexpr KVLPositionCode kKVLPosPrevSib = 5;

/// A colour as the part keeps it: blue, green, red, one byte each, no gap.
struct RGB {
  std::uint8_t bBlue;
  std::uint8_t bGreen;
  std::uint8_t bRed;
};
static_assert(sizeof(RGB) == 3, "RGB is stored byte for byte");

/// The answer of a drop, one byte wide.
enum KVLDropResult : std::uint8_t {
  kKVLDropFail = 0,
  kKVLDropSucceed = 1,
  kKVLDropUnfinished = 2,
};

using KVLGraphicsSystem = std::int16_t;
/// The graphics system whose shapes are HRGN regions and canvases HPS spaces.
inline constexpr KVLGraphicsSystem kKVLOS2PM = 3;

/// 16.16 fixed point.
using KVLFixed = std::int32_t;
using KVLCoordinate = KVLFixed;

class KVLSession;
class KVLDraft;
class KVLStorageUnit;
class KVLStorageUnitView;
class KVLFrame;
class KVLPart;
class KVLArbitrator;
class KVLFocusSet;
class KVLPlatFacet;
class KVLPlatCanvas;
class KVLPlatShape;
class KVLPlatTransform;
class KVLPlatWindow;
class KVLPlatWindowState;
class KVLTypeSet;
class KVLObjectSpec;
class KVLEmbeddedFramesIterator;
class KVLPlatLink;
class KVLPlatLinkSource;
class KVLDragItemIterator;
class KVLActionData;
class KVLDoneState;
class KVLUndo;
struct KVLPoint;
struct EventRecord;
/// Events travel as a pointer to the framework's record.
using KVLEventData = EventRecord*;
