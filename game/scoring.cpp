// Scoring: the status line, the recount of broken-through pigs, the rank picture and game over.
#include "game.h"

namespace {

constexpr int RankCell = 128;    // pixels, each of the four rank pictures
constexpr int RankX = 260;       // pixels
constexpr int RankY = 180;       // pixels
constexpr int RankFrames = 500;  // frames of a full recount before the game ends
constexpr int YellowFrom = 30;   // pigs broken through
constexpr int RedFrom = 40;      // pigs broken through

// The cells run 2, 1, 0, 3 as the hunted count grows.
int RankCellFor(int hunted) {
  if (hunted < 5000) return 2;
  if (hunted < 10000) return 1;
  if (hunted < 20000) return 0;
  return 3;
}

}  // namespace

void BuildStatusText(Game& game) {
  lstrcpyA(game.StrBuf, " 狩った豚");
  ConvertIntToText(game.HuntedCount, game.StrBuf2, 10);
  lstrcatA(game.StrBuf, game.StrBuf2);
  lstrcatA(game.StrBuf, "　突破した豚 ");
  ConvertIntToText(game.BrokenThroughCount, game.StrBuf2, 10);
  lstrcatA(game.StrBuf, game.StrBuf2);
}

void DrawRankPicture(Game& game) {
  if (game.BrokenThroughCount != PigTotal) return;
  DrawSheetCell(RankX, RankY, RankCellFor(game.HuntedCount), RankCell, RankCell, game.RankGraph);
}

void PickTextColor(Game& game) {
  if (game.BrokenThroughCount < YellowFrom)
    game.TextColor = PackScreenColor(255, 255, 255);
  else if (game.BrokenThroughCount < RedFrom)
    game.TextColor = PackScreenColor(255, 255, 0);
  else
    game.TextColor = PackScreenColor(255, 0, 0);
}

void MoveAndRecountPigs(Game& game) {
  game.BrokenThroughCount = 0;
  for (int i = 0; i < game.PigCount; ++i) {
    Pig& pig = game.Pigs[i];
    MoveFlyingPig(pig);
    if (pig.X < 0 || pig.Y > ScreenHeight) game.BrokenThroughCount += 1;
  }
}

void DrawStatusText(Game& game) { PaintText(0, 0, game.StrBuf, game.TextColor, 0); }

bool TickGameOver(Game& game) {
  if (game.BrokenThroughCount != PigTotal) return false;
  game.RankTimer += 1;
  if (game.RankTimer != RankFrames) return false;
  game.RankTimer = 0;
  return true;
}
