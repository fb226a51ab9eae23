// The default font and its text layout: Unifont found through fontconfig and drawn through
// SDL2_ttf, solid glyphs laid out in fixed cells.
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "drawing_internal.h"
#include "log.h"
#include "sjis.h"

namespace {

constexpr int FontSize = 16;          // pixels: the cell height
constexpr int HalfWidthAdvance = 8;   // pixels
constexpr int FullWidthAdvance = 16;  // pixels

// Which pixels of one character are ink; rendered once, then drawn from here every frame.
struct GlyphMask {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> ink;
};

// Where Debian's fonts-unifont puts it: used when fontconfig finds no Unifont.
constexpr const char* UnifontPath = "/usr/share/fonts/opentype/unifont/unifont.otf";
constexpr const char* UnifontFamily = "Unifont";

std::string testFontPath;  // set by the tests: used as it stands, fontconfig not asked
TTF_Font* font = nullptr;
bool weStartedTtf = false;
bool fontFailed = false;  // tried once and logged; not tried again every frame
std::unordered_map<unsigned, GlyphMask> glyphs;

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// fontconfig answers any name with its nearest font, so the answer counts only when its family
// really is Unifont and its file is there to open.
std::string AskFontconfigForUnifont() {
  std::string found;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return found;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(UnifontFamily));
  if (pattern != nullptr) {
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcChar8* family = nullptr;
    FcChar8* file = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(UnifontFamily)) == 0 &&
        access(reinterpret_cast<const char*>(file), R_OK) == 0) {
      found = reinterpret_cast<const char*>(file);
    }
    if (match != nullptr) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  return found;
}

}  // namespace

std::string FindDefaultFontFile() {
  if (!testFontPath.empty()) return testFontPath;
  std::string found = AskFontconfigForUnifont();
  return found.empty() ? UnifontPath : found;
}

namespace {

bool MakeFont() {
  if (font != nullptr) return true;
  if (fontFailed) return false;
  if (TTF_WasInit() == 0) {
    if (TTF_Init() != 0) {
      fontFailed = true;
      WriteKitLog("フォントの初期化に失敗しました：" + std::string(TTF_GetError()));
      return false;
    }
    weStartedTtf = true;
  }
  std::string path = FindDefaultFontFile();
  font = TTF_OpenFont(path.c_str(), FontSize);
  if (font == nullptr) {
    fontFailed = true;
    WriteKitLog("デフォルトフォントの作成に失敗しました：" + path +
                "（Unifont を開けません: " + TTF_GetError() + "）");
    return false;
  }
  // Weight 600 comes out as the bold style; its wider advances are never used for layout.
  TTF_SetFontStyle(font, TTF_STYLE_BOLD);
  return true;
}

GlyphMask RenderGlyph(const char* sjis, int length) {
  GlyphMask mask;
  std::string utf8 = SjisToUtf8(std::string(sjis, static_cast<std::size_t>(length)));
  SDL_Surface* surface = TTF_RenderUTF8_Solid(font, utf8.c_str(), SDL_Color{255, 255, 255, 255});
  if (surface == nullptr) return mask;
  // A solid rendering is 8-bit with palette index 0 as the background.
  if (surface->format->BytesPerPixel == 1 && SDL_LockSurface(surface) == 0) {
    mask.width = surface->w;
    mask.height = surface->h;
    mask.ink.resize(static_cast<std::size_t>(mask.width) * mask.height);
    const auto* rows = static_cast<const std::uint8_t*>(surface->pixels);
    for (int y = 0; y < mask.height; ++y) {
      for (int x = 0; x < mask.width; ++x) {
        mask.ink[static_cast<std::size_t>(y) * mask.width + x] =
            rows[static_cast<std::size_t>(y) * surface->pitch + x] != 0;
      }
    }
    SDL_UnlockSurface(surface);
  }
  SDL_FreeSurface(surface);
  return mask;
}

const GlyphMask& Glyph(const char* sjis, int length) {
  unsigned key = static_cast<unsigned char>(sjis[0]);
  if (length == 2) key = key << 8 | static_cast<unsigned char>(sjis[1]);
  auto found = glyphs.find(key);
  if (found != glyphs.end()) return found->second;
  return glyphs.emplace(key, RenderGlyph(sjis, length)).first->second;
}

void DrawGlyph(const PixelTarget& target, std::int64_t x, std::int64_t y, const GlyphMask& mask,
               std::uint32_t color) {
  PixelRect r = IntersectRects(IntersectRects(RectAt(x, y, mask.width, mask.height), target.clip),
                               RectAt(0, 0, target.width, target.height));
  for (std::int64_t dy = r.top; dy < r.bottom; ++dy) {
    const std::uint8_t* ink = mask.ink.data() + (dy - y) * mask.width;
    std::uint32_t* row = target.pixels + dy * target.pitch;
    for (std::int64_t dx = r.left; dx < r.right; ++dx) {
      if (ink[dx - x] != 0) row[dx] = color;
    }
  }
}

}  // namespace

int PaintTextOnTarget(const PixelTarget& target, int x, int y, const char* text,
                      std::uint32_t color) {
  if (text == nullptr || text[0] == '\0') return 0;
  if (!MakeFont()) return -1;
  std::int64_t cellX = x;
  for (const char* at = text; *at != '\0';) {
    int length = IsLeadByte(static_cast<unsigned char>(*at)) ? 2 : 1;
    // A lead byte cut off by the end of the text is no character at all.
    if (length == 2 && at[1] == '\0') break;
    DrawGlyph(target, cellX, y, Glyph(at, length), color);
    cellX += length == 2 ? FullWidthAdvance : HalfWidthAdvance;
    at += length;
  }
  return 0;
}

void ReleaseDefaultFont() {
  glyphs.clear();
  if (font != nullptr) TTF_CloseFont(font);
  font = nullptr;
  fontFailed = false;
  if (weStartedTtf) TTF_Quit();
  weStartedTtf = false;
}

void SetDefaultFontPathForTesting(const char* path) {
  ReleaseDefaultFont();
  testFontPath = path != nullptr ? path : "";
}
