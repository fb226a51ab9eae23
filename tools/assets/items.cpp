// The things on the field: cheese, the fairy cursor, both hammers and the larger-hammer icon.
#include <cmath>

#include "sprites.h"

namespace {

constexpr Rgb CheeseTop = 0xFFE36E;
constexpr Rgb CheeseFront = 0xF7C631;
constexpr Rgb CheeseRind = 0xE0A11C;
constexpr Rgb CheeseHole = 0xD0961A;
constexpr Rgb CheeseHoleDeep = 0xB87A10;
constexpr Rgb CheeseEdge = 0x70420C;

// The wedge before any bite: a top face, the cut face towards the viewer and the rind behind.
Canvas PaintWholeCheese() {
  Canvas c = MakeCanvas(CellSize, CellSize, KeyGreen);
  const double tipX = 3, tipY = 18;
  FillTriangle(c, 26, 8, 29, 13, 29, 25, CheeseRind);
  FillTriangle(c, 26, 8, 29, 25, 26, 20, CheeseRind);
  FillTriangle(c, tipX, tipY, 29, 13, 29, 25, CheeseFront);
  FillTriangle(c, tipX, tipY, 29, 25, tipX, 24, CheeseFront);
  FillTriangle(c, tipX, tipY, 26, 8, 29, 13, CheeseTop);
  struct Hole {
    double x, y, rx, ry;
  };
  const Hole holes[] = {{10, 21.5, 2, 1.8}, {17.5, 20.5, 2.8, 2.5}, {24.5, 22, 2.2, 2.4},
                        {20, 12, 2.4, 1.3}, {13, 15.6, 1.8, 1},     {25, 16.5, 1.6, 1.7}};
  for (const Hole& h : holes) {
    FillEllipse(c, h.x, h.y, h.rx, h.ry, CheeseHole);
    FillEllipse(c, h.x + 0.4, h.y + 0.4, h.rx * 0.6, h.ry * 0.6, CheeseHoleDeep);
  }
  return c;
}

}  // namespace

Canvas MakeCheeseSheet() {
  Canvas whole = PaintWholeCheese();
  Canvas sheet = MakeCanvas(6 * CellSize, CellSize, KeyGreen);
  for (int cell = 0; cell < 6; ++cell) {
    Canvas eaten = whole;
    if (cell > 0) {
      // The pigs eat from the tip back to the rind: everything left of the bite line is gone,
      // and round tooth marks scallop the line itself.
      double line = 1 + cell * 4.6;
      FillRect(eaten, 0, 0, static_cast<int>(line), CellSize, KeyGreen);
      for (int k = 0; k < 6; ++k) {
        double y = 6 + k * 4 + (cell % 2) * 2;
        double x = line + 1.5 * (k % 2) - 0.5;
        FillEllipse(eaten, x, y, 2.8, 2.4, KeyGreen);
      }
    }
    Outline(eaten, CheeseEdge);
    Stamp(sheet, eaten, cell * CellSize, 0);
  }
  return sheet;
}

namespace {

constexpr Rgb FairySkin = 0xFFDDC2;
constexpr Rgb FairyHair = 0xFFCC33;
constexpr Rgb FairyDress = 0xFF6FB5;
constexpr Rgb FairyDressLight = 0xFFA8D6;
constexpr Rgb FairyWing = 0xBFF4FF;
constexpr Rgb FairyWingVein = 0x7FD8F0;
constexpr Rgb FairyEdge = 0x4A2460;
constexpr Rgb WandStick = 0xFFFFFF;
constexpr Rgb WandStar = 0xFFF04A;
constexpr Rgb Sparkle = 0xFFFFB0;

}  // namespace

Canvas MakeFairySheet() {
  Canvas sheet = MakeCanvas(7 * CellSize, CellSize, KeyGreen);
  for (int cell = 0; cell < 7; ++cell) {
    Canvas c = MakeCanvas(CellSize, CellSize, KeyGreen);
    // Wings beat once in the seven cells; the body bobs with them.
    double beat = std::cos(2 * Pi * cell / 7.0);
    double bob = beat > 0.3 ? 0 : 1;
    double wingSpan = 5 + 2.5 * beat;
    FillEllipse(c, 21.5 + wingSpan * 0.3, 10 + bob - beat, wingSpan, 4, FairyWing);
    FillEllipse(c, 25, 19 + bob, 5 + 1.5 * beat, 3, FairyWing);
    FillSegment(c, 19, 14 + bob, 23 + wingSpan * 0.6, 9 + bob - beat, 0.4, FairyWingVein);
    // Dress, legs, head and hair.
    FillTriangle(c, 18, 14 + bob, 12, 26 + bob, 24, 26 + bob, FairyDress);
    FillTriangle(c, 18, 16 + bob, 15, 23 + bob, 21, 23 + bob, FairyDressLight);
    FillRect(c, 15, 26 + static_cast<int>(bob), 2, 3, FairySkin);
    FillRect(c, 20, 26 + static_cast<int>(bob), 2, 3, FairySkin);
    FillEllipse(c, 18, 10 + bob, 4, 4, FairySkin);
    FillEllipse(c, 18.5, 7.5 + bob, 4.5, 2.5, FairyHair);
    FillEllipse(c, 22, 10 + bob, 1.5, 3.5, FairyHair);
    Put(c, 16, static_cast<int>(10 + bob), FairyEdge);
    Put(c, 19, static_cast<int>(10 + bob), FairyEdge);
    Put(c, 17, static_cast<int>(12 + bob), 0xE05070);
    // The arm reaches up-left to the wand, whose star marks the cursor point at (1, 1).
    FillSegment(c, 15, 16 + bob, 9, 10, 1, FairySkin);
    Canvas body = c;
    Outline(body, FairyEdge);
    FillSegment(body, 8, 9, 2, 3, 0.5, WandStick);
    PaintGrid(body, 0, 0, {".*.", "***", ".*."}, {{'*', WandStar}});
    Put(body, 1, 1, 0xFFFFFF);
    // Sparkles drift down behind the wand.
    int drift = cell % 7;
    Put(body, 4 + drift / 2, 6 + drift, Sparkle);
    Put(body, 7 + (drift + 3) % 7 / 2, 3 + (drift + 3) % 7, Sparkle);
    Stamp(sheet, body, cell * CellSize, 0);
  }
  return sheet;
}

namespace {

constexpr Rgb Wood = 0xB4753A;
constexpr Rgb WoodLight = 0xD9A066;
constexpr Rgb HammerEdge = 0x2A1A10;
constexpr Rgb Steel = 0x98A2B0;
constexpr Rgb SteelLight = 0xDCE4EE;
constexpr Rgb SteelDark = 0x5E6672;
constexpr Rgb Gold = 0xFFC72E;
constexpr Rgb GoldLight = 0xFFF0A0;
constexpr Rgb GoldDark = 0xC07A08;
constexpr Rgb Whoosh = 0xFFFFFF;
constexpr Rgb Impact = 0xFFE84A;

struct HammerLook {
  double pivotX, pivotY;  // where the grip end of the handle stays through the swing
  double reach;           // pivot to the centre of the head
  double headHalfLength, headHalfWidth;
  double handleRadius;
  Rgb face, light, dark;
  double angles[5];  // handle direction of each cell, radians from pointing right, up negative
};

void PaintHammer(Canvas& c, const HammerLook& look, double angle) {
  double ux = std::cos(angle), uy = std::sin(angle);
  double hx = look.pivotX + look.reach * ux, hy = look.pivotY + look.reach * uy;
  FillSegment(c, look.pivotX, look.pivotY, hx, hy, look.handleRadius, Wood);
  FillSegment(c, look.pivotX - uy * 0.6, look.pivotY + ux * 0.6, hx, hy, look.handleRadius * 0.35,
              WoodLight);
  // The head lies across the handle; its striking face is the end that leads the swing.
  double across = angle + Pi / 2;
  FillTurnedRect(c, hx, hy, look.headHalfLength, look.headHalfWidth, across, look.dark);
  FillTurnedRect(c, hx - ux * 1.2, hy - uy * 1.2, look.headHalfLength - 1.5, look.headHalfWidth - 2,
                 across, look.face);
  FillTurnedRect(c, hx - ux * 3.5, hy - uy * 3.5, look.headHalfLength - 2.5, 1.2, across,
                 look.light);
  double fx = std::cos(across), fy = std::sin(across);
  // Iron bands near both ends make the block read as a mallet's head.
  for (int end = -1; end <= 1; end += 2) {
    double band = end * (look.headHalfLength - 4);
    FillTurnedRect(c, hx + fx * band, hy + fy * band, 1, look.headHalfWidth, across, look.dark);
  }
  FillTurnedRect(c, hx + fx * (look.headHalfLength - 1), hy + fy * (look.headHalfLength - 1), 1.2,
                 look.headHalfWidth - 0.5, across, look.light);
}

// Arcs of air behind the head on the fast cells, a burst where the head lands on the last.
void PaintSwingMarks(Canvas& c, const HammerLook& look, int cell) {
  double reach = look.reach + look.headHalfLength * 0.2;
  if (cell == 2 || cell == 3) {
    for (int k = 0; k < 3; ++k) {
      double r = reach - 5 + k * 5;
      for (double a = look.angles[cell - 1]; a < look.angles[cell] - 0.25; a += 0.02)
        Put(c, static_cast<int>(look.pivotX + r * std::cos(a)),
            static_cast<int>(look.pivotY + r * std::sin(a)), Whoosh);
    }
  }
  if (cell == 4) {
    double angle = look.angles[4] + Pi / 2;
    double hx = look.pivotX + look.reach * std::cos(look.angles[4]);
    double hy = look.pivotY + look.reach * std::sin(look.angles[4]);
    double bx = hx + std::cos(angle) * (look.headHalfLength + 2);
    double by = hy + std::sin(angle) * (look.headHalfLength + 2);
    for (int k = 0; k < 7; ++k) {
      double ray = Pi + k * Pi / 6;
      FillSegment(c, bx + 4 * std::cos(ray), by + 4 * std::sin(ray), bx + 9 * std::cos(ray),
                  by + 9 * std::sin(ray), 0.8, Impact);
    }
  }
}

Canvas PaintHammerSheet(const HammerLook& look) {
  Canvas sheet = MakeCanvas(5 * HammerCellWidth, HammerCellHeight, KeyGreen);
  for (int cell = 0; cell < 5; ++cell) {
    Canvas c = MakeCanvas(HammerCellWidth, HammerCellHeight, KeyGreen);
    PaintHammer(c, look, look.angles[cell]);
    Outline(c, HammerEdge);
    PaintSwingMarks(c, look, cell);
    Stamp(sheet, c, cell * HammerCellWidth, 0);
  }
  return sheet;
}

double Degrees(double d) { return d * Pi / 180; }

}  // namespace

Canvas MakeHammerSheet() {
  HammerLook look{26, 46, 34, 12, 7.5, 2.2, Steel, SteelLight, SteelDark, {}};
  const double angles[5] = {-105, -80, -50, -20, 5};
  for (int i = 0; i < 5; ++i) look.angles[i] = Degrees(angles[i]);
  return PaintHammerSheet(look);
}

Canvas MakeLargeHammerSheet() {
  HammerLook look{23, 48, 31, 17, 11, 3, Gold, GoldLight, GoldDark, {}};
  const double angles[5] = {-95, -72, -45, -18, -3};
  for (int i = 0; i < 5; ++i) look.angles[i] = Degrees(angles[i]);
  return PaintHammerSheet(look);
}

Canvas MakeStockIcon() {
  Canvas c = MakeCanvas(16, 16, KeyGreen);
  FillSegment(c, 13, 13, 6.5, 6.5, 1.2, Wood);
  FillTurnedRect(c, 5.5, 5.5, 5, 3, Degrees(-45), GoldDark);
  FillTurnedRect(c, 5, 5, 4.2, 2, Degrees(-45), Gold);
  Put(c, 3, 5, GoldLight);
  Put(c, 4, 4, GoldLight);
  Outline(c, HammerEdge);
  return c;
}
