// Ogg Vorbis through libvorbisfile, from memory.
#include "sound_decode.h"

ReadOutcome ReadOggVorbis(const std::uint8_t*, std::size_t, DecodedPcm*, std::string*) {
  return ReadOutcome::Unclaimed;
}
