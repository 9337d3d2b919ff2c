//===- tone/ToneHost.h - The host side of the tone service ----------------===//
///
/// \file
/// What the host, not a part, calls: the log of the tones DosBeep sounded
/// (which the session shows), the terminal bell, and the player that makes
/// tones audible (a program with a sound device sets one; see
/// tone/SdlTonePlayer.h).
///
//===----------------------------------------------------------------------===//
#pragma once

#include "tone/Tone.h"

#include <cstdint>
#include <cstdio>
#include <vector>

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
