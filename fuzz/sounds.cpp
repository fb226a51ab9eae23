// libFuzzer target: every sound reader, picked by content as a load picks it, then the conversion.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sound_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DecodedPcm pcm;
  std::string why;
  if (!DecodeSound(data, size, &pcm, &why)) return 0;
  // A legal but very low rate resamples into hundreds of megabytes: right for the kit, too slow
  // for a fuzzer's iteration, so only modest conversions run here.
  unsigned long long converted = FrameCount(pcm) * 44100ull / static_cast<unsigned>(pcm.rate);
  if (converted > (1u << 20)) return 0;
  std::vector<std::int16_t> out;
  ConvertPcm(pcm, 44100, 2, &out, &why);
  return 0;
}
