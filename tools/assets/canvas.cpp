// Pixel canvas and the small drawing routines the asset generator paints with.
#include "canvas.h"

#include <algorithm>
#include <cmath>

// The pixel count is multiplied in size_t, so width times height is never formed as an int
// product.
Canvas MakeCanvas(int width, int height, Rgb fill) {
  Canvas c;
  c.width = width;
  c.height = height;
  c.pixels.assign(static_cast<std::size_t>(width) * height, fill);
  return c;
}

bool Inside(const Canvas& c, int x, int y) {
  return x >= 0 && y >= 0 && x < c.width && y < c.height;
}

// Reading outside returns KeyGreen, so past the edge looks unpainted. Outline, Stamp, Turned and
// Crop all read beyond the edges through this.
Rgb Get(const Canvas& c, int x, int y) {
  return Inside(c, x, y) ? c.pixels[static_cast<std::size_t>(y) * c.width + x] : KeyGreen;
}

// Writes outside the canvas are dropped, so every shape routine can reach past the edges and is
// clipped here.
void Put(Canvas& c, int x, int y, Rgb colour) {
  if (Inside(c, x, y)) c.pixels[static_cast<std::size_t>(y) * c.width + x] = colour;
}

// A zero or negative w or h paints nothing, since the loop bounds are never entered.
void FillRect(Canvas& c, int x, int y, int w, int h, Rgb colour) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) Put(c, i, j, colour);
}

// Paints every pixel of the bounding box whose centre the test accepts.
template <typename Test>
static void FillWhere(Canvas& c, double left, double top, double right, double bottom, Rgb colour,
                      Test inside) {
  // The box is widened to whole pixels and clamped to the canvas, and each pixel is tested at its
  // centre. E.g. left 2.3 and right 5.2 give columns 2 through 6, and column 6 is tested at 6.5.
  int x0 = std::max(0, static_cast<int>(std::floor(left)));
  int y0 = std::max(0, static_cast<int>(std::floor(top)));
  int x1 = std::min(c.width - 1, static_cast<int>(std::ceil(right)));
  int y1 = std::min(c.height - 1, static_cast<int>(std::ceil(bottom)));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (inside(x + 0.5, y + 0.5)) Put(c, x, y, colour);
}

// A pixel is inside when its centre's offset, divided by the radii, lies within the unit circle.
// E.g. cx 4, rx 2 puts column 5's centre at dx 0.75.
void FillEllipse(Canvas& c, double cx, double cy, double rx, double ry, Rgb colour) {
  FillWhere(c, cx - rx, cy - ry, cx + rx, cy + ry, colour, [&](double x, double y) {
    double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
  });
}

// Each pixel centre is projected onto the segment and t is clamped to [0, 1], so past either end
// the distance is measured to that end point, giving round caps. When len2 is 0, t stays 0 and a
// disc is drawn around (x0, y0).
void FillSegment(Canvas& c, double x0, double y0, double x1, double y1, double radius, Rgb colour) {
  double vx = x1 - x0, vy = y1 - y0;
  double len2 = vx * vx + vy * vy;
  FillWhere(c, std::min(x0, x1) - radius, std::min(y0, y1) - radius, std::max(x0, x1) + radius,
            std::max(y0, y1) + radius, colour, [&](double x, double y) {
              double t = len2 > 0 ? ((x - x0) * vx + (y - y0) * vy) / len2 : 0.0;
              t = std::clamp(t, 0.0, 1.0);
              double dx = x - (x0 + t * vx), dy = y - (y0 + t * vy);
              return dx * dx + dy * dy <= radius * radius;
            });
}

void FillTurnedRect(Canvas& c, double cx, double cy, double halfLength, double halfWidth,
                    double angle, Rgb colour) {
  double ux = std::cos(angle), uy = std::sin(angle);
  // A corner lies at most sqrt(halfLength² + halfWidth²) from the centre, which never exceeds
  // halfLength + halfWidth, so this square box covers the rectangle at any angle.
  double reach = halfLength + halfWidth;
  FillWhere(c, cx - reach, cy - reach, cx + reach, cy + reach, colour, [&](double x, double y) {
    // The offset is rotated into the rectangle's own frame; along and across are then compared
    // against the half-extents.
    double along = (x - cx) * ux + (y - cy) * uy;
    double across = -(x - cx) * uy + (y - cy) * ux;
    return std::fabs(along) <= halfLength && std::fabs(across) <= halfWidth;
  });
}

void FillTriangle(Canvas& c, double x0, double y0, double x1, double y1, double x2, double y2,
                  Rgb colour) {
  auto edge = [](double ax, double ay, double bx, double by, double px, double py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
  };
  FillWhere(c, std::min({x0, x1, x2}), std::min({y0, y1, y2}), std::max({x0, x1, x2}),
            std::max({y0, y1, y2}), colour, [&](double x, double y) {
              double a = edge(x0, y0, x1, y1, x, y);
              double b = edge(x1, y1, x2, y2, x, y);
              double d = edge(x2, y2, x0, y0, x, y);
              // Accepting all three edge values non-negative or all non-positive fills the
              // triangle whichever way its corners wind. Centres exactly on an edge count as
              // inside.
              return (a >= 0 && b >= 0 && d >= 0) || (a <= 0 && b <= 0 && d <= 0);
            });
}

void PaintGrid(Canvas& c, int x, int y, const std::vector<std::string>& rows,
               const std::vector<PaletteEntry>& palette, int scale) {
  // Each character becomes a scale-by-scale block at its row and column. Characters missing from
  // the palette leave the canvas as it was, and a key listed twice paints twice, so the later
  // entry wins.
  for (std::size_t row = 0; row < rows.size(); ++row) {
    for (std::size_t col = 0; col < rows[row].size(); ++col) {
      for (const PaletteEntry& entry : palette) {
        if (entry.key != rows[row][col]) continue;
        FillRect(c, x + static_cast<int>(col) * scale, y + static_cast<int>(row) * scale, scale,
                 scale, entry.colour);
      }
    }
  }
}

void Outline(Canvas& c, Rgb colour) {
  // Neighbours are read from the untouched copy, so pixels outlined in this pass do not count as
  // painted for later pixels, keeping the outline one pixel thick.
  Canvas before = c;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      if (Get(before, x, y) != KeyGreen) continue;
      bool touches = (Inside(c, x - 1, y) && Get(before, x - 1, y) != KeyGreen) ||
                     (Inside(c, x + 1, y) && Get(before, x + 1, y) != KeyGreen) ||
                     (Inside(c, x, y - 1) && Get(before, x, y - 1) != KeyGreen) ||
                     (Inside(c, x, y + 1) && Get(before, x, y + 1) != KeyGreen);
      if (touches) Put(c, x, y, colour);
    }
  }
}

void Stamp(Canvas& dst, const Canvas& src, int x, int y, int scale) {
  for (int j = 0; j < src.height * scale; ++j) {
    for (int i = 0; i < src.width * scale; ++i) {
      // Integer division maps each destination pixel back to its source pixel, e.g. with scale 3
      // the offsets 0 to 2 all read source pixel 0.
      Rgb colour = Get(src, i / scale, j / scale);
      if (colour != KeyGreen) Put(dst, x + i, y + j, colour);
    }
  }
}

Canvas Turned(const Canvas& src, double angle) {
  Canvas out = MakeCanvas(src.width, src.height, KeyGreen);
  double cx = src.width / 2.0, cy = src.height / 2.0;
  double cs = std::cos(angle), sn = std::sin(angle);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      // Each output pixel centre is rotated back to find where it came from in src. Floor picks
      // the source pixel that covers that point, and points landing outside src read KeyGreen.
      double sx = cs * dx + sn * dy + cx, sy = -sn * dx + cs * dy + cy;
      Put(out, x, y, Get(src, static_cast<int>(std::floor(sx)), static_cast<int>(std::floor(sy))));
    }
  }
  return out;
}

Canvas Crop(const Canvas& src, int x, int y, int w, int h) {
  Canvas out = MakeCanvas(w, h, KeyGreen);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) Put(out, i, j, Get(src, x + i, y + j));
  return out;
}

Rgb Mix(Rgb a, Rgb b, double t) {
  Rgb out = 0;
  // The shifts 0, 8 and 16 give blue, green and red. Each channel is interpolated, rounded and
  // clamped, so t outside [0, 1] still gives 0 to 255. E.g. 0x00 to 0xFF at 0.5 gives 127.5, which
  // rounds to 128.
  for (int shift = 0; shift <= 16; shift += 8) {
    double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    int v = static_cast<int>(std::lround(ca + (cb - ca) * t));
    out |= static_cast<Rgb>(std::clamp(v, 0, 255)) << shift;
  }
  return out;
}

Rgb Shade(Rgb colour, double factor) {
  Rgb out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    // A factor above 1 brightens, capped at 255 per channel; a factor below 1 darkens.
    int v = static_cast<int>(std::lround(((colour >> shift) & 0xFF) * factor));
    out |= static_cast<Rgb>(std::clamp(v, 0, 255)) << shift;
  }
  return out;
}

double Hash01(int x, int y, int seed) {
  // The products wrap modulo 2^32 because they are computed in unsigned arithmetic, so any x, y
  // and seed hash deterministically.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                    static_cast<std::uint32_t>(y) * 668265263u +
                    static_cast<std::uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // The low 24 bits divided by 2^24 give a value in [0, 1).
  return (h & 0xFFFFFF) / static_cast<double>(0x1000000);
}

double ValueNoise(double x, double y, int seed) {
  int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  double fx = x - xi, fy = y - yi;
  // The fraction is eased by 3t² − 2t³, so the blend has zero slope at lattice points and shows no
  // creases along the grid lines.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  double top = Hash01(xi, yi, seed) + (Hash01(xi + 1, yi, seed) - Hash01(xi, yi, seed)) * fx;
  double bottom =
      Hash01(xi, yi + 1, seed) + (Hash01(xi + 1, yi + 1, seed) - Hash01(xi, yi + 1, seed)) * fx;
  // The four lattice values are blended bilinearly. At integer coordinates the fractions are 0, so
  // the result is Hash01 of that point exactly.
  return top + (bottom - top) * fy;
}
