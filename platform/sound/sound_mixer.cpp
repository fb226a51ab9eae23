// The mixer runs on SDL's audio thread under the device lock; it allocates nothing.
#include "sound_mixer.h"

#include <algorithm>
#include <cmath>

#include "kit.h"

namespace {

// The float sum lives on the stack so that the audio thread allocates nothing. For stereo, 4096
// samples give slices of 2048 frames.
constexpr std::size_t SliceSamples = 4096;

// Adds at most `frames` frames of one voice into the sum, wrapping a looping voice as often as the
// slice needs. For a 100-frame loop at position 90 asked for 50 frames, it adds 10 frames, rewinds
// to 0, then adds 40.
void AddVoice(Voice* voice, float* sum, int channels, std::size_t frames) {
  std::size_t done = 0;
  while (done < frames && voice->playing) {
    // Catches a voice whose position is already at or past its end, for example a voice with no
    // frames, which would otherwise loop here forever without advancing.
    if (voice->position >= voice->frames) {
      voice->playing = false;
      voice->position = 0;
      break;
    }
    std::size_t run = std::min(frames - done, voice->frames - voice->position);
    const std::int16_t* src = voice->samples + voice->position * static_cast<std::size_t>(channels);
    float* dst = sum + done * static_cast<std::size_t>(channels);
    std::size_t n = run * static_cast<std::size_t>(channels);
    for (std::size_t i = 0; i < n; ++i) dst[i] += static_cast<float>(src[i]) * voice->gain;
    done += run;
    voice->position += run;
    if (voice->position == voice->frames) {
      voice->position = 0;
      if (!voice->looping) voice->playing = false;
    }
  }
}

}  // namespace

void MixVoices(Voice* voices, std::size_t voiceCount, std::int16_t* out, int channels,
               std::size_t frames) {
  if (channels <= 0) return;
  float sum[SliceSamples];
  std::size_t sliceFrames = SliceSamples / static_cast<std::size_t>(channels);
  if (sliceFrames == 0) return;
  // Each slice is zeroed, summed over every voice and written out before the next slice begins, so
  // any number of device frames fits the fixed buffer.
  for (std::size_t start = 0; start < frames; start += sliceFrames) {
    std::size_t n = std::min(sliceFrames, frames - start);
    std::size_t samples = n * static_cast<std::size_t>(channels);
    std::fill(sum, sum + samples, 0.0f);
    for (std::size_t v = 0; v < voiceCount; ++v) {
      if (voices[v].playing) AddVoice(&voices[v], sum, channels, n);
    }
    std::int16_t* dst = out + start * static_cast<std::size_t>(channels);
    for (std::size_t i = 0; i < samples; ++i) {
      // Clamping before rounding keeps the result inside the int16_t range.
      float clamped = std::min(32767.0f, std::max(-32768.0f, sum[i]));
      dst[i] = static_cast<std::int16_t>(std::lrint(clamped));
    }
  }
}

float VolumeToGain(int volume) {
  if (volume <= 0) return 0.0f;
  if (volume >= 10000) return 1.0f;
  // Each 2000 below 10000 divides the amplitude by ten, so 9000 gives 10^-0.5, about 0.316.
  return static_cast<float>(std::pow(10.0, (volume - 10000) / 2000.0));
}

StartOutcome StartVoice(Voice* voice, int playType, int fromStart) {
  if (playType != PlayNormal && playType != PlayBackground && playType != PlayLoop) {
    return StartOutcome::Refused;
  }
  // Flag 0 on a playing voice changes nothing, not even its play type or looping.
  if (fromStart == 0 && voice->playing) return StartOutcome::LeftPlaying;
  // Flag 0 on a stopped voice keeps its position, so it resumes where HaltVoice left it.
  if (fromStart != 0) voice->position = 0;
  voice->looping = playType == PlayLoop;
  voice->playing = true;
  return StartOutcome::Started;
}

void HaltVoice(Voice* voice) { voice->playing = false; }
