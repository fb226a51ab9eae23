// Windows bitmaps: core, info and V2 to V5 headers; 1, 4, 8 bits with a palette, 16 and 32 bits
// with default or given channel masks, 24 bits; bottom-up and top-down; RLE4 and RLE8.
#include <algorithm>

#include "picture_reader.h"

namespace {

enum : std::uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };

const std::size_t FileHeaderSize = 14;
// The headers read nothing past the longest info header and a full palette of 4-byte entries,
// so that the extent fetches only these before it knows where the pixels lie.
const std::size_t HeaderSpan = FileHeaderSize + 124 + 256 * 4;

struct Bmp {
  const std::uint8_t* data = nullptr;  // the whole file, once it is decoded
  std::uint64_t size = 0;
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

// `data` holds the file's first HeaderSpan bytes, or all of them when it is shorter; `size` is
// the whole file's.
bool ReadHeader(const std::uint8_t* data, std::uint64_t size, Bmp& bmp) {
  if (size < FileHeaderSize + 4 || data[0] != 'B' || data[1] != 'M') return false;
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
      if (bmp.compression != Rgb) return false;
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
    std::size_t count = std::min<std::size_t>(declared, available);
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

// Rows padded to whole 4-byte words; the sides are positive.
std::uint64_t Stride(const Bmp& bmp) {
  return (static_cast<std::uint64_t>(bmp.width) * bmp.bits + 31) / 32 * 4;
}

bool AllRowsThere(const Bmp& bmp) {
  return static_cast<std::uint64_t>(bmp.height) <= (bmp.size - bmp.pixelOffset) / Stride(bmp);
}

bool DecodePlain(const Bmp& bmp, Picture& picture) {
  if (bmp.width <= 0 || bmp.height <= 0 || !AllRowsThere(bmp)) return false;
  if (!StartPicture(bmp.width, bmp.height, bmp.alpha, picture)) return false;
  const std::uint64_t stride = Stride(bmp);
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

// Runs and absolute stretches that pass the row's right edge keep the pixels that fit and drop
// the rest: everyday encoders run on over the row's padding. Pixels past the last row, deltas
// that would leave the row or the image, and end-of-lines past the last row are faults. The
// stream ends at its end-of-bitmap mark, or runs out once its last row is done (some encoders
// stop at the last end-of-line); `end` is then where it ended. Pixels it skips stay opaque black.
// Without a picture the runs are only checked, so that a few bytes claiming a huge bitmap are
// refused before its pixels are allocated, and so that the extent walks the file's own bytes
// by the same rules; a stream that passes cannot fail the second walk.
bool WalkRle(const Bmp& bmp, ByteWindow& bytes, Picture* picture, std::uint64_t& end) {
  const bool four = bmp.compression == Rle4;
  std::uint64_t at = bmp.pixelOffset;
  std::int64_t x = 0, row = 0;
  // x stops at the row's edge, from where a delta may still move on.
  auto put = [&](std::uint32_t count, auto index) {
    if (row >= bmp.height) return false;
    std::int64_t kept = std::min<std::int64_t>(count, bmp.width - x);
    std::uint32_t* out = picture != nullptr ? Row(bmp, *picture, row) : nullptr;
    for (std::int64_t i = 0; i < kept; ++i, ++x) {
      std::uint32_t entry = index(static_cast<std::uint32_t>(i));
      if (entry >= bmp.palette.size()) return false;
      if (out != nullptr) out[x] = bmp.palette[entry];
    }
    return true;
  };
  for (;;) {
    const std::uint8_t* op = bytes.At(at, 2);
    if (op == nullptr) {
      end = bytes.Size();
      return row >= bmp.height;
    }
    const std::uint32_t count = op[0], value = op[1];
    at += 2;
    if (count > 0) {
      auto index = [&](std::uint32_t i) {
        return four ? (i % 2 == 0 ? value >> 4 : value & 0xF) : value;
      };
      if (!put(count, index)) return false;
    } else if (value == 0) {
      if (row >= bmp.height) return false;
      x = 0;
      ++row;
    } else if (value == 1) {
      end = at;
      return true;
    } else if (value == 2) {
      const std::uint8_t* move = bytes.At(at, 2);
      if (move == nullptr) return false;
      x += move[0];
      row += move[1];
      at += 2;
      if (x > bmp.width || row > bmp.height) return false;
    } else {
      const std::size_t length = four ? (value + 1) / 2 : value;
      const std::uint8_t* run = bytes.At(at, length);
      if (run == nullptr) return false;
      auto index = [&](std::uint32_t i) {
        return static_cast<std::uint32_t>(four ? (i % 2 == 0 ? run[i / 2] >> 4 : run[i / 2] & 0xF)
                                               : run[i]);
      };
      if (!put(value, index)) return false;
      // Stretches keep to whole words, but a last one may lack its padding byte.
      at += length;
      if (length % 2 == 1 && at < bytes.Size()) ++at;
    }
  }
}

bool DecodeRle(const Bmp& bmp, Picture& picture) {
  ByteWindow bytes(bmp.data, static_cast<std::size_t>(bmp.size));
  std::uint64_t end = 0;
  if (!PictureSizeOk(bmp.width, bmp.height) || !WalkRle(bmp, bytes, nullptr, end)) return false;
  return StartPicture(bmp.width, bmp.height, false, picture) && WalkRle(bmp, bytes, &picture, end);
}

bool IsRle(const Bmp& bmp) { return bmp.compression == Rle8 || bmp.compression == Rle4; }

}  // namespace

bool DecodeBmp(const std::uint8_t* data, std::size_t size, Picture& picture) {
  Bmp bmp;
  if (!ReadHeader(data, size, bmp)) return false;
  bmp.data = data;
  return IsRle(bmp) ? DecodeRle(bmp, picture) : DecodePlain(bmp, picture);
}

// The headers alone settle all a decode would refuse them for. Plain rows end where the header
// puts them, or with the file when it is cut short, so that the decode judges it as before; a
// run-length stream ends at its end-of-bitmap mark.
bool ExtentBmp(ByteWindow& file, std::uint64_t& end) {
  const std::uint8_t* head =
      file.At(0, static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), HeaderSpan)));
  Bmp bmp;
  if (head == nullptr || !ReadHeader(head, file.Size(), bmp) ||
      !PictureSizeOk(bmp.width, bmp.height)) {
    return false;
  }
  if (IsRle(bmp)) return WalkRle(bmp, file, nullptr, end);
  end = AllRowsThere(bmp) ? bmp.pixelOffset + static_cast<std::uint64_t>(bmp.height) * Stride(bmp)
                          : file.Size();
  return true;
}
