// The program's entry: start-up once, then the loop of games, left only through the quit path.
#include "game.h"

namespace {

constexpr int WindowMode = 1;      // an ordinary window on the desktop
constexpr int IconResource = 102;  // the pig icon among the program's resources
constexpr int FullVolume = 10000;  // hundredths of a decibel

int QuitGame(Game& game) {
  HaltSound(game.MusicSound);
  ShutDownLibrary();
  return 0;
}

}  // namespace

int WinMain(void*, void*, char*, int) {
  Game game{};

  ChangeWindowMode(WindowMode);
  if (StartUpLibrary() == -1) return -1;
  SetWindowCaption("HOOFSTORM!");
  SetWindowIconResource(IconResource);
  ShowMouseCursor(0);
  SetKeyColor(0, 255, 0);  // before any picture is loaded, so every graphic leaves out pure green
  game.MusicSound = ReadSoundFile("BGM.mf");
  AdjustSoundVolume(FullVolume, game.MusicSound);
  StartSound(game.MusicSound, PlayLoop, 1);

  for (;;) {
    SetUpGame(game);
    if (RunTitleScreen(game) == TitleOutcome::Quit) return QuitGame(game);
    FrameOutcome outcome;
    do {
      outcome = RunPlayFrame(game);
    } while (outcome == FrameOutcome::NextFrame);
    if (outcome == FrameOutcome::Quit) return QuitGame(game);
  }
}
