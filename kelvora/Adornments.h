//===- kelvora/Adornments.h - What the framework draws over the parts -----===//
///
/// \file
/// The framework marks its frames on top of what the parts drew: a thin
/// outline around each placed (non-root) frame, and a border around the frame
/// that holds the selection focus, so a person sees the frames and which one
/// is active. They are drawn onto a copy of the window's pixels, never into
/// the surface the parts draw on, so the parts' own pixels stay as they are.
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

/// `window`'s pixels as last drawn, with the adornments over them: each placed
/// frame's visible box outlined just inside its edge, then the box of the
/// frame owning `session`'s selection focus bordered just inside its edge
/// when that frame is shown in `window`. Draws nothing itself: the caller has
/// drawn the window.
PixelSurface AdornedPixels(Session& session, Window& window);
