// Decoded pictures and the file loading behind ReadImageToGraph; no SDL here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Picture {
  int width = 0;
  int height = 0;
  bool hasAlpha = false;              // carries an alpha channel of its own (or a companion's)
  std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, rows top-down; alpha 0xFF when !hasAlpha
};

enum class PictureLoad {
  Ok,
  CannotOpen,     // no regular file there: logged as a missing graphic file
  NoReader,       // no reader takes it, too large, or out of memory: logged as a failed load
  CompanionSize,  // "_a" companion of another size: -1 without a message
};

// Reads a Shift-JIS path (converted to a UTF-8 file name), tries the readers by content and
// applies the "_a" companion. Pictures are immutable once made, so graphics may share one. A
// file is decoded once for as long as it and its companion stay as they are: while a graphic
// holds the picture, and for good when the load failed. A companion that is no regular file,
// is over the cap or that no reader takes counts as missing.
PictureLoad LoadPictureFile(const char* sjisPath, std::shared_ptr<const Picture>& picture);

// The companion's Shift-JIS name: "_a" before the path's last full stop, or at its end.
std::string CompanionPath(const std::string& sjisPath);

// The readers over bytes in memory, in the kit's order; false when none accepts the data.
bool DecodePicture(const std::uint8_t* data, std::size_t size, Picture& picture);

// No reader makes a picture with more pixels than this (16384 x 16384).
constexpr std::int64_t MaxPicturePixels = 16384LL * 16384LL;

// The largest picture file read. Of the formats the readers take, the one that needs the most
// bytes for a picture within the pixel cap is PNG of 16-bit RGBA stored without compression:
// 8 bytes a pixel and a filter byte a row, at most 9 bytes a pixel for a picture one pixel wide
// (2.25 GiB), against 8 bytes a pixel and 16 for raw BGRA of 16-bit channels and 4 for 32-bit
// BMP or DDS. 64 MiB more leave room for chunks, headers, tables and metadata: 2.31 GiB.
constexpr std::int64_t MaxPictureFileBytes = MaxPicturePixels * 9 + (std::int64_t{64} << 20);
