// What the picture readers share: the reader table's entry and bounds-checked helpers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_window.h"
#include "picture.h"

// A reader is asked two things, each from the file's first byte. First how far its format's own
// structure reaches into the file: false as soon as the bytes break that structure (a signature
// followed by nothing is refused after a few bytes), else `end`, at most the file's size, the
// bytes its picture takes (the file's size when the structure runs past the file's end, so that
// the decoder judges a cut file as it always has). Nothing past `end` is read. Then it decodes
// those first `end` bytes: false (the picture left in any state) when they are not its format
// or are damaged, and the next reader is tried. A decode over the first `end` bytes accepts
// exactly what it would over the whole file, with the same pixels; a library that runs out of
// memory throws std::bad_alloc rather than giving false, so that it is not taken for a bad file.
struct PictureReader {
  const char* name;
  bool (*extent)(ByteWindow& file, std::uint64_t& end);
  bool (*decode)(const std::uint8_t* data, std::size_t size, Picture& picture);
};

bool ExtentBmp(ByteWindow& file, std::uint64_t& end);
bool ExtentJpeg(ByteWindow& file, std::uint64_t& end);
bool ExtentPng(ByteWindow& file, std::uint64_t& end);
bool ExtentRawBgra(ByteWindow& file, std::uint64_t& end);
bool ExtentTga(ByteWindow& file, std::uint64_t& end);
bool ExtentDds(ByteWindow& file, std::uint64_t& end);

bool DecodeBmp(const std::uint8_t* data, std::size_t size, Picture& picture);
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, Picture& picture);
bool DecodePng(const std::uint8_t* data, std::size_t size, Picture& picture);
bool DecodeRawBgra(const std::uint8_t* data, std::size_t size, Picture& picture);
bool DecodeTga(const std::uint8_t* data, std::size_t size, Picture& picture);
bool DecodeDds(const std::uint8_t* data, std::size_t size, Picture& picture);

// The readers in the kit's order, ending with {nullptr, nullptr, nullptr}.
extern const PictureReader PictureReaders[];

// The readers in order over a file or buffer: each reader's extent, then its decode of that
// many bytes; false when none accepts. May throw std::bad_alloc.
bool ReadPictureFrom(ByteWindow& file, Picture& picture);

// Whether a library's error message says that an allocation failed, so that the reader throws
// std::bad_alloc rather than taking the file for a bad one.
bool SaysOutOfMemory(const char* message);

// count * unit + base, or UINT64_MAX when that does not fit: where the data a header claims ends.
inline std::uint64_t ClaimedEnd(std::uint64_t count, std::uint64_t unit, std::uint64_t base) {
  if (unit != 0 && count > (UINT64_MAX - base) / unit) return UINT64_MAX;
  return count * unit + base;
}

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
