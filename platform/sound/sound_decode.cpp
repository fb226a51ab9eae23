// Picks the reader by content and converts decoded PCM to the device's format.
#include "sound_decode.h"

#include <algorithm>
#include <cstring>
#include <new>

// SDL_AUDIO_BITSIZE gives bits per sample, so AUDIO_S16LSB (16 bits) yields 2 and AUDIO_F32LSB
// yields 4.
std::size_t BytesPerSample(SDL_AudioFormat format) { return SDL_AUDIO_BITSIZE(format) / 8; }

// Counts whole frames only, so any trailing partial frame is ignored: 10 bytes of stereo 16-bit is
// 10 / 4 = 2 frames. A default DecodedPcm (format 0 or 0 channels) gives a frame size of 0 and
// answers 0 instead of dividing.
std::size_t FrameCount(const DecodedPcm& pcm) {
  std::size_t frameBytes = BytesPerSample(pcm.format) * static_cast<std::size_t>(pcm.channels);
  return frameBytes == 0 ? 0 : pcm.bytes.size() / frameBytes;
}

// SDL reports errors only as text, so the match is on the exact message and depends on
// SDL_ClearError having been called before the SDL work.
void ThrowIfSdlOutOfMemory() {
  // What SDL_OutOfMemory() sets: SDL gives no error code, only the text.
  if (std::strcmp(SDL_GetError(), "Out of memory") == 0) throw std::bad_alloc();
}

// The first reader that does not answer Unclaimed decides the outcome alone. A failed reader is
// never followed by a later one.
bool DecodeSound(const std::uint8_t* data, std::size_t size, DecodedPcm* pcm, std::string* why) {
  using Reader = ReadOutcome (*)(const std::uint8_t*, std::size_t, DecodedPcm*, std::string*);
  static const Reader readers[] = {ReadWave, ReadOggVorbis, ReadMp3};
  for (Reader reader : readers) {
    *pcm = DecodedPcm();
    ReadOutcome outcome = reader(data, size, pcm, why);
    if (outcome == ReadOutcome::Unclaimed) continue;
    if (outcome == ReadOutcome::Failed) return false;
    if (FrameCount(*pcm) == 0) {
      *why = "音のデータがありません";
      return false;
    }
    return true;
  }
  *why = "対応していない形式です";
  return false;
}

bool ConvertPcm(const DecodedPcm& pcm, int rate, int channels, std::vector<std::int16_t>* out,
                std::string* why) {
  std::size_t frames = FrameCount(pcm);
  SDL_AudioCVT cvt;
  // Clearing first means that an out-of-memory text found afterwards came from this call rather
  // than from earlier SDL work.
  SDL_ClearError();
  // Refusing zero frames here keeps inBytes above zero for the division that bounds the work
  // buffer.
  if (frames == 0 || pcm.rate <= 0 || rate <= 0 || channels <= 0 ||
      SDL_BuildAudioCVT(&cvt, pcm.format, static_cast<Uint8>(pcm.channels), pcm.rate, AUDIO_S16SYS,
                        static_cast<Uint8>(channels), rate) < 0) {
    ThrowIfSdlOutOfMemory();
    *why = std::string("形式を変換できません（") + SDL_GetError() + "）";
    return false;
  }
  // The whole sound converts in one buffer, which SDL sizes for its widest step (floats, more
  // channels, the higher rate); a very low rate makes that buffer huge, so it is bounded first.
  std::size_t inBytes =
      frames * BytesPerSample(pcm.format) * static_cast<std::size_t>(pcm.channels);
  std::size_t multiple = static_cast<std::size_t>(std::max(cvt.len_mult, 1));
  // The bound is checked by division so that inBytes * multiple cannot overflow. With 100 MiB in
  // and a multiple of 8, 512 / 100 = 5 < 8, so the sound is refused.
  if (multiple > MaxConvertBytes / inBytes) {
    *why = "変換後のデータが大きすぎます";
    return false;
  }
  // The + 1 rounds an odd byte count up to a whole int16_t.
  std::vector<std::int16_t> work((inBytes * multiple + 1) / sizeof(std::int16_t));
  std::memcpy(work.data(), pcm.bytes.data(), inBytes);
  cvt.buf = reinterpret_cast<Uint8*>(work.data());
  cvt.len = static_cast<int>(inBytes);
  if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
    ThrowIfSdlOutOfMemory();
    *why = std::string("形式を変換できません（") + SDL_GetError() + "）";
    return false;
  }
  // When SDL needs no conversion, the input bytes are already the output and len_cvt is not used.
  std::size_t outBytes = cvt.needed ? static_cast<std::size_t>(cvt.len_cvt) : inBytes;
  std::size_t frameBytes = static_cast<std::size_t>(channels) * sizeof(std::int16_t);
  // Any partial frame left by the conversion is dropped here.
  std::size_t outFrames = outBytes / frameBytes;
  if (outFrames == 0 || outBytes > MaxSoundBytes) {
    *why = outFrames == 0 ? "変換後の音のデータがありません" : "変換後のデータが大きすぎます";
    return false;
  }
  out->assign(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(outFrames * channels));
  return true;
}

// Same first-match-decides order as DecodeSound. A Failed look returns 0 with its reason, so the
// caller never reads or decodes the file whole.
std::size_t SoundFileReach(const ByteReader& read, std::size_t size, std::string* why) {
  using Look = ReadOutcome (*)(const ByteReader&, std::size_t, std::size_t*, std::string*);
  static const Look looks[] = {WaveReach, OggReach, Mp3Reach};
  for (Look look : looks) {
    std::size_t reach = 0;
    ReadOutcome outcome = look(read, size, &reach, why);
    if (outcome == ReadOutcome::Unclaimed) continue;
    return outcome == ReadOutcome::Failed ? 0 : reach;
  }
  *why = "対応していない形式です";
  return 0;
}
