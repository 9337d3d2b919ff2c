//===- tone/Tone.cpp - The tone service -----------------------------------===//

#include "tone/ToneHost.h"

#include <utility>

namespace {
// A function-local static is built on first use, so a DosBeep made while other globals are still
// being set up finds a usable log.
std::vector<ToneRecord>& toneLog() {
  static std::vector<ToneRecord> log;
  return log;
}
std::FILE* gBellStream = nullptr;
TonePlayer* gPlayer = nullptr;
} // namespace

APIRET DosBeep(std::uint32_t frequency, std::uint32_t duration) {
  if (frequency < 37 || frequency > 32767)
    return ERROR_INVALID_FREQUENCY;
  // Past the range check, so 36 leaves no record while 37 does.
  toneLog().push_back({frequency, duration});
  if (gBellStream) {
    std::fputc('\a', gBellStream);
    // A buffered stream would otherwise hold the bell back until later output.
    std::fflush(gBellStream);
  }
  if (gPlayer)
    gPlayer->Play(frequency, duration);
  return NO_ERROR;
}

const std::vector<ToneRecord>& GetToneLog() { return toneLog(); }

void ClearToneLog() { toneLog().clear(); }

std::FILE* SetToneBellStream(std::FILE* stream) { return std::exchange(gBellStream, stream); }

TonePlayer* SetTonePlayer(TonePlayer* player) { return std::exchange(gPlayer, player); }
