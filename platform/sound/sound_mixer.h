// The mixer: every playing voice summed into one device buffer, with no device needed to test it.
#pragma once

#include <cstddef>
#include <cstdint>

// One sound's single voice, over its samples already in the device's format and channel count.
struct Voice {
  const std::int16_t* samples = nullptr;  // interleaved
  std::size_t frames = 0;
  std::size_t position = 0;  // next frame to play
  bool playing = false;
  bool looping = false;
  float gain = 1.0f;  // amplitude factor, 0..1
};

// Sums the playing voices into out (frames x channels, overwritten), advancing each; a looping
// voice wraps within the buffer, any other stops at its end and rewinds to its beginning.
// The sum is held wide and clamped once, so a crowd of loud voices saturates instead of wrapping.
void MixVoices(Voice* voices, std::size_t voiceCount, std::int16_t* out, int channels,
               std::size_t frames);

// What StartSound does to a sound's voice: Refused for an unknown play type, LeftPlaying when
// flag 0 finds it playing (it goes on undisturbed), Started otherwise.
enum class StartOutcome { Refused, LeftPlaying, Started };
StartOutcome StartVoice(Voice* voice, int playType, int fromStart);
// Stops the voice where it is, so that a start with flag 0 resumes there.
void HaltVoice(Voice* voice);

// Hundredths of a decibel above silence to an amplitude factor: 10000 is 1, 8000 is 0.1.
float VolumeToGain(int volume);
