// A whole game of the real program: hunting with both hammers, every pig breaking through,
// the rank picture, and the title screen of the next game.
#include <tuple>

#include "game_driver.h"

namespace {

constexpr int HammerW = 74;  // pixels, one hammer cell
constexpr int HammerH = 66;
constexpr int HammerCells = 5;
constexpr int HammerOffset = 20;  // the hammer's corner stands this far left of and above the mouse
constexpr int RankX = 260;        // the rank picture's corner
constexpr int RankY = 180;
constexpr int RankSize = 128;  // pixels
constexpr int RankCells = 4;
constexpr int RankCellNoHits = 2;     // fewer than 5000 hunted
constexpr int StatusLabelCells = 13;  // "　突破した豚 " after the hunted count
constexpr int StockIconStep = 16;     // pixels
constexpr Millis SweepTime(12000);
constexpr Millis GameOverLimit(120000);  // every pig through, then 500 frames, even on a slow box

double HammerMatch(const Screenshot& shot, const Picture& sheet, int mouseX, int mouseY) {
  double best = 0.0;
  for (int cell = 0; cell < HammerCells; ++cell) {
    best = std::max(best, MatchSprite(shot, sheet, cell * HammerW, HammerW, HammerH,
                                      mouseX - HammerOffset, mouseY - HammerOffset)
                              .Fraction());
  }
  return best;
}

// Pixels below the status line in a colour of the walking pig that the field does not have there.
std::vector<std::pair<int, int>> WalkingPigPixels(const Screenshot& shot, const Picture& walking) {
  std::set<std::uint32_t> colours = ColoursOf(walking);
  std::vector<std::pair<int, int>> found;
  if (shot.width != ScreenW) return found;
  for (int y = StatusHeight; y < ScreenH; ++y) {
    for (int x = 0; x < ScreenW; ++x) {
      if (colours.count(shot.At(x, y)) && shot.At(x, y) != FieldAt(x, y)) found.push_back({x, y});
    }
  }
  return found;
}

double RankMatch(const Screenshot& shot, const Picture& rank, int cell) {
  return MatchSprite(shot, rank, cell * RankSize, RankSize, RankSize, RankX, RankY).Fraction();
}

int StatusText(const Screenshot& shot, std::uint32_t colour) {
  return CountColourOverField(shot, colour, 0, 0, ScreenW, StatusHeight);
}

// Reads the broken-through count when it is 100: the hunted count's digits end at the first
// empty cell, 13 label cells follow, then "1", "0", "0" and nothing.
bool ReadsHundredBrokenThrough(const Screenshot& shot, const std::vector<bool>& zero,
                               std::string* why) {
  int cell = StatusHuntedCell;
  while (cell < 20 && CountSet(StatusCellMask(shot, cell)) > 0) ++cell;
  int count = cell + StatusLabelCells;
  std::vector<bool> one = StatusCellMask(shot, count);
  bool ok = CountSet(one) > 0 && one != zero && StatusCellMask(shot, count + 1) == zero &&
            StatusCellMask(shot, count + 2) == zero &&
            CountSet(StatusCellMask(shot, count + 3)) == 0;
  *why = "hunted count of " + std::to_string(cell - StatusHuntedCell) +
         " digits; broken-through count expected as 1,0,0 from cell " + std::to_string(count);
  return ok;
}

}  // namespace

TEST_F(E2eTest, AWholeGameHuntsPigsShowsTheRankAndReturnsToTheTitle) {
  const Picture* walking = AssetPicture("豚歩き.gf");
  const Picture* flying = AssetPicture("豚飛び.gf");
  const Picture* hammer = AssetPicture("ハンマー.gf");
  const Picture* largeHammer = AssetPicture("メガハンマー.gf");
  const Picture* stock = AssetPicture("ミニハンマー.gf");
  const Picture* rank = AssetPicture("RANK.gf");
  ASSERT_TRUE(walking && flying && hammer && largeHammer && stock && rank);
  GameRun run;
  ASSERT_TRUE(StartGame(server, run));
  Window window = WaitForTitleScreen(server, run);
  ASSERT_NE(window, 0u);
  StartPlay(server, run, window, 320, 440);
  Pause(Settle);
  Screenshot start = CaptureGame(server, run);
  SaveArtifact(start, "game-1-start");
  std::vector<bool> zero = StatusCellMask(start, StatusHuntedCell);
  ASSERT_GT(CountSet(zero), 0) << "no hunted count in the status line";

  // The right button calls the larger hammer and takes the leftmost of the three icons.
  HoldButton(server, ButtonRight);
  Pause(Settle);
  Screenshot called = CaptureGame(server, run);
  SaveArtifact(called, "game-2-larger-hammer-called");
  auto icon = [&](int b) {
    return MatchSprite(called, *stock, 0, stock->width, stock->height, ScreenW - StockIconStep * b,
                       0)
        .Fraction();
  };
  EXPECT_EQ(icon(1), 1.0);
  EXPECT_EQ(icon(2), 1.0);
  EXPECT_LT(icon(3), 0.5) << "the third icon should be gone";

  // Swing at the pigs: quick presses, and presses held while the mouse sweeps on.
  bool sawLargeHammer = false, sawFlyingPig = false, huntedSome = false;
  auto sweepEnd = std::chrono::steady_clock::now() + SweepTime;
  for (int round = 0; std::chrono::steady_clock::now() < sweepEnd; ++round) {
    Screenshot shot = CaptureGame(server, run);
    std::vector<std::pair<int, int>> pigs = WalkingPigPixels(shot, *walking);
    int x = 400, y = 100;
    if (!pigs.empty()) {
      // The pig whose pixel this is has its corner within 31 pixels up and left: inside the
      // hit rectangle of either hammer held here.
      std::tie(x, y) = pigs[std::size_t(round) * 7919 % pigs.size()];
    }
    MoveMouse(server, window, x, y);
    if (round % 3 == 2) {
      PressButton(server, ButtonLeft);
      Pause(Millis(100));
      x -= 30;
      y += 15;
      MoveMouse(server, window, x, y);
      Pause(Millis(100));
      Screenshot held = CaptureGame(server, run);
      if (!sawLargeHammer && HammerMatch(held, *largeHammer, x, y) >= 0.6) {
        sawLargeHammer = true;
        SaveArtifact(held, "game-3-larger-hammer-held");
      }
      ReleaseButton(server, ButtonLeft);
    } else {
      HoldButton(server, ButtonLeft, Millis(100));
    }
    for (int look = 0; look < 4; ++look) {
      Pause(Millis(40));
      Screenshot strike = CaptureGame(server, run);
      if (strike.width != ScreenW) continue;
      if (!sawLargeHammer && HammerMatch(strike, *largeHammer, x, y) >= 0.6) {
        sawLargeHammer = true;
        SaveArtifact(strike, "game-3-larger-hammer");
      }
      if (!sawFlyingPig &&
          !FindSprites(strike, *flying, PigCells, SpriteSize, SpriteSize, 0.9, 0, StatusHeight)
               .empty()) {
        sawFlyingPig = true;
        SaveArtifact(strike, "game-4-flying-pigs");
      }
      if (!huntedSome && StatusCellMask(strike, StatusHuntedCell) != zero) {
        huntedSome = true;
        SaveArtifact(strike, "game-5-hunted");
      }
    }
    if (sawLargeHammer && sawFlyingPig && huntedSome && round >= 6) break;
  }
  EXPECT_TRUE(sawLargeHammer) << "no screenshot showed the larger hammer at the mouse";
  EXPECT_TRUE(sawFlyingPig) << "no screenshot showed a flying pig";
  EXPECT_TRUE(huntedSome) << "the hunted count never left 0";

  // Hands off, the mouse outside the window: every pig breaks through.
  MoveMouse(server, window, 700, 540);
  Screenshot yellow, red, ranked;
  PollUntil(
      [&] {
        Screenshot shot = CaptureGame(server, run);
        if (shot.width != ScreenW) return false;
        if (yellow.pixels.empty() && StatusText(shot, Yellow) >= 100) yellow = shot;
        if (red.pixels.empty() && StatusText(shot, Red) >= 100) red = shot;
        if (RankMatch(shot, *rank, RankCellNoHits) < 0.7) return false;
        ranked = shot;
        return true;
      },
      GameOverLimit, Millis(200));
  if (!yellow.pixels.empty()) SaveArtifact(yellow, "game-6-yellow-status");
  if (!red.pixels.empty()) SaveArtifact(red, "game-7-red-status");
  // Pigs that ate one cheese leave it together and may cross the edge in one pig step, so the
  // count can pass 30 to 39 between two screenshots (or in one frame); the yellow itself is
  // pinned frame by frame by the replay tests. When a screenshot caught it, it was exact yellow.
  if (yellow.pixels.empty()) RecordProperty("yellow", "not caught between two screenshots");
  EXPECT_FALSE(red.pixels.empty()) << "the status line never turned red (40 and more)";
  ASSERT_FALSE(ranked.pixels.empty())
      << "no rank picture at (260,180); the game: " << DescribeStatus(run.process);
  SaveArtifact(ranked, "game-8-rank");
  for (int cell = 0; cell < RankCells; ++cell) {
    if (cell == RankCellNoHits) continue;
    EXPECT_LT(RankMatch(ranked, *rank, cell), RankMatch(ranked, *rank, RankCellNoHits))
        << "rank cell " << cell << " fits better than cell 2, the one for under 5000 hunted";
  }
  EXPECT_GE(StatusText(ranked, Red), 100) << "the status line is red at 100 broken through";
  EXPECT_EQ(StatusText(ranked, White) + StatusText(ranked, Yellow), 0);
  std::string why;
  EXPECT_TRUE(ReadsHundredBrokenThrough(ranked, zero, &why)) << why;

  Pause(Millis(1000));
  EXPECT_GE(RankMatch(CaptureGame(server, run), *rank, RankCellNoHits), 0.7)
      << "the rank picture stays for 500 frames, not one second";

  Screenshot title = WaitForScreen(
      server, run, [](const Screenshot& shot) { return ShowsTitleScreen(shot); }, GameOverLimit);
  SaveArtifact(title, "game-9-next-title-screen");
  std::string titleWhy;
  EXPECT_TRUE(ShowsTitleScreen(title, &titleWhy)) << titleWhy;

  SendCloseRequest(server.display, FindProcessWindow(server.display, run.process.pid));
  ExpectExitCode(run, 0);
}
