// Picks the reader by content and converts decoded PCM to the device's format.
#include "sound_decode.h"

#include <algorithm>
#include <memory>

std::size_t BytesPerSample(SDL_AudioFormat format) { return SDL_AUDIO_BITSIZE(format) / 8; }

std::size_t FrameCount(const DecodedPcm& pcm) {
  std::size_t frameBytes = BytesPerSample(pcm.format) * static_cast<std::size_t>(pcm.channels);
  return frameBytes == 0 ? 0 : pcm.bytes.size() / frameBytes;
}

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

namespace {

struct StreamDeleter {
  void operator()(SDL_AudioStream* stream) const { SDL_FreeAudioStream(stream); }
};

}  // namespace

bool ConvertPcm(const DecodedPcm& pcm, int rate, int channels, std::vector<std::int16_t>* out,
                std::string* why) {
  std::size_t frames = FrameCount(pcm);
  if (frames == 0 || pcm.rate <= 0 || rate <= 0 || channels <= 0) {
    *why = "形式を変換できません";
    return false;
  }
  // Resampling makes about rate/pcm.rate frames of each; refuse before a byte is made.
  unsigned long long expected = static_cast<unsigned long long>(frames) *
                                    static_cast<unsigned>(rate) / static_cast<unsigned>(pcm.rate) +
                                16;
  if (expected * static_cast<unsigned>(channels) * sizeof(std::int16_t) > MaxSoundBytes) {
    *why = "変換後のデータが大きすぎます";
    return false;
  }
  std::unique_ptr<SDL_AudioStream, StreamDeleter> stream(
      SDL_NewAudioStream(pcm.format, static_cast<Uint8>(pcm.channels), pcm.rate, AUDIO_S16SYS,
                         static_cast<Uint8>(channels), rate));
  if (!stream) {
    *why = std::string("形式を変換できません（") + SDL_GetError() + "）";
    return false;
  }
  out->clear();
  // The tail of silence added below converts too, before it is cut off.
  std::size_t tailFrames = static_cast<std::size_t>(pcm.rate) / 10 + 4096;
  std::size_t tailOut = tailFrames * static_cast<unsigned>(rate) / static_cast<unsigned>(pcm.rate);
  out->reserve((static_cast<std::size_t>(expected) + tailOut) * static_cast<std::size_t>(channels));
  // Put and get in slices so the stream never queues the whole converted sound twice.
  constexpr std::size_t sliceBytes = 1 << 16;
  std::vector<std::int16_t> slice(sliceBytes / sizeof(std::int16_t));
  auto drain = [&]() {
    for (;;) {
      int got = SDL_AudioStreamGet(stream.get(), slice.data(), static_cast<int>(sliceBytes));
      if (got <= 0) return got == 0;
      std::size_t samples = static_cast<std::size_t>(got) / sizeof(std::int16_t);
      if ((out->size() + samples) * sizeof(std::int16_t) > MaxSoundBytes + tailOut * channels * 2) {
        return false;
      }
      out->insert(out->end(), slice.begin(), slice.begin() + static_cast<std::ptrdiff_t>(samples));
    }
  };
  std::size_t frameBytes = BytesPerSample(pcm.format) * static_cast<std::size_t>(pcm.channels);
  std::size_t total = frames * frameBytes;
  bool ok = true;
  for (std::size_t at = 0; ok && at < total;) {
    std::size_t n = std::min(total - at, sliceBytes / frameBytes * frameBytes);
    ok = SDL_AudioStreamPut(stream.get(), pcm.bytes.data() + at, static_cast<int>(n)) == 0 &&
         drain();
    at += n;
  }
  // SDL 2.26 drops the resampler's last window at the flush when it has already converted
  // something; a tail of silence pushes the sound's own end through, and is cut off below.
  std::vector<std::uint8_t> silence(std::min(tailFrames * frameBytes, std::size_t{1} << 20),
                                    pcm.format == AUDIO_U8 ? 0x80 : 0);
  for (std::size_t put = 0; ok && put < tailFrames * frameBytes;) {
    std::size_t n =
        std::min(silence.size() / frameBytes * frameBytes, tailFrames * frameBytes - put);
    ok = SDL_AudioStreamPut(stream.get(), silence.data(), static_cast<int>(n)) == 0 && drain();
    put += n;
  }
  ok = ok && SDL_AudioStreamFlush(stream.get()) == 0 && drain();
  std::size_t wanted = static_cast<std::size_t>(
      (static_cast<unsigned long long>(frames) * static_cast<unsigned>(rate) +
       static_cast<unsigned>(pcm.rate) / 2) /
      static_cast<unsigned>(pcm.rate));
  std::size_t whole = std::min(out->size() / static_cast<std::size_t>(channels), wanted) *
                      static_cast<std::size_t>(channels);
  out->resize(whole);
  if (!ok || whole == 0) {
    *why = "形式を変換できません";
    return false;
  }
  return true;
}
