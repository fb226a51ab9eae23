// MP3 through libmpg123, from memory.
#include "sound_decode.h"

ReadOutcome ReadMp3(const std::uint8_t*, std::size_t, DecodedPcm*, std::string*) {
  return ReadOutcome::Unclaimed;
}
