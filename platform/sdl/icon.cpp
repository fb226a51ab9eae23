// The program's icons, compiled in and looked up by id; icon 102 is the pig of the title bar.
#include <vector>

#include "kit.h"
#include "log.h"
#include "window_side.h"

namespace {

constexpr int IconSide = 32;  // pixels
constexpr int PaletteSize = 256;
// The bitmap info header that the builder writes first and the decoder expects first.
constexpr std::size_t InfoHeaderSize = 40;
constexpr int PigIconId = 102;

// A pink, box-shaped pig seen from the side, its curly tail at the left, its snout at the right.
// '.' is the transparent background, cut away by the mask.
const char* const PigArt[IconSide] = {
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
    ".....................KK.........", "....................KDDK........",
    "....................KDDPK.......", "....KKKKKKKKKKKKKKKKKPPPPK......",
    ".KK.KLLLLLLLLLLLLLLLLLPPPPK.....", "K..KKLPPPPPPPPPPPPPPPPPPPPK.....",
    "K.K.KLPPPPPPPPPPPPPPPPPWEPK.....", ".KKKKPPPPPPPPPPPPPPPPPPEEPKKKK..",
    "....KPPPPPPPPPPPPPPPPPPPPPKDDDK.", "....KPPPPPPPPPPPPPPPPPPPPPKNDNK.",
    "....KPPPPPPPPPPPPPPPPPPPPPKDDDK.", "....KPPPPPPPPPPPPPPPPPPPPPKKKK..",
    "....KPPPPPPPPPPPPPPPPPPPDDK.....", "....KPPPPPPPPPPPPPPPPPPPPPK.....",
    "....KPPPPPPPPPPPPPPPPPPPPPK.....", "....KDPPPPPPPPPPPPPPPPPPPDK.....",
    "....KDDDDDDDDDDDDDDDDDDDDDK.....", "....KKKKKKKKKKKKKKKKKKKKKKK.....",
    ".....KDDK.KDDK.....KDDK.KDDK....", ".....KDDK.KDDK.....KDDK.KDDK....",
    ".....KDDK.KDDK.....KDDK.KDDK....", ".....KKKK.KKKK.....KKKK.KKKK....",
    "................................", "................................",
    "................................", "................................",
};

struct ArtColor {
  char code;
  std::uint8_t red, green, blue;
};

// A code's position in this table is the palette index written into the icon, so '.' is index 0.
constexpr ArtColor PigColors[] = {
    {'.', 0, 0, 0},       {'K', 90, 32, 48}, {'P', 244, 154, 193}, {'L', 251, 200, 220},
    {'D', 216, 106, 154}, {'E', 16, 16, 16}, {'W', 255, 255, 255}, {'N', 128, 48, 80},
};

// A code missing from the table falls back to index 0, and since only '.' sets a mask bit, such a
// pixel would be opaque in the first colour.
int PaletteIndex(char code) {
  for (std::size_t i = 0; i < sizeof PigColors / sizeof PigColors[0]; ++i) {
    if (PigColors[i].code == code) return static_cast<int>(i);
  }
  return 0;
}

void PutLe16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLe32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The icon image as an icon resource holds it: the info header (height doubled for the mask),
// the palette, the colour rows bottom-up, then the mask rows bottom-up, padded to 32 bits.
std::vector<std::uint8_t> BuildPigIcon() {
  // For 32 pixels this gives 1024 palette bytes, 1024 pixel bytes (rows already a multiple of 4)
  // and 4-byte mask rows, so the icon is 40 + 1024 + 1024 + 128 = 2216 bytes.
  constexpr std::size_t paletteBytes = PaletteSize * 4;
  constexpr std::size_t pixelBytes = IconSide * IconSide;
  constexpr std::size_t maskStride = ((IconSide + 31) / 32) * 4;
  // The vector is zero-filled, so palette entries past the table, unset header fields and clear
  // mask bits all stay 0.
  std::vector<std::uint8_t> icon(InfoHeaderSize + paletteBytes + pixelBytes +
                                 maskStride * IconSide);
  PutLe32(icon, 0, InfoHeaderSize);
  PutLe32(icon, 4, IconSide);
  // The height counts the colour and mask images together, and DecodeIconImage halves it.
  PutLe32(icon, 8, IconSide * 2);
  PutLe16(icon, 12, 1);  // planes
  PutLe16(icon, 14, 8);  // bits per pixel
  // The image size is 1024 colour bytes plus 128 mask bytes, 1152.
  PutLe32(icon, 20, static_cast<std::uint32_t>(pixelBytes + maskStride * IconSide));
  // The colour count is the full 256, so the decoder steps over a 1024-byte palette although only
  // the first entries are filled.
  PutLe32(icon, 32, PaletteSize);
  std::size_t palette = InfoHeaderSize;
  for (std::size_t i = 0; i < sizeof PigColors / sizeof PigColors[0]; ++i) {
    // Entries are stored blue, green, red, with the fourth byte left 0.
    icon[palette + i * 4] = PigColors[i].blue;
    icon[palette + i * 4 + 1] = PigColors[i].green;
    icon[palette + i * 4 + 2] = PigColors[i].red;
  }
  std::size_t pixels = palette + paletteBytes;
  std::size_t mask = pixels + pixelBytes;
  for (int y = 0; y < IconSide; ++y) {
    // Art row 0 is the top but the stored image runs bottom-up, so it lands in row 31.
    std::size_t row = static_cast<std::size_t>(IconSide - 1 - y);
    for (int x = 0; x < IconSide; ++x) {
      char code = PigArt[y][x];
      icon[pixels + row * IconSide + x] = static_cast<std::uint8_t>(PaletteIndex(code));
      // A set mask bit means transparent; bits run from the high end, so x = 9 sets 0x40 in byte 1
      // of its row.
      if (code == '.') icon[mask + row * maskStride + x / 8] |= 0x80 >> (x % 8);
    }
  }
  return icon;
}

std::uint32_t Le32(const std::uint8_t* at) {
  // at[3] is widened first because shifting a promoted int left by 24 could reach the sign bit.
  return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

std::uint16_t Le16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

}  // namespace

bool FindIconResource(int id, IconResource* found) {
  // Only the low 16 bits are compared, so 102 and 0x10066 both find the pig.
  if ((id & 0xFFFF) != PigIconId) return false;
  // The icon is built on the first request and kept, so the pointer handed out stays valid.
  static const std::vector<std::uint8_t> pigIcon = BuildPigIcon();
  *found = {pigIcon.data(), pigIcon.size()};
  return true;
}

SDL_Surface* DecodeIconImage(const std::uint8_t* data, std::size_t size) {
  constexpr std::int32_t MaxSide = 256;
  if (data == nullptr || size < InfoHeaderSize) return nullptr;
  std::uint32_t headerSize = Le32(data);
  auto width = static_cast<std::int32_t>(Le32(data + 4));
  auto doubledHeight = static_cast<std::int32_t>(Le32(data + 8));
  std::uint16_t bitCount = Le16(data + 14);
  std::uint32_t compression = Le32(data + 16);
  std::uint32_t colorsUsed = Le32(data + 32);
  // The palette starts right after the header, so a longer header is stepped over, but it must fit
  // inside the data.
  if (headerSize < InfoHeaderSize || headerSize > size) return nullptr;
  // Capping each side at 256 also keeps the offsets below far too small to overflow.
  if (width <= 0 || width > MaxSide || doubledHeight <= 0 || doubledHeight % 2 != 0 ||
      doubledHeight / 2 > MaxSide) {
    return nullptr;
  }
  // Only uncompressed 8-bit palette images are read; a colour count of 0 means the full 256.
  if (bitCount != 8 || compression != 0 || colorsUsed > PaletteSize) return nullptr;
  std::size_t colors = colorsUsed == 0 ? PaletteSize : colorsUsed;
  auto w = static_cast<std::size_t>(width);
  auto h = static_cast<std::size_t>(doubledHeight / 2);
  // Colour rows pad to 4 bytes and mask rows to 32 bits: for width 30 that is 32 bytes and 4
  // bytes.
  std::size_t pixelStride = (w + 3) / 4 * 4;
  std::size_t maskStride = (w + 31) / 32 * 4;
  std::size_t palette = headerSize;
  std::size_t pixels = palette + colors * 4;
  std::size_t mask = pixels + pixelStride * h;
  // Once this holds, every colour and mask byte the loops read lies inside size.
  if (mask + maskStride * h > size) return nullptr;

  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, width, doubledHeight / 2, 32, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return nullptr;
  for (std::size_t y = 0; y < h; ++y) {
    std::size_t row = h - 1 - y;
    auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                 y * static_cast<std::size_t>(surface->pitch));
    for (std::size_t x = 0; x < w; ++x) {
      std::size_t index = data[pixels + row * pixelStride + x];
      bool transparent = (data[mask + row * maskStride + x / 8] & (0x80 >> (x % 8))) != 0;
      std::uint32_t color = 0;
      // An index past the palette gives black, opaque unless the mask cuts it away.
      if (index < colors) {
        const std::uint8_t* entry = data + palette + index * 4;
        color = (static_cast<std::uint32_t>(entry[2]) << 16) | (entry[1] << 8) | entry[0];
      }
      // Transparent pixels become 0, with zero alpha; all others get full alpha.
      out[x] = transparent ? 0 : (0xFF000000 | color);
    }
  }
  return surface;
}

void ApplyWindowIcon() {
  WindowKit& kit = Kit();
  int id = Settings().iconId;
  // Without a window or a requested icon there is nothing to set; the id stays in Settings.
  if (!kit.started || kit.window == nullptr || id == 0) return;
  IconResource resource;
  // An id with no compiled-in icon is passed over without a log line; only a failed decode is
  // logged.
  if (!FindIconResource(id, &resource)) return;
  SDL_Surface* icon = DecodeIconImage(resource.data, resource.size);
  if (icon == nullptr) {
    WriteKitLog("アイコンを読み込めませんでした: " + std::to_string(id));
    return;
  }
  SDL_SetWindowIcon(kit.window, icon);
  SDL_FreeSurface(icon);
}

int SetWindowIconResource(int id) {
  // The id is stored masked to 16 bits even while no window exists yet.
  Settings().iconId = id & 0xFFFF;
  ApplyWindowIcon();
  return 0;
}
