//===- tone/Tone.h - The tone service -------------------------------------===//
///
/// \file
/// DosBeep sounds a tone. Here it never sleeps for the duration: it records
/// each tone in the tone log, which the framework's session shows, and rings
/// the terminal bell when one is enabled.
///
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

using APIRET = std::uint32_t;
inline constexpr APIRET NO_ERROR = 0;
inline constexpr APIRET ERROR_INVALID_FREQUENCY = 395;

/// Sounds a tone of `frequency` hertz for `duration` milliseconds. Answers
/// ERROR_INVALID_FREQUENCY, recording nothing, for a frequency outside 37 to
/// 32767 Hz; else NO_ERROR.
APIRET DosBeep(std::uint32_t frequency, std::uint32_t duration);

struct ToneRecord {
  std::uint32_t frequency;
  std::uint32_t duration;
};

/// Every tone sounded since the last ClearToneLog, oldest first.
const std::vector<ToneRecord>& GetToneLog();
void ClearToneLog();

/// Where the bell character goes for each tone; null (the default) rings no
/// bell. Answers the previous stream.
std::FILE* SetToneBellStream(std::FILE* stream);
