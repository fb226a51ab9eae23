// The BMP reader over bitmaps built byte by byte: every depth and header, RLE, hostile files.
#include <climits>

#include "picture_fixtures.h"

namespace {

struct BmpSpec {
  std::uint32_t infoSize = 40;
  std::int32_t width = 1;
  std::int32_t height = 1;
  int bits = 24;
  std::uint32_t compression = 0;
  std::uint32_t colours = 0;
  std::vector<std::uint32_t> masks;    // in the header from V2 on, else after it
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  Bytes pixels;
  std::int64_t pixelOffset = -1;  // -1: straight after the palette
  std::uint32_t planes = 1;
};

Bytes MakeBmp(const BmpSpec& s) {
  Bytes info;
  Put32(info, s.infoSize);
  if (s.infoSize == 12) {
    Put16(info, static_cast<std::uint32_t>(s.width));
    Put16(info, static_cast<std::uint32_t>(s.height));
    Put16(info, s.planes);
    Put16(info, static_cast<std::uint32_t>(s.bits));
  } else {
    Put32(info, static_cast<std::uint32_t>(s.width));
    Put32(info, static_cast<std::uint32_t>(s.height));
    Put16(info, s.planes);
    Put16(info, static_cast<std::uint32_t>(s.bits));
    Put32(info, s.compression);
    Put32(info, static_cast<std::uint32_t>(s.pixels.size()));
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, s.colours);
    Put32(info, 0);
    if (s.infoSize > 40) {
      for (std::size_t i = 0; i < 4; ++i) Put32(info, i < s.masks.size() ? s.masks[i] : 0);
      info.resize(s.infoSize, 0);
    } else {
      for (std::uint32_t m : s.masks) Put32(info, m);
    }
  }
  Bytes palette;
  for (std::uint32_t c : s.palette) {
    Put8(palette, c);
    Put8(palette, c >> 8);
    Put8(palette, c >> 16);
    if (s.infoSize != 12) Put8(palette, 0);
  }
  std::uint32_t offset = 14 + static_cast<std::uint32_t>(info.size() + palette.size());
  if (s.pixelOffset >= 0) offset = static_cast<std::uint32_t>(s.pixelOffset);
  Bytes b;
  PutText(b, "BM");
  Put32(b, static_cast<std::uint32_t>(14 + info.size() + palette.size() + s.pixels.size()));
  Put32(b, 0);
  Put32(b, offset);
  b.insert(b.end(), info.begin(), info.end());
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), s.pixels.begin(), s.pixels.end());
  return b;
}

BmpSpec Spec(std::int32_t width, std::int32_t height, int bits, Bytes pixels) {
  BmpSpec s;
  s.width = width;
  s.height = height;
  s.bits = bits;
  s.pixels = std::move(pixels);
  return s;
}

BmpSpec WithPalette(BmpSpec s, std::vector<std::uint32_t> palette, std::uint32_t colours = 0) {
  s.palette = std::move(palette);
  s.colours = colours;
  return s;
}

BmpSpec WithMasks(BmpSpec s, std::uint32_t infoSize, std::uint32_t compression,
                  std::vector<std::uint32_t> masks) {
  s.infoSize = infoSize;
  s.compression = compression;
  s.masks = std::move(masks);
  return s;
}

BmpSpec Rle(std::int32_t width, std::int32_t height, int bits, Bytes stream) {
  BmpSpec s = Spec(width, height, bits, std::move(stream));
  s.compression = bits == 8 ? 1 : 2;
  s.palette = {0x000000, 0x00FF00, 0xFF0000, 0x0000FF};
  s.colours = 4;
  return s;
}

// 2 by 2 at 24 bits: the stored (bottom) row green, red; the next row blue, white; padded to 8.
const Bytes Rgb2x2 = {0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0, 0,
                      0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0, 0};

Bytes Words16(std::vector<std::uint32_t> words) {
  Bytes b;
  for (std::uint32_t w : words) Put16(b, w);
  return b;
}

const std::vector<std::uint32_t> Masks565 = {0xF800, 0x07E0, 0x001F};

// A 52-byte header has room for three masks; the alpha bit fields' fourth follows it, then the
// pixel (bytes 1, 2, 3, 4: blue, green, red, alpha).
BmpSpec V2AlphaMaskAfter() {
  BmpSpec s = WithMasks(Spec(1, 1, 32, {0x00, 0x00, 0x00, 0xFF, 1, 2, 3, 4}), 52, 6,
                        {0xFF0000, 0xFF00, 0xFF});
  s.pixelOffset = 14 + 52 + 4;
  return s;
}

// 62 bytes claiming 16384 x 16384 at 8 (or 4) bits a pixel, one colour, and two runs of 255
// pixels with no end-of-bitmap after them.
Bytes RunLengthBomb(int bits) {
  BmpSpec s = Spec(16384, 16384, bits, {255, 0, 255, 0});
  s.compression = bits == 8 ? 1 : 2;
  s.palette = {0x00FF00};
  s.colours = 1;
  return MakeBmp(s);
}

}  // namespace

TEST(BmpReader, DecodesEveryDepthAndHeader) {
  BmpSpec core = WithPalette(Spec(2, 1, 8, {1, 0, 0, 0}), {0x123456, 0x00FF00});
  core.infoSize = 12;
  struct Case {
    const char* name;
    BmpSpec spec;
    Expected expected;
  };
  const Case cases[] = {
      {"24-bit bottom-up", Spec(2, 2, 24, Rgb2x2),
       Pixels(2, 2, false, {0xFF0000FF, 0xFFFFFFFF, 0xFF00FF00, 0xFFFF0000})},
      {"24-bit top-down", Spec(2, -2, 24, Rgb2x2),
       Pixels(2, 2, false, {0xFF00FF00, 0xFFFF0000, 0xFF0000FF, 0xFFFFFFFF})},
      {"1-bit, most significant bit first",
       WithPalette(Spec(3, 1, 1, {0xA0, 0, 0, 0}), {0x000000, 0x00FF00}),
       Pixels(3, 1, false, {0xFF00FF00, 0xFF000000, 0xFF00FF00})},
      {"4-bit with a short palette",
       WithPalette(Spec(3, 1, 4, {0x20, 0x10, 0, 0}), {0x000000, 0x00FF00, 0x0000FF}, 3),
       Pixels(3, 1, false, {0xFF0000FF, 0xFF000000, 0xFF00FF00})},
      {"8-bit", WithPalette(Spec(2, 1, 8, {1, 0, 0, 0}), {0x123456, 0x00FF00}, 2),
       Pixels(2, 1, false, {0xFF00FF00, 0xFF123456})},
      {"8-bit core header, 3-byte palette", core, Pixels(2, 1, false, {0xFF00FF00, 0xFF123456})},
      // 5-bit fields widen as (v * 255 + 15) / 31: 1 gives 8, 16 gives 132.
      {"16-bit default 5-5-5", Spec(4, 1, 16, Words16({0x7C00, 0x03E0, 0x0001, 0x4210})),
       Pixels(4, 1, false, {0xFFFF0000, 0xFF00FF00, 0xFF000008, 0xFF848484})},
      // 6-bit green widens as (v * 255 + 31) / 63: 1 gives 4.
      {"16-bit bit fields 5-6-5 after the info header",
       WithMasks(Spec(2, 1, 16, Words16({0x07E0, 0x0020})), 40, 3, Masks565),
       Pixels(2, 1, false, {0xFF00FF00, 0xFF000400})},
      {"32-bit default ignores the fourth byte", Spec(1, 1, 32, {0x00, 0xFF, 0x00, 0x12}),
       Pixels(1, 1, false, {0xFF00FF00})},
      {"32-bit V5 with an alpha mask",
       WithMasks(Spec(1, 1, 32, {0x00, 0xFF, 0x00, 0x12}), 124, 3,
                 {0xFF0000, 0xFF00, 0xFF, 0xFF000000}),
       Pixels(1, 1, true, {0x1200FF00})},
      {"32-bit V4 with masks in RGBA byte order",
       WithMasks(Spec(1, 1, 32, {0x11, 0x22, 0x33, 0x44}), 108, 3,
                 {0xFF, 0xFF00, 0xFF0000, 0xFF000000}),
       Pixels(1, 1, true, {0x44112233})},
      {"32-bit V3 without an alpha mask is opaque",
       WithMasks(Spec(1, 1, 32, {0x00, 0xFF, 0x00, 0x12}), 56, 3, {0xFF0000, 0xFF00, 0xFF, 0}),
       Pixels(1, 1, false, {0xFF00FF00})},
      {"32-bit V2 bit fields",
       WithMasks(Spec(1, 1, 32, {1, 2, 3, 4}), 52, 3, {0xFF, 0xFF00, 0xFF0000}),
       Pixels(1, 1, false, {0xFF010203})},
      {"32-bit V2 alpha bit fields, the alpha mask after the header", V2AlphaMaskAfter(),
       Pixels(1, 1, true, {0x04030201})},
      {"32-bit alpha bit fields after the info header",
       WithMasks(Spec(1, 1, 32, {1, 2, 3, 4}), 40, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}),
       Pixels(1, 1, true, {0x04030201})},
      {"rle8 runs, absolute stretch, skipped pixels",
       Rle(4, 2, 8, {4, 1, 0, 0, 0, 3, 0, 1, 2, 0, 0, 1}),
       Pixels(4, 2, false,
              {0xFF000000, 0xFF00FF00, 0xFFFF0000, 0xFF000000, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00,
               0xFF00FF00})},
      {"rle8 delta", Rle(3, 2, 8, {0, 2, 1, 1, 1, 3, 0, 1}),
       Pixels(3, 2, false,
              {0xFF000000, 0xFF0000FF, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000})},
      {"rle4 run alternates nibbles, absolute stretch",
       Rle(4, 2, 4, {4, 0x12, 0, 0, 0, 3, 0x31, 0x20, 0, 1}),
       Pixels(4, 2, false,
              {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF000000, 0xFF00FF00, 0xFFFF0000, 0xFF00FF00,
               0xFFFF0000})},
  };
  for (const Case& c : cases) ExpectDecodes(c.name, MakeBmp(c.spec), c.expected);
}

TEST(BmpReader, RefusesHostileFiles) {
  Bytes good = MakeBmp(WithPalette(Spec(2, 1, 8, {1, 0, 0, 0}), {0x123456, 0x00FF00}));
  auto withOffset = [](BmpSpec s, std::int64_t offset) {
    s.pixelOffset = offset;
    return MakeBmp(s);
  };
  auto withPlanes = [](BmpSpec s, std::uint32_t planes) {
    s.planes = planes;
    return MakeBmp(s);
  };
  auto withHeader = [](BmpSpec s, std::uint32_t infoSize, std::uint32_t compression) {
    s.infoSize = infoSize;
    s.compression = compression;
    return MakeBmp(s);
  };
  // The whole file is the two headers: the alpha mask would be the 4 bytes past its end.
  Bytes v2AlphaWithNothingAfter =
      MakeBmp(WithMasks(Spec(1, 1, 32, {}), 52, 6, {0xFF0000, 0xFF00, 0xFF}));
  EXPECT_EQ(v2AlphaWithNothingAfter.size(), 66u);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"magic only", Cut(good, 2)},
      {"cut inside the file header", Cut(good, 10)},
      {"cut after the file header", Cut(good, 14)},
      {"cut inside the info header", Cut(good, 30)},
      {"cut inside the palette", Cut(good, 58)},
      {"cut inside the pixels", Cut(good, good.size() - 1)},
      {"width 0", MakeBmp(Spec(0, 1, 24, {0, 0, 0, 0}))},
      {"height 0", MakeBmp(Spec(1, 0, 24, {0, 0, 0, 0}))},
      {"negative width", MakeBmp(Spec(-1, 1, 24, {0, 0, 0, 0}))},
      {"height INT_MIN", MakeBmp(Spec(1, INT_MIN, 24, {0, 0, 0, 0}))},
      {"huge sides, little data", MakeBmp(Spec(INT_MAX, INT_MAX, 24, {0, 0, 0, 0}))},
      {"over the pixel cap", MakeBmp(Spec(16385, 16384, 1, Bytes(64, 0)))},
      {"pixel offset inside the header", withOffset(Spec(1, 1, 24, {0, 0, 0, 0}), 20)},
      {"pixel offset past the end", withOffset(Spec(1, 1, 24, {0, 0, 0, 0}), 1000)},
      {"palette index beyond the palette",
       MakeBmp(WithPalette(Spec(1, 1, 8, {5, 0, 0, 0}), {0, 0}, 2))},
      {"palette of 257 colours",
       MakeBmp(WithPalette(Spec(1, 1, 8, {0, 0, 0, 0}), std::vector<std::uint32_t>(257), 257))},
      {"zero mask", MakeBmp(WithMasks(Spec(1, 1, 16, {0, 0, 0, 0}), 40, 3, {0xF800, 0, 0x001F}))},
      {"overlapping masks",
       MakeBmp(WithMasks(Spec(1, 1, 16, {0, 0, 0, 0}), 40, 3, {0xF800, 0x0FE0, 0x001F}))},
      {"gap inside a mask",
       MakeBmp(WithMasks(Spec(1, 1, 16, {0, 0, 0, 0}), 40, 3, {0xF801, 0x07E0, 0x001E}))},
      {"16-bit mask beyond 16 bits",
       MakeBmp(WithMasks(Spec(1, 1, 16, {0, 0, 0, 0}), 40, 3, {0xF0000, 0x07E0, 0x001F}))},
      {"alpha mask overlapping red", MakeBmp(WithMasks(Spec(1, 1, 32, {0, 0, 0, 0}), 124, 3,
                                                       {0xFF0000, 0xFF00, 0xFF, 0xFF800000}))},
      {"V2 header claiming alpha bit fields, nothing after it", v2AlphaWithNothingAfter},
      {"V2 alpha mask where the pixels start", withOffset(V2AlphaMaskAfter(), 14 + 52)},
      {"alpha bit fields masks cut off after the info header",
       Cut(MakeBmp(WithMasks(Spec(1, 1, 32, {}), 40, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000})),
           14 + 40 + 12)},
      {"bit fields masks cut off",
       Cut(MakeBmp(WithMasks(Spec(1, 1, 16, {}), 40, 3, Masks565)), 60)},
      {"unknown header size", withHeader(Spec(1, 1, 24, {0, 0, 0, 0}), 64, 0)},
      {"JPEG inside", withHeader(Spec(1, 1, 24, {0, 0, 0, 0}), 40, 4)},
      {"2 bits a pixel", MakeBmp(WithPalette(Spec(1, 1, 2, {0, 0, 0, 0}), {0, 0, 0, 0}))},
      {"no planes", withPlanes(Spec(1, 1, 24, {0, 0, 0, 0}), 0)},
      {"rle8 at 4 bits", MakeBmp(WithMasks(Rle(4, 1, 4, {4, 1, 0, 1}), 40, 1, {}))},
      {"rle8 run past the row", MakeBmp(Rle(4, 1, 8, {5, 1, 0, 1}))},
      {"rle8 run on past the last row", MakeBmp(Rle(1, 1, 8, {1, 1, 0, 0, 1, 1, 0, 1}))},
      {"rle8 delta past the row", MakeBmp(Rle(4, 2, 8, {0, 2, 5, 0, 0, 1}))},
      {"rle8 delta past the image", MakeBmp(Rle(4, 2, 8, {0, 2, 0, 3, 0, 1}))},
      {"rle8 absolute past the row", MakeBmp(Rle(2, 1, 8, {0, 3, 1, 1, 1, 0, 0, 1}))},
      {"rle8 absolute cut off", MakeBmp(Rle(8, 1, 8, {0, 6, 1, 1}))},
      {"rle8 delta cut off", MakeBmp(Rle(8, 2, 8, {0, 2, 1}))},
      {"rle8 index beyond the palette", MakeBmp(Rle(4, 1, 8, {4, 9, 0, 1}))},
      {"rle4 index beyond the palette", MakeBmp(Rle(4, 1, 4, {2, 0x19, 0, 1}))},
      {"rle8 without an end mark", MakeBmp(Rle(4, 1, 8, {4, 1}))},
  };
  for (const Case& c : cases) ExpectDecodes(c.name, c.bytes, Refused());
}

// The runs are walked before the pixels are allocated, so a run-length bitmap whose data ends
// before its end-of-bitmap costs nothing however large it claims to be.
TEST(BmpReader, RefusesRunLengthBombsBeforeAllocating) {
  Bytes rle8 = RunLengthBomb(8);
  EXPECT_EQ(rle8.size(), 62u);
  ExpectRefusedBeforeAllocating({{"rle8", rle8}, {"rle4", RunLengthBomb(4)}});
}
