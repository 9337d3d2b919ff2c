//===- tone/SdlTonePlayer.h - Tones played through the sound device -------===//
///
/// \file
/// A TonePlayer that plays each tone as a sine wave through SDL audio. Tones
/// are queued on the device and played one after another by SDL's own audio
/// thread, so Play never waits for the sound. It lives in its own library,
/// apart from the platform library, so that only a program that wants sound
/// depends on SDL.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "tone/ToneHost.h"

#include <cstdint>
#include <memory>
#include <vector>

class SdlTonePlayer final : public TonePlayer {
public:
  /// Samples per second of every tone, one 16-bit channel.
  static constexpr int kSampleRate = 48000;
  /// What the queue may hold; a tone that would make it longer is dropped.
  static constexpr std::uint32_t kMostQueuedMilliseconds = 1000;

  /// Opens the default sound device (SDL_AUDIODRIVER chooses the driver),
  /// with standard error silenced meanwhile: the sound libraries' own lines
  /// never reach it. Raises std::runtime_error "no sound device: REASON"
  /// when none opens.
  SdlTonePlayer();
  /// Lets the tones still queued finish (waiting at most
  /// kMostQueuedMilliseconds), then closes the device.
  ~SdlTonePlayer() override;
  SdlTonePlayer(const SdlTonePlayer&) = delete;
  SdlTonePlayer& operator=(const SdlTonePlayer&) = delete;

  /// Queues the tone; a duration of 0 plays nothing.
  void Play(std::uint32_t frequency, std::uint32_t duration) override;

  /// The samples of one tone: a sine of fixed amplitude starting at phase 0,
  /// `duration` ms long (at most kMostQueuedMilliseconds).
  static std::vector<std::int16_t> SineSamples(std::uint32_t frequency, std::uint32_t duration);

private:
  std::uint32_t fDevice = 0;
};
