// The real program in play: what the first frames show, and standing still without the focus.
#include <algorithm>
#include <cstdint>

#include "game_driver.h"

namespace {

constexpr int MouseX = 560;  // where the tests hold the mouse: clear of cheese and status line
constexpr int MouseY = 400;
constexpr int CheeseCount = 21;
constexpr int FairyCells = 7;
constexpr int StatusBrokenCell = 23;  // then one digit and "　突破した豚 ", 13 cells
constexpr int StockIconRight = 640;   // the icons stand leftwards from here, 16 pixels apart
constexpr int StockIconStep = 16;

// The cheese as set up: cheese c at (20c + 20, 10c + 165), whole (cell 0), higher index on top.
// The index of the cheese whose pixel shows at (x, y), with that pixel; -1 where none does.
int TopCheeseAt(const Picture& cheese, int x, int y, std::uint32_t& colour) {
  for (int c = CheeseCount - 1; c >= 0; --c) {
    int dx = x - (20 * c + 20), dy = y - (10 * c + 165);
    if (dx < 0 || dy < 0 || dx >= SpriteSize || dy >= SpriteSize) continue;
    colour = PixelOf(cheese, dx, dy);
    if (colour != KeyGreen) return c;
  }
  return -1;
}

// Of the pixels whose top cheese is `only` (any cheese when -1), how many show its pixel.
SpriteMatch MatchWholeCheese(const Screenshot& shot, const Picture& cheese, int only = -1) {
  SpriteMatch match;
  for (int y = 0; y < ScreenH; ++y) {
    for (int x = 0; x < ScreenW; ++x) {
      std::uint32_t expected = 0;
      int c = TopCheeseAt(cheese, x, y, expected);
      if (c < 0 || (only >= 0 && c != only)) continue;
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

  EXPECT_GE(CountColourOverField(shot, White, 0, 0, 200, StatusHeight), 100)
      << "status line in white";
  EXPECT_EQ(CountColourOverField(shot, Yellow, 0, 0, ScreenW, StatusHeight) +
                CountColourOverField(shot, Red, 0, 0, ScreenW, StatusHeight),
            0);
  std::vector<bool> hunted = StatusCellMask(shot, StatusHuntedCell);
  std::vector<bool> broken = StatusCellMask(shot, StatusBrokenCell);
  EXPECT_GT(CountSet(hunted), 0) << "a digit where the hunted count stands";
  EXPECT_EQ(hunted, broken) << "both counts read 0 at the start";

  SpriteMatch cheeseShown = MatchWholeCheese(shot, *cheese);
  EXPECT_GT(cheeseShown.visible, 0);
  EXPECT_EQ(cheeseShown.matching, cheeseShown.visible) << "the line of whole cheese";
  SpriteMatch firstCheese = MatchWholeCheese(shot, *cheese, 0);
  EXPECT_GT(firstCheese.visible, 0);
  EXPECT_EQ(firstCheese.matching, firstCheese.visible) << "cheese 0 at (20,165)";

  std::vector<FoundSprite> fairies = FindSprites(shot, *fairy, FairyCells, SpriteSize, SpriteSize,
                                                 1.0, MouseX, MouseY, MouseX + 1, MouseY + 1);
  EXPECT_EQ(fairies.size(), 1u) << "one fairy with its corner at the mouse";

  // Placed on the line x - 2y = 340 (or 341) and walked 4 left and 2 down a step, every pig's
  // corner stays on one line; what differs from the field below the status line, but for the
  // cheese and the fairy, lies in the band those corners' sprites sweep (x - 2y over 32 + 64),
  // and shows the walking pig's own colours.
  std::set<std::uint32_t> pigColours = ColoursOf(*walking);
  int lowest = 1 << 20, highest = -(1 << 20), pigPixels = 0, foreign = 0;
  for (int y = StatusHeight; y < ScreenH; ++y) {
    for (int x = 0; x < ScreenW; ++x) {
      bool fairyBox =
          x >= MouseX && x < MouseX + SpriteSize && y >= MouseY && y < MouseY + SpriteSize;
      std::uint32_t cheesePixel = 0;
      if (fairyBox || shot.At(x, y) == FieldAt(x, y) ||
          TopCheeseAt(*cheese, x, y, cheesePixel) >= 0) {
        continue;
      }
      ++pigPixels;
      foreign += !pigColours.count(shot.At(x, y));
      lowest = std::min(lowest, x - 2 * y);
      highest = std::max(highest, x - 2 * y);
    }
  }
  EXPECT_GE(pigPixels, 1000) << "pigs on the field";
  EXPECT_EQ(foreign, 0) << "pixels that are neither field, cheese, fairy nor walking pig";
  EXPECT_LE(highest - lowest, SpriteSize + 2 * SpriteSize)
      << "pig pixels off the one line: x - 2y from " << lowest << " to " << highest;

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

namespace {

// A screenshot of a window showing the screen at twice its size, brought back to the screen's
// own pixels: screen pixel (x, y) is the 2 by 2 block at (2x, 2y). Blocks whose four pixels
// differ are counted: a clean doubling has none.
Screenshot HalveDoubled(const Screenshot& doubled, int& unevenBlocks) {
  Screenshot half;
  half.width = doubled.width / 2;
  half.height = doubled.height / 2;
  unevenBlocks = 0;
  for (int y = 0; y < half.height; ++y) {
    for (int x = 0; x < half.width; ++x) {
      std::uint32_t p = doubled.At(2 * x, 2 * y);
      unevenBlocks += doubled.At(2 * x + 1, 2 * y) != p || doubled.At(2 * x, 2 * y + 1) != p ||
                      doubled.At(2 * x + 1, 2 * y + 1) != p;
      half.pixels.push_back(p);
    }
  }
  return half;
}

class LargeDesktopTest : public E2eTest {
 protected:
  // Room for a 1280x960 window wholly on the screen, as screenshots need.
  LargeDesktopTest() { screenSize = "1600x1200x24"; }

  void ForceWindowSize(Window window, int width, int height) {
    EXPECT_TRUE(RunXdotool(server, {"windowmove", std::to_string(window), "0", "0"}));
    EXPECT_TRUE(RunXdotool(server, {"windowsize", std::to_string(window), std::to_string(width),
                                    std::to_string(height)}));
  }
};

}  // namespace

// A window manager that forces the window to twice the screen's size: the picture doubles, and
// the fairy is drawn under the pointer, at window (400, 300), which is screen pixel (200, 150).
TEST_F(LargeDesktopTest, AWindowForcedToTwiceTheSizeKeepsTheFairyUnderThePointer) {
  const Picture* fairy = AssetPicture("フェアリー.gf");
  ASSERT_TRUE(fairy);
  GameRun run;
  ASSERT_TRUE(StartGame(server, run));
  Window window = WaitForTitleScreen(server, run);
  ASSERT_NE(window, 0u);
  ForceWindowSize(window, 1280, 960);

  int uneven = 0;
  std::string why;
  Screenshot title = WaitForScreen(
      server, run,
      [&](const Screenshot& shot) {
        return shot.width == 1280 && shot.height == 960 &&
               ShowsTitleScreen(HalveDoubled(shot, uneven), &why);
      },
      WindowLimit);
  SaveArtifact(title, "window-1280x960-title");
  ASSERT_EQ(title.width, 1280) << "the window was not resized";
  EXPECT_TRUE(ShowsTitleScreen(HalveDoubled(title, uneven), &why)) << why;
  EXPECT_EQ(uneven, 0) << "the title is not a clean doubling of the screen";

  MoveMouse(server, window, 400, 300);
  HoldButton(server, ButtonLeft);
  Screenshot shot = WaitForScreen(
      server, run,
      [&](const Screenshot& s) {
        return s.width == 1280 && ShowsStatusLine(HalveDoubled(s, uneven));
      },
      WindowLimit);
  ASSERT_TRUE(shot.width == 1280 && ShowsStatusLine(HalveDoubled(shot, uneven)))
      << "play did not begin";
  Pause(Settle);  // the swing the starting press opened is over by now
  shot = CaptureGame(server, run);
  SaveArtifact(shot, "window-1280x960-play");
  ASSERT_EQ(shot.width, 1280);
  Screenshot screen = HalveDoubled(shot, uneven);
  EXPECT_EQ(uneven, 0) << "the play picture is not a clean doubling of the screen";
  std::vector<FoundSprite> fairies =
      FindSprites(screen, *fairy, FairyCells, SpriteSize, SpriteSize, 1.0, 0, 0, ScreenW, ScreenH);
  ASSERT_EQ(fairies.size(), 1u) << "one whole fairy on the screen";
  EXPECT_TRUE(fairies[0].x == 200 && fairies[0].y == 150)
      << "the fairy's corner is at screen (" << fairies[0].x << ", " << fairies[0].y
      << "), window (" << 2 * fairies[0].x << ", " << 2 * fairies[0].y
      << "), not under the pointer at window (400, 300)";

  // Forced to a wider shape, the picture stands centred between black bars: 720 high, so
  // 960 wide, at x 160.
  ForceWindowSize(window, 1280, 720);
  Screenshot wide = WaitForScreen(
      server, run, [&](const Screenshot& s) { return s.width == 1280 && s.height == 720; },
      WindowLimit);
  Pause(Settle);
  wide = CaptureGame(server, run);
  SaveArtifact(wide, "window-1280x720-play");
  ASSERT_TRUE(wide.width == 1280 && wide.height == 720);
  int barPixels = 0, blackInPicture = 0;
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 1280; ++x) {
      bool bar = x < 160 || x >= 1120;
      if (bar) barPixels += wide.At(x, y) != 0;
    }
  }
  for (int x = 160; x < 1120; ++x) {
    bool anyColour = false;
    for (int y = 0; y < 720 && !anyColour; ++y) anyColour = wide.At(x, y) != 0;
    blackInPicture += !anyColour;
  }
  EXPECT_EQ(barPixels, 0) << "bar pixels that are not black";
  EXPECT_EQ(blackInPicture, 0) << "columns of the picture with nothing drawn";
  PressEscape(server);
  ExpectExitCode(run, 0);
}
