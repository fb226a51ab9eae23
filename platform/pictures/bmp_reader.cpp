// Windows bitmaps.
#include "picture_reader.h"

bool DecodeBmp(const std::uint8_t*, std::size_t, Picture&) { return false; }
