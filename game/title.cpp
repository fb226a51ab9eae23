// The title screen: the title over the field until the left button begins play.
#include "game.h"

namespace {

// The cursor counts as off the screen on its last column and row; it is pulled back to these.
constexpr int LastInsideX = 638;
constexpr int LastInsideY = 478;
constexpr int PullBackLeft = 2;
constexpr int PullBackRight = 608;
constexpr int PullBackTop = 2;
constexpr int PullBackBottom = 478;

// Each pull-back tests what was read, not where an earlier one moved the cursor.
void PullCursorBack(const Game& game) {
  if (game.MouseX < 0) MoveMouseCursor(PullBackLeft, game.MouseY);
  if (game.MouseX > LastInsideX) MoveMouseCursor(PullBackRight, game.MouseY);
  if (game.MouseY < 0) MoveMouseCursor(game.MouseX, PullBackTop);
  if (game.MouseY > LastInsideY) MoveMouseCursor(game.MouseX, PullBackBottom);
}

}  // namespace

TitleOutcome RunTitleScreen(Game& game) {
  for (;;) {
    WaitMilliseconds(1);
    PresentBackScreen();
    PaintBox(0, 0, ScreenWidth, ScreenHeight, game.BlackColor, 1);
    BlitGraph(0, 0, game.FieldGraph, 0);
    BlitGraph(0, 0, game.TitleGraph, 1);
    ReadMousePosition(&game.MouseX, &game.MouseY);
    PullCursorBack(game);
    // Play begins while the button is still down; its release is not waited for.
    if (ReadMouseButtons() & MouseButtonLeft) return TitleOutcome::Play;
    if (ReadKeyState(KeyCodeEscape) != 0) return TitleOutcome::Quit;
    if (PumpWindowMessages() == -1) return TitleOutcome::Quit;
  }
}
