// Sound files to PCM in memory, without a device: the readers, their sniffing and the caps.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Whole decoded sound, interleaved, before conversion to the device's format.
struct DecodedPcm {
  SDL_AudioFormat format = 0;  // AUDIO_U8, AUDIO_S16LSB, AUDIO_S32LSB or AUDIO_F32LSB
  int channels = 0;
  int rate = 0;                     // frames a second
  std::vector<std::uint8_t> bytes;  // whole frames only
};

constexpr std::size_t MaxSoundBytes = std::size_t{256} << 20;    // decoded or converted PCM
constexpr std::size_t MaxConvertBytes = std::size_t{512} << 20;  // SDL's work buffer
constexpr int MaxSoundChannels = 8;
constexpr int MaxSoundRate = 384000;  // frames a second

std::size_t BytesPerSample(SDL_AudioFormat format);
std::size_t FrameCount(const DecodedPcm& pcm);

// Tries the readers in order (RIFF WAVE PCM, RIFF WAVE of another codec, Ogg Vorbis, MP3); the
// first whose signature matches decides. False with a short Japanese reason when none takes it
// or the one that does fails; a sound without a single whole frame fails too.
bool DecodeSound(const std::uint8_t* data, std::size_t size, DecodedPcm* pcm, std::string* why);

// The readers, for DecodeSound and the tests. Each answers Unclaimed when the signature is not
// its own, so that the next reader may try.
enum class ReadOutcome { Unclaimed, Failed, Decoded };
ReadOutcome ReadWave(const std::uint8_t* data, std::size_t size, DecodedPcm* pcm, std::string* why);
ReadOutcome ReadOggVorbis(const std::uint8_t* data, std::size_t size, DecodedPcm* pcm,
                          std::string* why);
ReadOutcome ReadMp3(const std::uint8_t* data, std::size_t size, DecodedPcm* pcm, std::string* why);

// Converts once, whole, to signed 16-bit samples at the device's rate and channel count; the
// length comes out as frames * rate / pcm.rate, rounded down.
bool ConvertPcm(const DecodedPcm& pcm, int rate, int channels, std::vector<std::int16_t>* out,
                std::string* why);
