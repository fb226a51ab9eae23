// TGA 2.0 files: colour-mapped or true-colour, plain or run-length, origin at (0, 0), no ID,
// no extension area; 15, 16, 24 or 32 bits a colour.
#include <cstring>

#include "picture_reader.h"

namespace {

const std::size_t HeaderSize = 18;
const std::size_t FooterSize = 26;
const std::int64_t MaxSide = 4096;  // pixels, exclusive
// The largest file a TGA within those sides can need: no ID, a colour map of 65535 entries of
// 4 bytes, and the pixels coded at their worst, a one-pixel run-length packet (a header byte and
// 4 bytes) for each. Bytes between the pixels and the footer are accepted, but not gigabytes of
// them: a larger file is refused from its size, so that a header and a footer around nothing do
// not cost the whole file.
const std::uint64_t MaxFileBytes =
    HeaderSize + 65535 * 4 + (MaxSide - 1) * (MaxSide - 1) * (1 + 4) + FooterSize;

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

struct TgaHeader {
  int mapType = 0;
  std::uint32_t mapFirst = 0;
  std::uint32_t mapLength = 0;
  int mapBits = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  int pixelBits = 0;
  int descriptor = 0;
  bool mapped = false;
  bool rle = false;
  bool alpha = false;
};

// The first HeaderSize bytes; the colour map's and the pixels' sizes are checked against the
// file by the decoder.
bool ReadHeader(const std::uint8_t* data, TgaHeader& tga) {
  const int idLength = data[0], type = data[2];
  tga.mapType = data[1];
  tga.mapFirst = Le16(data + 3);
  tga.mapLength = Le16(data + 5);
  tga.mapBits = data[7];
  tga.width = Le16(data + 12);
  tga.height = Le16(data + 14);
  tga.pixelBits = data[16];
  tga.descriptor = data[17];
  if (idLength != 0 || Le16(data + 8) != 0 || Le16(data + 10) != 0) return false;
  if (type != 1 && type != 2 && type != 9 && type != 10) return false;
  if (tga.width <= 0 || tga.height <= 0 || tga.width >= MaxSide || tga.height >= MaxSide) {
    return false;
  }
  tga.mapped = type == 1 || type == 9;
  tga.rle = type == 9 || type == 10;
  tga.alpha = (tga.descriptor & 0x0F) != 0;
  if (tga.mapType == 1) {
    if (!ColourBitsOk(tga.mapBits) || tga.mapLength == 0) return false;
  } else if (tga.mapType != 0 || tga.mapped) {
    return false;
  }
  return tga.mapped ? tga.pixelBits == 8 || tga.pixelBits == 16 : ColourBitsOk(tga.pixelBits);
}

// The TGA 2.0 footer without an extension area.
bool FooterOk(const std::uint8_t* footer) {
  return std::memcmp(footer + 8, "TRUEVISION-XFILE.", 18) == 0 && Le32(footer) == 0;
}

}  // namespace

bool DecodeTga(const std::uint8_t* data, std::size_t size, Picture& picture) {
  TgaHeader tga;
  if (size < HeaderSize + FooterSize || size > MaxFileBytes) return false;
  if (!FooterOk(data + size - FooterSize)) return false;
  if (!ReadHeader(data, tga)) return false;
  const std::size_t end = size - FooterSize;
  const std::int64_t width = tga.width, height = tga.height;
  const bool mapped = tga.mapped, alpha = tga.alpha;

  // The colour map, also skipped when a true-colour file carries one.
  std::size_t offset = HeaderSize;
  std::vector<std::uint32_t> map;
  if (tga.mapType == 1) {
    std::size_t entryBytes = (tga.mapBits + 7) / 8;
    if ((end - offset) / entryBytes < tga.mapLength) return false;
    for (std::uint32_t i = 0; i < tga.mapLength; ++i) {
      map.push_back(Colour(data + offset + i * entryBytes, tga.mapBits, alpha));
    }
    offset += tga.mapLength * entryBytes;
  }
  const std::size_t pixelBytes = (tga.pixelBits + 7) / 8;
  const bool rle = tga.rle;
  // Plain data must all be there; a run-length packet of header and pixel covers 128 at most.
  const std::uint64_t pixelCount = static_cast<std::uint64_t>(width * height);
  if (!rle && (end - offset) / pixelBytes < pixelCount) return false;
  if (rle && (end - offset) < (pixelCount + 127) / 128 * (1 + pixelBytes)) return false;
  if (!StartPicture(width, height, alpha && (mapped ? tga.mapBits : tga.pixelBits) == 32,
                    picture)) {
    return false;
  }

  auto convert = [&](const std::uint8_t* p, std::uint32_t& out) {
    if (!mapped) {
      out = Colour(p, tga.pixelBits, alpha);
      return true;
    }
    std::uint32_t index = pixelBytes == 1 ? p[0] : Le16(p);
    if (index < tga.mapFirst || index - tga.mapFirst >= map.size()) return false;
    out = map[index - tga.mapFirst];
    return true;
  };
  const bool topDown = (tga.descriptor & 0x20) != 0;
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

// The footer sits at the file's end, so a TGA takes the whole file, up to the largest a TGA
// can need. The header comes first, as the earlier readers have just fetched the file's start.
bool ExtentTga(ByteWindow& file, std::uint64_t& end) {
  TgaHeader tga;
  if (file.Size() < HeaderSize + FooterSize || file.Size() > MaxFileBytes) return false;
  const std::uint8_t* header = file.At(0, HeaderSize);
  if (header == nullptr || !ReadHeader(header, tga)) return false;
  const std::uint8_t* footer = file.At(file.Size() - FooterSize, FooterSize);
  if (footer == nullptr || !FooterOk(footer)) return false;
  end = file.Size();
  return true;
}
