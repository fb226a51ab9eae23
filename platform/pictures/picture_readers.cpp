// The reader table in the kit's order, and the helpers every reader sizes and unpacks with.
#include <cstring>

#include "picture_reader.h"

const PictureReader PictureReaders[] = {
    {"BMP", DecodeBmp}, {"JPEG", DecodeJpeg}, {"PNG", DecodePng}, {"raw BGRA", DecodeRawBgra},
    {"TGA", DecodeTga}, {"DDS", DecodeDds},   {nullptr, nullptr},
};

bool MayBePicture(const std::uint8_t* head, std::size_t headSize, const std::uint8_t* tail,
                  std::size_t tailSize) {
  auto opens = [&](const char* signature, std::size_t length) {
    return headSize >= length && std::memcmp(head, signature, length) == 0;
  };
  // The readers' own first tests, in their order: BMP, JPEG, PNG, raw BGRA, DDS; TGA at the end.
  if (opens("BM", 2) || opens("\xFF\xD8\xFF", 3) || opens("\x89PNG\r\n\x1A\n", 8) ||
      opens("BGRA", 4) || opens("DDS", 3)) {
    return true;
  }
  return tailSize >= PictureTailBytes && Le32(tail) == 0 &&
         std::memcmp(tail + 8, "TRUEVISION-XFILE.", 18) == 0;
}

bool DecodePicture(const std::uint8_t* data, std::size_t size, Picture& picture) {
  for (const PictureReader* reader = PictureReaders; reader->decode != nullptr; ++reader) {
    Picture attempt;
    if (reader->decode(data, size, attempt)) {
      picture = std::move(attempt);
      return true;
    }
  }
  picture = Picture();
  return false;
}

std::int64_t& PicturePixelCap() {
  static std::int64_t cap = MaxPicturePixels;
  return cap;
}

bool PictureSizeOk(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && width <= PicturePixelCap() &&
         height <= PicturePixelCap() / width;
}

bool StartPicture(std::int64_t width, std::int64_t height, bool hasAlpha, Picture& picture) {
  if (!PictureSizeOk(width, height)) return false;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.hasAlpha = hasAlpha;
  picture.pixels.assign(static_cast<std::size_t>(width * height), 0xFF000000u);
  return true;
}

bool MakeChannelField(std::uint32_t mask, ChannelField& field) {
  if (mask == 0) return false;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  std::uint32_t run = mask >> shift;
  if ((run & (run + 1)) != 0) return false;  // a gap inside the mask
  int bits = 0;
  while (bits < 32 && ((run >> bits) & 1u) != 0) ++bits;
  field.mask = mask;
  field.shift = shift;
  field.bits = bits;
  return true;
}

std::uint32_t ReadChannel(std::uint32_t word, const ChannelField& field) {
  std::uint32_t v = (word & field.mask) >> field.shift;
  if (field.bits >= 8) return v >> (field.bits - 8);
  std::uint32_t max = (1u << field.bits) - 1;
  return (v * 255 + max / 2) / max;
}

bool MasksDisjoint(const ChannelField* fields, int count) {
  std::uint32_t seen = 0;
  for (int i = 0; i < count; ++i) {
    if ((seen & fields[i].mask) != 0) return false;
    seen |= fields[i].mask;
  }
  return true;
}
