// The play frame: its 21 steps in their order, which fixes what each step sees of the others.
#include "game.h"

namespace {

// Steps 1 and 18: Escape skips the pump; a closed window quits before anything more is shown.
bool QuitRequested() {
  if (ReadKeyState(KeyCodeEscape) != 0) return true;
  return PumpWindowMessages() == -1;
}

void ClearScreenAndReadMouse(Game& game) {
  PaintBox(0, 0, ScreenWidth, ScreenHeight, game.BlackColor, 1);
  BlitGraph(0, 0, game.FieldGraph, 0);  // opaque: the field's pure green shows as green
  ReadMousePosition(&game.MouseX, &game.MouseY);
}

}  // namespace

FrameOutcome RunPlayFrame(Game& game) {
  if (QuitRequested()) return FrameOutcome::Quit;             // 1
  ReadHammerInput(game);                                      // 2
  TickLargeHammer(game);                                      // 3
  BuildStatusText(game);                                      // 4
  ClearScreenAndReadMouse(game);                              // 5
  TestHammerHits(game);                                       // 6
  DrawPigs(game);                                             // 7
  StepPigs(game);                                             // 8
  DrawRankPicture(game);                                      // 9
  PickTextColor(game);                                        // 10
  MoveAndRecountPigs(game);                                   // 11
  DrawCheese(game);                                           // 12
  DrawHammer(game, false);                                    // 13
  DrawFairy(game);                                            // 14
  DrawHammer(game, true);                                     // 15
  DrawStockIcons(game);                                       // 16
  DrawStatusText(game);                                       // 17
  if (PumpWindowMessages() == -1) return FrameOutcome::Quit;  // 18
  PresentBackScreen();                                        // 19
  WaitMilliseconds(1);
  AdvanceSwing(game);                                     // 20
  if (TickGameOver(game)) return FrameOutcome::GameOver;  // 21
  return FrameOutcome::NextFrame;
}
