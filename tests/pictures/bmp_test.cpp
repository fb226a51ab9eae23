// The BMP reader over bitmaps built byte by byte and one ImageMagick wrote: every depth and
// header, RLE, hostile files, and how far into a file its structure reaches.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>

#include "picture_fixtures.h"
#include "picture_reader.h"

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

// The extent refuses only what a decode of the whole file refuses, and a decode of the bytes it
// reaches, copied alone so that a read past them is caught, makes the whole file's picture.
void ExpectExtentAgrees(const std::string& name, const Bytes& bytes) {
  ByteWindow window(bytes.data(), bytes.size());
  std::uint64_t end = 0;
  bool reaches = ExtentBmp(window, end);
  Picture whole;
  bool accepted = DecodeBmp(bytes.data(), bytes.size(), whole);
  if (!reaches) {
    EXPECT_FALSE(accepted) << "case: " << name << ": the extent refuses what the decode takes";
    return;
  }
  ASSERT_LE(end, bytes.size()) << "case: " << name;
  Bytes reached(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
  Picture prefix;
  bool prefixAccepted = DecodeBmp(reached.data(), reached.size(), prefix);
  EXPECT_EQ(Describe(accepted, whole), Describe(prefixAccepted, prefix))
      << "case: " << name << ", the first " << end << " of " << bytes.size() << " bytes";
}

Bytes ReadFixture(const std::string& name) {
  std::ifstream in(HOOFSTORM_SOURCE_DIR "/tests/pictures/fixtures/" + name, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(bytes.empty()) << "missing fixture " << name;
  return bytes;
}

BmpSpec Core(std::int32_t width, std::int32_t height, int bits, Bytes pixels) {
  BmpSpec s = Spec(width, height, bits, std::move(pixels));
  s.infoSize = 12;
  return s;
}

// 3 by 2 at 24 bits, rows of 9 bytes padded to 12: the stored (bottom) row red, green, blue;
// the top row white, black, 0x123456.
const Bytes Rgb3x2 = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0, 0, 0,
                      0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x56, 0x34, 0x12, 0, 0, 0};

// 3 wide, so that a row padded to whole words holds 4 pixels at 8 bits and 8 at 4 bits, and
// encoders run on to there. At 8 bits, bottom row up: an absolute stretch of 5 (padded to 6
// bytes) keeps green, red, blue; a run of 2 green then one of 2 red that crosses the edge; a run
// of 3 blue that ends on the edge then one of padding that starts there. The top row is last.
BmpSpec Rle8PaddedRows() {
  return Rle(3, 3, 8, {0, 5, 1, 2, 3, 0, 0, 0, 0, 0,  //
                       2, 1, 2, 2, 0, 0,              //
                       3, 3, 1, 0, 0, 0, 0, 1});
}

// At 4 bits: a run of 8 alternating green and red keeps green, red, green; an absolute stretch of
// 5 (3 bytes, padded to 4) keeps blue, green, red.
BmpSpec Rle4PaddedRows() {
  return Rle(3, 2, 4, {8, 0x12, 0, 0, 0, 5, 0x31, 0x23, 0x00, 0x00, 0, 0, 0, 1});
}

// Some encoders end the stream with the last row's end-of-line, without an end-of-bitmap mark.
BmpSpec Rle8EndingAtTheLastEndOfLine() { return Rle(3, 2, 8, {3, 1, 0, 0, 4, 2, 0, 0}); }

}  // namespace

TEST(BmpReader, DecodesEveryDepthAndHeader) {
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
      {"8-bit core header, 3-byte palette",
       WithPalette(Core(2, 1, 8, {1, 0, 0, 0}), {0x123456, 0x00FF00}),
       Pixels(2, 1, false, {0xFF00FF00, 0xFF123456})},
      {"24-bit core header, rows padded", Core(3, 2, 24, Rgb3x2),
       Pixels(3, 2, false,
              {0xFFFFFFFF, 0xFF000000, 0xFF123456, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF})},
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
  for (const Case& c : cases) {
    ExpectDecodes(c.name, MakeBmp(c.spec), c.expected);
    ExpectExtentAgrees(c.name, MakeBmp(c.spec));
  }
}

// Green 0xFF00FF00, red 0xFFFF0000 and blue 0xFF0000FF are palette entries 1, 2 and 3.
TEST(BmpReader, RunsPastTheRowsEdgeKeepWhatFits) {
  struct Case {
    const char* name;
    BmpSpec spec;
    Expected expected;
  };
  const Case cases[] = {
      {"rle8 runs over the padded row", Rle8PaddedRows(),
       Pixels(3, 3, false,
              {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF00FF00, 0xFF00FF00, 0xFFFF0000, 0xFF00FF00,
               0xFFFF0000, 0xFF0000FF})},
      {"rle4 runs over the padded row", Rle4PaddedRows(),
       Pixels(3, 2, false,
              {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FF00, 0xFFFF0000, 0xFF00FF00})},
      {"rle8 run past the row", Rle(4, 1, 8, {5, 1, 0, 1}),
       Pixels(4, 1, false, {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00})},
      {"rle8 absolute past the row, index past the palette dropped",
       Rle(2, 1, 8, {0, 3, 1, 1, 9, 0, 0, 1}), Pixels(2, 1, false, {0xFF00FF00, 0xFF00FF00})},
      {"rle8 ending at the last end-of-line", Rle8EndingAtTheLastEndOfLine(),
       Pixels(3, 2, false,
              {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00})},
      {"rle8 delta past the last row, then the data ends", Rle(2, 2, 8, {2, 3, 0, 2, 0, 2}),
       Pixels(2, 2, false, {0xFF000000, 0xFF000000, 0xFF0000FF, 0xFF0000FF})},
      {"rle8 delta along the row past the last, then the end mark",
       Rle(2, 1, 8, {1, 1, 0, 0, 0, 2, 2, 0, 0, 1}), Pixels(2, 1, false, {0xFF00FF00, 0xFF000000})},
  };
  for (const Case& c : cases) {
    ExpectDecodes(c.name, MakeBmp(c.spec), c.expected);
    ExpectExtentAgrees(c.name, MakeBmp(c.spec));
  }
}

// ImageMagick writes 8-bit palette pictures as RLE8 with runs over the whole padded row: 640
// pixels a row for this one, 637 wide, the 3 past the edge of palette entry 0. Its own reading of
// the file, its colours changing along the rows and down the columns, is the expected picture.
TEST(BmpReader, ReadsImageMagicksRle8AsImageMagickDoes) {
  Bytes bmp = ReadFixture("bmp_rle8_637_imagemagick.bmp");
  Bytes rgb = ReadFixture("bmp_rle8_637_imagemagick.rgb");
  ASSERT_EQ(rgb.size(), 637u * 8 * 3);
  Picture got;
  ASSERT_TRUE(DecodePicture(bmp.data(), bmp.size(), got));
  ASSERT_EQ(637, got.width);
  ASSERT_EQ(8, got.height);
  int wrong = 0;
  for (std::size_t i = 0; i < got.pixels.size(); ++i) {
    std::uint32_t want = Argb(0xFF, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    if (got.pixels[i] != want && ++wrong <= 5) {
      ADD_FAILURE() << "pixel (" << i % 637 << ", " << i / 637 << "): want " << Hex(want)
                    << ", got " << Hex(got.pixels[i]);
    }
  }
  EXPECT_EQ(0, wrong);
  ExpectExtentAgrees("ImageMagick's rle8", bmp);
}

// A core header's sides are unsigned 16-bit: 40000 is no negative width.
TEST(BmpReader, CoreHeaderSidesAreUnsigned) {
  Bytes row(40000 * 3, 0);
  row[0] = 0xFF;               // blue, first column
  row[row.size() - 2] = 0xFF;  // green, last column
  Picture got;
  Bytes bmp = MakeBmp(Core(40000, 1, 24, row));
  ASSERT_TRUE(DecodePicture(bmp.data(), bmp.size(), got));
  EXPECT_EQ(40000, got.width);
  EXPECT_EQ(1, got.height);
  EXPECT_EQ("FF0000FF FF00FF00", Hex(got.pixels.front()) + " " + Hex(got.pixels.back()));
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
      {"rle8 run on past the last row", MakeBmp(Rle(1, 1, 8, {1, 1, 0, 0, 1, 1, 0, 1}))},
      {"rle8 delta past the row", MakeBmp(Rle(4, 2, 8, {0, 2, 5, 0, 0, 1}))},
      {"rle8 delta past the image", MakeBmp(Rle(4, 2, 8, {0, 2, 0, 3, 0, 1}))},
      {"rle8 absolute cut off", MakeBmp(Rle(8, 1, 8, {0, 6, 1, 1}))},
      {"rle8 delta cut off", MakeBmp(Rle(8, 2, 8, {0, 2, 1}))},
      {"rle8 index beyond the palette", MakeBmp(Rle(4, 1, 8, {4, 9, 0, 1}))},
      {"rle4 index beyond the palette", MakeBmp(Rle(4, 1, 4, {2, 0x19, 0, 1}))},
      {"rle8 without an end mark", MakeBmp(Rle(4, 1, 8, {4, 1}))},
      {"rle8 running out a row early", MakeBmp(Rle(3, 2, 8, {3, 1, 0, 0}))},
      {"rle8 running out inside the last row", MakeBmp(Rle(3, 2, 8, {3, 1, 0, 0, 3, 2}))},
      // Else a stream of zeros would be end-of-lines without end, read to the file's end.
      {"rle8 end-of-line past the last row", MakeBmp(Rle(3, 1, 8, {3, 1, 0, 0, 0, 0, 0, 1}))},
      {"rle4 absolute cut off", MakeBmp(Rle(8, 1, 4, {0, 5, 0x12}))},
      {"core header at 32 bits", MakeBmp(Core(1, 1, 32, {0, 0, 0, 0}))},
      {"core header at 24 bits, cut inside the pixels", Cut(MakeBmp(Core(3, 2, 24, Rgb3x2)), 49)},
  };
  for (const Case& c : cases) {
    ExpectDecodes(c.name, c.bytes, Refused());
    ExpectExtentAgrees(c.name, c.bytes);
  }
}

// The runs are walked before the pixels are allocated, so a run-length bitmap whose data ends
// before its end-of-bitmap costs nothing however large it claims to be.
TEST(BmpReader, RefusesRunLengthBombsBeforeAllocating) {
  Bytes rle8 = RunLengthBomb(8);
  EXPECT_EQ(rle8.size(), 62u);
  ExpectRefusedBeforeAllocating({{"rle8", rle8}, {"rle4", RunLengthBomb(4)}});
}

// How far the structure reaches: plain rows end where the header puts them, a run-length stream
// at its end-of-bitmap mark, and a file cut short or a stream that ends with the data at the
// file's end, so that the decode judges it whole. Nothing after the picture counts.
TEST(BmpExtent, EndsWhereThePictureEnds) {
  const Bytes junk = {0xFF, 0x01, 0x00, 0x00, 0x00};
  auto withJunk = [&](Bytes b) {
    b.insert(b.end(), junk.begin(), junk.end());
    return b;
  };
  const Bytes rgb = MakeBmp(Spec(2, 2, 24, Rgb2x2));
  const Bytes core = MakeBmp(Core(3, 2, 24, Rgb3x2));
  const Bytes rle8 = MakeBmp(Rle8PaddedRows());
  const Bytes rle4 = MakeBmp(Rle4PaddedRows());
  // The pixels follow the 14-byte file header, the info header (40 bytes, or 12 for the core
  // one) and, for the run-length ones, a palette of 4 entries of 4 bytes.
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint64_t end;
  };
  const Case cases[] = {
      {"24-bit, the whole file", rgb, 54 + 2 * 8},
      {"24-bit, bytes after the rows", withJunk(rgb), 54 + 2 * 8},
      {"24-bit, cut inside the rows", Cut(rgb, 60), 60},
      {"core 24-bit, bytes after the rows", withJunk(core), 26 + 2 * 12},
      {"rle8, bytes after the end mark", withJunk(rle8), 70 + 24},
      {"rle4, bytes after the end mark", withJunk(rle4), 70 + 14},
      {"rle8 ending at the last end-of-line", MakeBmp(Rle8EndingAtTheLastEndOfLine()), 70 + 8},
      {"rle8 ending at the last end-of-line with one byte more",
       Cut(withJunk(MakeBmp(Rle8EndingAtTheLastEndOfLine())), 70 + 9), 70 + 9},
  };
  for (const Case& c : cases) {
    ByteWindow window(c.bytes.data(), c.bytes.size());
    std::uint64_t end = 0;
    EXPECT_TRUE(ExtentBmp(window, end)) << "case: " << c.name;
    EXPECT_EQ(c.end, end) << "case: " << c.name;
    ExpectExtentAgrees(c.name, c.bytes);
  }
}

// A 2.3 GB file of zeros but for its first bytes, on no disk blocks: the extent looks at what
// the headers and the stream reach and no further. "BM" then zeros has an info header of size
// 0; a run-length header then zeros is a stream of end-of-lines that must end with the rows.
TEST(BmpExtent, ReadsZerosOnlyAsFarAsTheStructureGoes) {
  BmpSpec rle = Spec(16384, 16384, 8, {});
  rle.compression = 1;
  rle.palette = {0x00FF00};
  BmpSpec plain = Spec(16384, 16384, 24, {});
  struct Case {
    const char* name;
    Bytes head;
    bool reaches;
    std::uint64_t end;
  };
  const Case cases[] = {
      {"BM then zeros", {'B', 'M'}, false, 0},
      {"rle8 header then zeros", MakeBmp(rle), false, 0},
      {"24-bit header then zeros", MakeBmp(plain), true, 54 + 16384ull * 16384 * 3},
  };
  const off_t size = 2300000000;
  for (const Case& c : cases) {
    char path[] = "/tmp/hoofstorm-bmp-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    ASSERT_EQ(static_cast<ssize_t>(c.head.size()), pwrite(fd, c.head.data(), c.head.size(), 0));
    ASSERT_EQ(0, ftruncate(fd, size));
    ByteWindow window(fd, static_cast<std::uint64_t>(size));
    std::uint64_t end = 0;
    bool reaches = ExtentBmp(window, end);
    EXPECT_EQ(c.reaches, reaches) << "case: " << c.name;
    if (c.reaches) {
      EXPECT_EQ(c.end, end) << "case: " << c.name;
    }
    EXPECT_LE(window.BytesFetched(), 256u * 1024) << "case: " << c.name;
    close(fd);
  }
}
