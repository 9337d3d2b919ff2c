//===- kelvora/PartState.h - What the host reads of a part ----------------===//
///
/// \file
/// The one place the host program, and the tests that look into a part,
/// read a part's state, live or stored. It answers plain values; nothing
/// outside this file sees a part's instance data or records. Only the
/// colour-box kind (kTovelKind) is understood: the host is not linked
/// against the part's module, and reads its instance data and the records it
/// attaches to frames through the runtime, after checking the object's
/// class. Parts of other kinds answer their kind alone, and their frames
/// no record. The one setting the host writes into a part is a page's
/// refusal to give up its focus set, through the page's unit, which the page
/// reads when asked (kPageKind).
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Syntax.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The kind of the container part shipped with the platform.
inline constexpr const char* kPageKind = "Kelvora:Kind:Page";

class KVLDraft;
class KVLFrame;
class KVLPart;
class KVLStorageUnit;

/// What a live colour-box part keeps. The frames and the unit are borrowed:
/// they stay valid while the part lives and keeps them.
struct TovelState {
  Colour colour;                        ///< the colour new frames get
  std::vector<KVLFrame*> displayFrames; ///< the frames the part lists, in its order
  std::uint32_t frameGroupCounter;
  KVLStorageUnit* contentUnit; ///< where the part stores its list and counter
};

/// A live part as the host shows it.
struct PartState {
  std::string kind;
  /// Only for a live colour-box part.
  std::optional<TovelState> tovel;
};

/// What a colour-box part keeps for one of its frames.
struct FrameState {
  Colour colour;
  bool active;
  bool needsActivating;

  bool operator==(const FrameState&) const = default;
};

/// The state of `part`; null `part` answers nothing.
std::optional<PartState> PartStateOf(KVLPart* part);

/// The record the colour-box part keeps for `frame`, or nothing when the
/// frame is not a live colour-box part's or carries no record.
std::optional<FrameState> FrameStateOf(KVLFrame* frame);

/// Raises HostError, naming the frame `name` and its part's kind, when the
/// part of `frame` is of a kind whose frame records the host cannot read
/// (every kind but the colour-box part's), so what is asked of them is not
/// offered.
void RequireFrameStateOffered(KVLFrame* frame, const std::string& name);

/// Stores in the unit of `part`, a page (kPageKind), whether it refuses to
/// give up its focus set ("Kelvora:Property:RefusesFocus", a KVLULong 1 or
/// 0); the page reads the setting each time it is asked. Raises HostError, naming the frame `name` and the
/// part's kind, for a part of another kind.
void SetContainerRefusesFocus(KVLDraft& draft, KVLPart* part, bool refuses,
                              const std::string& name);

/// A colour-box frame's stored part info: the colour, and whether the frame
/// asks to be activated with its window.
struct DecodedFrameState {
  Colour colour;
  bool needsActivating;

  bool operator==(const DecodedFrameState&) const = default;
};

/// Decodes a colour-box part's stored part info (blue, green, red, then a
/// 4-byte little-endian flag, nonzero for true); nothing when `bytes` is not
/// exactly that long.
std::optional<DecodedFrameState> DecodeStoredPartInfo(std::string_view bytes);
