// The PNG and JPEG readers over fixtures written by libpng and TurboJPEG.
#include <turbojpeg.h>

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
  Bytes grey(static_cast<std::size_t>(side) * side, 0x80);
  Bytes colour(grey.size() * 3, 0x80);
  Bytes jpeg = MakeJpeg(side, side, 1, grey);
  // Optimized tables give the flat picture's only DC difference and its end-of-block one bit
  // each: exactly the 2 bits a block the JPEG reader's floor asks of a sequential scan, and the
  // 1 bit a block of a progressive DC scan.
  JpegLayout optimized;
  optimized.optimized = true;
  JpegLayout optimized420 = optimized;
  optimized420.subsampling = TJSAMP_420;
  JpegLayout progressive;
  progressive.progressive = true;
  Bytes tightGrey = MakeJpeg(side, side, 1, grey, optimized);
  Bytes tightColour = MakeJpeg(side, side, 3, colour, optimized420);
  Bytes progressiveGrey = MakeJpeg(side, side, 1, grey, progressive);
  for (const Bytes* file : {&png, &jpeg, &tightGrey, &tightColour, &progressiveGrey}) {
    Picture picture;
    EXPECT_TRUE(DecodePicture(file->data(), file->size(), picture))
        << "flat " << side << "x" << side << " in " << file->size() << " bytes refused";
  }
  ExpectDecodes("PNG claiming 16384x16384 in a few bytes", PatchPngSize(png, 16384, 16384),
                Refused());
}

namespace {

// A JPEG's segments in order; a scan's end is past its entropy-coded data.
struct Segment {
  std::size_t at, end;
  int marker;
};

std::vector<Segment> Segments(const Bytes& jpeg) {
  std::vector<Segment> segments;
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xD9) {
    int marker = jpeg[at + 1];
    std::size_t end = at + 2 + (static_cast<std::size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    if (marker == 0xDA) {
      while (end + 1 < jpeg.size() &&
             !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] & 0xF8) != 0xD0)) {
        ++end;
      }
    }
    segments.push_back({at, end, marker});
    at = end;
  }
  return segments;
}

std::vector<Segment> SegmentsOf(const Bytes& jpeg, int marker) {
  std::vector<Segment> found;
  for (const Segment& s : Segments(jpeg)) {
    if (s.marker == marker) found.push_back(s);
  }
  if (found.empty()) ADD_FAILURE() << "no segment " << Hex(marker);
  return found;
}

Bytes Without(Bytes jpeg, const Segment& s) {
  jpeg.erase(jpeg.begin() + s.at, jpeg.begin() + s.end);
  return jpeg;
}

Bytes WithCopyAt(Bytes jpeg, const Segment& s, std::size_t at) {
  Bytes piece(jpeg.begin() + s.at, jpeg.begin() + s.end);
  jpeg.insert(jpeg.begin() + at, piece.begin(), piece.end());
  return jpeg;
}

Bytes Patched(Bytes jpeg, std::size_t at, std::uint8_t value) {
  jpeg[at] = value;
  return jpeg;
}

Bytes Flat(int width, int height, int channels) {
  Bytes samples;
  const std::uint8_t colour[3] = {0x20, 0x90, 0xD0};
  for (int i = 0; i < width * height; ++i) {
    samples.insert(samples.end(), colour, colour + channels);
  }
  return samples;
}

JpegLayout Progressive() {
  JpegLayout layout;
  layout.progressive = true;
  return layout;
}

JpegLayout Arithmetic(bool progressive) {
  JpegLayout layout;
  layout.arithmetic = true;
  layout.progressive = progressive;
  return layout;
}

}  // namespace

// The markers are walked before the output is allocated; whatever layout an encoder chooses
// must still read: odd sizes, every subsampling, progressive, arithmetic, optimized tables and
// restart markers.
TEST(JpegReader, ReadsEveryLayoutAnEncoderWrites) {
  struct Case {
    const char* name;
    int channels;
    JpegLayout layout;
  };
  auto with = [](int subsampling, bool progressive, bool arithmetic, bool optimized,
                 int restartRows) {
    JpegLayout layout;
    layout.subsampling = subsampling;
    layout.progressive = progressive;
    layout.arithmetic = arithmetic;
    layout.optimized = optimized;
    layout.restartRows = restartRows;
    return layout;
  };
  const Case cases[] = {
      {"grey baseline", 1, with(-1, false, false, false, 0)},
      {"grey optimized", 1, with(-1, false, false, true, 0)},
      {"grey progressive", 1, with(-1, true, false, false, 0)},
      {"grey arithmetic", 1, with(-1, false, true, false, 0)},
      {"grey arithmetic progressive", 1, with(-1, true, true, false, 0)},
      {"grey restart every row", 1, with(-1, false, false, false, 1)},
      {"colour 4:4:4 optimized with restarts", 3, with(TJSAMP_444, false, false, true, 1)},
      {"colour 4:2:2", 3, with(TJSAMP_422, false, false, false, 0)},
      {"colour 4:2:0", 3, with(TJSAMP_420, false, false, false, 0)},
      {"colour 4:4:0 progressive", 3, with(TJSAMP_440, true, false, false, 0)},
      {"colour 4:1:1 progressive with restarts", 3, with(TJSAMP_411, true, false, false, 2)},
      {"colour 4:2:0 arithmetic progressive with restarts", 3,
       with(TJSAMP_420, true, true, false, 1)},
  };
  const int width = 37, height = 21;
  for (const Case& c : cases) {
    std::uint32_t pixel = c.channels == 1 ? 0x20202020u : 0xFF2090D0u;
    ExpectNearly(
        c.name, MakeJpeg(width, height, c.channels, Flat(width, height, c.channels), c.layout),
        Pixels(width, height, c.channels == 1, std::vector<std::uint32_t>(width * height, pixel)));
  }
}

// Each of these fails in the decoder only after the output is allocated and decoded into, so
// each claims the largest picture; arithmetic coding, so that no floor on the data refuses them.
TEST(JpegReader, RefusesLayoutsTheDecoderWouldFailLateBeforeAllocating) {
  auto huge = [](const Bytes& jpeg) { return PatchJpegSize(jpeg, 16384, 16384); };
  Bytes grey = huge(MakeJpeg(16, 16, 1, Flat(16, 16, 1), Arithmetic(false)));
  Bytes progressive = huge(MakeJpeg(16, 16, 3, Flat(16, 16, 3), Arithmetic(true)));
  Segment frame = SegmentsOf(grey, 0xC9).front();
  Segment scan = SegmentsOf(grey, 0xDA).front();
  std::vector<Segment> scans = SegmentsOf(progressive, 0xDA);
  ASSERT_GE(scans.size(), 2u);
  Bytes stray = grey;
  stray.insert(stray.begin() + scan.at, 0x00);
  ExpectRefusedBeforeAllocating({
      {"no end of image", Cut(grey, grey.size() - 2)},
      {"progressive scan ends at the end of the file", Cut(progressive, scans[1].end)},
      // Scan header: 0xFF 0xDA, length 2, count 1, then the components, then Ss, Se, Ah/Al.
      {"scan of a component not in the frame", Patched(grey, scan.at + 5, 9)},
      {"a second frame header", WithCopyAt(grey, frame, scan.at)},
      {"a stray byte before a marker", stray},
      {"a second scan after a scan of every component", WithCopyAt(grey, scan, scan.end)},
      {"sequential scan ending its band early", Patched(grey, scan.at + 8, 0)},
      {"progressive AC scans without the DC scan", Without(progressive, scans[0])},
      {"progressive DC scan repeated", WithCopyAt(progressive, scans[0], scans[0].end)},
  });
}

// A few bytes claiming the largest picture (1 GiB of pixels): Huffman-coded data far under
// the floor the blocks need.
TEST(JpegReader, RefusesHuffmanBombsBeforeAllocating) {
  auto huge = [](const Bytes& jpeg) { return PatchJpegSize(jpeg, 16384, 16384); };
  JpegLayout subsampled = Progressive();
  subsampled.subsampling = TJSAMP_420;
  JpegLayout restarts;
  restarts.restartRows = 1;
  ExpectRefusedBeforeAllocating({
      {"baseline grey", huge(MakeJpeg(16, 16, 1, Flat(16, 16, 1)))},
      {"baseline colour with restart markers",
       huge(MakeJpeg(16, 16, 3, Flat(16, 16, 3), restarts))},
      {"progressive 4:2:0", huge(MakeJpeg(16, 16, 3, Flat(16, 16, 3), subsampled))},
  });
}

// libpng reads every chunk header before the image data and fails on a broken one; after it,
// it reads at most the next header, and only to fail when the data ended too soon, so the
// picture ends where its image data does: IEND and what may follow it are never read.
TEST(PngReader, ReadsAsFarAsItsChunksReach) {
  const Bytes good = MakePng(2, 2, 3, Bytes(12, 0x7F));
  const std::int64_t size = static_cast<std::int64_t>(good.size());
  const Bytes signature(good.begin(), good.begin() + 8);
  const Bytes withoutEnd = Cut(good, good.size() - 12);  // IEND: length, type, CRC
  auto then = [](Bytes b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return b;
  };
  auto beforeIhdr = [&](const Bytes& chunk) {
    Bytes b = good;
    b.insert(b.begin() + 8, chunk.begin(), chunk.end());
    return b;
  };
  // Where IHDR would be, this one says 1 x 1048576 grey: taken for IHDR, it would make the
  // file look too short for its picture.
  const Bytes tallFirst = beforeIhdr(PngChunk("abCd", {0, 0, 0, 1, 0, 0x10, 0, 0, 8, 0, 0, 0, 0}));
  // After the image, a text chunk whose length says 2^31 - 1 bytes.
  Bytes hugeText = then(withoutEnd, PngChunk("teXt", {}));
  for (std::size_t i = 0; i < 4; ++i) hugeText[withoutEnd.size() + i] = i == 0 ? 0x7F : 0xFF;
  Bytes longChunk = PngChunk("teXt", {});
  longChunk[0] = 0x80;  // a length of 2^31
  ExpectExtents(
      "PNG", {
                 {"exact file", good, size - 12},
                 {"bytes after IEND", then(good, Bytes(100, 0x42)), size - 12},
                 {"a text chunk after the image data",
                  then(withoutEnd, PngChunk("teXt", Bytes(100, 0x42))), size - 12},
                 {"cut inside the image data", Cut(good, good.size() - 20), size - 20},
                 {"cut inside a chunk header", Cut(good, 8 + 25 + 4), 8 + 25 + 4},
                 {"signature only", signature, 8},
                 {"signature then zeros", then(signature, Bytes(64, 0)), Refuses},
                 {"no IEND", withoutEnd, size - 12},
                 {"zeros after the image data", then(withoutEnd, Bytes(64, 0)), size - 12},
                 {"a chunk libpng does not know before IHDR", beforeIhdr(PngChunk("abCd", {1, 2})),
                  size + 14 - 12},
                 {"a chunk libpng does not know before IHDR, then bytes",
                  then(tallFirst, Bytes(2000, 0x42)), size + 25 - 12},
                 {"a chunk type with a digit before the image data",
                  beforeIhdr(PngChunk("ab1d", {1, 2})), Refuses},
                 {"a length over 2^31 - 1 before the image data", beforeIhdr(longChunk), Refuses},
             });
  for (const Bytes& file : {beforeIhdr(PngChunk("abCd", {1, 2})), tallFirst}) {
    ExpectDecodes("a chunk libpng does not know before IHDR", file,
                  Pixels(2, 2, false, std::vector<std::uint32_t>(4, 0xFF7F7F7F)));
  }
  ExpectGiantExtents(
      "PNG", {
                 {"signature then zeros", signature, {}, Refuses, 256 << 10},
                 {"a picture then zeros", withoutEnd, {}, size - 12, 256 << 10},
                 {"a picture, then a chunk claiming 2 GiB", hugeText, {}, size - 12, 256 << 10},
             });
}

TEST(JpegReader, ReadsAsFarAsItsMarkersReach) {
  const Bytes good = MakeJpeg(16, 16, 3, Flat(16, 16, 3));
  const std::int64_t size = static_cast<std::int64_t>(good.size());
  const Segment scan = SegmentsOf(good, 0xDA).front();
  // The scan header alone: 0xFF 0xDA and the length its third and fourth bytes give.
  const Bytes scanHeader = Cut(good, scan.at + 2 + (good[scan.at + 2] << 8 | good[scan.at + 3]));
  Bytes filled = good;
  filled.insert(filled.end() - 2, {0xFF, 0xFF, 0xFF});
  Bytes afterEnd = good;
  afterEnd.insert(afterEnd.end(), {0xFF, 0xD8, 0xFF, 0x42});
  ExpectExtents("JPEG", {
                            {"exact file", good, size},
                            {"bytes after EOI", afterEnd, size},
                            {"fill bytes before EOI", filled, size + 3},
                            {"cut inside the scan", Cut(good, good.size() - 10), Refuses},
                            {"no EOI", Cut(good, good.size() - 2), Refuses},
                            {"start of image then zeros", {0xFF, 0xD8, 0xFF, 0, 0, 0, 0}, Refuses},
                        });
  // Huffman-coded 16 x 16 at 4:4:4 is 12 blocks, whose coded bytes are bounded.
  ExpectGiantExtents("JPEG",
                     {
                         {"start of image then zeros", {0xFF, 0xD8, 0xFF}, {}, Refuses, 256 << 10},
                         {"a scan header then zeros", scanHeader, {}, Refuses, 256 << 10},
                     });
}

// TurboJPEG decodes Huffman codes a fast way when plenty of data lies ahead and a careful way
// near the end, and only the careful one warns of a bad code. So the decoder is given the bytes
// up to EOI only: here a scan of six stuffed 0xFF bytes, all ones, a code no table has, which
// the fast way read as zeros when 2000 bytes followed EOI.
TEST(JpegReader, ReadsAFileAlikeWhateverFollowsIt) {
  Bytes jpeg = MakeJpeg(8, 8, 1, Bytes(64, 0x80));
  const Segment scan = SegmentsOf(jpeg, 0xDA).front();
  std::size_t data = scan.at + 2 + (jpeg[scan.at + 2] << 8 | jpeg[scan.at + 3]);
  Bytes bad(jpeg.begin(), jpeg.begin() + data);
  for (int i = 0; i < 6; ++i) bad.insert(bad.end(), {0xFF, 0x00});
  bad.insert(bad.end(), {0xFF, 0xD9});
  Bytes followed = bad;
  followed.resize(bad.size() + 2000, 0x11);
  ExpectDecodes("bad code alone", bad, Refused());
  ExpectDecodes("bad code with 2000 bytes after EOI", followed, Refused());
}

// The ceiling on a Huffman scan's coded bytes must hold for the busiest blocks an encoder
// writes: noise at the best quality, sequential and progressive.
TEST(JpegReader, ReadsNoiseAtBestQuality) {
  const int side = 64;
  Bytes noise(side * side * 3);
  std::uint32_t state = 12345;
  for (std::uint8_t& b : noise) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  for (const JpegLayout& layout : {JpegLayout(), Progressive()}) {
    Bytes jpeg = MakeJpeg(side, side, 3, noise, layout);
    Picture picture;
    EXPECT_TRUE(DecodePicture(jpeg.data(), jpeg.size(), picture))
        << (layout.progressive ? "progressive" : "sequential") << " noise in " << jpeg.size()
        << " bytes, " << jpeg.size() / (side * side * 3 / 64) << " a block";
  }
}
