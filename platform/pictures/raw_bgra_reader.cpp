// The kit's own raw BGRA format: "BGRA", channel depth, width, height, then rows top-down.
#include <algorithm>
#include <cstring>

#include "picture_reader.h"

namespace {

const std::size_t HeaderSize = 16;

struct RawHeader {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint64_t bytesPerPixel = 0;
  std::uint64_t end = 0;  // of the pixels, UINT64_MAX when past any file
};

bool ReadHeader(const std::uint8_t* data, RawHeader& raw) {
  if (std::memcmp(data, "BGRA", 4) != 0) return false;
  std::uint32_t depth = Le32(data + 4);
  if (depth != 0x08080808u && depth != 0x10101010u) return false;
  raw.bytesPerPixel = depth == 0x08080808u ? 4 : 8;
  raw.width = Le32Signed(data + 8);
  raw.height = Le32Signed(data + 12);
  if (raw.width <= 0 || raw.height <= 0) return false;
  // Both sides are below 2^31, so their product fits in 64 bits.
  raw.end =
      ClaimedEnd(static_cast<std::uint64_t>(raw.width * raw.height), raw.bytesPerPixel, HeaderSize);
  return true;
}

}  // namespace

bool DecodeRawBgra(const std::uint8_t* data, std::size_t size, Picture& picture) {
  RawHeader raw;
  if (size < HeaderSize || !ReadHeader(data, raw) || raw.end > size) return false;
  if (!StartPicture(raw.width, raw.height, true, picture)) return false;
  const std::uint8_t* p = data + HeaderSize;
  for (std::uint32_t& pixel : picture.pixels) {
    if (raw.bytesPerPixel == 4) {
      pixel = Argb(p[3], p[2], p[1], p[0]);
    } else {
      // Each 16-bit word's high byte is the channel: the word divided by 256, alpha included.
      pixel = Argb(p[7], p[5], p[3], p[1]);
    }
    p += raw.bytesPerPixel;
  }
  return true;
}

bool ExtentRawBgra(ByteWindow& file, std::uint64_t& end) {
  const std::uint8_t* header = file.At(0, HeaderSize);
  RawHeader raw;
  if (header == nullptr || !ReadHeader(header, raw) || !PictureSizeOk(raw.width, raw.height)) {
    return false;
  }
  end = std::min(raw.end, file.Size());
  return true;
}
