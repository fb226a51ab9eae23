// The icon resources: the pig of icon 102, and the decoder against small and hostile images.
#include <vector>

#include "window_session.h"

namespace {

// Reads a 32-bit pixel: pitch counts bytes, so pitch / 4 is the row length in pixels.
Uint32 PixelAt(SDL_Surface* s, int x, int y) {
  return static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x];
}

// A 2x2 icon image: palette 0 black, 1 red, 2 blue; colour rows bottom-up (each padded to 4
// bytes), then mask rows bottom-up (each padded to 32 bits). The top-left pixel is masked.
std::vector<std::uint8_t> TinyIcon() {
  // Sized for the layout the pig's size check spells out: header, a palette of 256 four-byte
  // entries, two colour rows of 4 bytes and two mask rows of 4 bytes.
  std::vector<std::uint8_t> icon(40 + 256 * 4 + 2 * 4 + 2 * 4, 0);
  icon[0] = 40;
  icon[4] = 2;
  icon[8] = 4;
  icon[12] = 1;
  icon[14] = 8;
  icon[40 + 1 * 4 + 2] = 0xFF;  // red
  icon[40 + 2 * 4 + 0] = 0xFF;  // blue
  // Colour data follows the palette; with rows bottom-up the bottom row sits at +0 and the top row
  // at +4.
  std::size_t pixels = 40 + 256 * 4;
  // bottom row: red, blue; top row: blue, red
  icon[pixels + 0] = 1;
  icon[pixels + 1] = 2;
  icon[pixels + 4] = 2;
  icon[pixels + 5] = 1;
  // The mask follows the two padded colour rows; its top row is its second, at +4.
  std::size_t mask = pixels + 8;
  icon[mask + 4] = 0x80;  // top row, first pixel
  return icon;
}

TEST(IconDecoder, ReadsRowsBottomUpThroughThePaletteWithTheMask) {
  std::vector<std::uint8_t> icon = TinyIcon();
  SDL_Surface* surface = DecodeIconImage(icon.data(), icon.size());
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->w, 2);
  EXPECT_EQ(surface->h, 2);
  // The surface has its top row at y 0, so the stored top row of blue, red comes out as
  // transparent, red, and the bottom row as red, blue.
  EXPECT_EQ(PixelAt(surface, 0, 0) >> 24, 0u) << "masked: transparent";
  EXPECT_EQ(PixelAt(surface, 1, 0), 0xFFFF0000u) << "top right: red";
  EXPECT_EQ(PixelAt(surface, 0, 1), 0xFFFF0000u) << "bottom left: red";
  EXPECT_EQ(PixelAt(surface, 1, 1), 0xFF0000FFu) << "bottom right: blue";
  SDL_FreeSurface(surface);
}

TEST(IconDecoder, RefusesTruncatedAndHostileImages) {
  std::vector<std::uint8_t> good = TinyIcon();
  struct Case {
    const char* name;
    std::size_t keep;
    std::size_t at;
    std::uint8_t value;
  };
  const Case cases[] = {
      {"empty", 0, 0, 0},
      {"half a header", 20, 0, 0},
      {"header only", 40, 0, 0},
      {"palette cut", 40 + 1023, 0, 0},
      {"mask cut", good.size() - 1, 0, 0},
      {"header size beyond the data", good.size(), 1, 0x40},
      {"header size too small", good.size(), 0, 12},
      {"huge width", good.size(), 7, 0x7F},
      {"negative width", good.size(), 7, 0xFF},
      {"odd doubled height", good.size(), 8, 3},
      {"zero height", good.size(), 8, 0},
      {"4 bits per pixel", good.size(), 14, 4},
      {"compressed", good.size(), 16, 1},
      {"palette of 512", good.size(), 33, 2},
  };
  for (const Case& c : cases) {
    // Each case keeps the first keep bytes, then writes value at offset at; at 0 with value 0
    // means truncation alone.
    std::vector<std::uint8_t> bad(good.begin(), good.begin() + static_cast<long>(c.keep));
    if (c.at != 0 || c.value != 0) bad[c.at] = c.value;
    SDL_Surface* surface = DecodeIconImage(bad.data(), bad.size());
    EXPECT_EQ(surface, nullptr) << c.name;
    if (surface != nullptr) SDL_FreeSurface(surface);
  }
  // Null data is refused whatever size is claimed.
  EXPECT_EQ(DecodeIconImage(nullptr, 100), nullptr);
}

TEST(PigIcon, Is32By32WithTheMaskTransparentAndAPinkBody) {
  IconResource resource{};
  ASSERT_TRUE(FindIconResource(102, &resource));
  // header 40, palette 256 x 4, pixels 32 x 32, mask 32 rows x 4 bytes
  EXPECT_EQ(resource.size, 40u + 1024u + 1024u + 128u);
  SDL_Surface* icon = DecodeIconImage(resource.data, resource.size);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->w, 32);
  EXPECT_EQ(icon->h, 32);
  int transparent = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) transparent += (PixelAt(icon, x, y) >> 24) == 0;
  }
  EXPECT_GT(transparent, 100) << "the pig does not fill the square";
  EXPECT_LT(transparent, 32 * 32 - 300) << "the pig is bigger than a few pixels";
  // All four corners lie outside the pig and must be masked.
  for (auto corner : {std::pair{0, 0}, std::pair{31, 0}, std::pair{0, 31}, std::pair{31, 31}}) {
    EXPECT_EQ(PixelAt(icon, corner.first, corner.second) >> 24, 0u)
        << "corner " << corner.first << "," << corner.second;
  }
  Uint32 body = PixelAt(icon, 14, 16);
  Uint32 red = (body >> 16) & 0xFF;
  Uint32 green = (body >> 8) & 0xFF;
  Uint32 blue = body & 0xFF;
  EXPECT_EQ(body >> 24, 0xFFu) << "the body is opaque";
  // A body pixel must be opaque and pink: red at least 200 and the strongest channel, then blue,
  // then green.
  EXPECT_TRUE(red >= 200 && red > blue && blue > green) << std::hex << body << " is not pink";
  SDL_FreeSurface(icon);
}

TEST(PigIcon, LooksUpByTheLow16BitsAndKnowsNoOtherId) {
  IconResource resource{};
  // Only the low 16 bits of the id count: 102 + 0x10000 finds the pig, while 0x10000 reduces to 0
  // and finds nothing.
  EXPECT_TRUE(FindIconResource(102 + 0x10000, &resource));
  for (int id : {0, 1, 101, 103, 0x10000}) EXPECT_FALSE(FindIconResource(id, &resource)) << id;
}

using IconWindowTest = WindowSessionTest;

TEST_F(IconWindowTest, SetWindowIconResourceGivesZeroForKnownAndUnknownIds) {
  // Unknown ids, negatives included, still give 0, and the window keeps running: the pump after
  // them returns 0, not a closed window's -1.
  for (int id : {102, 0, 999, -1}) EXPECT_EQ(SetWindowIconResource(id), 0) << id;
  EXPECT_EQ(PumpWindowMessages(), 0);
}

}  // namespace
