// The kit's own raw BGRA format: "BGRA", channel depth, width, height, then rows top-down.
#include <cstring>

#include "picture_reader.h"

bool DecodeRawBgra(const std::uint8_t* data, std::size_t size, Picture& picture) {
  const std::size_t headerSize = 16;
  if (size < headerSize || std::memcmp(data, "BGRA", 4) != 0) return false;
  std::uint32_t depth = Le32(data + 4);
  if (depth != 0x08080808u && depth != 0x10101010u) return false;
  const std::uint64_t bytesPerPixel = depth == 0x08080808u ? 4 : 8;
  std::int64_t width = Le32Signed(data + 8);
  std::int64_t height = Le32Signed(data + 12);
  if (width <= 0 || height <= 0) return false;
  // Both sides are below 2^31, so the product and the byte count fit in 64 bits.
  if (static_cast<std::uint64_t>(width * height) > (size - headerSize) / bytesPerPixel) {
    return false;
  }
  if (!StartPicture(width, height, true, picture)) return false;
  const std::uint8_t* p = data + headerSize;
  for (std::uint32_t& pixel : picture.pixels) {
    if (bytesPerPixel == 4) {
      pixel = Argb(p[3], p[2], p[1], p[0]);
    } else {
      // Each 16-bit word's high byte is the channel: the word divided by 256, alpha included.
      pixel = Argb(p[7], p[5], p[3], p[1]);
    }
    p += bytesPerPixel;
  }
  return true;
}

bool ExtentRawBgra(ByteWindow& file, std::uint64_t& end) { return OpensWith(file, "BGRA", 4, end); }
