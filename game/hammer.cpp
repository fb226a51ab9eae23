// The hammer and the larger hammer: input, countdown, hit test, drawing and the swing's advance.
#include "game.h"

namespace {

constexpr int LargeHammerRequest = 1002;  // frames on the countdown at a request
constexpr int LargeHammerSpent = 2;       // where the countdown rests once a use has run out
constexpr int HammerCellWidth = 74;       // pixels
constexpr int HammerCellHeight = 66;      // pixels
constexpr int HammerOffset = 20;          // pixels left of and above the mouse
constexpr int StrikeCells = 5;            // cells 0 to 4; 1 to 4 strike
constexpr int FramesPerCell = 2;
constexpr int HitsStopAt = 50;  // pigs broken through at the previous recount

}  // namespace

void ReadHammerInput(Game& game) {
  // Each test reads the buttons; no message is handled between them, so they agree.
  if ((ReadMouseButtons() & MouseButtonLeft) && game.SwingCell == 0) {
    game.Swinging = 1;
    game.SwingCell = 0;
    game.SwingTick = 0;
  }
  // The stock is not tested: once the last use has run out the countdown rests at 2.
  if ((ReadMouseButtons() & MouseButtonRight) && game.SwingCell == 0 &&
      game.LargeHammerTimer == 0) {
    game.LargeHammerTimer = LargeHammerRequest;
    game.LargeHammerStock -= 1;
  }
}

void TickLargeHammer(Game& game) {
  if (game.LargeHammerTimer > LargeHammerSpent) {
    game.LargeHammerActive = 1;
    game.LargeHammerTimer -= 1;
  } else {
    game.LargeHammerActive = 0;
    if (game.LargeHammerStock != 0) game.LargeHammerTimer = 0;
  }
}

void TestHammerHits(Game& game) {
  if (game.Swinging != 1 || game.SwingCell <= 0 || game.BrokenThroughCount >= HitsStopAt) return;
  int u = game.LargeHammerActive + 1;
  game.HitLeft = game.MouseX - 40 * u;
  game.HitTop = game.MouseY - 40 * u;
  game.HitRight = game.MouseX + 60 * u;
  game.HitBottom = game.MouseY + 25 * u;
  // Every state is hit, a flying pig too: it counts again on every strike frame it stays inside.
  for (int i = 0; i < game.PigCount; ++i) {
    Pig& pig = game.Pigs[i];
    if (game.HitLeft < pig.X && pig.X < game.HitRight && game.HitTop < pig.Y &&
        pig.Y < game.HitBottom) {
      pig.State = PigFlying;
      StartSound(pig.SquealSound, PlayBackground, 1);
      game.HuntedCount += 1;
    }
  }
}

void DrawHammer(Game& game, bool overFairy) {
  if (game.Swinging != 1 || (game.SwingCell == StrikeCells - 1) != overFairy) return;
  DrawSheetCell(game.MouseX - HammerOffset, game.MouseY - HammerOffset, game.SwingCell,
                HammerCellWidth, HammerCellHeight, game.HammerGraphs[game.LargeHammerActive]);
}

void AdvanceSwing(Game& game) {
  if (game.Swinging == 1 && game.SwingTick == 0 && game.SwingCell == 0)
    StartSound(game.SwordSound, PlayBackground, 1);
  if (game.Swinging != 1) return;
  game.SwingTick += 1;
  if (game.SwingTick < FramesPerCell) return;
  game.SwingTick = 0;
  game.SwingCell += 1;
  if (game.SwingCell < StrikeCells) return;
  game.SwingCell = 0;
  // A button held at the end of a swing opens the next one at once.
  if (!(ReadMouseButtons() & MouseButtonLeft)) game.Swinging = 0;
}
