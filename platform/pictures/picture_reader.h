// What the picture readers share: the reader table's entry and bounds-checked helpers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture.h"

// A reader looks at the bytes from the first one; it gives false (and may leave the picture in
// any state) when the data is not its format or is damaged, and the next reader is tried.
struct PictureReader {
  const char* name;
  bool (*decode)(const std::uint8_t* data, std::size_t size, Picture& picture);
};

bool DecodeBmp(const std::uint8_t* data, std::size_t size, Picture& picture);
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, Picture& picture);
bool DecodePng(const std::uint8_t* data, std::size_t size, Picture& picture);
bool DecodeRawBgra(const std::uint8_t* data, std::size_t size, Picture& picture);
bool DecodeTga(const std::uint8_t* data, std::size_t size, Picture& picture);
bool DecodeDds(const std::uint8_t* data, std::size_t size, Picture& picture);

// The readers in the kit's order, ending with {nullptr, nullptr}.
extern const PictureReader PictureReaders[];

// What a file's two ends must hold for any reader to take it: each reader's first test, asked
// before the whole file is read, so that a large file that is no picture costs a few bytes.
constexpr std::size_t PictureHeadBytes = 8;   // the longest opening signature, PNG's
constexpr std::size_t PictureTailBytes = 26;  // the TGA 2.0 footer
bool MayBePicture(const std::uint8_t* head, std::size_t headSize, const std::uint8_t* tail,
                  std::size_t tailSize);

// The largest picture a reader will allocate, MaxPicturePixels unless lowered (the fuzzer does,
// so that its memory limit catches faults rather than legitimately large pictures).
std::int64_t& PicturePixelCap();

// Both sides positive and their product within the cap.
bool PictureSizeOk(std::int64_t width, std::int64_t height);

// Sizes the picture to width x height opaque black pixels; false when a side is not positive or
// the count is over the cap. Sides are 64-bit so that no caller's product can wrap first.
bool StartPicture(std::int64_t width, std::int64_t height, bool hasAlpha, Picture& picture);

inline std::uint32_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}
inline std::uint32_t Le32(const std::uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }
inline std::int32_t Le32Signed(const std::uint8_t* p) { return static_cast<std::int32_t>(Le32(p)); }

inline std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

// One colour channel held in a contiguous bit field of a pixel word (BMP bit fields, DDS masks,
// 16-bit TGA). Fields narrower than 8 bits widen as (v * 255 + max / 2) / max, so that both ends
// of the field's range land exactly on 0 and 255; wider fields keep their top 8 bits.
struct ChannelField {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
};

// False when the mask is zero or its bits are not one contiguous run.
bool MakeChannelField(std::uint32_t mask, ChannelField& field);
std::uint32_t ReadChannel(std::uint32_t word, const ChannelField& field);
// The fields' masks are pairwise disjoint.
bool MasksDisjoint(const ChannelField* fields, int count);
