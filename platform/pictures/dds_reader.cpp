// DDS files with one uncompressed surface.
#include "picture_reader.h"

bool DecodeDds(const std::uint8_t*, std::size_t, Picture&) { return false; }
