// Pure pixel work of the drawing side; all clipping in 64-bit so no position can overflow.
#include "pixels.h"

#include <algorithm>

namespace {

// The clip, cut to the target's bounds, so that a clip reaching past the target still never lets a
// write outside it.
PixelRect Drawable(const PixelTarget& target) {
  return IntersectRects(target.clip, RectAt(0, 0, target.width, target.height));
}

bool IsEmpty(const PixelRect& r) { return r.right <= r.left || r.bottom <= r.top; }

void FillRect(const PixelTarget& target, const PixelRect& rect, std::uint32_t color) {
  PixelRect r = IntersectRects(rect, Drawable(target));
  if (IsEmpty(r)) return;
  for (std::int64_t y = r.top; y < r.bottom; ++y) {
    // Pitch counts pixels, not bytes; the product is 64-bit like y.
    std::uint32_t* row = target.pixels + y * target.pitch;
    std::fill(row + r.left, row + r.right, color);
  }
}

}  // namespace

// Disjoint inputs give an inverted rectangle, which IsEmpty treats as empty.
PixelRect IntersectRects(const PixelRect& a, const PixelRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

PixelRect RectAt(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  return {x, y, x + w, y + h};
}

// Alpha is always opaque. For example, r=300 keeps 300 & 0xFF = 44.
std::uint32_t PackArgb(int r, int g, int b) {
  return 0xFF000000u | (static_cast<std::uint32_t>(r & 0xFF) << 16) |
         (static_cast<std::uint32_t>(g & 0xFF) << 8) | static_cast<std::uint32_t>(b & 0xFF);
}

// Adding 127 before dividing by 255 rounds to nearest (halves cannot occur), so alpha 255
// gives src exactly and alpha 0 leaves dst exactly.
std::uint8_t BlendChannel(std::uint8_t src, std::uint8_t dst, std::uint8_t a) {
  // Example: src 200, dst 100, a 128 gives (25600 + 12700 + 127) / 255 = 150.
  return static_cast<std::uint8_t>((src * a + dst * (255 - a) + 127) / 255);
}

std::uint32_t BlendPixel(std::uint32_t src, std::uint32_t dst) {
  auto a = static_cast<std::uint8_t>(src >> 24);
  // Even the opaque case keeps dst's alpha byte and takes only src's RGB.
  if (a == 0xFF) return (dst & 0xFF000000u) | (src & 0x00FFFFFFu);
  if (a == 0) return dst;
  std::uint32_t out = dst & 0xFF000000u;
  // Shifts 0, 8 and 16 blend blue, green and red; the alpha byte comes from dst unchanged.
  for (int shift = 0; shift <= 16; shift += 8) {
    auto s = static_cast<std::uint8_t>(src >> shift);
    auto d = static_cast<std::uint8_t>(dst >> shift);
    out |= static_cast<std::uint32_t>(BlendChannel(s, d, a)) << shift;
  }
  return out;
}

void PaintPixelBox(const PixelTarget& target, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                   std::int64_t y2, std::uint32_t color, bool fill) {
  if (x2 <= x1 || y2 <= y1) return;
  if (fill) {
    FillRect(target, {x1, y1, x2, y2}, color);
    return;
  }
  // Four one-pixel strips. The corners are written twice with the same color, which is harmless
  // because FillRect overwrites rather than blends.
  FillRect(target, {x1, y1, x2, y1 + 1}, color);
  FillRect(target, {x1, y2 - 1, x2, y2}, color);
  FillRect(target, {x1, y1, x1 + 1, y2}, color);
  FillRect(target, {x2 - 1, y1, x2, y2}, color);
}

namespace {

// One loop per kind of blit, so that no pixel pays for the choices of mirror, key and alpha; an
// opaque copy without a key is a plain copy of each row.
template <bool Mirror, bool Trans, bool Alpha>
void BlitRows(const PixelTarget& target, const PixelRect& r, std::int64_t x, std::int64_t y,
              const Picture& picture, std::uint32_t key) {
  for (std::int64_t dy = r.top; dy < r.bottom; ++dy) {
    // r lies inside the picture's rectangle placed at (x, y), so dy - y and dx - x stay within the
    // picture.
    const std::uint32_t* src = picture.pixels.data() + (dy - y) * picture.width;
    std::uint32_t* dst = target.pixels + dy * target.pitch;
    if constexpr (!Mirror && !Trans && !Alpha) {
      std::copy(src + (r.left - x), src + (r.right - x), dst + r.left);
    } else {
      for (std::int64_t dx = r.left; dx < r.right; ++dx) {
        // Mirrored, destination column dx reads picture column width-1-(dx-x). For example, width
        // 10 and x=5 makes dx=5 read column 9.
        std::uint32_t pixel = Mirror ? src[picture.width - 1 - (dx - x)] : src[dx - x];
        // Only RGB is compared with the key; a keyed pixel is skipped whatever its alpha.
        if (Trans && (pixel & 0x00FFFFFFu) == key) continue;
        dst[dx] = Alpha ? BlendPixel(pixel, dst[dx]) : pixel;
      }
    }
  }
}

using BlitRowsFunction = void (*)(const PixelTarget&, const PixelRect&, std::int64_t, std::int64_t,
                                  const Picture&, std::uint32_t);
// The order matches the index mirror*4 + trans*2 + alpha built in BlitPicture.
constexpr BlitRowsFunction BlitKinds[8] = {
    BlitRows<false, false, false>, BlitRows<false, false, true>, BlitRows<false, true, false>,
    BlitRows<false, true, true>,   BlitRows<true, false, false>, BlitRows<true, false, true>,
    BlitRows<true, true, false>,   BlitRows<true, true, true>,
};

}  // namespace

void BlitPicture(const PixelTarget& target, std::int64_t x, std::int64_t y, const Picture& picture,
                 const BlitOptions& options) {
  if (picture.width <= 0 || picture.height <= 0) return;
  // A pixel vector shorter than width*height draws nothing instead of reading past its end.
  if (picture.pixels.size() <
      static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
    return;
  }
  PixelRect r = IntersectRects(RectAt(x, y, picture.width, picture.height), Drawable(target));
  if (IsEmpty(r)) return;
  // Blending follows the picture's own hasAlpha, not any option.
  int kind = (options.mirror ? 4 : 0) + (options.trans ? 2 : 0) + (picture.hasAlpha ? 1 : 0);
  BlitKinds[kind](target, r, x, y, picture, options.keyRgb & 0x00FFFFFFu);
}

void BlitPicturePart(const PixelTarget& target, std::int64_t x, std::int64_t y, std::int64_t srcX,
                     std::int64_t srcY, std::int64_t w, std::int64_t h, const Picture& picture,
                     const BlitOptions& options) {
  PixelTarget narrowed = target;
  // The clip is narrowed to the destination rectangle, so only the part's w by h area can be
  // written.
  narrowed.clip = IntersectRects(target.clip, RectAt(x, y, w, h));
  // Mirrored, the whole picture is placed so that column srcX+w-1 lands at x. For example, width
  // 100, srcX 10, w 20 and x 50 give left -20, and dx=50 reads column 99-70 = 29.
  std::int64_t left = options.mirror ? x + w + srcX - picture.width : x - srcX;
  BlitPicture(narrowed, left, y - srcY, picture, options);
}
