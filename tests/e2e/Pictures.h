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

} // namespace e2e
