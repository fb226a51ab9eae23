// Expected pixels from the generated pictures, and the pixel counts the end-to-end tests use.
#include "expected_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// Half-width character cells step by this width, so StatusCellMask's cell 9 starts at x = 72.
constexpr int StatusCellW = 8;  // pixels, a half-width character

// Prints six upper-case hex digits with leading zeros, so 0x00FF00 reads "00FF00" in the mismatch
// reports.
std::string Hex(std::uint32_t rgb) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", unsigned(rgb));
  return text;
}

// A pixel is not drawn when its colour is key green whatever its alpha, or when its alpha is 0
// whatever its colour: 0xFF00FF00 and 0x00123456 are both left out.
bool IsLeftOut(std::uint32_t argb) { return (argb & 0xFFFFFF) == KeyGreen || (argb >> 24) == 0; }

}  // namespace

// Each name is read and decoded at most once. A failed read or decode is cached as nullptr as
// well, so later calls for that name answer nullptr without touching the disk again.
const Picture* AssetPicture(const std::string& utf8Name) {
  static std::map<std::string, std::unique_ptr<Picture>> cache;
  auto found = cache.find(utf8Name);
  if (found != cache.end()) return found->second.get();
  std::string bytes = ReadWholeFile(std::string(HOOFSTORM_ASSET_DIR) + "/" + utf8Name);
  auto picture = std::make_unique<Picture>();
  if (bytes.empty() ||
      !DecodePicture(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), *picture)) {
    picture.reset();
  }
  // The pointer stays valid for the rest of the run, because the map keeps the unique_ptr and
  // nothing erases it.
  return (cache[utf8Name] = std::move(picture)).get();
}

const Picture& FieldPicture() {
  // Returned when the field cannot be read, so callers still get a reference. EXPECT_TRUE has
  // already marked the test failed but does not stop it.
  static const Picture none;
  const Picture* field = AssetPicture("フィールド00.gf");
  EXPECT_TRUE(field) << "the field picture in " HOOFSTORM_ASSET_DIR " cannot be read";
  return field ? *field : none;
}

std::uint32_t PixelOf(const Picture& picture, int x, int y) {
  // The alpha byte is dropped. Outside the picture the answer is the key colour, so callers treat
  // the outside as transparent.
  if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return KeyGreen;
  return picture.pixels[std::size_t(y) * std::size_t(picture.width) + std::size_t(x)] & 0xFFFFFF;
}

std::set<std::uint32_t> ColoursOf(const Picture& picture) {
  std::set<std::uint32_t> colours;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) colours.insert(PixelOf(picture, x, y));
  }
  // The key colour is erased whether the picture contained it or not.
  colours.erase(KeyGreen);
  return colours;
}

std::uint32_t FieldAt(int x, int y) {
  const Picture& field = FieldPicture();
  // Outside the field the expected screen is black (0), unlike PixelOf, which answers KeyGreen
  // there.
  if (x < 0 || y < 0 || x >= field.width || y >= field.height) return 0;
  return PixelOf(field, x, y);
}

bool ShowsTitleScreen(const Screenshot& shot, std::string* why, bool titlePicture) {
  const Picture* title = AssetPicture("タイトル.gf");
  if (!title || shot.width != ScreenW || shot.height != ScreenH) {
    if (why) *why = title ? "no 640x480 screenshot" : "the title picture cannot be read";
    return false;
  }
  int misses = 0;
  std::string first;
  for (int y = 0; y < ScreenH; ++y) {
    for (int x = 0; x < ScreenW; ++x) {
      // When titlePicture is false, or outside the title's own size, every expected pixel is the
      // field's.
      bool inTitle = titlePicture && x < title->width && y < title->height;
      std::uint32_t argb =
          inTitle ? title->pixels[std::size_t(y) * std::size_t(title->width) + std::size_t(x)] : 0;
      // Where a title pixel is left out, the field beneath shows, following the drawing order of
      // black, field, then title.
      std::uint32_t expected = inTitle && !IsLeftOut(argb) ? argb & 0xFFFFFF : FieldAt(x, y);
      if (shot.At(x, y) == expected) continue;
      // Every miss is counted, but only the first five are described in why.
      if (++misses <= 5) {
        first += " (" + std::to_string(x) + "," + std::to_string(y) + ") expected " +
                 Hex(expected) + " got " + Hex(shot.At(x, y)) + ";";
      }
    }
  }
  if (why) *why = std::to_string(misses) + " pixels differ from field+title:" + first;
  return misses == 0;
}

SpriteMatch MatchSprite(const Screenshot& shot, const Picture& sheet, int srcX, int w, int h, int x,
                        int y) {
  SpriteMatch match;
  for (int dy = 0; dy < h; ++dy) {
    for (int dx = 0; dx < w; ++dx) {
      int sx = x + dx, sy = y + dy;
      // Pixels off screen or beyond the sheet are skipped and not counted as visible, so a sprite
      // half off screen can still score 1.0.
      if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) continue;
      if (srcX + dx >= sheet.width || dy >= sheet.height) continue;
      std::uint32_t argb =
          sheet.pixels[std::size_t(dy) * std::size_t(sheet.width) + std::size_t(srcX + dx)];
      if (IsLeftOut(argb)) continue;
      ++match.visible;
      if (shot.At(sx, sy) == (argb & 0xFFFFFF)) ++match.matching;
    }
  }
  return match;
}

std::vector<FoundSprite> FindSprites(const Screenshot& shot, const Picture& sheet, int cells, int w,
                                     int h, double minFraction, int x0, int y0, int x1, int y1) {
  struct Dot {
    int dx, dy;
    std::uint32_t rgb;
  };
  constexpr int Probes = 12;  // pixels tried first, spread over the cell
  std::vector<FoundSprite> found;
  for (int cell = 0; cell < cells; ++cell) {
    std::vector<Dot> dots;
    for (int dy = 0; dy < h; ++dy) {
      for (int dx = 0; dx < w; ++dx) {
        std::uint32_t argb = cell * w + dx < sheet.width && dy < sheet.height
                                 ? sheet.pixels[std::size_t(dy) * std::size_t(sheet.width) +
                                                std::size_t(cell * w + dx)]
                                 : KeyGreen;
        if (!IsLeftOut(argb)) dots.push_back({dx, dy, argb & 0xFFFFFF});
      }
    }
    // A cell with fewer than 12 drawn pixels is never searched for.
    if (dots.size() < Probes) continue;
    // The probes are every stride-th dot: 600 dots give a stride of 50 and probe dots 0, 50, …,
    // 550.
    std::size_t stride = dots.size() / Probes;
    auto onScreen = [&](int x, int y) {
      return x >= 0 && y >= 0 && x < shot.width && y < shot.height;
    };
    // Corners run from -h/2 to height - h/2, clipped to the region. With h = 32 on a 480-pixel
    // screen, y goes from -16 to 463.
    for (int y = std::max(-h / 2, y0); y < std::min(y1, shot.height - h / 2); ++y) {
      for (int x = std::max(-w / 2, x0); x < std::min(x1, shot.width - w / 2); ++x) {
        int probes = 0, probeHits = 0;
        for (int i = 0; i < Probes; ++i) {
          const Dot& d = dots[std::size_t(i) * stride];
          if (!onScreen(x + d.dx, y + d.dy)) continue;
          ++probes;
          probeHits += shot.At(x + d.dx, y + d.dy) == d.rgb;
        }
        // The quick check allows one probe below the bar. With 12 probes on screen and minFraction
        // 0.9 the bar is 9.8, so 10 hits go on to the full count and 9 do not.
        if (probeHits < probes * minFraction - 1) continue;
        int shown = 0, hits = 0;
        for (const Dot& d : dots) {
          if (!onScreen(x + d.dx, y + d.dy)) continue;
          ++shown;
          hits += shot.At(x + d.dx, y + d.dy) == d.rgb;
        }
        // shown can be 0 here; the half-on-screen test below then rejects the position whatever
        // fraction holds.
        double fraction = double(hits) / double(shown);
        // At least half of the cell's drawn pixels must lie on screen.
        if (2 * std::size_t(shown) >= dots.size() && fraction >= minFraction) {
          found.push_back({x, y, cell, fraction});
        }
      }
    }
  }
  return found;
}

int CountColourOverField(const Screenshot& shot, std::uint32_t colour, int x0, int y0, int x1,
                         int y1) {
  int count = 0;
  for (int y = y0; y < y1 && y < shot.height; ++y) {
    for (int x = x0; x < x1 && x < shot.width; ++x) {
      // Pixels the field already has in that colour are not counted, so only drawing that differs
      // from the background counts.
      if (shot.At(x, y) == colour && FieldAt(x, y) != colour) ++count;
    }
  }
  return count;
}

int CountUnkeyedGreen(const Screenshot& shot) {
  return CountColourOverField(shot, KeyGreen, 0, 0, shot.width, shot.height);
}

std::vector<bool> StatusCellMask(const Screenshot& shot, int cell) {
  std::vector<bool> mask;
  for (int y = 0; y < StatusHeight; ++y) {
    // Columns 1 to 7 of the cell: cell 9 covers x = 73 to 79, giving 7 × 16 = 112 entries.
    for (int x = cell * StatusCellW + 1; x < (cell + 1) * StatusCellW; ++x) {
      std::uint32_t p = shot.At(x, y);
      mask.push_back((p == White || p == Yellow || p == Red) && p != FieldAt(x, y));
    }
  }
  return mask;
}

int CountSet(const std::vector<bool>& mask) {
  int n = 0;
  for (bool b : mask) n += b;
  return n;
}
