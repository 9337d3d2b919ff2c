//===- tests/tone/TonePlayerTest.cpp - Tones handed to a player -----------===//

#include "tone/SdlTonePlayer.h"
#include "tone/ToneHost.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Checks that logged beeps reach the installed player and that generated samples form the right
// wave. RecordingPlayer keeps frequency and duration pairs in call order; the fixture clears the
// shared tone log beforehand and takes its player out afterwards, as log and installed player
// outlive a single test.
class RecordingPlayer : public TonePlayer {
public:
  void Play(std::uint32_t frequency, std::uint32_t duration) override {
    played.emplace_back(frequency, duration);
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> played;
};

class TonePlayerTest : public ::testing::Test {
protected:
  void SetUp() override { ClearToneLog(); }
  // The installed pointer refers to a fixture member, so it must be cleared before the fixture is
  // destroyed.
  void TearDown() override { SetTonePlayer(nullptr); }
  RecordingPlayer player;
};

TEST_F(TonePlayerTest, EveryLoggedToneIsPlayedAndOnlyThose) {
  EXPECT_EQ(SetTonePlayer(&player), nullptr);
  EXPECT_EQ(DosBeep(200, 20), NO_ERROR);
  EXPECT_EQ(DosBeep(36, 20), ERROR_INVALID_FREQUENCY);
  EXPECT_EQ(DosBeep(32767, 5), NO_ERROR);
  using Tone = std::pair<std::uint32_t, std::uint32_t>;
  EXPECT_EQ(player.played, (std::vector<Tone>{{200, 20}, {32767, 5}}));
  EXPECT_EQ(GetToneLog().size(), 2u);
  // Taken away, the player hears nothing more; the log goes on.
  EXPECT_EQ(SetTonePlayer(nullptr), &player);
  DosBeep(440, 10);
  EXPECT_EQ(player.played.size(), 2u);
  EXPECT_EQ(GetToneLog().size(), 3u);
}

TEST(SdlTonePlayerTest, SamplesAreASineOfTheToneForItsDuration) {
  std::vector<std::int16_t> samples = SdlTonePlayer::SineSamples(200, 20);
  // 20 ms is a fiftieth of a second: 48000 / 50 = 960 samples, or four periods of 240.
  ASSERT_EQ(samples.size(), std::size_t(SdlTonePlayer::kSampleRate / 50));
  // 240 samples a period at 48 kHz: a quarter period in, the crest.
  EXPECT_EQ(samples[0], 0);
  EXPECT_GT(samples[60], 9000);
  EXPECT_LT(samples[180], -9000);
  // One period on, the wave repeats; the tolerance of 1 leaves room for rounding to whole samples.
  for (std::size_t i = 0; i + 240 < samples.size(); ++i)
    ASSERT_NEAR(samples[i], samples[i + 240], 1) << i;
  // Never longer than the queue may hold.
  EXPECT_EQ(SdlTonePlayer::SineSamples(200, 5000).size(),
            std::size_t(SdlTonePlayer::kSampleRate) * SdlTonePlayer::kMostQueuedMilliseconds /
                1000);
  EXPECT_TRUE(SdlTonePlayer::SineSamples(200, 0).empty());
}

} // namespace
