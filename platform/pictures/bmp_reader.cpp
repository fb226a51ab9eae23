// Windows bitmaps: core, info and V2 to V5 headers; 1, 4, 8 bits with a palette, 16 and 32 bits
// with default or given channel masks, 24 bits; bottom-up and top-down; RLE4 and RLE8.
#include <cstring>

#include "picture_reader.h"

namespace {

enum : std::uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };

const std::size_t FileHeaderSize = 14;

struct Bmp {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  // rows, positive
  bool topDown = false;
  int bits = 0;
  std::uint32_t compression = Rgb;
  std::size_t pixelOffset = 0;
  std::vector<std::uint32_t> palette;  // 0xFFRRGGBB
  ChannelField fields[4];              // red, green, blue, alpha
  bool alpha = false;
};

bool ReadMasks(Bmp& bmp, const std::uint8_t* masks, bool withAlpha) {
  std::uint32_t limit = bmp.bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
  for (int i = 0; i < 3; ++i) {
    std::uint32_t mask = Le32(masks + 4 * i);
    if ((mask & ~limit) != 0 || !MakeChannelField(mask, bmp.fields[i])) return false;
  }
  std::uint32_t alphaMask = withAlpha ? Le32(masks + 12) : 0;
  int count = 3;
  if (alphaMask != 0) {
    if ((alphaMask & ~limit) != 0 || !MakeChannelField(alphaMask, bmp.fields[3])) return false;
    bmp.alpha = true;
    count = 4;
  }
  return MasksDisjoint(bmp.fields, count);
}

void DefaultMasks(Bmp& bmp) {
  static const std::uint32_t masks16[3] = {0x7C00, 0x03E0, 0x001F};
  static const std::uint32_t masks32[3] = {0xFF0000, 0x00FF00, 0x0000FF};
  for (int i = 0; i < 3; ++i) {
    MakeChannelField(bmp.bits == 16 ? masks16[i] : masks32[i], bmp.fields[i]);
  }
}

bool ReadHeader(const std::uint8_t* data, std::size_t size, Bmp& bmp) {
  if (size < FileHeaderSize + 4 || data[0] != 'B' || data[1] != 'M') return false;
  bmp.data = data;
  bmp.size = size;
  std::uint32_t pixelOffset = Le32(data + 10);
  const std::uint8_t* info = data + FileHeaderSize;
  std::uint32_t infoSize = Le32(info);
  bool core = infoSize == 12;
  if (!core && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 &&
      infoSize != 124) {
    return false;
  }
  // The fields read below lie in the first 12 bytes of a core header and the first 40 of the
  // others; the masks past those 40 are checked where they are read.
  if (size - FileHeaderSize < infoSize) return false;
  std::size_t headerEnd = FileHeaderSize + infoSize;
  std::uint32_t colours = 0;
  if (core) {
    bmp.width = Le16(info + 4);
    bmp.height = Le16(info + 6);
    bmp.bits = static_cast<int>(Le16(info + 10));
  } else {
    bmp.width = Le32Signed(info + 4);
    std::int64_t height = Le32Signed(info + 8);
    bmp.topDown = height < 0;
    bmp.height = height < 0 ? -height : height;
    bmp.bits = static_cast<int>(Le16(info + 14));
    bmp.compression = Le32(info + 16);
    colours = Le32(info + 32);
  }
  if (Le16(info + (core ? 8 : 12)) != 1) return false;  // planes

  switch (bmp.bits) {
    case 1:
    case 4:
    case 8:
      if (bmp.compression != Rgb && !(bmp.compression == Rle8 && bmp.bits == 8) &&
          !(bmp.compression == Rle4 && bmp.bits == 4)) {
        return false;
      }
      break;
    case 24:
      if (core || bmp.compression != Rgb) return false;
      break;
    case 16:
    case 32: {
      if (core) return false;
      // Without bit fields the header's masks do not count, the alpha mask neither.
      if (bmp.compression == Rgb) {
        DefaultMasks(bmp);
      } else if (bmp.compression == BitFields || bmp.compression == AlphaBitFields) {
        // The masks sit at the end of the 40 bytes every info header shares: inside the longer
        // headers (three in 52 bytes, four from 56 on), after a plain one. Those the header has
        // no room for follow it, so an alpha mask claimed by a 52-byte header is the 4 bytes
        // after it, and the pixels may only start past them.
        bool withAlpha = bmp.compression == AlphaBitFields || infoSize >= 56;
        std::size_t maskBytes = withAlpha ? 16 : 12;
        std::size_t inHeader = infoSize - 40;
        if (maskBytes > inHeader) {
          if (size - headerEnd < maskBytes - inHeader) return false;
          headerEnd += maskBytes - inHeader;
        }
        if (!ReadMasks(bmp, info + 40, withAlpha)) return false;
      } else {
        return false;
      }
      break;
    }
    default:
      return false;
  }
  if (pixelOffset < headerEnd || pixelOffset > size) return false;
  bmp.pixelOffset = pixelOffset;

  if (bmp.bits <= 8) {
    std::size_t entrySize = core ? 3 : 4;
    std::uint32_t declared = colours == 0 ? 1u << bmp.bits : colours;
    if (declared > 256) return false;
    // Only entries before the pixels count; an index past them is refused when it turns up.
    std::size_t available = (pixelOffset - headerEnd) / entrySize;
    std::size_t count = declared < available ? declared : available;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* e = data + headerEnd + i * entrySize;
      bmp.palette.push_back(Argb(0xFF, e[2], e[1], e[0]));
    }
  }
  return true;
}

std::uint32_t* Row(const Bmp& bmp, Picture& picture, std::int64_t storedRow) {
  std::int64_t y = bmp.topDown ? storedRow : bmp.height - 1 - storedRow;
  return picture.pixels.data() + y * bmp.width;
}

bool DecodePlain(const Bmp& bmp, Picture& picture) {
  if (bmp.width <= 0 || bmp.height <= 0) return false;
  const std::uint64_t stride = (static_cast<std::uint64_t>(bmp.width) * bmp.bits + 31) / 32 * 4;
  const std::uint64_t available = bmp.size - bmp.pixelOffset;
  if (stride == 0 || static_cast<std::uint64_t>(bmp.height) > available / stride) return false;
  if (!StartPicture(bmp.width, bmp.height, bmp.alpha, picture)) return false;
  for (std::int64_t r = 0; r < bmp.height; ++r) {
    const std::uint8_t* src = bmp.data + bmp.pixelOffset + r * stride;
    std::uint32_t* out = Row(bmp, picture, r);
    for (std::int64_t x = 0; x < bmp.width; ++x) {
      if (bmp.bits <= 8) {
        std::int64_t bit = x * bmp.bits;
        std::uint32_t index = (src[bit / 8] >> (8 - bmp.bits - bit % 8)) & ((1u << bmp.bits) - 1);
        if (index >= bmp.palette.size()) return false;
        out[x] = bmp.palette[index];
      } else if (bmp.bits == 24) {
        const std::uint8_t* p = src + x * 3;
        out[x] = Argb(0xFF, p[2], p[1], p[0]);
      } else {
        std::uint32_t word = bmp.bits == 16 ? Le16(src + x * 2) : Le32(src + x * 4);
        std::uint32_t a = bmp.alpha ? ReadChannel(word, bmp.fields[3]) : 0xFF;
        out[x] = Argb(a, ReadChannel(word, bmp.fields[0]), ReadChannel(word, bmp.fields[1]),
                      ReadChannel(word, bmp.fields[2]));
      }
    }
  }
  return true;
}

// Runs, deltas and absolute stretches that would leave their row or the image are faults, and so
// is data that ends before the end-of-bitmap mark. Pixels the stream skips stay opaque black.
// Without a picture the runs are only checked, so that a few bytes claiming a huge bitmap are
// refused before its pixels are allocated; a stream that passes cannot fail the second walk.
bool WalkRle(const Bmp& bmp, Picture* picture) {
  const std::uint8_t* p = bmp.data + bmp.pixelOffset;
  const std::uint8_t* end = bmp.data + bmp.size;
  const bool four = bmp.compression == Rle4;
  std::int64_t x = 0, row = 0;
  auto put = [&](std::uint32_t index) {
    if (row >= bmp.height || x >= bmp.width || index >= bmp.palette.size()) return false;
    if (picture != nullptr) Row(bmp, *picture, row)[x] = bmp.palette[index];
    ++x;
    return true;
  };
  while (end - p >= 2) {
    std::uint32_t count = p[0], value = p[1];
    p += 2;
    if (count > 0) {
      for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t index = four ? (i % 2 == 0 ? value >> 4 : value & 0xF) : value;
        if (!put(index)) return false;
      }
    } else if (value == 0) {
      x = 0;
      ++row;
    } else if (value == 1) {
      return true;
    } else if (value == 2) {
      if (end - p < 2) return false;
      x += p[0];
      row += p[1];
      p += 2;
      if (x > bmp.width || row > bmp.height) return false;
    } else {
      std::size_t bytes = four ? (value + 1) / 2 : value;
      std::size_t padded = (bytes + 1) & ~static_cast<std::size_t>(1);
      if (static_cast<std::size_t>(end - p) < bytes) return false;
      for (std::uint32_t i = 0; i < value; ++i) {
        std::uint32_t index = four ? (i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 0xF) : p[i];
        if (!put(index)) return false;
      }
      p += static_cast<std::size_t>(end - p) < padded ? bytes : padded;
    }
  }
  return false;
}

bool DecodeRle(const Bmp& bmp, Picture& picture) {
  if (!PictureSizeOk(bmp.width, bmp.height) || !WalkRle(bmp, nullptr)) return false;
  return StartPicture(bmp.width, bmp.height, false, picture) && WalkRle(bmp, &picture);
}

}  // namespace

bool DecodeBmp(const std::uint8_t* data, std::size_t size, Picture& picture) {
  Bmp bmp;
  if (!ReadHeader(data, size, bmp)) return false;
  if (bmp.compression == Rle8 || bmp.compression == Rle4) return DecodeRle(bmp, picture);
  return DecodePlain(bmp, picture);
}

bool ExtentBmp(ByteWindow& file, std::uint64_t& end) { return OpensWith(file, "BM", 2, end); }
