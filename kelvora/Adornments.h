//===- kelvora/Adornments.h - What the framework draws over the parts -----===//
///
/// \file
/// The framework marks its frames on top of what the parts drew: a thin
/// outline around each frame but the root frame (placed or embedded, at any
/// depth), and a border around the frame that holds the selection focus, so
/// a person sees the frames and which one is active. They are drawn onto a
/// copy of the window's pixels, never into the surface the parts draw on, so
/// the parts' own pixels stay as they are.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "pm/Surface.h"

#include <cstdint>

class Session;
class Window;

/// The colour of a placed frame's outline, one pixel wide.
inline constexpr std::uint32_t kFrameOutlineColour = 0x00808080;
/// The colour of the active frame's border, kActiveBorderWidth pixels wide.
inline constexpr std::uint32_t kActiveBorderColour = 0x001E90FF;
inline constexpr int kActiveBorderWidth = 2;

/// `window`'s pixels as last drawn, with the adornments over them: each
/// frame's adorned box outlined just inside its edge, in drawing order, then
/// the adorned box of the frame owning `session`'s selection focus bordered
/// just inside its edge when that frame is shown in `window`. A frame's
/// adorned box is the bounding box of where it shows (its facet's aggregate
/// clip), for an embedded frame cut by the shape its containing part answers
/// to AdjustBorderShape (asked with a copy of the frame's shape, in frame
/// coordinates; a null answer cuts nothing). The marks of a frame go only on
/// pixels where it shows, never over a sibling above it. Draws nothing
/// itself: the caller has drawn the window.
PixelSurface AdornedPixels(Session& session, Window& window);
