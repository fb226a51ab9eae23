// TGA 2.0 files: colour-mapped or true-colour, plain or run-length, origin at (0, 0), no ID,
// no extension area; 15, 16, 24 or 32 bits a colour.
#include <cstring>

#include "picture_reader.h"

namespace {

const std::size_t HeaderSize = 18;
const std::size_t FooterSize = 26;
const std::int64_t MaxSide = 4096;  // pixels, exclusive

// A colour of 15 to 32 bits as stored, to 0xAARRGGBB; alpha only when the file says it has some.
std::uint32_t Colour(const std::uint8_t* p, int bits, bool alpha) {
  if (bits <= 16) {
    static const ChannelField fields[3] = {{0x7C00, 10, 5}, {0x03E0, 5, 5}, {0x001F, 0, 5}};
    std::uint32_t word = Le16(p);
    return Argb(0xFF, ReadChannel(word, fields[0]), ReadChannel(word, fields[1]),
                ReadChannel(word, fields[2]));
  }
  return Argb(bits == 32 && alpha ? p[3] : 0xFF, p[2], p[1], p[0]);
}

bool ColourBitsOk(int bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

}  // namespace

bool DecodeTga(const std::uint8_t* data, std::size_t size, Picture& picture) {
  if (size < HeaderSize + FooterSize) return false;
  const std::uint8_t* footer = data + size - FooterSize;
  if (std::memcmp(footer + 8, "TRUEVISION-XFILE.", 18) != 0 || Le32(footer) != 0) return false;
  const std::size_t end = size - FooterSize;

  const int idLength = data[0], mapType = data[1], type = data[2];
  const std::uint32_t mapFirst = Le16(data + 3), mapLength = Le16(data + 5);
  const int mapBits = data[7];
  const std::int64_t width = Le16(data + 12), height = Le16(data + 14);
  const int pixelBits = data[16], descriptor = data[17];
  if (idLength != 0 || Le16(data + 8) != 0 || Le16(data + 10) != 0) return false;
  if (type != 1 && type != 2 && type != 9 && type != 10) return false;
  if (width <= 0 || height <= 0 || width >= MaxSide || height >= MaxSide) return false;
  const bool mapped = type == 1 || type == 9;
  const bool alpha = (descriptor & 0x0F) != 0;

  // The colour map, also skipped when a true-colour file carries one.
  std::size_t offset = HeaderSize;
  std::vector<std::uint32_t> map;
  if (mapType == 1) {
    if (!ColourBitsOk(mapBits) || mapLength == 0) return false;
    std::size_t entryBytes = (mapBits + 7) / 8;
    if ((end - offset) / entryBytes < mapLength) return false;
    for (std::uint32_t i = 0; i < mapLength; ++i) {
      map.push_back(Colour(data + offset + i * entryBytes, mapBits, alpha));
    }
    offset += mapLength * entryBytes;
  } else if (mapType != 0 || mapped) {
    return false;
  }
  if (mapped ? (pixelBits != 8 && pixelBits != 16) : !ColourBitsOk(pixelBits)) return false;
  const std::size_t pixelBytes = (pixelBits + 7) / 8;

  const bool rle = type == 9 || type == 10;
  // Plain data must all be there; a run-length packet of header and pixel covers 128 at most.
  const std::uint64_t pixelCount = static_cast<std::uint64_t>(width * height);
  if (!rle && (end - offset) / pixelBytes < pixelCount) return false;
  if (rle && (end - offset) < (pixelCount + 127) / 128 * (1 + pixelBytes)) return false;
  if (!StartPicture(width, height, alpha && (mapped ? mapBits : pixelBits) == 32, picture)) {
    return false;
  }

  auto convert = [&](const std::uint8_t* p, std::uint32_t& out) {
    if (!mapped) {
      out = Colour(p, pixelBits, alpha);
      return true;
    }
    std::uint32_t index = pixelBytes == 1 ? p[0] : Le16(p);
    if (index < mapFirst || index - mapFirst >= map.size()) return false;
    out = map[index - mapFirst];
    return true;
  };
  const bool topDown = (descriptor & 0x20) != 0;
  auto store = [&](std::uint64_t i, std::uint32_t colour) {
    std::int64_t row = static_cast<std::int64_t>(i) / width;
    std::int64_t y = topDown ? row : height - 1 - row;
    picture.pixels[y * width + static_cast<std::int64_t>(i) % width] = colour;
  };

  const std::uint8_t* p = data + offset;
  const std::uint8_t* stop = data + end;
  for (std::uint64_t i = 0; i < pixelCount;) {
    std::uint64_t count = 1;
    bool run = false;
    if (rle) {
      if (p == stop) return false;
      run = (*p & 0x80) != 0;
      count = (*p & 0x7F) + 1u;
      ++p;
    }
    // A packet that runs past the image's end is cut there.
    if (count > pixelCount - i) count = pixelCount - i;
    std::size_t need = run ? pixelBytes : pixelBytes * count;
    if (static_cast<std::size_t>(stop - p) < need) return false;
    std::uint32_t colour = 0;
    for (std::uint64_t k = 0; k < count; ++k) {
      if ((k == 0 || !run) && !convert(p + (run ? 0 : k * pixelBytes), colour)) return false;
      store(i + k, colour);
    }
    p += need;
    i += count;
  }
  return true;
}

bool ExtentTga(ByteWindow& file, std::uint64_t& end) {
  const std::uint8_t* footer =
      file.Size() < FooterSize ? nullptr : file.At(file.Size() - FooterSize, FooterSize);
  if (footer == nullptr || Le32(footer) != 0 ||
      std::memcmp(footer + 8, "TRUEVISION-XFILE.", 18) != 0) {
    return false;
  }
  end = file.Size();
  return true;
}
