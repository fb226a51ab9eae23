// MP3 through libmpg123, from memory, with ID3 tags cut off before the decoder sees them.
#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "sound_decode.h"

namespace {

struct MemoryFile {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at;
};

mpg123_ssize_t ReadMemory(void* source, void* into, size_t count) {
  auto* file = static_cast<MemoryFile*>(source);
  std::size_t n = std::min(count, file->size - file->at);
  std::memcpy(into, file->data + file->at, n);
  file->at += n;
  return static_cast<mpg123_ssize_t>(n);
}

// Unseekable: mpg123 then reads the stream once, front to back, and never scans ahead.
off_t SeekMemory(void*, off_t, int) { return -1; }

// An ID3v2 tag's length from its 10-byte header: "ID3", version, flags, a 28-bit synchsafe size,
// and a footer of 10 more bytes when flag 0x10 is set. 0 when the header is not one.
std::size_t Id3v2TagBytes(const std::uint8_t* h) {
  if (std::memcmp(h, "ID3", 3) != 0 || (h[6] | h[7] | h[8] | h[9]) & 0x80) return 0;
  std::size_t tag =
      10 + (std::size_t{h[6]} << 21 | std::size_t{h[7]} << 14 | std::size_t{h[8]} << 7 | h[9]);
  return h[5] & 0x10 ? tag + 10 : tag;
}

// ID3v2 tags, possibly several in a row; a tag that runs past the end leaves nothing after it.
std::size_t SkipId3v2(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  while (size - at >= 10) {
    std::size_t tag = Id3v2TagBytes(data + at);
    if (tag == 0) break;
    if (tag > size - at) return size;
    at += tag;
  }
  return at;
}

// An MPEG audio layer III frame header with a known version, bitrate and sample rate.
bool IsLayer3Header(const std::uint8_t* p, std::size_t size) {
  if (size < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  int version = p[1] >> 3 & 3;
  int layer = p[1] >> 1 & 3;
  int bitrate = p[2] >> 4;
  int rate = p[2] >> 2 & 3;
  return version != 1 && layer == 1 && bitrate != 15 && rate != 3;
}

// Layer III frame length in bytes from its header, or 0 for a free-format frame.
std::size_t Layer3FrameBytes(const std::uint8_t* p) {
  static const int mpeg1Kbps[15] = {0,   32,  40,  48,  56,  64,  80, 96,
                                    112, 128, 160, 192, 224, 256, 320};
  static const int mpeg2Kbps[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static const int mpeg1Rates[3] = {44100, 48000, 32000};
  int version = p[1] >> 3 & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  int bitrateIndex = p[2] >> 4;
  int rate = mpeg1Rates[p[2] >> 2 & 3] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  int padding = p[2] >> 1 & 1;
  if (version == 3)
    return static_cast<std::size_t>(144000 * mpeg1Kbps[bitrateIndex] / rate + padding);
  return static_cast<std::size_t>(72000 * mpeg2Kbps[bitrateIndex] / rate + padding);
}

struct HandleDeleter {
  void operator()(mpg123_handle* handle) const {
    mpg123_close(handle);
    mpg123_delete(handle);
  }
};

// Running out of memory says more about the moment than about the file: it is not a bad file.
void ThrowIfOutOfMemory(mpg123_handle* mh) {
  if (mpg123_errcode(mh) == MPG123_OUT_OF_MEM) throw std::bad_alloc();
}

// The frames of a whole MP3 file, or of a WAVE's data chunk that already says it holds MP3.
ReadOutcome DecodeMp3(const std::uint8_t* data, std::size_t size, bool claimed, DecodedPcm* pcm,
                      std::string* why) {
  std::size_t start = SkipId3v2(data, size);
  std::size_t end = size;
  if (end - start >= 128 && std::memcmp(data + end - 128, "TAG", 3) == 0) end -= 128;
  if (!IsLayer3Header(data + start, end - start)) {
    if (start == 0 && !claimed) return ReadOutcome::Unclaimed;
    *why = start == 0 ? "MP3 のフレームがありません" : "ID3 タグの後に MP3 のフレームがありません";
    return ReadOutcome::Failed;
  }
  static std::once_flag initialised;
  std::call_once(initialised, [] { mpg123_init(); });
  int error = MPG123_OK;
  std::unique_ptr<mpg123_handle, HandleDeleter> handle(mpg123_new(nullptr, &error));
  if (!handle) {
    if (error == MPG123_OUT_OF_MEM) throw std::bad_alloc();
    *why = "MP3 の復号器を作れません";
    return ReadOutcome::Failed;
  }
  mpg123_handle* mh = handle.get();
  // No resync: bytes that are not a frame end the file as an error rather than a guess.
  mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_NO_RESYNC, 0);
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i) {
    mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  }
  MemoryFile memory{data + start, end - start, 0};
  if (mpg123_replace_reader_handle(mh, ReadMemory, SeekMemory, nullptr) != MPG123_OK ||
      mpg123_open_handle(mh, &memory) != MPG123_OK) {
    ThrowIfOutOfMemory(mh);
    *why = std::string("MP3 を開けません（") + mpg123_strerror(mh) + "）";
    return ReadOutcome::Failed;
  }
  unsigned char buffer[16384];
  for (;;) {
    size_t done = 0;
    int result = mpg123_read(mh, buffer, sizeof buffer, &done);
    if (pcm->bytes.size() + done > MaxSoundBytes) {
      *why = "データが大きすぎます";
      return ReadOutcome::Failed;
    }
    pcm->bytes.insert(pcm->bytes.end(), buffer, buffer + done);
    if (result == MPG123_DONE) break;
    if (result == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0;
      int encoding = 0;
      mpg123_getformat(mh, &rate, &channels, &encoding);
      // One buffer plays at one rate and channel count.
      if (pcm->rate != 0 && (rate != pcm->rate || channels != pcm->channels)) {
        *why = "MP3 の形式が途中で変わります";
        return ReadOutcome::Failed;
      }
      pcm->format = AUDIO_S16LSB;
      pcm->rate = static_cast<int>(rate);
      pcm->channels = channels;
      continue;
    }
    if (result != MPG123_OK) {
      ThrowIfOutOfMemory(mh);
      *why = std::string("MP3 の復号に失敗しました（") + mpg123_strerror(mh) + "）";
      return ReadOutcome::Failed;
    }
  }
  if (pcm->rate == 0 || pcm->channels < 1 || pcm->channels > MaxSoundChannels) {
    *why = "MP3 のフレームがありません";
    return ReadOutcome::Failed;
  }
  std::size_t frameBytes = static_cast<std::size_t>(pcm->channels) * sizeof(std::int16_t);
  pcm->bytes.resize(pcm->bytes.size() - pcm->bytes.size() % frameBytes);
  return ReadOutcome::Decoded;
}

}  // namespace

ReadOutcome ReadMp3(const std::uint8_t* data, std::size_t size, DecodedPcm* pcm, std::string* why) {
  return DecodeMp3(data, size, false, pcm, why);
}

ReadOutcome ReadMp3Frames(const std::uint8_t* data, std::size_t size, DecodedPcm* pcm,
                          std::string* why) {
  return DecodeMp3(data, size, true, pcm, why);
}

// A first frame followed by nothing at all (its body and the next header's place all zero bytes)
// is where the decoder gives up without resync. Anything else, a tag or junk after the first
// frame among them, the decoder may still take, so it is left to the decoder.
ReadOutcome Mp3Reach(const ByteReader& read, std::size_t size, std::size_t* reach,
                     std::string* why) {
  std::size_t start = 0;
  std::uint8_t h[10];
  while (size - start >= 10 && read(start, h, 10)) {
    std::size_t tag = Id3v2TagBytes(h);
    if (tag == 0) break;
    start = tag > size - start ? size : start + tag;
  }
  std::size_t end = size;
  std::uint8_t tail[3];
  if (end - start >= 128 && read(end - 128, tail, 3) && std::memcmp(tail, "TAG", 3) == 0) {
    end -= 128;
  }
  std::uint8_t first[4];
  if (end - start < 4 || !read(start, first, 4) || !IsLayer3Header(first, 4)) {
    if (start == 0) return ReadOutcome::Unclaimed;
    *why = "ID3 タグの後に MP3 のフレームがありません";
    return ReadOutcome::Failed;
  }
  // At most 1441 bytes, the longest layer III frame; 0 for a free-format one.
  std::size_t frame = Layer3FrameBytes(first);
  std::uint8_t after[1441 + 4];
  if (frame > 0 && end - start >= frame + 4 && read(start + 4, after, frame) &&
      std::all_of(after, after + frame, [](std::uint8_t b) { return b == 0; })) {
    *why = "MP3 のフレームの後に何もありません";
    return ReadOutcome::Failed;
  }
  *reach = size;
  return ReadOutcome::Decoded;
}
