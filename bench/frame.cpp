// A play frame's work short of the present's wait, against two full-screen copies and a refresh.
#include <SDL.h>

#include <cstring>
#include <vector>

#include "bench_common.h"
#include "game.h"
#include "kit.h"

// The SDL kit's pieces of the present, as sdl_kit.h and window_side.h declare them; those headers
// name the screen's size as game.h does, so the two cannot meet in one file.
SDL_Surface* GetBackScreen();
SDL_Surface* GetFrontScreen();
void ShowSurface(SDL_Surface* surface);

namespace {

constexpr int FramesPerRun = 5;  // one pig step falls in every five frames
constexpr double RefreshNs = 1e9 / 60.0;
constexpr std::size_t ScreenBytes = 640 * 480 * 4;
// Amid the herd as set-up places it, so that a dozen pigs are struck in every strike frame.
constexpr int MouseX = 450;  // pixels
constexpr int MouseY = 100;  // pixels

// Steps 1 to 18, 20 and 21 of a play frame in their order, from the game's own pieces; step 19
// (the present and the 1-millisecond wait) is the part this leaves out.
void PlayFrameWithoutPresent(Game& game) {
  if (ReadKeyState(KeyCodeEscape) != 0 || PumpWindowMessages() == -1) {
    bench::AssetFolder::Fail("the kit reported a quit");
  }
  ReadHammerInput(game);
  TickLargeHammer(game);
  BuildStatusText(game);
  PaintBox(0, 0, ScreenWidth, ScreenHeight, game.BlackColor, 1);
  BlitGraph(0, 0, game.FieldGraph, 0);
  ReadMousePosition(&game.MouseX, &game.MouseY);
  TestHammerHits(game);
  DrawPigs(game);
  StepPigs(game);
  DrawRankPicture(game);
  PickTextColor(game);
  MoveAndRecountPigs(game);
  DrawCheese(game);
  DrawHammer(game, false);
  DrawFairy(game);
  DrawHammer(game, true);
  DrawStockIcons(game);
  DrawStatusText(game);
  if (PumpWindowMessages() == -1) bench::AssetFolder::Fail("the kit reported a quit");
  AdvanceSwing(game);
  TickGameOver(game);
}

}  // namespace

int main() {
  bench::UseDummyDrivers();
  bench::AssetFolder folder;
  bench::StartKitAsTheGameDoes();

  static Game game{};
  SetUpGame(game);
  MoveMouseCursor(MouseX, MouseY);
  // A swing in its second cell: five frames cover cells 2 to 4, under and over the fairy.
  game.Swinging = 1;
  game.SwingCell = 2;
  game.SwingTick = 0;
  game.HuntedCount = 1234;
  game.BrokenThroughCount = 12;
  // Every run starts from this record, so the pigs neither walk off nor fly away over the runs.
  static Game start;
  start = game;

  std::vector<std::uint8_t> back(ScreenBytes, 1), middle(ScreenBytes, 2), front(ScreenBytes, 3);
  std::vector<bench::Side> sides = {
      {"play frame without the present's wait",
       [&] {
         game = start;
         for (int f = 0; f < FramesPerRun; ++f) PlayFrameWithoutPresent(game);
       }},
      {"two 640x480 32-bit copies",
       [&] {
         std::memcpy(middle.data(), back.data(), ScreenBytes);
         benchmark::ClobberMemory();
         std::memcpy(front.data(), middle.data(), ScreenBytes);
         benchmark::ClobberMemory();
       }},
      // What the present does besides its wait: the upload and show, then the front screen's copy.
      {"the present's own work, without its wait",
       [&] {
         ShowSurface(GetBackScreen());
         std::memcpy(GetFrontScreen()->pixels, GetBackScreen()->pixels,
                     static_cast<std::size_t>(GetBackScreen()->pitch) * ScreenHeight);
       }},
  };
  bench::Measure(sides);
  sides[0].nsPerCall /= FramesPerRun;

  std::printf("Play frame (100 pigs, 21 cheese, a swing with hits, status line; dummy drivers)\n");
  bench::PrintSides(sides);
  bench::PrintRatio("frame / two full-screen copies", sides[0].nsPerCall / sides[1].nsPerCall, 3.0);
  bench::PrintRatio("frame / 60 Hz refresh period", sides[0].nsPerCall / RefreshNs, 0.05, true);
  std::printf("  %-52s %11.2f %%  (no aim)\n", "frame and the present's own work / refresh",
              (sides[0].nsPerCall + sides[2].nsPerCall) / RefreshNs * 100);

  ShutDownLibrary();
  return 0;
}
