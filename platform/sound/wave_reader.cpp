// RIFF WAVE: integer PCM, MP3 and GSM read here; every other codec goes through SDL's decoder.
#include <cstdint>
#include <cstring>
#include <vector>

#include "sound_decode.h"

namespace {

constexpr std::uint16_t FormatPcm = 0x0001;
constexpr std::uint16_t FormatGsm610 = 0x0031;
constexpr std::uint16_t FormatMpegLayer3 = 0x0055;
constexpr int GsmBlockBytes = 65;
constexpr std::uint16_t FormatExtensible = 0xFFFE;

std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void PutLe32(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

struct WaveFormat {
  std::uint16_t tag = 0;  // the subformat's tag for WAVE_FORMAT_EXTENSIBLE
  int channels = 0;
  std::uint32_t rate = 0;
  int blockAlign = 0;
  int bits = 0;
};

// Offsets into the file, so that one walk serves bytes in memory and a file not yet read.
struct WaveChunks {
  std::size_t fmt = 0;  // 0: none
  std::size_t fmtSize = 0;
  std::size_t data = 0;      // 0: none
  std::size_t dataSize = 0;  // cut to the bytes the file has
  bool hasFact = false;
  std::uint32_t factFrames = 0;  // the sound's length, as the writer of a compressed WAVE knew it
  std::size_t end = 0;  // where the walk of the chunks stopped: the RIFF's end or the file's
};

// A writer that cannot seek back (a stream, a pipe) leaves 0 or 0xFFFFFFFF in the sizes it meant
// to fill in later, and a file cut short keeps sizes larger than what is left. Other readers play
// the bytes that are there, and so do we: the chunks are walked to the end of the file and the
// data chunk is cut to what remains (ReadPcm then drops a partial last frame). A data size of 0
// is taken as "to the end" only when the RIFF size is one of those placeholders too: a writer
// that went back to fill in the RIFF size filled in the data size as well, so beside a real RIFF
// size a 0 is an empty data chunk and the bytes after it are further chunks.
bool WalkChunks(const ByteReader& read, std::size_t size, WaveChunks* chunks, std::string* why) {
  std::uint8_t riff[4];
  if (!read(4, riff, 4)) {
    *why = "RIFF のサイズが不正です";
    return false;
  }
  std::uint32_t riffSize = Le32(riff);
  bool streamed = riffSize == 0 || riffSize == 0xFFFFFFFF;
  if (riffSize < 4 && !streamed) {
    *why = "RIFF のサイズが不正です";
    return false;
  }
  std::size_t end = streamed || riffSize > size - 8 ? size : std::size_t{riffSize} + 8;
  std::size_t at = 12;
  std::uint8_t header[8];
  while (end - at >= 8 && read(at, header, 8)) {
    std::size_t chunkSize = Le32(header + 4);
    std::size_t left = end - at - 8;
    bool firstData = std::memcmp(header, "data", 4) == 0 && chunks->data == 0;
    if (firstData && (chunkSize > left || (chunkSize == 0 && streamed))) chunkSize = left;
    // Any other chunk cut short ends the walk: nothing after it can be found.
    if (chunkSize > left) break;
    std::uint8_t length[4];
    if (std::memcmp(header, "fmt ", 4) == 0 && chunks->fmt == 0) {
      chunks->fmt = at + 8;
      chunks->fmtSize = chunkSize;
    } else if (firstData) {
      chunks->data = at + 8;
      chunks->dataSize = chunkSize;
    } else if (std::memcmp(header, "fact", 4) == 0 && !chunks->hasFact && chunkSize >= 4 &&
               read(at + 8, length, 4)) {
      // A length of 0 is a writer's placeholder, like the streamed sizes above, not silence.
      chunks->factFrames = Le32(length);
      chunks->hasFact = chunks->factFrames != 0;
    }
    // Odd chunks carry a pad byte; a missing pad at the very end is forgiven.
    at += 8 + chunkSize + (chunkSize & 1);
    if (at > end) at = end;
  }
  chunks->end = end;
  if (chunks->fmt == 0) {
    *why = "fmt チャンクがありません";
    return false;
  }
  if (chunks->fmtSize < 16) {
    *why = "fmt チャンクが短すぎます";
    return false;
  }
  if (chunks->data == 0) {
    *why = "data チャンクがありません";
    return false;
  }
  return true;
}

WaveFormat ParseFormat(const std::uint8_t* file, const WaveChunks& chunks) {
  const std::uint8_t* f = file + chunks.fmt;
  WaveFormat format;
  format.tag = Le16(f);
  format.channels = Le16(f + 2);
  format.rate = Le32(f + 4);
  format.blockAlign = Le16(f + 12);
  format.bits = Le16(f + 14);
  // KSDATAFORMAT_SUBTYPE_*: the old tag in the first two bytes, then a fixed tail.
  static const std::uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  if (format.tag == FormatExtensible && chunks.fmtSize >= 40 &&
      std::memcmp(f + 26, guidTail, sizeof guidTail) == 0) {
    format.tag = Le16(f + 24);
  }
  return format;
}

bool CheckShape(int channels, std::uint32_t rate, std::string* why) {
  if (channels < 1 || channels > MaxSoundChannels) {
    *why = "チャンネル数が扱えません";
    return false;
  }
  if (rate < 1 || rate > MaxSoundRate) {
    *why = "サンプリングレートが扱えません";
    return false;
  }
  return true;
}

ReadOutcome ReadPcm(const std::uint8_t* file, const WaveChunks& chunks, const WaveFormat& format,
                    DecodedPcm* pcm, std::string* why) {
  if (!CheckShape(format.channels, format.rate, why)) return ReadOutcome::Failed;
  if (format.bits != 8 && format.bits != 16 && format.bits != 24 && format.bits != 32) {
    *why = "量子化ビット数が扱えません";
    return ReadOutcome::Failed;
  }
  int bytesPerSample = format.bits / 8;
  if (format.blockAlign != format.channels * bytesPerSample) {
    *why = "ブロックサイズが不正です";
    return ReadOutcome::Failed;
  }
  std::size_t frames = chunks.dataSize / static_cast<std::size_t>(format.blockAlign);
  std::size_t samples = frames * static_cast<std::size_t>(format.channels);
  // 24-bit samples widen to 32 bits, the rest keep their size.
  std::size_t outBytesPerSample = format.bits == 24 ? 4 : static_cast<std::size_t>(bytesPerSample);
  if (samples > MaxSoundBytes / outBytesPerSample) {
    *why = "データが大きすぎます";
    return ReadOutcome::Failed;
  }
  pcm->channels = format.channels;
  pcm->rate = static_cast<int>(format.rate);
  pcm->format = format.bits == 8 ? AUDIO_U8 : format.bits == 16 ? AUDIO_S16LSB : AUDIO_S32LSB;
  pcm->bytes.resize(samples * outBytesPerSample);
  const std::uint8_t* src = file + chunks.data;
  if (format.bits != 24) {
    if (!pcm->bytes.empty()) std::memcpy(pcm->bytes.data(), src, pcm->bytes.size());
    return ReadOutcome::Decoded;
  }
  std::uint8_t* dst = pcm->bytes.data();
  for (std::size_t i = 0; i < samples; ++i, src += 3, dst += 4) {
    dst[0] = 0;
    dst[1] = src[0];
    dst[2] = src[1];
    dst[3] = src[2];
  }
  return ReadOutcome::Decoded;
}

ReadOutcome ReadOtherCodec(const std::uint8_t* data, std::size_t size, const WaveChunks& chunks,
                           DecodedPcm* pcm, std::string* why) {
  // No codec SDL knows expands a byte into more than four (4-bit ADPCM to 16-bit samples), so
  // this bounds what SDL allocates before it does.
  if (chunks.dataSize > MaxSoundBytes / 4) {
    *why = "データが大きすぎます";
    return ReadOutcome::Failed;
  }
  // Without this SDL pads the last ADPCM block with silence the fact chunk says is not there.
  SDL_SetHint(SDL_HINT_WAVE_FACT_CHUNK, "truncate");
  SDL_AudioSpec spec;
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  // SDL reads the sizes in the file and takes a streamed data size of 0 for an empty sound; it
  // gets a copy with the sizes walked here, so that every codec plays the same bytes.
  std::vector<std::uint8_t> patched;
  std::size_t dataAt = chunks.data;
  // Only the RIFF the walk settled on: what follows it is no part of the sound.
  size = chunks.end;
  if (Le32(data + 4) != chunks.end - 8 || Le32(data + dataAt - 4) != chunks.dataSize) {
    patched.assign(data, data + chunks.end);
    PutLe32(patched.data() + 4, static_cast<std::uint32_t>(chunks.end - 8));
    PutLe32(patched.data() + dataAt - 4, static_cast<std::uint32_t>(chunks.dataSize));
    data = patched.data();
    size = patched.size();
  }
  SDL_ClearError();
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (rw == nullptr || SDL_LoadWAV_RW(rw, 1, &spec, &buffer, &length) == nullptr) {
    ThrowIfSdlOutOfMemory();
    *why = std::string("WAVE の復号に失敗しました（") + SDL_GetError() + "）";
    return ReadOutcome::Failed;
  }
  ReadOutcome outcome = ReadOutcome::Failed;
  if (spec.format != AUDIO_U8 && spec.format != AUDIO_S16LSB && spec.format != AUDIO_S32LSB &&
      spec.format != AUDIO_F32LSB) {
    *why = "復号後のサンプル形式が扱えません";
  } else if (CheckShape(spec.channels, static_cast<std::uint32_t>(spec.freq), why)) {
    std::size_t frameBytes = BytesPerSample(spec.format) * spec.channels;
    std::size_t bytes = length - length % frameBytes;
    if (bytes > MaxSoundBytes) {
      *why = "データが大きすぎます";
    } else {
      pcm->format = spec.format;
      pcm->channels = spec.channels;
      pcm->rate = spec.freq;
      pcm->bytes.assign(buffer, buffer + bytes);
      outcome = ReadOutcome::Decoded;
    }
  }
  SDL_FreeWAV(buffer);
  return outcome;
}

// MP3 frames or GSM blocks, as long as the fact chunk says the sound is where it gives one: the
// decoders give whole blocks, and the writer counted the frames it was given. An MP3 with a gapless
// tag already comes out at that length; one without keeps the decoder's delay at its start, as the
// same frames in an MP3 file do, and the fact length then cuts its padding at the end.
ReadOutcome ReadCompressed(const std::uint8_t* file, const WaveChunks& chunks,
                           const WaveFormat& format, DecodedPcm* pcm, std::string* why) {
  const std::uint8_t* data = file + chunks.data;
  std::size_t maxFrames = chunks.hasFact ? chunks.factFrames : SIZE_MAX;
  ReadOutcome outcome;
  if (format.tag == FormatMpegLayer3) {
    outcome = ReadMp3Frames(data, chunks.dataSize, pcm, why);
  } else {
    if (!CheckShape(format.channels, format.rate, why)) return ReadOutcome::Failed;
    if (format.channels != 1 || format.blockAlign != GsmBlockBytes) {
      *why = "GSM 6.10 の形式が不正です";
      return ReadOutcome::Failed;
    }
    outcome =
        ReadGsmBlocks(data, chunks.dataSize, static_cast<int>(format.rate), maxFrames, pcm, why);
  }
  if (outcome != ReadOutcome::Decoded) return outcome;
  std::size_t frameBytes = BytesPerSample(pcm->format) * static_cast<std::size_t>(pcm->channels);
  if (FrameCount(*pcm) > maxFrames) pcm->bytes.resize(maxFrames * frameBytes);
  return ReadOutcome::Decoded;
}

ByteReader MemoryReader(const std::uint8_t* data, std::size_t size) {
  return [data, size](std::size_t offset, std::uint8_t* into, std::size_t count) {
    if (offset > size || count > size - offset) return false;
    std::memcpy(into, data + offset, count);
    return true;
  };
}

}  // namespace

ReadOutcome WaveReach(const ByteReader& read, std::size_t size, std::size_t* reach,
                      std::string* why) {
  std::uint8_t head[12];
  if (size < 12 || !read(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0) {
    return ReadOutcome::Unclaimed;
  }
  if (size > 0x7FFFFFFF) {
    *why = "ファイルが大きすぎます";
    return ReadOutcome::Failed;
  }
  WaveChunks chunks;
  if (!WalkChunks(read, size, &chunks, why)) return ReadOutcome::Failed;
  *reach = chunks.end;
  return ReadOutcome::Decoded;
}

ReadOutcome ReadWave(const std::uint8_t* data, std::size_t size, DecodedPcm* pcm,
                     std::string* why) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    return ReadOutcome::Unclaimed;
  }
  if (size > 0x7FFFFFFF) {
    *why = "ファイルが大きすぎます";
    return ReadOutcome::Failed;
  }
  WaveChunks chunks;
  if (!WalkChunks(MemoryReader(data, size), size, &chunks, why)) return ReadOutcome::Failed;
  WaveFormat format = ParseFormat(data, chunks);
  if (format.tag == FormatPcm) return ReadPcm(data, chunks, format, pcm, why);
  if (format.tag == FormatMpegLayer3 || format.tag == FormatGsm610) {
    return ReadCompressed(data, chunks, format, pcm, why);
  }
  return ReadOtherCodec(data, size, chunks, pcm, why);
}
