// The game's sounds, synthesised: the swing, the pig's squeal and the looping music.
#include "sounds.h"

#include <algorithm>
#include <cmath>

namespace {

// A fixed-seed generator, so every build makes the same noise.
struct Noise {
  std::uint32_t state;
  double Next() {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / static_cast<double>(1 << 24) * 2 - 1;
  }
};

// Band-pass biquad whose centre may move every sample; its peak gain is q, as a resonator's.
struct Filter {
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double Band(double in, double freq, double q) {
    double w = 2 * Pi * std::min(freq, SampleRate * 0.45) / SampleRate;
    double alpha = std::sin(w) / (2 * q);
    double a0 = 1 + alpha;
    double out = (alpha * in - alpha * x2 + 2 * std::cos(w) * y1 - (1 - alpha) * y2) / a0;
    x2 = x1;
    x1 = in;
    y2 = y1;
    y1 = out;
    return out * q;
  }
};

// Correction of a naive sawtooth's jump, which keeps high notes free of aliasing hiss.
double PolyBlep(double phase, double step) {
  if (phase < step) {
    double t = phase / step;
    return t + t - t * t - 1;
  }
  if (phase > 1 - step) {
    double t = (phase - 1) / step;
    return t * t + t + t + 1;
  }
  return 0;
}

double Saw(double phase, double step) { return 2 * phase - 1 - PolyBlep(phase, step); }

double Pulse(double phase, double step, double duty) {
  double shifted = phase + (1 - duty);
  if (shifted >= 1) shifted -= 1;
  return 0.5 * (Saw(phase, step) - Saw(shifted, step));
}

// Scales the samples so that the loudest stands at peak (of full scale) and makes them 16-bit.
Sound ToSound(const std::vector<double>& mix, int channels, double peak) {
  double loudest = 1e-9;
  for (double v : mix) loudest = std::max(loudest, std::fabs(v));
  Sound sound;
  sound.channels = channels;
  sound.samples.reserve(mix.size());
  for (double v : mix)
    sound.samples.push_back(static_cast<std::int16_t>(std::lround(v / loudest * peak * 32767)));
  return sound;
}

}  // namespace

Sound MakeSwingSound() {
  const int frames = SampleRate / 4;
  std::vector<double> out(frames);
  Noise noise{12345};
  Filter low, lowAgain, high;
  for (int i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / frames;
    // The air rises in pitch as the hammer speeds up and falls away as it passes.
    double freq = 260 * std::pow(7.0, std::sin(Pi * std::pow(t, 0.8)));
    double envelope = std::pow(std::sin(Pi * std::pow(t, 0.6)), 2);
    double n = noise.Next();
    double v = lowAgain.Band(low.Band(n, freq, 1.4), freq, 1.4) + 0.3 * high.Band(n, freq * 2.5, 3);
    out[i] = v * envelope;
  }
  return ToSound(out, 1, 0.7);
}

Sound MakeSquealSound() {
  const int frames = SampleRate * 2 / 5;
  std::vector<double> out(frames);
  Noise noise{777};
  Filter f1, f2, f3, breath, grit;
  double phase = 0, jitter = 0, shimmer = 1, smooth = 0;
  bool oddCycle = false;
  for (int i = 0; i < frames; ++i) {
    double time = static_cast<double>(i) / SampleRate;
    // "Bu": a short low grunt; then "hiii": a squeal that leaps up, wavers and sags at the end.
    bool grunt = time < 0.11;
    double pitch, formant1, formant2, formant3, voice;
    if (grunt) {
      pitch = 130 + 200 * time;
      formant1 = 420;
      formant2 = 950;
      formant3 = 2400;
      voice = std::min(1.0, time / 0.01) * (time > 0.09 ? (0.11 - time) / 0.02 : 1.0) * 0.9;
    } else {
      double s = (time - 0.11) / 0.29;
      pitch = 800 + 700 * std::sin(Pi * std::min(1.0, s * 2.5) / 2) - 450 * s * s;
      formant1 = 1500 + 300 * s;
      formant2 = 2900;
      formant3 = 4300;
      voice = std::min(1.0, (time - 0.11) / 0.015) * std::pow(1 - s, 0.5);
    }
    // A strained throat: the pitch stumbles, cycles differ in strength and every other one is
    // weaker, which puts a rough undertone an octave below.
    jitter = 0.9 * jitter + 0.1 * noise.Next();
    pitch *= 1 + (grunt ? 0.04 : 0.09) * jitter + 0.02 * std::sin(2 * Pi * 27 * time);
    double step = pitch / SampleRate;
    phase += step;
    if (phase >= 1) {
      phase -= 1;
      oddCycle = !oddCycle;
      shimmer = 0.75 + 0.25 * noise.Next();
    }
    double rough = grunt ? 1 + 0.45 * std::sin(2 * Pi * 31 * time) : (oddCycle ? 0.55 : 1.0);
    double source = Saw(phase, step) * rough * shimmer;
    double voiced = 1.0 * f1.Band(source, formant1, 4) + 0.8 * f2.Band(source, formant2, 5) +
                    0.5 * f3.Band(source, formant3, 6);
    double h = (time > 0.09 && time < 0.16) ? std::sin(Pi * (time - 0.09) / 0.07) : 0;
    double hiss = noise.Next();
    double air = breath.Band(hiss, 3200, 1.2) * 0.4 * h +
                 grit.Band(hiss, formant2, 3) * (grunt ? 0.05 : 0.35) * voice;
    // Take the edge off the top: a squeal is shrill, not fizzy.
    smooth += 0.45 * (voiced * voice + air - smooth);
    out[i] = smooth;
  }
  return ToSound(out, 1, 0.8);
}

namespace {

constexpr int Beat = SampleRate * 60 / 150;  // frames of one beat at 150 beats a minute
constexpr int BeatsPerBar = 4;
constexpr int Bars = 8;
constexpr int LoopFrames = Beat * BeatsPerBar * Bars;
constexpr int Eighth = Beat / 2;

double NoteFrequency(int midi) { return 440 * std::pow(2.0, (midi - 69) / 12.0); }

struct Mixer {
  std::vector<double> left = std::vector<double>(LoopFrames);
  std::vector<double> right = std::vector<double>(LoopFrames);
  // Sounds that run past the end of the loop wrap round into its start.
  void Add(long frame, double v, double pan) {
    std::size_t i = static_cast<std::size_t>(((frame % LoopFrames) + LoopFrames) % LoopFrames);
    left[i] += v * (1 - pan);
    right[i] += v * pan;
  }
};

enum class Voice { Lead, Bass, Chord };

void PlayNote(Mixer& mix, Voice voice, long start, int length, int midi, double gain, double pan) {
  double freq = NoteFrequency(midi);
  double step = freq / SampleRate;
  double attack = 0.004 * SampleRate;
  double release = 0.05 * SampleRate;
  double gate = voice == Voice::Chord ? 0.1 * SampleRate : length * 0.85;
  double phase = 0;
  for (long i = 0; i < static_cast<long>(gate + release); ++i) {
    double time = static_cast<double>(i) / SampleRate;
    double env = std::min(1.0, i / attack);
    if (voice == Voice::Lead) env *= 0.65 + 0.35 * std::exp(-time * 12);
    if (voice == Voice::Chord) env *= std::exp(-time * 18);
    if (i > gate) env *= 1 - (i - gate) / release;
    double v = 0;
    switch (voice) {
      case Voice::Lead: {
        double vibrato = 1 + 0.004 * std::sin(2 * Pi * 5.5 * time) * std::min(1.0, time * 4);
        phase += step * vibrato;
        if (phase >= 1) phase -= 1;
        v = Pulse(phase, step, 0.25);
        break;
      }
      case Voice::Bass:
        phase += step;
        if (phase >= 1) phase -= 1;
        v = 1 - 4 * std::fabs(phase - 0.5) + 0.3 * Pulse(phase, step, 0.5);
        break;
      case Voice::Chord:
        phase += step;
        if (phase >= 1) phase -= 1;
        v = Pulse(phase, step, 0.5);
        break;
    }
    mix.Add(start + i, v * env * gain, pan);
  }
}

void PlayDrum(Mixer& mix, Noise& noise, long start, bool kick) {
  Filter tone;
  double phase = 0;
  int frames = kick ? SampleRate / 6 : SampleRate / 12;
  for (int i = 0; i < frames; ++i) {
    double time = static_cast<double>(i) / SampleRate;
    double v;
    if (kick) {
      phase += (50 + 110 * std::exp(-time * 30)) / SampleRate;
      v = std::sin(2 * Pi * phase) * std::exp(-time * 14) * 0.9;
    } else {
      v = tone.Band(noise.Next(), 7000, 1.5) * std::exp(-time * 60) * 0.25;
    }
    mix.Add(start + i, v, kick ? 0.5 : 0.6);
  }
}

// A note of the tune: MIDI number (0 for a rest) and length in eighths.
struct Note {
  int midi;
  int eighths;
};

constexpr int C4 = 60, D4 = 62, E4 = 64, F4 = 65, G4 = 67, A4 = 69, B4 = 71;
constexpr int C5 = 72, D5 = 74, E5 = 76, F5 = 77, G5 = 79, A5 = 81, B5 = 83, C6 = 84, D6 = 86;

}  // namespace

Sound MakeMusic() {
  const Note melody[] = {
      {E5, 1}, {G5, 1}, {C6, 2}, {G5, 1}, {E5, 1}, {G5, 2},                    // C
      {A5, 1}, {G5, 1}, {E5, 1}, {G5, 1}, {A5, 2}, {C6, 2},                    // Am
      {F5, 1}, {A5, 1}, {C6, 1}, {A5, 1}, {G5, 1}, {F5, 1}, {E5, 1}, {F5, 1},  // F
      {G5, 2}, {D5, 1}, {G5, 1}, {B5, 2}, {A5, 1}, {B5, 1},                    // G
      {E5, 1}, {F5, 1}, {G5, 1}, {E5, 1}, {C6, 2}, {G5, 2},                    // C
      {A5, 1}, {G5, 1}, {A5, 1}, {B5, 1}, {C6, 2}, {A5, 2},                    // Am
      {F5, 1}, {E5, 1}, {D5, 1}, {F5, 1}, {A5, 2}, {F5, 2},                    // Dm
      {G5, 1}, {A5, 1}, {B5, 1}, {D6, 1}, {B5, 1}, {G5, 1}, {D5, 1}, {F5, 1},  // G
  };
  // Root and the chord above it, bar by bar: oom-pah under the tune.
  const int roots[Bars] = {C4 - 12, A4 - 24, F4 - 12, G4 - 24, C4 - 12, A4 - 24, D4 - 12, G4 - 24};
  const int chords[Bars][3] = {{C4, E4, G4}, {C4, E4, A4}, {C4, F4, A4}, {D4, G4, B4},
                               {C4, E4, G4}, {C4, E4, A4}, {D4, F4, A4}, {D4, G4, B4}};
  Mixer mix;
  long at = 0;
  for (const Note& n : melody) {
    if (n.midi != 0) PlayNote(mix, Voice::Lead, at, n.eighths * Eighth, n.midi, 0.32, 0.4);
    at += static_cast<long>(n.eighths) * Eighth;
  }
  Noise noise{2024};
  for (int bar = 0; bar < Bars; ++bar) {
    long barStart = static_cast<long>(bar) * BeatsPerBar * Beat;
    for (int beat = 0; beat < BeatsPerBar; ++beat) {
      long t = barStart + static_cast<long>(beat) * Beat;
      if (beat % 2 == 0) {
        int bass = roots[bar] + (beat == 2 ? 7 : 0);
        PlayNote(mix, Voice::Bass, t, Beat, bass, 0.5, 0.5);
        PlayDrum(mix, noise, t, true);
      } else {
        for (int k = 0; k < 3; ++k)
          PlayNote(mix, Voice::Chord, t, Beat, chords[bar][k], 0.07, 0.62);
      }
      PlayDrum(mix, noise, t + Eighth, false);
    }
  }
  std::vector<double> interleaved;
  interleaved.reserve(2 * LoopFrames);
  for (int i = 0; i < LoopFrames; ++i) {
    interleaved.push_back(mix.left[i]);
    interleaved.push_back(mix.right[i]);
  }
  return ToSound(interleaved, 2, 0.7);
}
