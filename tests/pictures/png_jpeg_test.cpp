// The PNG and JPEG readers over fixtures written by libpng and TurboJPEG.
#include <cstdlib>

#include "picture_fixtures.h"

TEST(PngReader, DecodesEachColourTypeToArgb) {
  struct Case {
    const char* name;
    Bytes bytes;
    Expected expected;
  };
  const Case cases[] = {
      {"rgb keeps pure green exactly, opaque",
       MakePng(2, 1, 3, {0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00}),
       Pixels(2, 1, false, {0xFF00FF00, 0xFFFF0000})},
      {"rgba alpha stays", MakePng(2, 1, 4, {0x00, 0xFF, 0x00, 0x80, 0x10, 0x20, 0x30, 0x00}),
       Pixels(2, 1, true, {0x8000FF00, 0x00102030})},
      {"grey level becomes alpha too", MakePng(3, 1, 1, {0x00, 0x80, 0xFF}),
       Pixels(3, 1, true, {0x00000000, 0x80808080, 0xFFFFFFFF})},
      {"2-bit grey expanded to 8 bits", MakePng(4, 1, 1, {0x1B}, 2),
       Pixels(4, 1, true, {0x00000000, 0x55555555, 0xAAAAAAAA, 0xFFFFFFFF})},
      {"grey with alpha keeps its alpha", MakePng(1, 1, 2, {0x40, 0xC0}),
       Pixels(1, 1, true, {0xC0404040})},
      {"palette expanded, opaque", MakePalettePng(2, 1, {0, 255, 0, 1, 2, 3}, {}, {1, 0}),
       Pixels(2, 1, false, {0xFF010203, 0xFF00FF00})},
      {"palette tRNS becomes alpha", MakePalettePng(2, 1, {0, 255, 0, 1, 2, 3}, {0x00}, {1, 0}),
       Pixels(2, 1, true, {0xFF010203, 0x0000FF00})},
      {"grey tRNS becomes alpha", MakeGreyPngWithTrns(2, 1, {0x80, 0x81}, 0x80),
       Pixels(2, 1, true, {0x00808080, 0xFF818181})},
      // libpng's simplified reader rounds to 8 bits, (v * 255 + 32895) >> 16, rather than taking
      // the high byte: 0x12FF gives 0x13, 0x0080 gives 0; both ends of the range stay put.
      {"16-bit rgb cut to 8 bits", MakePng(1, 1, 3, {0xFF, 0xFF, 0x12, 0xFF, 0x00, 0x80}, 16),
       Pixels(1, 1, false, {0xFFFF1300})},
  };
  for (const Case& c : cases) ExpectDecodes(c.name, c.bytes, c.expected);
}

// Opaque colour is widened from three bytes to a word in place, so every pixel, the last one
// too, must come out of its own three bytes and no other's.
TEST(PngReader, OpaqueColourKeepsEveryPixelApart) {
  const int width = 7, height = 5;
  Bytes samples;
  std::vector<std::uint32_t> expected;
  for (int i = 0; i < width * height; ++i) {
    auto r = static_cast<std::uint8_t>(7 * i + 1), g = static_cast<std::uint8_t>(255 - 3 * i),
         b = static_cast<std::uint8_t>(i * i);
    samples.insert(samples.end(), {r, g, b});
    expected.push_back(0xFF000000u | r << 16 | g << 8 | b);
  }
  ExpectDecodes("7x5 rgb, every pixel its own", MakePng(width, height, 3, samples),
                Pixels(width, height, false, expected));
  ExpectDecodes("1x1 rgb", MakePng(1, 1, 3, {0x12, 0x34, 0x56}), Pixels(1, 1, false, {0xFF123456}));
}

TEST(PngReader, RefusesDamagedAndOversizedFiles) {
  Bytes good = MakePng(2, 2, 3, Bytes(12, 0x7F));
  struct Case {
    const char* name;
    Bytes bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"signature only", Cut(good, 8)},
      {"cut inside IHDR", Cut(good, 20)},
      {"cut after IHDR", Cut(good, 33)},
      {"cut inside IDAT", Cut(good, good.size() - 20)},
      {"width 0", PatchPngSize(good, 0, 2)},
      {"over the pixel cap", PatchPngSize(good, 16385, 16384)},
      {"huge both ways", PatchPngSize(good, 0x7FFFFFFF, 0x7FFFFFFF)},
      {"more rows than the data holds", PatchPngSize(good, 2, 5000)},
  };
  for (const Case& c : cases) ExpectDecodes(c.name, c.bytes, Refused());
  // Every pixel is there before IEND, so a file cut just before it still reads.
  ExpectDecodes("cut before IEND", Cut(good, good.size() - 12),
                Pixels(2, 2, false, std::vector<std::uint32_t>(4, 0xFF7F7F7F)));
}

namespace {

// JPEG is lossy: every channel within a few levels, alpha exactly as expected.
void ExpectNearly(const std::string& name, const Bytes& bytes, const Expected& expected) {
  Picture got;
  bool accepted = DecodePicture(bytes.data(), bytes.size(), got);
  bool close = accepted && got.width == expected.width && got.height == expected.height &&
               got.hasAlpha == expected.hasAlpha && got.pixels.size() == expected.pixels.size();
  for (std::size_t i = 0; close && i < got.pixels.size(); ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      int want = (expected.pixels[i] >> shift) & 0xFF;
      int have = (got.pixels[i] >> shift) & 0xFF;
      if (std::abs(want - have) > 3) close = false;
    }
  }
  EXPECT_TRUE(close) << "case: " << name << "\n expected about " << Describe(expected) << "\n got "
                     << Describe(accepted, got);
}

}  // namespace

TEST(JpegReader, DecodesGreyAndColour) {
  Bytes green, grey(64, 0x80);
  for (int i = 0; i < 64; ++i) green.insert(green.end(), {0x00, 0xFF, 0x00});
  ExpectNearly("colour 8x8 pure green", MakeJpeg(8, 8, 3, green),
               Pixels(8, 8, false, std::vector<std::uint32_t>(64, 0xFF00FF00)));
  ExpectNearly("grey 8x8 level 0x80 is its own alpha", MakeJpeg(8, 8, 1, grey),
               Pixels(8, 8, true, std::vector<std::uint32_t>(64, 0x80808080)));

  Bytes colourJpeg = MakeJpeg(8, 8, 3, green);
  Picture colour;
  ASSERT_TRUE(DecodePicture(colourJpeg.data(), colourJpeg.size(), colour));
  for (std::uint32_t p : colour.pixels)
    EXPECT_EQ(p >> 24, 0xFFu) << "colour not opaque: " << Hex(p);

  Bytes greyJpeg = MakeJpeg(8, 8, 1, grey);
  Picture got;
  ASSERT_TRUE(DecodePicture(greyJpeg.data(), greyJpeg.size(), got));
  for (std::uint32_t p : got.pixels) {
    EXPECT_EQ(p >> 24, p & 0xFF) << "grey level and alpha differ in " << Hex(p);
  }
}

TEST(JpegReader, RefusesCmykAndDamagedFiles) {
  Bytes colour(16 * 16 * 3, 0x55);
  Bytes good = MakeJpeg(16, 16, 3, colour);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  std::vector<Case> cases = {
      {"four-channel CMYK", MakeCmykJpeg(8, 8)},
      {"start of image only", Cut(good, 3)},
      {"cut inside the headers", Cut(good, 100)},
      {"cut inside the scan", Cut(good, good.size() - 10)},
      {"no end of image", Cut(good, good.size() - 2)},
  };
  for (const Case& c : cases) ExpectDecodes(c.name, c.bytes, Refused());
}

// The readers refuse files too short to hold the picture their header claims, before allocating
// for it; a flat picture, which compresses the most that each format can, must still read.
TEST(PngAndJpegReaders, FlatPicturesStillReadUnderTheShortFileCheck) {
  const int side = 2048;
  Bytes png = MakePng(side, side, 3, Bytes(static_cast<std::size_t>(side) * side * 3, 0));
  Bytes jpeg = MakeJpeg(side, side, 1, Bytes(static_cast<std::size_t>(side) * side, 0x80));
  for (const Bytes* file : {&png, &jpeg}) {
    Picture picture;
    EXPECT_TRUE(DecodePicture(file->data(), file->size(), picture))
        << "flat " << side << "x" << side << " in " << file->size() << " bytes refused";
  }
  ExpectDecodes("PNG claiming 16384x16384 in a few bytes", PatchPngSize(png, 16384, 16384),
                Refused());
}
