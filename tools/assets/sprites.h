// The game's pictures, each painted on a canvas by one routine.
#pragma once

#include "canvas.h"

constexpr int CellSize = 32;  // pixels: pig, cheese and fairy cells are square
constexpr int HammerCellWidth = 74;
constexpr int HammerCellHeight = 66;
constexpr int RankCellSize = 128;

Canvas MakeWalkingPigSheet();
Canvas MakeEatingPigSheet();
Canvas MakeFlyingPigSheet();

Canvas MakeCheeseSheet();
Canvas MakeFairySheet();
Canvas MakeHammerSheet();
Canvas MakeLargeHammerSheet();
Canvas MakeStockIcon();

Canvas MakeField();
Canvas MakeTitle();
Canvas MakeRankSheet();
