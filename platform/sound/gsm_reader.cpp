// GSM 6.10 as WAVE files carry it, through libgsm: 65-byte blocks, each two 160-sample frames.
#include <gsm.h>

#include <cstring>
#include <memory>
#include <new>

#include "sound_decode.h"

namespace {

constexpr std::size_t BlockBytes = 65;
constexpr std::size_t FirstHalfBytes = 33;  // the first frame and half a byte of the second
constexpr std::size_t FramesPerHalf = 160;
constexpr std::size_t FramesPerBlock = 2 * FramesPerHalf;

struct GsmDeleter {
  void operator()(gsm_state* g) const { gsm_destroy(g); }
};

}  // namespace

ReadOutcome ReadGsmBlocks(const std::uint8_t* data, std::size_t size, int rate,
                          std::size_t maxFrames, DecodedPcm* pcm, std::string* why) {
  std::size_t blocks = size / BlockBytes;
  if (maxFrames / FramesPerBlock < blocks) {
    blocks = maxFrames / FramesPerBlock + (maxFrames % FramesPerBlock != 0);
  }
  if (blocks > MaxSoundBytes / (FramesPerBlock * sizeof(gsm_signal))) {
    *why = "データが大きすぎます";
    return ReadOutcome::Failed;
  }
  std::unique_ptr<gsm_state, GsmDeleter> g(gsm_create());
  if (!g) throw std::bad_alloc();
  // The WAVE layout packs two frames into 65 bytes; libgsm then takes the 33-byte first half
  // and the 32-byte second half in turn, carrying the shared nibble between the calls.
  int one = 1;
  gsm_option(g.get(), GSM_OPT_WAV49, &one);
  pcm->format = AUDIO_S16LSB;
  pcm->channels = 1;
  pcm->rate = rate;
  pcm->bytes.resize(blocks * FramesPerBlock * sizeof(gsm_signal));
  for (std::size_t b = 0; b < blocks; ++b) {
    // A copy, as libgsm takes the bytes unconst, one byte longer than a block so that no reading
    // of the second half can leave it.
    gsm_byte block[BlockBytes + 1] = {};
    std::memcpy(block, data + b * BlockBytes, BlockBytes);
    gsm_signal samples[FramesPerBlock];
    if (gsm_decode(g.get(), block, samples) != 0 ||
        gsm_decode(g.get(), block + FirstHalfBytes, samples + FramesPerHalf) != 0) {
      *why = "GSM 6.10 の復号に失敗しました";
      return ReadOutcome::Failed;
    }
    std::uint8_t* out = pcm->bytes.data() + b * sizeof samples;
    for (std::size_t i = 0; i < FramesPerBlock; ++i) {
      auto u = static_cast<std::uint16_t>(samples[i]);
      out[2 * i] = static_cast<std::uint8_t>(u);
      out[2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
    }
  }
  return ReadOutcome::Decoded;
}
