// The whole-screen pictures: the meadow, the title over it and the four rank plates.
#include <algorithm>
#include <cmath>
#include <string>

#include "font.h"
#include "sprites.h"

namespace {

constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 480;

constexpr Rgb GrassDark = 0x3F8A34;
constexpr Rgb GrassLight = 0x7DC152;
constexpr Rgb GrassBlade = 0x2F6E2A;
constexpr Rgb GrassTip = 0xA5D977;
constexpr Rgb PathDark = 0xA7834F;
constexpr Rgb PathLight = 0xD9BB84;
constexpr Rgb Pebble = 0x8C7A66;

// Centre of the dirt path at column x: it runs the way the pigs walk, down to the lower left.
double PathCentre(double x) { return 120 + (640 - x) * 0.5 + 18 * std::sin(x / 70.0); }

double Fractal(double x, double y, int seed) {
  return 0.55 * ValueNoise(x / 48, y / 48, seed) + 0.3 * ValueNoise(x / 16, y / 16, seed + 1) +
         0.15 * ValueNoise(x / 5, y / 5, seed + 2);
}

void PaintFlower(Canvas& c, int x, int y, Rgb petal) {
  PaintGrid(c, x - 2, y - 2, {".p.p.", "ppcpp", ".ppp.", "..s..", ".ss.."},
            {{'p', petal}, {'c', 0xFFD83A}, {'s', GrassBlade}});
}

}  // namespace

Canvas MakeField() {
  Canvas c = MakeCanvas(ScreenWidth, ScreenHeight, GrassDark);
  for (int y = 0; y < ScreenHeight; ++y) {
    for (int x = 0; x < ScreenWidth; ++x) {
      double n = Fractal(x, y, 11);
      Rgb grass = Mix(GrassDark, GrassLight, std::clamp((n - 0.25) * 1.6, 0.0, 1.0));
      double h = Hash01(x, y, 5);
      if (h < 0.06) grass = Shade(grass, 0.82);
      if (h > 0.97) grass = Mix(grass, GrassTip, 0.6);
      double d = std::fabs(y - PathCentre(x)) + 6 * (ValueNoise(x / 9.0, y / 9.0, 21) - 0.5);
      double half = 24;
      if (d < half) {
        Rgb dirt = Mix(PathDark, PathLight, std::clamp(Fractal(x * 2, y * 2, 31) * 1.3, 0.0, 1.0));
        if (Hash01(x, y, 41) < 0.02) dirt = Pebble;
        grass = d > half - 3 ? Mix(dirt, grass, 0.5) : dirt;
      }
      Put(c, x, y, grass);
    }
  }
  // Tufts of taller grass and flowers, kept off the path.
  for (int i = 0; i < 900; ++i) {
    int x = static_cast<int>(Hash01(i, 1, 51) * ScreenWidth);
    int y = static_cast<int>(Hash01(i, 2, 51) * ScreenHeight);
    if (std::fabs(y - PathCentre(x)) < 30) continue;
    for (int k = -1; k <= 1; ++k) {
      Put(c, x + k * 2, y, GrassBlade);
      Put(c, x + k * 2 + k, y - 1, GrassBlade);
      Put(c, x + k * 3, y - 2, Mix(GrassBlade, GrassTip, 0.5));
    }
  }
  const Rgb petals[] = {0xFFFFFF, 0xFFE14D, 0xFF9EC8, 0xB69CFF, 0xFF6F6F};
  for (int i = 0; i < 140; ++i) {
    int x = 4 + static_cast<int>(Hash01(i, 3, 61) * (ScreenWidth - 8));
    int y = 16 + static_cast<int>(Hash01(i, 4, 61) * (ScreenHeight - 20));
    if (std::fabs(y - PathCentre(x)) < 32) continue;
    PaintFlower(c, x, y, petals[static_cast<int>(Hash01(i, 5, 61) * 5)]);
  }
  // The field is drawn opaque; no pixel may read as the key colour.
  for (Rgb& p : c.pixels)
    if (p == KeyGreen) p = 0x00FE00;
  return c;
}

namespace {

constexpr Rgb TitleTop = 0xFFF06A;
constexpr Rgb TitleBottom = 0xFF8A1E;
constexpr Rgb TitleEdge = 0x4A1A08;
constexpr Rgb TitleShadow = 0x2A1006;
constexpr Rgb Marker = 0x010203;  // stands for the face colour until the gradient is laid

// Bold text whose face shades from top to bottom.
void PaintGradientText(Canvas& c, int x, int y, const std::string& text, int scale, Rgb top,
                       Rgb bottom) {
  PaintBoldText(c, x, y, text, scale, Marker, TitleEdge, TitleShadow);
  int h = GlyphHeight * scale;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + TextWidth(text, scale); ++i)
      if (Get(c, i, j) == Marker) Put(c, i, j, Mix(top, bottom, double(j - y) / (h - 1)));
}

void PaintCentredText(Canvas& c, int y, const std::string& text, int scale, Rgb face) {
  PaintBoldText(c, (ScreenWidth - TextWidth(text, scale)) / 2, y, text, scale, face, TitleEdge,
                TitleShadow);
}

}  // namespace

Canvas MakeTitle() {
  Canvas c = MakeCanvas(ScreenWidth, ScreenHeight, KeyGreen);
  const std::string title = "HOOFSTORM!";
  const int scale = 9;
  PaintGradientText(c, (ScreenWidth - TextWidth(title, scale)) / 2, 70, title, scale, TitleTop,
                    TitleBottom);
  PaintCentredText(c, 152, "STOP THE HUNGRY PIGS", 3, 0xFFFFFF);
  // A pig trots towards the cheese, the hammer waits behind it, and one already flies off.
  Stamp(c, Crop(MakeWalkingPigSheet(), 0, 0, CellSize, CellSize), 270, 236, 4);
  Stamp(c, Crop(MakeCheeseSheet(), 0, 0, CellSize, CellSize), 130, 280, 3);
  Stamp(c, Crop(MakeHammerSheet(), HammerCellWidth, 0, HammerCellWidth, HammerCellHeight), 410, 184,
        3);
  Stamp(c, Crop(MakeFlyingPigSheet(), CellSize, 0, CellSize, CellSize), 540, 250, 2);
  PaintCentredText(c, 400, "CLICK TO START", 4, 0xFFFFFF);
  return c;
}

namespace {

struct RankLook {
  std::string letter;
  std::string word;
  Rgb face, rim, shine, ribbon;
};

void PaintRank(Canvas& c, int left, const RankLook& look) {
  const double cx = left + 64, cy = 48;
  // Ribbon tails behind the medal.
  FillTriangle(c, cx - 34, cy + 10, cx - 4, cy + 10, cx - 34, cy + 58, TitleEdge);
  FillTriangle(c, cx + 4, cy + 10, cx + 34, cy + 10, cx + 34, cy + 58, TitleEdge);
  FillTriangle(c, cx - 32, cy + 12, cx - 6, cy + 12, cx - 32, cy + 56, look.ribbon);
  FillTriangle(c, cx + 6, cy + 12, cx + 32, cy + 12, cx + 32, cy + 56, look.ribbon);
  FillEllipse(c, cx, cy, 42, 42, TitleEdge);
  FillEllipse(c, cx, cy, 40, 40, look.rim);
  FillEllipse(c, cx, cy, 33, 33, Shade(look.rim, 0.75));
  FillEllipse(c, cx, cy, 31, 31, look.face);
  FillEllipse(c, cx - 11, cy - 13, 13, 8, Mix(look.face, look.shine, 0.6));
  const int scale = 6;
  PaintBoldText(c, static_cast<int>(cx) - TextWidth(look.letter, scale) / 2,
                static_cast<int>(cy) - GlyphHeight * scale / 2, look.letter, scale, 0xFFFFFF,
                TitleEdge, Shade(look.rim, 0.5));
  // The plate with the word.
  FillRect(c, left + 4, 98, 120, 26, TitleEdge);
  FillRect(c, left + 6, 100, 116, 22, 0xFFF6E0);
  PaintText(c, left + 64 - TextWidth(look.word, 2) / 2, 104, look.word, 2, TitleEdge);
}

}  // namespace

Canvas MakeRankSheet() {
  Canvas c = MakeCanvas(4 * RankCellSize, RankCellSize, KeyGreen);
  // Cells by the game's order of ranks: 0 the second best, 1 the third, 2 the worst, 3 the best.
  const RankLook looks[4] = {
      {"A", "GREAT", 0xE8EEF6, 0x9AA6B8, 0xFFFFFF, 0x3C6CE0},
      {"B", "GOOD", 0xE8A060, 0xA8602A, 0xFFE0C0, 0x38A048},
      {"C", "TRY AGAIN", 0xB8B0A8, 0x7A6E66, 0xFFFFFF, 0x8A7A70},
      {"S", "PIG KING", 0xFFD23C, 0xD08A10, 0xFFFFC0, 0xE0304A},
  };
  for (int cell = 0; cell < 4; ++cell) PaintRank(c, cell * RankCellSize, looks[cell]);
  return c;
}
