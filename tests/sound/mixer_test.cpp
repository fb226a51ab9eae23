// The mixer, the voice rules of StartSound and HaltSound, and volume to gain, without a device.
#include <gtest/gtest.h>

#include <vector>

#include "kit.h"
#include "sound_mixer.h"

namespace {

// Builds a voice over the caller's vector without copying it, so the vector must outlive the
// voice. Frames is the sample count divided by channels, rounded down: four stereo samples give
// two frames. Gain and position keep the Voice defaults.
Voice VoiceOver(const std::vector<std::int16_t>& samples, int channels, bool playing = true) {
  Voice voice;
  voice.samples = samples.data();
  voice.frames = samples.size() / static_cast<std::size_t>(channels);
  voice.playing = playing;
  return voice;
}

TEST(VolumeToGain, HundredthsOfADecibel) {
  struct Case {
    int volume;
    float gain;
  };
  // 10^((v - 10000) / 2000): 2000 hundredths are 20 dB, a factor of ten in amplitude.
  const Case cases[] = {{10000, 1.0f},     {8000, 0.1f},  {6000, 0.01f},
                        {9000, 0.316228f}, {12000, 1.0f}, {0x7FFFFFFF, 1.0f},
                        {0, 0.0f},         {-1, 0.0f},    {-100000, 0.0f}};
  // 9000 traces as 10^(-1000/2000) = 10^-0.5 ≈ 0.316228. The rows at 12000 and 0x7FFFFFFF expect
  // the gain held at 1 above full volume, and the rows from 0 down expect exactly 0, which the
  // formula alone does not give.
  for (const Case& c : cases) {
    EXPECT_NEAR(VolumeToGain(c.volume), c.gain, 1e-6f) << "volume " << c.volume;
  }
  // Full volume must give exactly 1, not just within the tolerance. Volume 1, about 10^-5, must
  // still be above zero, so only 0 and below are silence.
  EXPECT_EQ(VolumeToGain(10000), 1.0f);
  EXPECT_GT(VolumeToGain(1), 0.0f);
}

TEST(MixVoices, SumsPlayingVoicesWithTheirGains) {
  std::vector<std::int16_t> a = {1000, -1000, 2000, -2000};  // two stereo frames
  std::vector<std::int16_t> b = {4000, 4000, -4000, -4000};
  std::vector<std::int16_t> c = {9999, 9999, 9999, 9999};
  Voice voices[] = {VoiceOver(a, 2), VoiceOver(b, 2), VoiceOver(c, 2, false)};
  voices[1].gain = 0.5f;
  // The 77s must all be overwritten rather than added to.
  std::vector<std::int16_t> out(4, 77);
  MixVoices(voices, 3, out.data(), 2, 2);
  // Frame 0 is 1000 + 4000 * 0.5 = 3000 and -1000 + 2000 = 1000. Frame 1 is 2000 - 2000 = 0 and
  // -2000 - 2000 = -4000. The stopped third voice adds nothing.
  EXPECT_EQ(out, (std::vector<std::int16_t>{3000, 1000, 0, -4000}));
  EXPECT_EQ(voices[2].position, 0u) << "a voice that does not play does not move";
}

TEST(MixVoices, HundredVoicesInPhaseClampInsteadOfWrapping) {
  // A hundred squeals hit in one frame: even at 8000 (a tenth) they sum far past 16 bits.
  std::vector<std::int16_t> squeal = {30000, -30000, 20000, 100};
  std::vector<Voice> voices(100, VoiceOver(squeal, 1));
  for (Voice& v : voices) v.gain = 0.1f;
  std::vector<std::int16_t> out(4);
  MixVoices(voices.data(), voices.size(), out.data(), 1, 4);
  // Each frame sums to ten times its sample. 300000 clamps to 32767, -300000 to -32768 and 200000
  // to 32767, while 100 becomes 1000, which fits.
  EXPECT_EQ(out, (std::vector<std::int16_t>{32767, -32768, 32767, 1000}));
}

TEST(MixVoices, LoopWrapsWithinOneBufferWithoutAGap) {
  std::vector<std::int16_t> three = {1, 2, 3};
  Voice voice = VoiceOver(three, 1);
  voice.looping = true;
  voice.position = 1;
  std::vector<std::int16_t> out(8);
  MixVoices(&voice, 1, out.data(), 1, 8);
  // From frame 1 of three, the output is 2, 3, then the whole loop twice. Having read 1 + 8 = 9
  // frames, 9 mod 3 leaves the position at 0 with the voice still playing.
  EXPECT_EQ(out, (std::vector<std::int16_t>{2, 3, 1, 2, 3, 1, 2, 3}));
  EXPECT_TRUE(voice.playing);
  EXPECT_EQ(voice.position, 0u);
}

TEST(MixVoices, SoundEndsInsideABufferAndRewinds) {
  std::vector<std::int16_t> three = {5, 6, 7, 8, 9, 10};
  Voice voice = VoiceOver(three, 2);
  voice.position = 1;
  std::vector<std::int16_t> out(8, 77);
  MixVoices(&voice, 1, out.data(), 2, 4);
  // Six stereo samples are three frames. From frame 1 only two frames remain, so the last two
  // output frames are silence, the voice stops and its position goes back to 0.
  EXPECT_EQ(out, (std::vector<std::int16_t>{7, 8, 9, 10, 0, 0, 0, 0}));
  EXPECT_FALSE(voice.playing);
  EXPECT_EQ(voice.position, 0u);
}

TEST(MixVoices, SilentVoiceStillRunsItsLength) {
  std::vector<std::int16_t> samples(10, 1000);
  Voice voice = VoiceOver(samples, 1);
  voice.gain = 0.0f;
  std::vector<std::int16_t> out(4, 77);
  MixVoices(&voice, 1, out.data(), 1, 4);
  EXPECT_EQ(out, (std::vector<std::int16_t>{0, 0, 0, 0}));
  // Gain 0 still uses up four of the ten frames, and the voice keeps playing, so a muted sound
  // ends when an audible one would.
  EXPECT_EQ(voice.position, 4u);
  EXPECT_TRUE(voice.playing);
}

TEST(MixVoices, LongBufferSpansSeveralSlices) {
  std::vector<std::int16_t> ramp(2 * 5000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int16_t>(i % 30000);
  Voice voice = VoiceOver(ramp, 2);
  std::vector<std::int16_t> out(ramp.size());
  // All 5000 frames must come through unchanged however the mixer splits the buffer, and using
  // them all up ends the voice.
  MixVoices(&voice, 1, out.data(), 2, 5000);
  EXPECT_EQ(out, ramp);
  EXPECT_FALSE(voice.playing);
}

// The fields the start and halt rules change, with == and << so that EXPECT_EQ can compare and
// print them.
struct VoiceState {
  bool playing;
  bool looping;
  std::size_t position;
};

bool operator==(const VoiceState& a, const VoiceState& b) {
  return a.playing == b.playing && a.looping == b.looping && a.position == b.position;
}

std::ostream& operator<<(std::ostream& out, const VoiceState& s) {
  return out << (s.playing ? "playing" : "stopped") << (s.looping ? " looping" : "") << " at "
             << s.position;
}

TEST(VoiceRules, StartAndHalt) {
  constexpr int Halt = -100;  // stands for a HaltSound call in the table
  struct Case {
    const char* name;
    VoiceState before;
    int playType;
    int fromStart;
    StartOutcome outcome;
    VoiceState after;
  };
  // A non-zero fromStart rewinds to frame 0, and zero keeps the position. Zero on a voice that is
  // already playing leaves it untouched and gives LeftPlaying. The play type sets looping. Types 2
  // and -1 are refused with nothing changed. A halt clears only playing.
  const Case cases[] = {
      {"idle, background from start",
       {false, false, 0},
       PlayBackground,
       1,
       StartOutcome::Started,
       {true, false, 0}},
      {"playing effect restarts from its beginning",
       {true, false, 50},
       PlayBackground,
       1,
       StartOutcome::Started,
       {true, false, 0}},
      {"playing loop left undisturbed by flag 0",
       {true, true, 50},
       PlayBackground,
       0,
       StartOutcome::LeftPlaying,
       {true, true, 50}},
      {"halted sound resumes where it was halted",
       {false, false, 50},
       PlayBackground,
       0,
       StartOutcome::Started,
       {true, false, 50}},
      {"halted sound resumes as a loop",
       {false, false, 50},
       PlayLoop,
       0,
       StartOutcome::Started,
       {true, true, 50}},
      {"loop from start", {false, false, 50}, PlayLoop, 1, StartOutcome::Started, {true, true, 0}},
      {"loop restarted as a one-shot",
       {true, true, 50},
       PlayNormal,
       1,
       StartOutcome::Started,
       {true, false, 0}},
      {"any non-zero flag means from start",
       {true, false, 50},
       PlayBackground,
       7,
       StartOutcome::Started,
       {true, false, 0}},
      {"unknown play type 2", {false, false, 50}, 2, 1, StartOutcome::Refused, {false, false, 50}},
      {"unknown play type -1", {true, true, 50}, -1, 1, StartOutcome::Refused, {true, true, 50}},
      {"halt keeps the position",
       {true, true, 50},
       Halt,
       0,
       StartOutcome::Started,
       {false, true, 50}},
      {"halt of a stopped sound",
       {false, false, 50},
       Halt,
       0,
       StartOutcome::Started,
       {false, false, 50}},
  };
  for (const Case& c : cases) {
    Voice voice;
    // 100 frames keep every row's position 50 inside the sound.
    voice.frames = 100;
    voice.playing = c.before.playing;
    voice.looping = c.before.looping;
    voice.position = c.before.position;
    // Halt rows never assign outcome, so they keep this default, which is why they expect Started.
    StartOutcome outcome = StartOutcome::Started;
    if (c.playType == Halt) {
      HaltVoice(&voice);
    } else {
      outcome = StartVoice(&voice, c.playType, c.fromStart);
    }
    VoiceState after{voice.playing, voice.looping, voice.position};
    EXPECT_EQ(outcome, c.outcome) << c.name;
    EXPECT_EQ(after, c.after) << c.name << ": before " << c.before;
  }
}

}  // namespace
