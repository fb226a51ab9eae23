// DDS files with one uncompressed surface of red, green, blue and alpha channel masks.
#include <cstring>

#include "picture_reader.h"

namespace {

const std::size_t HeaderEnd = 4 + 124;
const std::uint32_t FlagPitch = 0x8;   // header flags: the pitch field is a row pitch
const std::uint32_t PixelAlpha = 0x1;  // pixel format flags
const std::uint32_t PixelFourCc = 0x4;
const std::uint32_t PixelRgb = 0x40;

}  // namespace

bool DecodeDds(const std::uint8_t* data, std::size_t size, Picture& picture) {
  // The fourth byte of the magic is a space in every writer's files, but it is not looked at.
  if (size < HeaderEnd || std::memcmp(data, "DDS", 3) != 0 || Le32(data + 4) != 124) {
    return false;
  }
  const std::uint32_t flags = Le32(data + 8);
  const std::int64_t height = Le32(data + 12), width = Le32(data + 16);
  const std::uint32_t pitch = Le32(data + 20);
  const std::uint8_t* format = data + 76;
  const std::uint32_t formatFlags = Le32(format + 4);
  const int bits = static_cast<int>(Le32(format + 12));
  if ((formatFlags & PixelFourCc) != 0) return false;
  if ((formatFlags & (PixelRgb | PixelAlpha)) != (PixelRgb | PixelAlpha)) return false;
  if (bits != 16 && bits != 24 && bits != 32) return false;

  ChannelField fields[4];
  const std::uint32_t limit = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  for (int i = 0; i < 4; ++i) {
    std::uint32_t mask = Le32(format + 16 + 4 * i);
    if ((mask & ~limit) != 0 || !MakeChannelField(mask, fields[i])) return false;
  }
  if (!MasksDisjoint(fields, 4)) return false;

  if (width <= 0 || height <= 0) return false;
  const std::uint64_t bytesPerPixel = static_cast<std::uint64_t>(bits) / 8;
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * bytesPerPixel;
  // A pitch shorter than a row of pixels cannot be true; the plain row length is taken then.
  const std::uint64_t stride = (flags & FlagPitch) != 0 && pitch >= rowBytes ? pitch : rowBytes;
  const std::uint64_t available = size - HeaderEnd;
  if (rowBytes > available ||
      static_cast<std::uint64_t>(height - 1) > (available - rowBytes) / stride) {
    return false;
  }
  if (!StartPicture(width, height, true, picture)) return false;

  std::uint32_t* out = picture.pixels.data();
  for (std::int64_t y = 0; y < height; ++y) {
    const std::uint8_t* p = data + HeaderEnd + y * stride;
    for (std::int64_t x = 0; x < width; ++x, p += bytesPerPixel) {
      // Byte by byte, so that a 24-bit pixel at the end of the data is not read as 32 bits.
      std::uint32_t word = 0;
      for (std::uint64_t b = 0; b < bytesPerPixel; ++b) word |= std::uint32_t{p[b]} << (8 * b);
      *out++ = Argb(ReadChannel(word, fields[3]), ReadChannel(word, fields[0]),
                    ReadChannel(word, fields[1]), ReadChannel(word, fields[2]));
    }
  }
  return true;
}

bool ExtentDds(ByteWindow& file, std::uint64_t& end) { return OpensWith(file, "DDS", 3, end); }
