// libFuzzer target: the look before a load's whole read, every sound reader, then the conversion.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sound_decode.h"

// The look must refuse only what the readers refuse, and what it lets through must decode from
// the bytes it reaches as from the whole.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string lookWhy;
  std::size_t reach = SoundFileReach(
      [data, size](std::size_t offset, std::uint8_t* into, std::size_t count) {
        if (offset > size || count > size - offset) return false;
        std::memcpy(into, data + offset, count);
        return true;
      },
      size, &lookWhy);
  DecodedPcm pcm;
  std::string why;
  bool decoded = DecodeSound(data, size, &pcm, &why);
  if (reach == 0 && decoded) {
    std::fprintf(stderr, "refused by the look (%s) but decodes\n", lookWhy.c_str());
    std::abort();
  }
  if (reach != 0 && reach < size) {
    DecodedPcm part;
    if (DecodeSound(data, reach, &part, &why) != decoded || part.bytes != pcm.bytes) {
      std::fprintf(stderr, "the first %zu bytes decode otherwise than the whole\n", reach);
      std::abort();
    }
  }
  if (!decoded) return 0;
  // A legal but very low rate resamples into hundreds of megabytes: right for the kit, too slow
  // for a fuzzer's iteration, so only modest conversions run here.
  unsigned long long converted = FrameCount(pcm) * 44100ull / static_cast<unsigned>(pcm.rate);
  if (converted > (1u << 20)) return 0;
  std::vector<std::int16_t> out;
  ConvertPcm(pcm, 44100, 2, &out, &why);
  return 0;
}
