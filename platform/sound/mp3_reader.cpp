// MP3 through libmpg123, from memory, with ID3 tags cut off before the decoder sees them.
#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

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

// ID3v2 tags, possibly several in a row: "ID3", version, flags, a 28-bit synchsafe size, and a
// footer of 10 more bytes when flag 0x10 is set.
std::size_t SkipId3v2(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  while (size - at >= 10 && std::memcmp(data + at, "ID3", 3) == 0) {
    const std::uint8_t* h = data + at;
    if ((h[6] | h[7] | h[8] | h[9]) & 0x80) break;
    std::size_t tag =
        10 + (std::size_t{h[6]} << 21 | std::size_t{h[7]} << 14 | std::size_t{h[8]} << 7 | h[9]);
    if (h[5] & 0x10) tag += 10;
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

struct HandleDeleter {
  void operator()(mpg123_handle* handle) const {
    mpg123_close(handle);
    mpg123_delete(handle);
  }
};

}  // namespace

ReadOutcome ReadMp3(const std::uint8_t* data, std::size_t size, DecodedPcm* pcm, std::string* why) {
  std::size_t start = SkipId3v2(data, size);
  std::size_t end = size;
  if (end - start >= 128 && std::memcmp(data + end - 128, "TAG", 3) == 0) end -= 128;
  if (!IsLayer3Header(data + start, end - start)) {
    if (start == 0) return ReadOutcome::Unclaimed;
    *why = "ID3 タグの後に MP3 のフレームがありません";
    return ReadOutcome::Failed;
  }
  static std::once_flag initialised;
  std::call_once(initialised, [] { mpg123_init(); });
  int error = MPG123_OK;
  std::unique_ptr<mpg123_handle, HandleDeleter> handle(mpg123_new(nullptr, &error));
  if (!handle) {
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
