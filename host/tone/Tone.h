//===- tone/Tone.h - The tone service -------------------------------------===//
///
/// \file
/// DosBeep sounds a tone. Here it never sleeps for the duration: it records
/// each tone in the tone log, which the framework's session shows, rings the
/// terminal bell when one is enabled, and hands the tone to the tone player
/// when one is set (a program with a sound device sets one; see
/// tone/SdlTonePlayer.h).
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

/// Makes tones audible. Play must return at once: DosBeep is called on the
/// framework's thread, in the middle of event handling.
class TonePlayer {
public:
  virtual ~TonePlayer() = default;
  /// Starts (or queues) a tone of `frequency` hertz for `duration` ms.
  virtual void Play(std::uint32_t frequency, std::uint32_t duration) = 0;
};

/// The player every recorded tone is handed to; null (the default) plays
/// none. The player is borrowed: it must outlive its setting. Answers the
/// previous player.
TonePlayer* SetTonePlayer(TonePlayer* player);
