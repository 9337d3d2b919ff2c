//===- tone/Tone.h - The tone service -------------------------------------===//
///
/// \file
/// DosBeep sounds a tone. Here it never sleeps for the duration: it records
/// each tone in the tone log, rings the terminal bell when one is enabled,
/// and hands the tone to the tone player when one is set; the host does all
/// three through tone/ToneHost.h.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

using APIRET = std::uint32_t;
inline constexpr APIRET NO_ERROR = 0;
inline constexpr APIRET ERROR_INVALID_FREQUENCY = 395;

/// Sounds a tone of `frequency` hertz for `duration` milliseconds. Answers
/// ERROR_INVALID_FREQUENCY, recording nothing, for a frequency outside 37 to
/// 32767 Hz; else NO_ERROR.
APIRET DosBeep(std::uint32_t frequency, std::uint32_t duration);
