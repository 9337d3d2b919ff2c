//===- kelvora/PartState.h - What the host reads of a part ----------------===//
///
/// \file
/// The one place the host program reads a part's state, live or stored. It
/// answers plain values; nothing outside this file sees a part's instance
/// data or records. Only the colour-box kind (kTovelKind) is understood:
/// the host is not linked against the part's module, and reads its instance
/// data and the records it attaches to frames through the runtime, after
/// checking the object's class. Parts of other kinds answer their kind alone.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Syntax.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class KVLFrame;
class KVLPart;

/// A live part as the host shows it.
struct PartState {
  std::string kind;
  /// The colour new frames get, and how many display frames the part lists;
  /// only for a live colour-box part.
  std::optional<Colour> colour;
  std::optional<std::size_t> displayFrames;
};

/// What a colour-box part keeps for one of its frames.
struct FrameState {
  Colour colour;
  bool active;
  bool needsActivating;
};

/// The state of `part`; null `part` answers nothing.
std::optional<PartState> PartStateOf(KVLPart* part);

/// The record the colour-box part keeps for `frame`, or nothing when the
/// frame is not a live colour-box part's or carries no record.
std::optional<FrameState> FrameStateOf(KVLFrame* frame);

/// A colour-box frame's stored part info: the colour, and whether the frame
/// asks to be activated with its window.
struct StoredFrameState {
  Colour colour;
  bool needsActivating;
};

/// Decodes a colour-box part's stored part info (blue, green, red, then a
/// 4-byte little-endian flag, nonzero for true); nothing when `bytes` is not
/// exactly that long.
std::optional<StoredFrameState> DecodeStoredPartInfo(std::string_view bytes);
