//===- tone/SdlTonePlayer.cpp - Tones played through the sound device -----===//

#include "tone/SdlTonePlayer.h"

#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace {

/// About a third of full scale: audible, never clipping.
constexpr double kAmplitude = 10000.0;
constexpr std::uint32_t kBytesPerMillisecond = SdlTonePlayer::kSampleRate / 1000 * 2;

/// Standard error sent to /dev/null while it lives: the sound libraries SDL
/// loads print their own lines (several per driver tried) when no device
/// opens; the failure is reported once, by the caller, from SDL's message.
class QuietStandardError {
public:
  QuietStandardError() {
    std::fflush(stderr);
    int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    fSaved = nowhere < 0 ? -1 : fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fSaved >= 0)
      dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0)
      close(nowhere);
  }
  ~QuietStandardError() {
    if (fSaved < 0)
      return;
    std::fflush(stderr);
    dup2(fSaved, STDERR_FILENO);
    close(fSaved);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
  int fSaved = -1;
};

} // namespace

SdlTonePlayer::SdlTonePlayer() {
  QuietStandardError quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    throw std::runtime_error(std::string("no sound device: ") + SDL_GetError());
  SDL_AudioSpec wanted{};
  wanted.freq = kSampleRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 512;
  // No changes allowed: SDL converts, so the samples reach the device as made.
  fDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (fDevice == 0) {
    std::string reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    throw std::runtime_error("no sound device: " + reason);
  }
  SDL_PauseAudioDevice(fDevice, 0);
}

SdlTonePlayer::~SdlTonePlayer() {
  for (std::uint32_t waited = 0;
       SDL_GetQueuedAudioSize(fDevice) > 0 && waited < kMostQueuedMilliseconds; waited += 10)
    SDL_Delay(10);
  SDL_CloseAudioDevice(fDevice);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlTonePlayer::Play(std::uint32_t frequency, std::uint32_t duration) {
  std::vector<std::int16_t> samples = SineSamples(frequency, duration);
  std::uint32_t bytes = static_cast<std::uint32_t>(samples.size() * sizeof samples[0]);
  if (bytes == 0 ||
      SDL_GetQueuedAudioSize(fDevice) + bytes > kMostQueuedMilliseconds * kBytesPerMillisecond)
    return;
  // A queueing failure loses one tone; DosBeep has nobody to report it to.
  SDL_QueueAudio(fDevice, samples.data(), bytes);
}

std::vector<std::int16_t> SdlTonePlayer::SineSamples(std::uint32_t frequency,
                                                     std::uint32_t duration) {
  duration = std::min(duration, kMostQueuedMilliseconds);
  std::size_t count = std::size_t(kSampleRate) * duration / 1000;
  std::vector<std::int16_t> samples(count);
  double step = 2 * std::numbers::pi * frequency / kSampleRate;
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = static_cast<std::int16_t>(std::lround(kAmplitude * std::sin(step * double(i))));
  return samples;
}
