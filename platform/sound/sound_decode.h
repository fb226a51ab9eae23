// Sound files to PCM in memory, without a device: the readers, their sniffing and the caps.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <functional>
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

// The codecs a WAVE may carry beyond what SDL decodes. MP3 frames (ID3 tags at either end
// skipped) go through the same decoder as an MP3 file. GSM 6.10 comes in the 65-byte blocks of
// two frames that WAVE files use; at most `maxFrames` frames are decoded, a partial last block
// is dropped. Both give mono or stereo 16-bit samples and fill in the rate and channels.
ReadOutcome ReadMp3Frames(const std::uint8_t* data, std::size_t size, DecodedPcm* pcm,
                          std::string* why);
ReadOutcome ReadGsmBlocks(const std::uint8_t* data, std::size_t size, int rate,
                          std::size_t maxFrames, DecodedPcm* pcm, std::string* why);

// Reads `count` bytes at `offset` into `into`; false when the file does not hold them all.
using ByteReader = std::function<bool(std::size_t offset, std::uint8_t* into, std::size_t count)>;

// How many of a file's first bytes DecodeSound needs, found from the file's structure through
// small reads before it is read whole. 0, with the reason DecodeSound would give, when the
// structure alone shows that no reader will take the file; the file may still fail when decoded.
std::size_t SoundFileReach(const ByteReader& read, std::size_t size, std::string* why);
// The readers' own looks, with the readers' answers: Decoded means "may hold a sound".
ReadOutcome WaveReach(const ByteReader& read, std::size_t size, std::size_t* reach,
                      std::string* why);
ReadOutcome OggReach(const ByteReader& read, std::size_t size, std::size_t* reach,
                     std::string* why);
ReadOutcome Mp3Reach(const ByteReader& read, std::size_t size, std::size_t* reach,
                     std::string* why);

// Running out of memory inside a decoder or SDL is thrown as std::bad_alloc, like our own, so
// that it is never taken for a bad file. This throws when SDL's last error is that.
void ThrowIfSdlOutOfMemory();

// Converts once, whole, to signed 16-bit samples at the device's rate and channel count; the
// length comes out as frames * rate / pcm.rate, rounded down.
bool ConvertPcm(const DecodedPcm& pcm, int rate, int channels, std::vector<std::int16_t>* out,
                std::string* why);
