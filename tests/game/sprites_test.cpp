// Sprite drawing: the pigs' depth order, their cells, the fairy cursor and the stock icons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/replay_helpers.h"

using namespace replay;

namespace {

std::string S(long long v) { return std::to_string(v); }

// Where in frame t's pig drawing pig i comes, -1 when it is not drawn.
int DrawIndex(const Trace& run, long long t, int pig) {
  int index = 0;
  for (const Call& c : Select(run.calls, "BlitGraphPart", t)) {
    int g = c.Arg(6);
    if (g < 5 || g >= 305) continue;
    if ((g - 5) / 3 == pig) return index;
    ++index;
  }
  return -1;
}

}  // namespace

TEST(Sprites, DepthOrderOfPigsAtTheirPlaces) {
  // Placed pigs lie on one line, so the cases come from the draws: two pigs on one spot (equal
  // counts: the lower index first), and a pig one pixel right of and below another (drawn
  // later whatever the indices: r = 2k + 2 gives (342 + 2k, k + 1), r = 2k + 1 (341 + 2k, k)).
  struct Found {
    const char* name;
    std::uint32_t seed = 0;
    int under = -1, over = -1;
  };
  Found same{"same spot"}, diagonal{"one right and below, lower index"};
  for (std::uint32_t s = 1; s < 200 && (same.seed == 0 || diagonal.seed == 0); ++s) {
    std::vector<int> d = Draws(s, kPigs);
    for (int i = 0; i < kPigs; ++i)
      for (int j = i + 1; j < kPigs; ++j) {
        if (same.seed == 0 && d[i] == d[j]) same = {same.name, s, i, j};
        // The lower-right pig has the lower index i.
        if (diagonal.seed == 0 && d[i] % 2 == 0 && d[i] > 0 && d[j] == d[i] - 1)
          diagonal = {diagonal.name, s, j, i};
      }
  }
  for (const Found& tc : {same, diagonal}) {
    ASSERT_NE(tc.seed, 0u) << tc.name;
    Trace run = RunScript(ClickScript(tc.seed, 1));
    int under = DrawIndex(run, 1, tc.under), over = DrawIndex(run, 1, tc.over);
    std::vector<int> d = Draws(tc.seed, kPigs);
    EXPECT_LT(under, over) << tc.name << ": seed " << tc.seed << ", pig " << tc.under << " at ("
                           << Placement(d[tc.under]).x << ", " << Placement(d[tc.under]).y
                           << ") drawn #" << under << ", pig " << tc.over << " at ("
                           << Placement(d[tc.over]).x << ", " << Placement(d[tc.over]).y
                           << ") drawn #" << over;
  }
}

TEST(Sprites, PigCellAndFirstStrideFollowThePigStep) {
  // Pig 0 of seed 1 walks clear of every cheese in these frames: steps in frames 5, 10, 15
  // and 20, each 4 left and 2 down, and the cell one on from the frame after each step.
  const Spot start = Placement(Draws(1, 1)[0]);
  Trace run = RunScript(ClickScript(1, 21));
  std::string expected, got;
  for (int f = 1; f <= 21; ++f) {
    int steps = (f - 1) / 5;
    expected += "frame " + S(f) + ": (" + S(start.x - 4 * steps) + ", " + S(start.y + 2 * steps) +
                ") srcX " + S((steps % 4) * 32) + " sheet 5\n";
    for (const Call& c : Select(run.calls, "BlitGraphPart", f))
      if (c.Arg(6) >= 5 && c.Arg(6) <= 7)
        got += "frame " + S(f) + ": (" + c.args[0] + ", " + c.args[1] + ") srcX " + c.args[2] +
               " sheet " + c.args[6] + "\n";
  }
  EXPECT_EQ(expected, got);
}

TEST(Sprites, FairyRunsThroughSevenCellsAndStandsStillOnTheTitleScreen) {
  // Three title passes (play begins in the third, at time 3), so play frame f runs at time
  // 2 + f; the title passes leave the cell at 0.
  Trace run =
      RunScript(Script({"at 0 mouse 200 300", "at 3 buttons 1", "at 4 buttons 0", "limit 11"}));
  std::string expected, got;
  for (int f = 1; f <= 8; ++f) {
    expected += S(((f - 1) % 7) * 32) + " ";
    for (const Call& c : Select(run.calls, "BlitGraphPart", 2 + f))
      if (c.Arg(6) == 1)
        got += (c.args[0] == "200" && c.args[1] == "300" && c.args[4] == "32"
                    ? ""
                    : "(at " + c.args[0] + "," + c.args[1] + ")") +
               c.args[2] + " ";
  }
  EXPECT_EQ(expected, got) << "fairy srcX in play frames 1 to 8";
}

TEST(Sprites, StockIconsOnePerUseLeft) {
  struct Case {
    const char* name;
    const char* buttons;  // at time 1
    std::vector<int> xs;
  };
  for (const Case& tc : {Case{"three uses", "1", {624, 608, 592}},
                         Case{"larger hammer asked for in frame 1", "3", {624, 608}}}) {
    Trace run = RunScript(Script({"at 0 mouse 100 420", std::string("at 1 buttons ") + tc.buttons,
                                  "at 2 buttons 0", "limit 4"}));
    for (int f = 1; f <= 3; ++f) {
      std::vector<int> xs;
      for (const Call& c : Select(run.calls, "BlitGraph", f))
        if (c.Arg(2) == 4) {
          EXPECT_EQ(c.Arg(1), 0);
          EXPECT_EQ(c.Arg(3), 1);
          xs.push_back(c.Arg(0));
        }
      EXPECT_EQ(xs, tc.xs) << tc.name << ", frame " << f;
    }
  }
}
