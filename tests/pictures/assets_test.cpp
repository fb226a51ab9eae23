// The generated pictures the game loads: each decodes, has its sheet's size and its key green.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "picture.h"
#include "sjis.h"

namespace {

// The transparent key colour as 0xRRGGBB, with no alpha byte, because IsKey compares only the low
// 24 bits.
constexpr std::uint32_t KeyGreen = 0x00FF00;

// One expected asset. Width and height are for the whole sheet, and the cell sizes mark out the
// frames along its top row.
struct AssetPicture {
  const char* name;  // UTF-8
  int width;
  int height;
  int cellWidth;  // 0: drawn whole and opaque, so no pixel may be key green
  int cellHeight;
};

// Sizes from the game's sheet geometry: cells side by side in one row from the left edge.
const AssetPicture Pictures[] = {
    {"フィールド00.gf", 640, 480, 0, 0},
    {"タイトル.gf", 640, 480, 640, 480},
    {"フェアリー.gf", 7 * 32, 32, 32, 32},
    {"ハンマー.gf", 5 * 74, 66, 74, 66},
    {"メガハンマー.gf", 5 * 74, 66, 74, 66},
    {"ミニハンマー.gf", 16, 16, 16, 16},  // icons stand 16 pixels apart
    {"豚歩き.gf", 4 * 32, 32, 32, 32},
    {"豚食う.gf", 4 * 32, 32, 32, 32},
    {"豚飛び.gf", 4 * 32, 32, 32, 32},
    {"チーズ.gf", 6 * 32, 32, 32, 32},
    {"RANK.gf", 4 * 128, 128, 128, 128},
};

// HOOFSTORM_ASSET_DIR is pasted in as a string at build time, and the asset name is joined to it
// with a slash.
std::string AssetPath(const char* name) { return std::string(HOOFSTORM_ASSET_DIR) + "/" + name; }

// The alpha byte is masked off, so 0xFF00FF00 and 0x0000FF00 both count as key green, while
// 0xFF00FE00 does not.
bool IsKey(std::uint32_t argb) { return (argb & 0xFFFFFF) == KeyGreen; }

// Pixels are row-major, at index y * width + x. The cast to size_t comes before the multiply, so
// the product is not formed in int. There is no bounds check, so callers must keep x and y inside
// the picture.
std::uint32_t At(const Picture& p, int x, int y) {
  return p.pixels[static_cast<std::size_t>(y) * p.width + x];
}

// The whole file is read into memory. A missing or empty file gives no bytes and returns false
// without calling DecodePicture, and the first test reports that as no reader taking the file.
bool Decode(const char* name, Picture& picture) {
  std::ifstream in(AssetPath(name), std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  return !bytes.empty() && DecodePicture(bytes.data(), bytes.size(), picture);
}

}  // namespace

// The decoded sides and the pixel count must all match the sheet, so a reader that sets the sides
// but fills too few pixels still fails.
TEST(GeneratedPictures, DecodeToTheirSheetSize) {
  for (const AssetPicture& asset : Pictures) {
    Picture picture;
    ASSERT_TRUE(Decode(asset.name, picture)) << asset.name << ": no reader takes it";
    EXPECT_EQ(picture.width, asset.width) << asset.name;
    EXPECT_EQ(picture.height, asset.height) << asset.name;
    EXPECT_EQ(picture.pixels.size(), static_cast<std::size_t>(asset.width) * asset.height)
        << asset.name;
  }
}

// The full UTF-8 path, directory included, is converted to Shift JIS before loading, so the loader
// is exercised with the encoded names rather than UTF-8.
TEST(GeneratedPictures, LoadUnderTheirShiftJisNames) {
  for (const AssetPicture& asset : Pictures) {
    std::shared_ptr<const Picture> picture;
    std::string sjis = Utf8ToSjis(AssetPath(asset.name));
    EXPECT_EQ(LoadPictureFile(sjis.c_str(), picture), PictureLoad::Ok) << asset.name;
  }
}

TEST(GeneratedPictures, SpritesStandOnKeyGreenAndTheFieldHasNone) {
  for (const AssetPicture& asset : Pictures) {
    Picture p;
    ASSERT_TRUE(Decode(asset.name, p)) << asset.name;
    // This guard makes sure the At calls below cannot index past the pixel buffer.
    ASSERT_EQ(p.pixels.size(), static_cast<std::size_t>(asset.width) * asset.height);
    if (asset.cellWidth == 0) {
      int keyPixels = 0;
      for (std::uint32_t argb : p.pixels) keyPixels += IsKey(argb);
      EXPECT_EQ(keyPixels, 0) << asset.name << " would show holes where it is drawn opaque";
      continue;
    }
    // Cells are stepped across the top row, and the loop stops once a whole cell no longer fits.
    // For the fairy sheet, 224 wide with 32-pixel cells, left takes 0, 32 and so on up to 192,
    // giving 7 cells.
    for (int left = 0; left + asset.cellWidth <= p.width; left += asset.cellWidth) {
      const int right = left + asset.cellWidth - 1, bottom = asset.cellHeight - 1;
      const int corners[4][2] = {{left, 0}, {right, 0}, {left, bottom}, {right, bottom}};
      for (const auto& corner : corners) {
        std::uint32_t got = At(p, corner[0], corner[1]);
        EXPECT_TRUE(IsKey(got)) << asset.name << " cell at x " << left << ": corner (" << corner[0]
                                << ", " << corner[1] << ") expected key green, got " << std::hex
                                << got;
      }
      int painted = 0;
      for (int y = 0; y < asset.cellHeight; ++y)
        for (int x = left; x <= right; ++x) painted += !IsKey(At(p, x, y));
      // The integer division sets the minimum. A 32 by 32 cell needs more than 1024 / 50 = 20
      // non-key pixels, and the 16 by 16 hammer icon needs more than 5.
      EXPECT_GT(painted, asset.cellWidth * asset.cellHeight / 50)
          << asset.name << " cell at x " << left << " is (nearly) empty";
    }
  }
}
