// The real program in play: what the first frames show, and standing still without the focus.
#include <algorithm>

#include "game_driver.h"

namespace {

constexpr int MouseX = 560;  // where the tests hold the mouse: clear of cheese and status line
constexpr int MouseY = 400;
constexpr int CheeseCount = 21;
constexpr int SpriteSize = 32;  // pixels, pigs, cheese and fairy cells
constexpr int FairyCells = 7;
constexpr int PigCells = 4;
constexpr int StatusHuntedCell = 9;   // " 狩った豚" is 9 half-width cells
constexpr int StatusBrokenCell = 23;  // then one digit and "　突破した豚 ", 13 cells
constexpr int StockIconRight = 640;   // the icons stand leftwards from here, 16 pixels apart
constexpr int StockIconStep = 16;

// The cheese as set up: cheese c at (20c + 20, 10c + 165), whole (cell 0), higher index on top.
// Returns how many of the pixels the top cheese covers show exactly that cheese's pixel.
SpriteMatch MatchWholeCheese(const Screenshot& shot, const Picture& cheese) {
  SpriteMatch match;
  for (int y = 0; y < ScreenH; ++y) {
    for (int x = 0; x < ScreenW; ++x) {
      std::uint32_t expected = KeyGreen;
      for (int c = CheeseCount - 1; c >= 0 && expected == KeyGreen; --c) {
        expected = PixelOf(cheese, x - (20 * c + 20), y - (10 * c + 165));
      }
      if (expected == KeyGreen) continue;
      ++match.visible;
      match.matching += shot.At(x, y) == expected;
    }
  }
  return match;
}

}  // namespace

TEST_F(E2eTest, PlayShowsStatusLinePigsCheeseAndFairy) {
  const Picture* cheese = AssetPicture("チーズ.gf");
  const Picture* fairy = AssetPicture("フェアリー.gf");
  const Picture* walking = AssetPicture("豚歩き.gf");
  const Picture* stock = AssetPicture("ミニハンマー.gf");
  ASSERT_TRUE(cheese && fairy && walking && stock);
  GameRun run;
  ASSERT_TRUE(StartGame(server, run));
  Window window = WaitForTitleScreen(server, run);
  ASSERT_NE(window, 0u);
  StartPlay(server, run, window, MouseX, MouseY);
  Pause(Settle);  // the swing the starting press opened is over by now
  Screenshot shot = CaptureGame(server, run);
  SaveArtifact(shot, "play-first-second");
  ASSERT_EQ(shot.width, ScreenW);

  EXPECT_GE(CountColourOverField(shot, White, 0, 0, 200, 16), 100) << "status line in white";
  EXPECT_EQ(CountColourOverField(shot, Yellow, 0, 0, ScreenW, 16) +
                CountColourOverField(shot, Red, 0, 0, ScreenW, 16),
            0);
  std::vector<bool> hunted = StatusCellMask(shot, StatusHuntedCell);
  std::vector<bool> broken = StatusCellMask(shot, StatusBrokenCell);
  EXPECT_GT(CountSet(hunted), 0) << "a digit where the hunted count stands";
  EXPECT_EQ(hunted, broken) << "both counts read 0 at the start";

  SpriteMatch cheeseShown = MatchWholeCheese(shot, *cheese);
  EXPECT_GT(cheeseShown.visible, 0);
  EXPECT_EQ(cheeseShown.matching, cheeseShown.visible) << "the line of whole cheese";
  EXPECT_EQ(MatchSprite(shot, *cheese, 0, 20, 10, 20, 165).Fraction(), 1.0)
      << "cheese 0's corner at (20,165), not covered by cheese 1";

  std::vector<FoundSprite> fairies =
      FindSprites(shot, *fairy, FairyCells, SpriteSize, SpriteSize, 1.0, MouseX, MouseY,
                  MouseX + SpriteSize, MouseY + SpriteSize);
  EXPECT_EQ(fairies.size(), 1u) << "one fairy with its corner at the mouse";

  std::vector<FoundSprite> pigs =
      FindSprites(shot, *walking, PigCells, SpriteSize, SpriteSize, 1.0, 0, 16);
  ASSERT_FALSE(pigs.empty()) << "no walking pig shows whole";
  auto [low, high] = std::minmax_element(
      pigs.begin(), pigs.end(), [](auto& a, auto& b) { return a.x - 2 * a.y < b.x - 2 * b.y; });
  EXPECT_LE((high->x - 2 * high->y) - (low->x - 2 * low->y), 1)
      << "placed on the line x - 2y = 340 and walked 4 left, 2 down a step, every pig stays on "
         "one line: found "
      << pigs.size() << " pigs, x-2y from " << low->x - 2 * low->y << " to "
      << high->x - 2 * high->y;
  EXPECT_TRUE(std::all_of(pigs.begin(), pigs.end(), [&](auto& p) {
    return p.cell == pigs.front().cell;
  })) << "every pig shows the same cell";

  for (int b = 1; b <= 3; ++b) {
    EXPECT_EQ(MatchSprite(shot, *stock, 0, stock->width, stock->height,
                          StockIconRight - StockIconStep * b, 0)
                  .Fraction(),
              1.0)
        << "larger-hammer icon " << b;
  }
  EXPECT_EQ(CountUnkeyedGreen(shot), 0) << "pure green of a sprite was drawn";

  PressEscape(server);
  ExpectExitCode(run, 0);
}

TEST_F(E2eTest, WithoutTheFocusNothingMovesAndItGoesOnWhenTheFocusComesBack) {
  GameRun run;
  ASSERT_TRUE(StartGame(server, run));
  Window window = WaitForTitleScreen(server, run);
  ASSERT_NE(window, 0u);
  StartPlay(server, run, window, MouseX, MouseY);
  Window other = CreateOtherWindow(server.display);

  ASSERT_TRUE(RunXdotool(server, {"windowfocus", std::to_string(other)}));
  Pause(Settle);
  Screenshot first = CaptureGame(server, run);
  Pause(Millis(1000));
  Screenshot second = CaptureGame(server, run);
  SaveArtifact(second, "play-without-focus");
  ASSERT_EQ(first.width, ScreenW);
  ASSERT_EQ(second.width, ScreenW);
  long moved = 0;
  for (std::size_t i = 0; i < first.pixels.size(); ++i)
    moved += first.pixels[i] != second.pixels[i];
  EXPECT_EQ(moved, 0) << "pixels changed a second apart while the window had no focus";
  EXPECT_TRUE(IsRunning(run.process)) << DescribeStatus(run.process);

  ASSERT_TRUE(RunXdotool(server, {"windowfocus", std::to_string(window)}));
  Screenshot after = WaitForScreen(
      server, run, [&](const Screenshot& shot) { return shot.pixels != second.pixels; },
      WindowLimit);
  EXPECT_NE(after.pixels, second.pixels) << "play did not go on with the focus back";
  PressEscape(server);
  ExpectExitCode(run, 0);
}
