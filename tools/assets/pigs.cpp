// The pig's three sprite sheets: walking, eating and flying, four 32 by 32 cells each.
#include <cmath>

#include "sprites.h"

namespace {

constexpr Rgb PigPink = 0xF7A8BC;
constexpr Rgb PigLight = 0xFFD2DE;
constexpr Rgb PigShade = 0xDB7E98;
constexpr Rgb PigSnout = 0xE88AA3;
constexpr Rgb PigDark = 0x6B2238;  // outline and nostrils
constexpr Rgb EyeBlack = 0x1E1018;
constexpr Rgb EyeWhite = 0xFFFFFF;
constexpr Rgb Hoof = 0x8A4B5C;
constexpr Rgb Crumb = 0xFFD23C;
constexpr Rgb StarYellow = 0xFFE640;
constexpr Rgb StarEdge = 0xC88A00;
constexpr Rgb Streak = 0xFFFFFF;

// Where each part of the pig stands in one cell; the pig faces left.
struct PigPose {
  double bodyY = 18;   // centre of the body
  double headX = 8.5;  // centre of the head
  double headY = 15;
  double legSwing[4] = {0, 0, 0, 0};  // front pair, back pair: x shift of each leg's foot
  double legLift[4] = {0, 0, 0, 0};
  bool splayed = false;  // legs thrown out, for the flight
  bool dizzy = false;    // crossed-out eyes
  int tailWag = 0;
};

void PaintLegs(Canvas& c, const PigPose& pose) {
  const double hipX[4] = {11, 15, 21, 25};
  for (int i = 0; i < 4; ++i) {
    double hipY = pose.bodyY + 3;
    double footX = hipX[i] + pose.legSwing[i];
    double footY = pose.bodyY + 10 - pose.legLift[i];
    if (pose.splayed) {
      footX = hipX[i] + (i < 2 ? -3.5 : 3.5) + (i % 2 == 0 ? -1 : 1);
      footY = pose.bodyY + 7;
    }
    FillSegment(c, hipX[i], hipY, footX, footY - 1, 1.5, i % 2 == 0 ? PigShade : PigPink);
    FillRect(c, static_cast<int>(std::floor(footX)) - 1, static_cast<int>(std::floor(footY)) - 1, 3,
             2, Hoof);
  }
}

void PaintTail(Canvas& c, const PigPose& pose) {
  int x = 27, y = static_cast<int>(pose.bodyY) - 4 + pose.tailWag;
  // A curl of single pixels: out, up, back and round.
  const int curl[][2] = {{0, 0}, {1, -1}, {2, -1}, {3, -2}, {3, -3}, {2, -4}, {1, -3}, {2, -2}};
  for (const auto& p : curl) Put(c, x + p[0], y + p[1], PigShade);
}

void PaintHead(Canvas& c, const PigPose& pose) {
  double hx = pose.headX, hy = pose.headY;
  // Ears first, so the head overlaps their base.
  FillTriangle(c, hx + 0.5, hy - 4, hx + 5, hy - 3, hx + 3.5, hy - 9, PigShade);
  FillTriangle(c, hx - 3, hy - 4, hx + 1, hy - 5, hx - 1.5, hy - 9, PigPink);
  // A darker rim sets the head off against the body behind it.
  FillEllipse(c, hx + 0.4, hy + 0.3, 7, 6.5, PigShade);
  FillEllipse(c, hx, hy, 6.2, 5.8, PigPink);
  FillEllipse(c, hx + 0.5, hy - 1.5, 4, 3, PigLight);
  // Snout: a flat disc at the front of the head, two nostrils in it.
  FillEllipse(c, hx - 5.5, hy + 1.5, 3.1, 3.7, PigShade);
  FillEllipse(c, hx - 5.9, hy + 1.5, 2.4, 3, PigSnout);
  Put(c, static_cast<int>(hx - 6), static_cast<int>(hy), PigDark);
  Put(c, static_cast<int>(hx - 6), static_cast<int>(hy + 2), PigDark);
  // Cheek blush under the eye.
  Put(c, static_cast<int>(hx), static_cast<int>(hy + 3), PigSnout);
  Put(c, static_cast<int>(hx + 1), static_cast<int>(hy + 3), PigSnout);
  int ex = static_cast<int>(hx - 2), ey = static_cast<int>(hy - 2);
  if (pose.dizzy) {
    Put(c, ex - 1, ey - 1, EyeBlack);
    Put(c, ex + 1, ey - 1, EyeBlack);
    Put(c, ex, ey, EyeBlack);
    Put(c, ex - 1, ey + 1, EyeBlack);
    Put(c, ex + 1, ey + 1, EyeBlack);
  } else {
    Put(c, ex, ey, EyeBlack);
    Put(c, ex, ey + 1, EyeBlack);
    Put(c, ex + 1, ey, EyeWhite);
  }
}

Canvas PaintPig(const PigPose& pose) {
  Canvas c = MakeCanvas(CellSize, CellSize, KeyGreen);
  PaintLegs(c, pose);
  PaintTail(c, pose);
  FillEllipse(c, 18, pose.bodyY, 10.5, 7.5, PigShade);
  FillEllipse(c, 18, pose.bodyY - 1, 10, 6.3, PigPink);
  FillEllipse(c, 19, pose.bodyY - 3.5, 6, 2.2, PigLight);
  PaintHead(c, pose);
  return c;
}

void PaintStar(Canvas& c, int x, int y) {
  PaintGrid(c, x - 2, y - 2, {"..o..", ".oyo.", "oyyyo", ".oyo.", "..o.."},
            {{'y', StarYellow}, {'o', StarEdge}});
}

}  // namespace

Canvas MakeWalkingPigSheet() {
  Canvas sheet = MakeCanvas(4 * CellSize, CellSize, KeyGreen);
  for (int cell = 0; cell < 4; ++cell) {
    PigPose pose;
    // A trot: diagonal leg pairs swing together, and the body bobs on each stride.
    double swing = (cell == 0) ? 3 : (cell == 2) ? -3 : 0;
    pose.legSwing[0] = -swing;
    pose.legSwing[3] = -swing;
    pose.legSwing[1] = swing;
    pose.legSwing[2] = swing;
    pose.legLift[0] = pose.legLift[3] = (cell == 0) ? 1 : 0;
    pose.legLift[1] = pose.legLift[2] = (cell == 2) ? 1 : 0;
    pose.bodyY = (cell % 2 == 0) ? 15 : 16;
    pose.headY = pose.bodyY - 3;
    pose.tailWag = (cell / 2 == 0) ? 0 : 1;
    Canvas pig = PaintPig(pose);
    Outline(pig, PigDark);
    Stamp(sheet, pig, cell * CellSize, 0);
  }
  return sheet;
}

Canvas MakeEatingPigSheet() {
  Canvas sheet = MakeCanvas(4 * CellSize, CellSize, KeyGreen);
  for (int cell = 0; cell < 4; ++cell) {
    PigPose pose;
    bool chew = cell % 2 == 1;
    pose.headX = 8;
    pose.headY = chew ? 20 : 21;  // nose to the ground, bobbing as it munches
    pose.bodyY = 15;
    pose.tailWag = (cell == 1 || cell == 2) ? 1 : 0;
    Canvas pig = PaintPig(pose);
    Outline(pig, PigDark);
    // Crumbs fly from the snout on the chewing cells.
    if (chew) {
      Put(pig, 1, 27, Crumb);
      Put(pig, 4, 29, Crumb);
      Put(pig, cell == 1 ? 2 : 6, 30, Crumb);
    } else {
      Put(pig, 3, 29, Crumb);
    }
    Stamp(sheet, pig, cell * CellSize, 0);
  }
  return sheet;
}

Canvas MakeFlyingPigSheet() {
  Canvas sheet = MakeCanvas(4 * CellSize, CellSize, KeyGreen);
  PigPose pose;
  pose.splayed = true;
  pose.dizzy = true;
  pose.bodyY = 16;
  pose.headY = 13;
  Canvas pig = PaintPig(pose);
  for (int cell = 0; cell < 4; ++cell) {
    // A whole tumble in four cells, turning clockwise as it flies off to the upper right.
    Canvas turned = Turned(pig, cell * Pi / 2);
    Outline(turned, PigDark);
    // Speed streaks trail to the lower left, stars circle the dizzy head.
    for (int i = 0; i < 3; ++i) {
      int x = 1 + i * 3, y = 30 - i * 3 - (cell % 2);
      Put(turned, x, y, Streak);
      Put(turned, x + 1, y - 1, Streak);
    }
    const int stars[4][2] = {{27, 3}, {4, 4}, {28, 26}, {25, 2}};
    PaintStar(turned, stars[cell][0], stars[cell][1]);
    PaintStar(turned, stars[(cell + 2) % 4][0], stars[(cell + 2) % 4][1]);
    Stamp(sheet, turned, cell * CellSize, 0);
  }
  return sheet;
}
