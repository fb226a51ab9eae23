// The reader table as a whole: the kit's order, files no reader takes, and the pixel cap.
#include <cstring>

#include "picture_fixtures.h"
#include "picture_reader.h"

TEST(ReaderTable, TriesTheReadersInTheKitsOrder) {
  const char* expected[] = {"BMP", "JPEG", "PNG", "raw BGRA", "TGA", "DDS"};
  int count = 0;
  for (const PictureReader* r = PictureReaders; r->decode != nullptr; ++r, ++count) {
    ASSERT_LT(count, 6);
    EXPECT_STREQ(expected[count], r->name) << "reader " << count;
  }
  EXPECT_EQ(6, count);
}

TEST(ReaderTable, RawBgraOfAnotherDepthFallsThroughToTheLaterReaders) {
  // Not raw BGRA; it ends in a TGA footer, but its first byte, the TGA image ID length, is 'B'
  // (66), and the TGA reader takes only files with an empty ID. So nothing reads it.
  Bytes file = RawBgraHeader(0x08080800, 1, 1);
  file.insert(file.end(), {0x00, 0xFF, 0x00, 0xFF});
  Put32(file, 0);
  Put32(file, 0);
  PutText(file, "TRUEVISION-XFILE.");
  Put8(file, 0);
  ExpectDecodes("BGRA, depth 8.8.8.0, TGA footer", file, Refused());

  // The same pixels behind a TGA header of its own do read, through the TGA reader.
  Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 8, 0x00, 0xFF, 0x00, 0xFF};
  tga.insert(tga.end(), file.end() - 26, file.end());
  ExpectDecodes("TGA with the same footer", tga, Pixels(1, 1, true, {0xFF00FF00}));
}

TEST(ReaderTable, EveryReaderHoldsThePixelCapBeforeAllocating) {
  Bytes raw = RawBgraHeader(0x08080808, 3, 3);
  raw.resize(raw.size() + 36, 0x80);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"PNG", MakePng(3, 3, 3, Bytes(27, 0x80))},
      {"JPEG", MakeJpeg(3, 3, 3, Bytes(27, 0x80))},
      {"raw BGRA", raw},
  };
  std::int64_t saved = PicturePixelCap();
  for (const Case& c : cases) {
    Picture picture;
    PicturePixelCap() = 9;
    EXPECT_TRUE(DecodePicture(c.bytes.data(), c.bytes.size(), picture)) << c.name << " at 9";
    PicturePixelCap() = 8;
    EXPECT_FALSE(DecodePicture(c.bytes.data(), c.bytes.size(), picture)) << c.name << " at 8";
  }
  PicturePixelCap() = saved;
}
