// The drawing side's pixel work on bare targets: colours, blending, boxes, blits and clipping.
#include "pixels.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "canvas.h"

namespace {

// Always prints eight hex digits, e.g. 0xFF00FF00, so a wrong alpha byte shows in a failure.
std::string Hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// Compares the canvas with what a predicate says each pixel should be; reports the first misses.
template <typename Expect>
void ExpectCanvas(const Canvas& canvas, const std::string& label, Expect expected) {
  // Every pixel is compared, but only the first three misses per canvas are reported, which keeps
  // a badly wrong case readable.
  int misses = 0;
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      std::uint32_t want = expected(x, y);
      std::uint32_t got = canvas.At(x, y);
      if (want != got && ++misses <= 3) {
        ADD_FAILURE() << label << ": pixel (" << x << ", " << y << ") expected " << Hex(want)
                      << " got " << Hex(got);
      }
    }
  }
  // Checked once per canvas, after the pixel comparison.
  EXPECT_TRUE(canvas.SlackUntouched()) << label << ": wrote past the end of a row";
}

// Two distinct opaque colours, so any pixel written by mistake differs from the background.
constexpr std::uint32_t Back = 0xFF101010;
constexpr std::uint32_t Paint = 0xFFC0FFEE;

// The alpha byte is always 0xFF, and each channel keeps only its low 8 bits.
TEST(PackArgb, KeepsLowEightBitsAndSetsTheAlphaBits) {
  struct Case {
    int r, g, b;
    std::uint32_t expected;
  } cases[] = {
      {0, 0, 0, 0xFF000000},
      {255, 255, 255, 0xFFFFFFFF},
      {0, 255, 0, 0xFF00FF00},
      {255, 0, 0, 0xFFFF0000},
      {0x12, 0x34, 0x56, 0xFF123456},
      {256 + 1, 512 + 2, -253, 0xFF010203},  // -253 is ...FF03 in two's complement
      {0x1FF, -1, 0x100, 0xFFFFFF00},
  };
  // For {0x1FF, -1, 0x100}: 0x1FF gives 0xFF, -1 gives 0xFF and 0x100 gives 0x00, so the result is
  // 0xFFFFFF00.
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(PackArgb(c.r, c.g, c.b)), Hex(c.expected))
        << "PackArgb(" << c.r << ", " << c.g << ", " << c.b << ")";
  }
}

// The cases expect the rounded value of (src * alpha + dst * (255 - alpha)) / 255.
TEST(BlendChannel, RoundsToNearest) {
  struct Case {
    int src, dst, alpha, expected;
  } cases[] = {
      {200, 100, 0, 100},    // transparent: destination untouched
      {200, 100, 255, 200},  // opaque: source exactly
      {200, 100, 128, 150},  // (25600 + 12700) / 255 = 150.2
      {1, 0, 128, 1},        // 128 / 255 = 0.502 rounds up (truncation would give 0)
      {0, 1, 128, 0},        // 127 / 255 = 0.498 rounds down
      {255, 0, 1, 1},       {0, 255, 254, 1}, {255, 255, 77, 255}, {0, 0, 200, 0},
  };
  // For {0, 255, 254}: 255 * 1 / 255 = 1 exactly, and for {255, 255, 77} both terms add up to 255
  // * 255 / 255 = 255.
  for (const Case& c : cases) {
    // Every case value lies in 0..255, so the narrowing casts do not change them.
    int got = BlendChannel(static_cast<std::uint8_t>(c.src), static_cast<std::uint8_t>(c.dst),
                           static_cast<std::uint8_t>(c.alpha));
    EXPECT_EQ(got, c.expected) << "src " << c.src << " dst " << c.dst << " alpha " << c.alpha;
  }
}

// The source alpha drives the mix, and the result keeps the destination's alpha byte.
TEST(BlendPixel, BlendsEachChannelAndKeepsTheDestinationAlpha) {
  struct Case {
    std::uint32_t src, dst, expected;
  } cases[] = {
      {0x80FF0000, 0xFF0000FF, 0xFF80007F},  // red at 128 over blue
      {0x00FFFFFF, 0xFF123456, 0xFF123456},  // alpha 0 leaves the screen alone
      {0xFF654321, 0xFF123456, 0xFF654321},  // alpha 255 is a copy
      {0x01FFFFFF, 0xFF000000, 0xFF010101},
  };
  // Red at 128 over blue: red 255 * 128 / 255 = 128 = 0x80 and blue 255 * 127 / 255 = 127 = 0x7F,
  // giving 0xFF80007F.
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(BlendPixel(c.src, c.dst)), Hex(c.expected))
        << "src " << Hex(c.src) << " over " << Hex(c.dst);
  }
}

TEST(PaintPixelBox, FillsAndOutlinesWithinTheClip) {
  struct Case {
    const char* name;
    // 64-bit fields let boxes span INT_MIN to INT_MAX, about 2^32 wide, without overflow in the
    // expectation.
    std::int64_t x1, y1, x2, y2;
    bool fill;
    PixelRect clip;
  } cases[] = {
      {"inside, filled", 2, 1, 5, 4, true, {0, 0, 10, 8}},
      {"whole canvas", 0, 0, 10, 8, true, {0, 0, 10, 8}},
      {"over the left and top edges", -3, -2, 2, 3, true, {0, 0, 10, 8}},
      {"over the right and bottom edges", 7, 6, 15, 20, true, {0, 0, 10, 8}},
      {"narrowed clip", 0, 0, 10, 8, true, {3, 2, 6, 5}},
      {"clip beyond the target", 0, 0, 10, 8, true, {-5, -5, 50, 50}},
      {"empty: x2 = x1", 4, 1, 4, 5, true, {0, 0, 10, 8}},
      {"empty: x2 < x1", 6, 1, 4, 5, true, {0, 0, 10, 8}},
      {"fully outside", 20, 20, 30, 30, true, {0, 0, 10, 8}},
      {"huge coordinates", INT_MIN, INT_MIN, INT_MAX, INT_MAX, true, {0, 0, 10, 8}},
      {"outline inside", 2, 1, 7, 6, false, {0, 0, 10, 8}},
      {"outline one pixel wide", 3, 1, 4, 6, false, {0, 0, 10, 8}},
      {"outline over the edges", -1, -1, 11, 9, false, {0, 0, 10, 8}},
      {"outline of a huge box touches nothing",
       INT_MIN,
       INT_MIN,
       INT_MAX,
       INT_MAX,
       false,
       {0, 0, 10, 8}},
      {"outline clipped", 1, 1, 9, 7, false, {0, 0, 5, 8}},
  };
  for (const Case& c : cases) {
    Canvas canvas(10, 8, Back);
    // A clip larger than the 10x8 canvas must still stop writes at the canvas edges, which the
    // SlackUntouched check confirms.
    PaintPixelBox(canvas.Target(c.clip), c.x1, c.y1, c.x2, c.y2, Paint, c.fill);
    ExpectCanvas(canvas, c.name, [&](int x, int y) {
      bool inBox = x >= c.x1 && x < c.x2 && y >= c.y1 && y < c.y2;
      // The box is half-open, so its last column is x2 - 1; with x1 3 and x2 4 both side edges
      // fall on column 3, and a box reaching INT_MIN and INT_MAX has all its edges off the canvas,
      // so its outline paints nothing.
      bool onEdge = x == c.x1 || x == c.x2 - 1 || y == c.y1 || y == c.y2 - 1;
      bool inClip = x >= c.clip.left && x < c.clip.right && y >= c.clip.top && y < c.clip.bottom;
      // && binds tighter than ?:, so Paint is expected only where all three conditions hold.
      return inBox && inClip && (c.fill || onEdge) ? Paint : Back;
    });
  }
}

TEST(BlitPicture, ClipsAtEveryEdge) {
  // Every pixel of the numbered picture differs, so a shifted or flipped copy shows up as a miss.
  auto picture = MakeNumberedPicture(4, 3);
  struct Case {
    const char* name;
    std::int64_t x, y;
    PixelRect clip;
  } cases[] = {
      {"inside", 2, 2, {0, 0, 10, 8}},
      {"over the left edge", -2, 1, {0, 0, 10, 8}},
      {"over the right edge", 8, 1, {0, 0, 10, 8}},
      {"over the top edge", 1, -2, {0, 0, 10, 8}},
      {"over the bottom edge", 1, 6, {0, 0, 10, 8}},
      {"over a corner", 8, 6, {0, 0, 10, 8}},
      {"just off the left", -4, 0, {0, 0, 10, 8}},
      {"just off the right", 10, 0, {0, 0, 10, 8}},
      {"just off the bottom", 0, 8, {0, 0, 10, 8}},
      {"far off", -100000, 300000, {0, 0, 10, 8}},
      {"INT_MIN", INT_MIN, INT_MIN, {0, 0, 10, 8}},
      {"INT_MAX", INT_MAX, INT_MAX, {0, 0, 10, 8}},
      {"INT_MAX - 1 wide", INT_MAX - 1, 0, {0, 0, 10, 8}},
      {"narrowed clip", 1, 1, {2, 2, 4, 3}},
      {"clip beyond the target", 7, 6, {-10, -10, 100, 100}},
  };
  for (const Case& c : cases) {
    Canvas canvas(10, 8, Back);
    // With {} options, the expectation below is a plain copy of every picture pixel.
    BlitPicture(canvas.Target(c.clip), c.x, c.y, *picture, {});
    ExpectCanvas(canvas, c.name, [&](int x, int y) {
      // Done in 64 bits: at x INT_MAX - 1, sx is negative for every canvas column, so nothing may
      // be drawn; at x -2, canvas column 0 shows picture column 2.
      std::int64_t sx = x - c.x, sy = y - c.y;
      bool inPicture = sx >= 0 && sx < 4 && sy >= 0 && sy < 3;
      bool inClip = x >= c.clip.left && x < c.clip.right && y >= c.clip.top && y < c.clip.bottom;
      return inPicture && inClip ? Numbered(static_cast<int>(sx), static_cast<int>(sy)) : Back;
    });
  }
}

TEST(BlitPicture, LeavesOutTheKeyColourOnlyWithTrans) {
  // NearGreen differs from Green only in the lowest blue bit, so only an exact RGB match may count
  // as the key.
  constexpr std::uint32_t Green = 0xFF00FF00, Red = 0xFFFF0000, NearGreen = 0xFF00FF01;
  auto picture = MakePicture(3, 1, 0);
  picture->pixels = {Green, Red, NearGreen};
  struct Case {
    bool trans;
    std::uint32_t key;
    std::uint32_t expected[3];
  } cases[] = {
      {false, 0x00FF00, {Green, Red, NearGreen}},  // trans 0 copies the key colour too
      {true, 0x00FF00, {Back, Red, NearGreen}},    // only the exact RGB is left out
      {true, 0x000000, {Green, Red, NearGreen}},   // a black key leaves green alone
      {true, 0xFF0000, {Green, Back, NearGreen}},
  };
  for (const Case& c : cases) {
    Canvas canvas(3, 1, Back);
    // The options read {trans, key, mirror}; the key is given as 0xRRGGBB without alpha.
    BlitPicture(canvas.Target(), 0, 0, *picture, {c.trans, c.key, false});
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(Hex(canvas.At(x, 0)), Hex(c.expected[x]))
          << "trans " << c.trans << " key " << Hex(c.key) << " pixel " << x;
    }
  }
}

// The canvas is blue: green at alpha 128 with trans off mixes to green 0x80 and blue 0x7F
// (0xFF00807F); with trans on, it matches the key despite its alpha and is left out.
TEST(BlitPicture, BlendsAPictureWithAlphaAndCopiesOneWithout) {
  struct Case {
    const char* name;
    std::uint32_t pixel;
    bool hasAlpha;
    bool trans;
    std::uint32_t expected;
  } cases[] = {
      {"half red over blue", 0x80FF0000, true, false, 0xFF80007F},
      {"transparent", 0x00FF0000, true, false, 0xFF0000FF},
      {"opaque", 0xFFFF0000, true, false, 0xFFFF0000},
      {"no alpha channel: copied", 0xFFFF0000, false, false, 0xFFFF0000},
      {"key colour with alpha, trans on", 0x8000FF00, true, true, 0xFF0000FF},
      {"key colour with alpha, trans off", 0x8000FF00, true, false, 0xFF00807F},
  };
  for (const Case& c : cases) {
    Canvas canvas(2, 2, 0xFF0000FF);
    BlitPicture(canvas.Target(), 0, 0, *MakePicture(2, 2, c.pixel, c.hasAlpha),
                {c.trans, 0x00FF00, false});
    ExpectCanvas(canvas, c.name, [&](int, int) { return c.expected; });
  }
}

// Picture column sx lands at canvas x 1 + 3 - sx, so canvas x 1 shows Numbered(3, y) and x 4 shows
// Numbered(0, y).
TEST(BlitPicture, MirrorFlipsLeftToRightInPlace) {
  Canvas canvas(6, 2, Back);
  BlitPicture(canvas.Target(), 1, 0, *MakeNumberedPicture(4, 2), {false, 0, true});
  ExpectCanvas(canvas, "mirrored at x 1",
               [&](int x, int y) { return x >= 1 && x < 5 ? Numbered(4 - x, y) : Back; });
}

// 4x4 needs 16 pixels; with only 5 nothing at all is drawn, not even the pixels that are there.
TEST(BlitPicture, IgnoresAPictureWithTooFewPixels) {
  auto picture = MakePicture(4, 4, Paint);
  picture->pixels.resize(5);
  Canvas canvas(4, 4, Back);
  BlitPicture(canvas.Target(), 0, 0, *picture, {});
  ExpectCanvas(canvas, "short pixel vector", [](int, int) { return Back; });
}

// A sheet of 32 by 32 cells, as the sprites use them: the part shows one cell and only it.
TEST(BlitPicturePart, DrawsOnlyThePartAndNothingBeyondThePicture) {
  auto sheet = MakeNumberedPicture(6, 3);  // three 2x3 cells, say
  struct Case {
    const char* name;
    // 64-bit fields so that c.x + c.w stays exact for the INT_MAX cases.
    std::int64_t x, y, srcX, srcY, w, h;
    PixelRect clip;
  } cases[] = {
      {"middle cell", 3, 2, 2, 0, 2, 3, {0, 0, 12, 8}},
      {"first cell at the origin", 0, 0, 0, 0, 2, 3, {0, 0, 12, 8}},
      {"part reaching past the right edge of the picture", 1, 1, 4, 0, 5, 3, {0, 0, 12, 8}},
      {"part reaching past the bottom of the picture", 1, 1, 0, 1, 3, 6, {0, 0, 12, 8}},
      {"part wholly beyond the picture", 2, 2, 6, 0, 3, 3, {0, 0, 12, 8}},
      {"negative source corner", 4, 4, -2, -1, 4, 3, {0, 0, 12, 8}},
      {"part over the left screen edge", -1, 0, 2, 0, 2, 3, {0, 0, 12, 8}},
      {"part over the right screen edge", 11, 5, 0, 0, 2, 3, {0, 0, 12, 8}},
      {"part cut by a narrowed draw area", 2, 2, 0, 0, 6, 3, {3, 0, 6, 4}},
      {"part not meeting the draw area", 0, 0, 0, 0, 2, 3, {5, 5, 12, 8}},
      {"zero width", 2, 2, 0, 0, 0, 3, {0, 0, 12, 8}},
      {"negative size", 2, 2, 0, 0, -2, -3, {0, 0, 12, 8}},
      {"huge position", INT_MAX, INT_MAX, 0, 0, INT_MAX, INT_MAX, {0, 0, 12, 8}},
      {"huge negative source", 0, 0, INT_MIN, INT_MIN, 2, 3, {0, 0, 12, 8}},
  };
  for (const Case& c : cases) {
    Canvas canvas(12, 8, Back);
    // The arguments run: target, screen x and y, source x and y, width, height, sheet and options.
    BlitPicturePart(canvas.Target(c.clip), c.x, c.y, c.srcX, c.srcY, c.w, c.h, *sheet, {});
    ExpectCanvas(canvas, c.name, [&](int x, int y) {
      bool inPart = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
      bool inClip = x >= c.clip.left && x < c.clip.right && y >= c.clip.top && y < c.clip.bottom;
      // Maps a canvas pixel back into the sheet: in the negative source corner case, canvas (4, 4)
      // maps to (-2, -1), outside the sheet, so drawing begins at canvas (6, 5).
      std::int64_t sx = x - c.x + c.srcX, sy = y - c.y + c.srcY;
      // Pixels of the part that lie outside the sheet stay Back even inside the part and the clip.
      bool inSheet = sx >= 0 && sx < 6 && sy >= 0 && sy < 3;
      return inPart && inClip && inSheet ? Numbered(static_cast<int>(sx), static_cast<int>(sy))
                                         : Back;
    });
  }
}

TEST(BlitPicturePart, LeavesOutTheKeyColourOfThePart) {
  constexpr std::uint32_t Green = 0xFF00FF00;
  auto sheet = MakeNumberedPicture(4, 1);
  sheet->pixels[2] = Green;
  Canvas canvas(4, 1, Back);
  // The part is sheet columns 2 and 3: canvas 0 gets column 2 (green, left out), canvas 1 gets
  // column 3, and canvas 2 is outside the part.
  BlitPicturePart(canvas.Target(), 0, 0, 2, 0, 2, 1, *sheet, {true, 0x00FF00, false});
  EXPECT_EQ(Hex(canvas.At(0, 0)), Hex(Back)) << "key-coloured pixel of the part";
  EXPECT_EQ(Hex(canvas.At(1, 0)), Hex(Numbered(3, 0))) << "other pixel of the part";
  EXPECT_EQ(Hex(canvas.At(2, 0)), Hex(Back)) << "outside the part";
}

TEST(BlitPicturePart, MirrorFlipsThePartWithinItsRectangle) {
  auto sheet = MakeNumberedPicture(6, 2);
  Canvas canvas(8, 2, Back);
  // Within its 3-pixel rectangle the part is reversed: canvas 3 shows source column 4 and canvas 5
  // shows column 2.
  BlitPicturePart(canvas.Target(), 3, 0, 2, 0, 3, 2, *sheet, {false, 0, true});
  ExpectCanvas(canvas, "source columns 2..4 mirrored at x 3..5",
               [&](int x, int y) { return x >= 3 && x < 6 ? Numbered(4 - (x - 3), y) : Back; });
}

}  // namespace
