// The mixer summing 101 voices into one device buffer, against that buffer's playing time.
#include <string>
#include <vector>

#include "bench_common.h"
#include "kit.h"
#include "sound_decode.h"
#include "sound_mixer.h"

namespace {

constexpr int DeviceRate = 44100;  // frames a second, as the kit asks of the device
constexpr int Channels = 2;        // as the kit asks of the device
constexpr std::size_t BufferFrames = 1024;
constexpr double BufferNs = 1e9 * BufferFrames / DeviceRate;
constexpr int Squeals = 100;

std::vector<std::int16_t> LoadConverted(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes = bench::ReadBytes(path);
  DecodedPcm pcm;
  std::string why;
  std::vector<std::int16_t> samples;
  if (!DecodeSound(bytes.data(), bytes.size(), &pcm, &why) ||
      !ConvertPcm(pcm, DeviceRate, Channels, &samples, &why)) {
    bench::AssetFolder::Fail("cannot load " + path.string() + ": " + why);
  }
  return samples;
}

}  // namespace

int main() {
  bench::AssetFolder folder;
  std::vector<std::int16_t> squeal = LoadConverted(folder.Path() / "buhii.sf");
  std::vector<std::int16_t> music = LoadConverted(folder.Path() / "BGM.mf");

  // The looping music and a hundred squeals at the game's 20 dB down, every one of them looping
  // so none drops out over the runs; each squeal starts at its own place as in a real crowd.
  std::vector<Voice> voices(Squeals + 1);
  voices[0].samples = music.data();
  voices[0].frames = music.size() / Channels;
  voices[0].gain = VolumeToGain(10000);
  for (int i = 1; i <= Squeals; ++i) {
    Voice& voice = voices[static_cast<std::size_t>(i)];
    voice.samples = squeal.data();
    voice.frames = squeal.size() / Channels;
    voice.position = voice.frames * static_cast<std::size_t>(i) / (Squeals + 1);
    voice.gain = VolumeToGain(8000);
  }
  for (Voice& voice : voices) StartVoice(&voice, PlayLoop, 0);

  std::vector<std::int16_t> out(BufferFrames * Channels);
  std::vector<bench::Side> sides = {
      {"mix 101 voices into 1024 stereo frames",
       [&] {
         MixVoices(voices.data(), voices.size(), out.data(), Channels, BufferFrames);
         benchmark::DoNotOptimize(out.data());
       }},
  };
  bench::Measure(sides);

  std::printf("Mixer (101 looping voices, 44100 Hz stereo)\n");
  bench::PrintSides(sides);
  bench::PrintRatio("mix / the buffer's period (23.2 ms)", sides[0].nsPerCall / BufferNs, 0.05,
                    true);
  return 0;
}
