// PNG through libpng's simplified reader, which keeps its setjmp to itself.
#include <png.h>

#include <cstring>
#include <new>

#include "picture_reader.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "BGRA bytes are read straight into 0xAARRGGBB words");

namespace {

const std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t Be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

struct PngImage {
  png_image image;
  PngImage() {
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
  }
  ~PngImage() { png_image_free(&image); }
  // libpng has returned by now; its message tells a failed allocation from a bad file.
  bool Failed() {
    if (SaysOutOfMemory(image.message)) throw std::bad_alloc();
    return false;
  }
};

// Deflate packs at most 1032 bytes into one (a 258-byte match in two bits), so a file shorter
// than its filtered rows over 1032 cannot hold its picture: refusing it early keeps a few hostile
// bytes from allocating for a huge one. IHDR is first in every writer's files, but libpng also
// reads it after chunks it does not know; then this is left to libpng.
bool TooShortForItsSize(const std::uint8_t* data, std::size_t size) {
  if (size < 33 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
  static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
  std::uint64_t width = Be32(data + 16), height = Be32(data + 20);
  int depth = data[24], type = data[25];
  if (type > 6 || channels[type] == 0) return false;
  std::uint64_t rowBytes = (width * channels[type] * depth + 7) / 8 + 1;
  return height != 0 && rowBytes > (static_cast<std::uint64_t>(size) * 1032) / height;
}

}  // namespace

bool DecodePng(const std::uint8_t* data, std::size_t size, Picture& picture) {
  if (size < sizeof Signature || std::memcmp(data, Signature, sizeof Signature) != 0) return false;
  if (TooShortForItsSize(data, size)) return false;
  PngImage png;
  if (!png_image_begin_read_from_memory(&png.image, data, size)) return png.Failed();
  // Without this a 16-bit file lacking gAMA counts as linear light and its colours get
  // gamma-encoded on the way to 8 bits; the kit only cuts the channels.
  png.image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  bool grey = (png.image.format & (PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA)) == 0;
  bool alpha = (png.image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  if (!StartPicture(png.image.width, png.image.height, alpha || grey, picture)) return false;
  if (grey) {
    png.image.format = PNG_FORMAT_GRAY;
    std::vector<std::uint8_t> levels(picture.pixels.size());
    if (!png_image_finish_read(&png.image, nullptr, levels.data(), 0, nullptr)) return png.Failed();
    for (std::size_t i = 0; i < levels.size(); ++i) {
      std::uint32_t v = levels[i];
      picture.pixels[i] = Argb(v, v, v, v);
    }
    return true;
  }
  if (alpha) {
    png.image.format = PNG_FORMAT_BGRA;
    return png_image_finish_read(&png.image, nullptr, picture.pixels.data(), 0, nullptr) != 0 ||
           png.Failed();
  }
  // libpng's own filler and byte swap are slow loops, so an opaque picture comes as three bytes a
  // pixel into the pixel words' last three quarters and is widened in place, front to back: word
  // i ends before the bytes of pixel i + 1 begin, so nothing is overwritten before it is read.
  png.image.format = PNG_FORMAT_RGB;
  auto* out = reinterpret_cast<std::uint8_t*>(picture.pixels.data());
  const std::size_t count = picture.pixels.size();
  const std::uint8_t* rgb = out + count;
  if (!png_image_finish_read(&png.image, nullptr, out + count, 0, nullptr)) return png.Failed();
  std::size_t i = 0;
  // Four bytes read at once hold R, G, B and the next pixel's R; the last pixel has no next.
  for (; i + 1 < count; ++i) {
    std::uint32_t four;
    std::memcpy(&four, rgb + 3 * i, 4);
    std::uint32_t word = 0xFF000000u | __builtin_bswap32(four) >> 8;
    std::memcpy(out + 4 * i, &word, 4);
  }
  for (; i < count; ++i) {
    std::uint32_t word = Argb(0xFF, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    std::memcpy(out + 4 * i, &word, 4);
  }
  return true;
}

namespace {

bool ChunkTypeOk(const std::uint8_t* type) {
  for (int i = 0; i < 4; ++i) {
    if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z'))) return false;
  }
  return true;
}

}  // namespace

// libpng reads every chunk header up to the first IDAT and fails on a broken one: a type that is
// not four letters or a length over 2^31 - 1. Past the image data it reads at most the header
// that follows the IDATs, and only when the compressed data has not ended; a broken header
// there fails the read over the file cut before it as over the whole, so the picture ends there.
bool ExtentPng(ByteWindow& file, std::uint64_t& end) {
  const std::uint8_t* head = file.At(0, sizeof Signature);
  if (head == nullptr || std::memcmp(head, Signature, sizeof Signature) != 0) return false;
  bool imageData = false;
  std::uint64_t at = sizeof Signature;
  end = file.Size();
  for (;;) {
    const std::uint8_t* header = file.At(at, 8);
    if (header == nullptr) return true;
    const std::uint32_t length = Be32(header);
    if (length > 0x7FFFFFFFu || !ChunkTypeOk(header + 4)) {
      if (!imageData) return false;
      end = at;
      return true;
    }
    const bool idat = std::memcmp(header + 4, "IDAT", 4) == 0;
    // Nothing past the image data is read but the header that ends it, and that only to learn
    // that the data ended too soon, which the file cut here shows as well: a chunk whose length
    // claims gigabytes after the image costs nothing.
    if (imageData && !idat) {
      end = at;
      return true;
    }
    imageData = imageData || idat;
    const bool last = std::memcmp(header + 4, "IEND", 4) == 0;
    at += 12 + std::uint64_t{length};  // length, type, data, CRC
    if (at > file.Size()) return true;
    if (last) {
      end = at;
      return true;
    }
  }
}
