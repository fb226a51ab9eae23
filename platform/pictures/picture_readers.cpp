// The reader table in the kit's order, and the helpers every reader sizes and unpacks with.
#include <cctype>
#include <cstring>
#include <string>

#include "picture_reader.h"

// ReadPictureFrom tries these entries in this order and stops at the first whose decode is null,
// so the first reader that accepts a file wins and the terminator must stay last.
const PictureReader PictureReaders[] = {
    {"BMP", ExtentBmp, DecodeBmp}, {"JPEG", ExtentJpeg, DecodeJpeg},
    {"PNG", ExtentPng, DecodePng}, {"raw BGRA", ExtentRawBgra, DecodeRawBgra},
    {"TGA", ExtentTga, DecodeTga}, {"DDS", ExtentDds, DecodeDds},
    {nullptr, nullptr, nullptr},
};

bool SaysOutOfMemory(const char* message) {
  if (message == nullptr) return false;
  // The message is copied and lowered so that the phrases below match whatever case the library
  // used; a null message counts as no allocation failure.
  std::string text(message);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // libpng: "Out of memory", "... out of memory", "insufficient memory ..."; libjpeg:
  // "Insufficient memory (case n)"; TurboJPEG: "...(): Memory allocation failure".
  for (const char* phrase : {"out of memory", "insufficient memory", "memory allocation fail"}) {
    if (text.find(phrase) != std::string::npos) return true;
  }
  return false;
}

bool ReadPictureFrom(ByteWindow& file, Picture& picture) {
  for (const PictureReader* reader = PictureReaders; reader->decode != nullptr; ++reader) {
    std::uint64_t end = 0;
    // A reader whose extent refuses the file, or claims more bytes than the file holds, is skipped
    // without decoding.
    if (!reader->extent(file, end) || end > file.Size()) continue;
    const std::uint8_t* data = file.Prefix(end);
    if (data == nullptr) continue;
    // Each decode writes into a fresh Picture, so the state a failing reader leaves behind never
    // reaches the caller; only a success is moved out.
    Picture attempt;
    if (reader->decode(data, static_cast<std::size_t>(end), attempt)) {
      picture = std::move(attempt);
      return true;
    }
  }
  picture = Picture();
  return false;
}

bool DecodePicture(const std::uint8_t* data, std::size_t size, Picture& picture) {
  ByteWindow bytes(data, size);
  return ReadPictureFrom(bytes, picture);
}

// A function-local static gives every reader one shared cap that a caller may lower through the
// returned reference.
std::int64_t& PicturePixelCap() {
  static std::int64_t cap = MaxPicturePixels;
  return cap;
}

bool PictureSizeOk(std::int64_t width, std::int64_t height) {
  // Dividing instead of multiplying keeps the check from overflowing: with a cap of 100 and width
  // 30, 100 / 30 is 3, so height 3 (90 pixels) passes and height 4 (120) fails.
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
  // A contiguous run plus one carries into a single bit above it: 0x03E0 gives run 0x1F and 0x1F &
  // 0x20 is 0, while 0x5 gives 5 & 6 = 4, a gap.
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
  // For 5 bits max is 31: v = 31 gives 7920 / 31 = 255, v = 0 gives 0, and v = 16 gives 4095 / 31
  // = 132.
  return (v * 255 + max / 2) / max;
}

bool MasksDisjoint(const ChannelField* fields, int count) {
  std::uint32_t seen = 0;
  for (int i = 0; i < count; ++i) {
    // Each mask is checked against the union of all earlier ones, so any overlap refuses the set.
    if ((seen & fields[i].mask) != 0) return false;
    seen |= fields[i].mask;
  }
  return true;
}
