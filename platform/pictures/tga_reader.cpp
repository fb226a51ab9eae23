// TGA 2.0 files.
#include "picture_reader.h"

bool DecodeTga(const std::uint8_t*, std::size_t, Picture&) { return false; }
