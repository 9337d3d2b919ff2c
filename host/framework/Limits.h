//===- framework/Limits.h - Whether a window or frame is of a size allowed ===//
///
/// \file
/// The checks of window sides and frame shapes against kMaxWindowSide, the
/// one limit for everything that is drawn (support/Limits.h, where every
/// limit lives): what a platform window can be, so what a window, a frame
/// shape read from a document and a size or place in a script can be.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "pm/Gpi.h"
#include "support/Limits.h"

#include <cstddef>
#include <cstdint>

/// Whether `length` may be a side of a window or frame: 1 to kMaxWindowSide.
constexpr bool IsWindowSide(std::int64_t length) { return length >= 1 && length <= kMaxWindowSide; }

/// Whether `shape` may be a frame's: its sides are window sides and its
/// corners at most kMaxWindowSide from the origin either way.
constexpr bool IsFrameShape(const RECTL& shape) {
  auto near = [](LONG coordinate) {
    return coordinate >= -kMaxWindowSide && coordinate <= kMaxWindowSide;
  };
  return near(shape.xLeft) && near(shape.yBottom) && near(shape.xRight) && near(shape.yTop) &&
         IsWindowSide(std::int64_t{shape.xRight} - shape.xLeft) &&
         IsWindowSide(std::int64_t{shape.yTop} - shape.yBottom);
}

/// The largest value a document stores, in bytes: 64 MiB, a display-frame
/// list of 16 M frames. An open checks each value's size before it reads a
/// byte of it, and a value cannot grow beyond it in memory either.
inline constexpr std::uint32_t kMaxStoredValueBytes = 64u << 20;

/// The longest property name, value type, metadata key or metadata value a
/// document holds, in bytes; names come from a small fixed vocabulary.
inline constexpr std::size_t kMaxStoredNameBytes = 4096;
