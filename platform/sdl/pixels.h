// Pure pixel work of the drawing side over a bare 32-bit target: boxes, blits, blending.
#pragma once

#include <cstdint>

#include "picture.h"

// Right and bottom are exclusive; an empty rect has right <= left or bottom <= top.
struct PixelRect {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t right = 0;
  std::int64_t bottom = 0;
};

// A 0xAARRGGBB target: pitch counts pixels per row; drawing never leaves clip or the target.
struct PixelTarget {
  std::uint32_t* pixels = nullptr;
  int pitch = 0;
  int width = 0;
  int height = 0;
  PixelRect clip;
};

PixelRect IntersectRects(const PixelRect& a, const PixelRect& b);
PixelRect RectAt(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h);

// Only the low 8 bits of each component count; bits of no channel are 1.
std::uint32_t PackArgb(int r, int g, int b);

// One channel of src over dst at alpha a, rounded to nearest.
std::uint8_t BlendChannel(std::uint8_t src, std::uint8_t dst, std::uint8_t a);
// The destination keeps its own alpha: the screens are opaque.
std::uint32_t BlendPixel(std::uint32_t src, std::uint32_t dst);

// fill: pixels x1..x2-1 by y1..y2-1; otherwise their one-pixel outline only.
void PaintPixelBox(const PixelTarget& target, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                   std::int64_t y2, std::uint32_t color, bool fill);

struct BlitOptions {
  bool trans = false;        // leave out pixels whose RGB is keyRgb
  std::uint32_t keyRgb = 0;  // 0x00RRGGBB
  bool mirror = false;       // picture flipped left to right, still placed at (x, y)
};

// The whole picture, unscaled, with its top-left corner at (x, y); alpha-blended when it has
// an alpha channel, copied otherwise.
void BlitPicture(const PixelTarget& target, std::int64_t x, std::int64_t y, const Picture& picture,
                 const BlitOptions& options);

// The w by h part at (srcX, srcY) drawn at (x, y): the whole picture shifted by (srcX, srcY),
// clipped besides to the part's rectangle, so whatever lies beyond the picture's edge shows
// nothing. Mirrored, the part is flipped left to right within that same rectangle.
void BlitPicturePart(const PixelTarget& target, std::int64_t x, std::int64_t y, std::int64_t srcX,
                     std::int64_t srcY, std::int64_t w, std::int64_t h, const Picture& picture,
                     const BlitOptions& options);
