// DDS files with one uncompressed surface of red, green, blue and alpha channel masks.
#include <algorithm>
#include <cstring>

#include "picture_reader.h"

namespace {

const std::size_t HeaderEnd = 4 + 124;
const std::uint32_t FlagPitch = 0x8;   // header flags: the pitch field is a row pitch
const std::uint32_t PixelAlpha = 0x1;  // pixel format flags
const std::uint32_t PixelFourCc = 0x4;
const std::uint32_t PixelRgb = 0x40;

struct DdsHeader {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint64_t bytesPerPixel = 0;
  std::uint64_t stride = 0;
  std::uint64_t end = 0;   // of the last row's pixels, UINT64_MAX when past any file
  ChannelField fields[4];  // red, green, blue, alpha
};

// The first HeaderEnd bytes.
bool ReadHeader(const std::uint8_t* data, DdsHeader& dds) {
  // The fourth byte of the magic is a space in every writer's files, but it is not looked at.
  if (std::memcmp(data, "DDS", 3) != 0 || Le32(data + 4) != 124) return false;
  const std::uint32_t flags = Le32(data + 8);
  dds.height = Le32(data + 12);
  dds.width = Le32(data + 16);
  const std::uint32_t pitch = Le32(data + 20);
  const std::uint8_t* format = data + 76;
  const std::uint32_t formatFlags = Le32(format + 4);
  const int bits = static_cast<int>(Le32(format + 12));
  if ((formatFlags & PixelFourCc) != 0) return false;
  if ((formatFlags & (PixelRgb | PixelAlpha)) != (PixelRgb | PixelAlpha)) return false;
  if (bits != 16 && bits != 24 && bits != 32) return false;

  const std::uint32_t limit = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  for (int i = 0; i < 4; ++i) {
    std::uint32_t mask = Le32(format + 16 + 4 * i);
    if ((mask & ~limit) != 0 || !MakeChannelField(mask, dds.fields[i])) return false;
  }
  if (!MasksDisjoint(dds.fields, 4)) return false;

  if (dds.width <= 0 || dds.height <= 0) return false;
  dds.bytesPerPixel = static_cast<std::uint64_t>(bits) / 8;
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(dds.width) * dds.bytesPerPixel;
  // A pitch shorter than a row of pixels cannot be true; the plain row length is taken then.
  dds.stride = (flags & FlagPitch) != 0 && pitch >= rowBytes ? pitch : rowBytes;
  // The last row ends after its pixels, not after a whole pitch.
  dds.end =
      ClaimedEnd(static_cast<std::uint64_t>(dds.height - 1), dds.stride, HeaderEnd + rowBytes);
  return true;
}

}  // namespace

bool DecodeDds(const std::uint8_t* data, std::size_t size, Picture& picture) {
  DdsHeader dds;
  if (size < HeaderEnd || !ReadHeader(data, dds) || dds.end > size) return false;
  if (!StartPicture(dds.width, dds.height, true, picture)) return false;

  const ChannelField* fields = dds.fields;
  std::uint32_t* out = picture.pixels.data();
  for (std::int64_t y = 0; y < dds.height; ++y) {
    const std::uint8_t* p = data + HeaderEnd + y * dds.stride;
    for (std::int64_t x = 0; x < dds.width; ++x, p += dds.bytesPerPixel) {
      // Byte by byte, so that a 24-bit pixel at the end of the data is not read as 32 bits.
      std::uint32_t word = 0;
      for (std::uint64_t b = 0; b < dds.bytesPerPixel; ++b) word |= std::uint32_t{p[b]} << (8 * b);
      *out++ = Argb(ReadChannel(word, fields[3]), ReadChannel(word, fields[0]),
                    ReadChannel(word, fields[1]), ReadChannel(word, fields[2]));
    }
  }
  return true;
}

bool ExtentDds(ByteWindow& file, std::uint64_t& end) {
  const std::uint8_t* header = file.At(0, HeaderEnd);
  DdsHeader dds;
  if (header == nullptr || !ReadHeader(header, dds) || !PictureSizeOk(dds.width, dds.height)) {
    return false;
  }
  end = std::min(dds.end, file.Size());
  return true;
}
