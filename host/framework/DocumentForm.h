//===- framework/DocumentForm.h - How the framework's own state is stored -===//
///
/// \file
/// The names and value forms the framework itself writes into a draft's
/// units and metadata (the part's own values are the part's business):
/// each is defined here once, for the framework and for tools that read a
/// document. docs/FORMAT.md describes them byte by byte.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "kvl/KVLTypes.h"
#include "pm/Gpi.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

/// Draft metadata keys: the root part's unit and the windows unit, each as
/// decimal text.
inline constexpr const char* kRootPartKey = "root_part";
inline constexpr const char* kWindowsKey = "windows";

/// A part's unit: the kind it was created for (ISO string).
inline constexpr KVLPropertyName kPropPartKind = "Kelvora:Property:PartKind";

/// A frame's unit: shape (ISO string, see TextOfShape), view type and
/// presentation (ISO strings, "" for unset), root flag (Boolean), and the
/// strong reference to its part's unit.
inline constexpr KVLPropertyName kPropFrameShape = "Kelvora:Property:FrameShape";
inline constexpr KVLPropertyName kPropViewType = "Kelvora:Property:ViewType";
inline constexpr KVLPropertyName kPropPresentation = "Kelvora:Property:Presentation";
inline constexpr KVLPropertyName kPropIsRoot = "Kelvora:Property:IsRootFrame";
inline constexpr KVLPropertyName kPropFramePart = "Kelvora:Property:FramePart";

/// An embedded frame's unit also holds: the strong reference to its
/// containing frame's unit, its external transform (ISO string, see
/// TextOfOffset), and, only when not 0 or false, its frame group
/// (kKVLPropFrameGroup, a kKVLULong) and overlaid flag (Boolean). A frame
/// with no containing frame holds none of them.
inline constexpr KVLPropertyName kPropContainingFrame = "Kelvora:Property:ContainingFrame";
inline constexpr KVLPropertyName kPropExternalTransform = "Kelvora:Property:ExternalTransform";
inline constexpr KVLPropertyName kPropOverlaid = "Kelvora:Property:Overlaid";

/// The windows unit's one property and its value type (see EncodeWindowList).
inline constexpr KVLPropertyName kPropWindows = "Kelvora:Property:Windows";
inline constexpr KVLValueType kWindowListType = "Kelvora:Type:WindowList";

/// A 4-byte boolean, 0 or 1, least significant byte first.
inline constexpr KVLValueType kTypeBoolean = "Kelvora:Type:Boolean";
/// A 4-byte reference number of the unit holding it.
inline constexpr KVLValueType kTypeStrongRef = "Kelvora:Type:StrongStorageUnitRef";

/// "xLeft yBottom xRight yTop": four decimal numbers, one space between.
std::string TextOfShape(const RECTL& box);
/// The rectangle of such a text, or nothing for anything else.
std::optional<RECTL> ParseShape(const std::string& text);
/// "dx dy": two decimal numbers, one space between (the offset of a
/// translation).
std::string TextOfOffset(POINTL offset);
/// The offset of such a text, or nothing for anything else.
std::optional<POINTL> ParseOffset(const std::string& text);

/// One frame placed in a stored window.
struct StoredPlacement {
  KVLStorageUnitRef frame; ///< a strong reference of the windows unit
  std::string name;
  POINTL offset;
};

/// One stored window.
struct StoredWindow {
  std::string name;
  LONG width;
  LONG height;
  KVLStorageUnitRef rootFrame; ///< a strong reference of the windows unit
  std::string rootName;
  /// A deque, so that opening gives back the placements' memory as it
  /// takes them off the front and makes the facets that replace them.
  std::deque<StoredPlacement> placed;
};

/// The window-list value:
///   list      = count:u32, window * count
///   window    = name:text, width:i32, height:i32, rootFrame:ref, rootName:text,
///               placedCount:u32, placement * placedCount
///   placement = frame:ref, name:text, x:i32, y:i32
///   text      = length:u32, that many bytes
/// Every number is 4 bytes, least significant first.
std::vector<std::byte> EncodeWindowList(const std::vector<StoredWindow>& windows);

/// What reading a window-list value found.
struct WindowListReading {
  enum class Fault { kNone, kNoCount, kCutShort, kBytesAfter };
  std::vector<StoredWindow> windows; ///< the windows read whole, in order
  std::uint32_t count = 0;           ///< how many the list says it holds
  Fault fault = Fault::kNone;        ///< kCutShort: in window windows.size() + 1
};

/// Reads a window-list value. Nothing read is trusted: every count and
/// length is checked against the bytes that remain, and reading stops at
/// the first window that is cut short.
WindowListReading DecodeWindowList(const std::vector<std::byte>& bytes);

/// Reads a window-list value a window at a time, holding one window's
/// heading and one placement, never the list: for readers that must not
/// hold a list whole. It gives exactly the windows DecodeWindowList gives,
/// whole ones only, and the same fault. `bytes` must outlive the cursor.
class WindowListCursor {
public:
  explicit WindowListCursor(std::span<const std::byte> bytes);

  /// Reads the next window's heading into `window` (its `placed` left
  /// empty) when the list holds one more whole window; answers false after
  /// the last whole one, and Fault() then says why the list ended. The
  /// placements of the window before that were not read are passed over.
  bool NextWindow(StoredWindow& window);
  /// Reads the next placement of that window; false after its last.
  bool NextPlacement(StoredPlacement& placement);
  /// How many windows the list says it holds (0 when it holds no count).
  std::uint32_t Count() const { return fCount; }
  /// Why the list ended, once NextWindow has answered false.
  WindowListReading::Fault Fault() const { return fFault; }

private:
  std::span<const std::byte> fBytes;
  std::size_t fPosition = 0;
  std::uint32_t fCount = 0, fWindowsRead = 0, fPlacementsLeft = 0;
  WindowListReading::Fault fFault = WindowListReading::Fault::kNone;
  bool fEnded = false;
};
