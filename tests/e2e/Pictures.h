//===- tests/e2e/Pictures.h - What a drawn window must look like ----------===//
#pragma once

#include "SummaryText.h"

#include "pm/Surface.h"

#include <gtest/gtest.h>

namespace e2e {

/// Whether `picture` shows `frames` (one window's, bottom to top) as the
/// colour-box part paints them: each painted frame filled with its colour
/// and crossed by the black dash-double-dot hatch at 45 degrees every 32
/// units from its own origin, cut to the window; white where no painted
/// frame is. Frames whose view or presentation the part does not paint show
/// what lies below them.
::testing::AssertionResult ShowsFrames(const PixelSurface& picture,
                                       const std::vector<FrameRow>& frames);

/// Whether `picture` (a window's) shows the painted colour-box frame
/// `frame` over the part of its box that its containing frames leave
/// visible: filled with its colour and hatched from its own origin.
::testing::AssertionResult ShowsVisiblePart(const PixelSurface& picture, const FrameRow& frame);
/// `plain` (one window's picture without adornments) as it must look with
/// them: a one-pixel grey (#808080) band just inside the visible box of each
/// frame of `frames` but the root frame, then a two-pixel blue (#1E90FF)
/// band just inside the visible box of the frame named `activeFrame` when
/// it is among `frames`.
PixelSurface WithAdornments(PixelSurface plain, const std::vector<FrameRow>& frames,
                            const std::string& activeFrame);

} // namespace e2e
