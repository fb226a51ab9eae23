// A game's set-up: where the pigs are placed, and pictures or sounds that fail to load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/replay_helpers.h"

using namespace replay;

namespace {

std::string S(long long v) { return std::to_string(v); }

}  // namespace

// Each value r comes from the first seed, from 1 up, that draws r for some pig. One frame is then
// run, and that pig's walking-sheet blit in frame 1 is checked against the spot the comment lists.
TEST(SetUp, PigsArePlacedOnTheLineFromTheirDraws) {
  // r = 0 -> (340, 0), 1 -> (341, 0), 7 -> (347, 3), 399 -> (739, 199), 400 -> (740, 200).
  struct Case {
    int r, x, y;
  };
  for (const Case& tc : {Case{0, 340, 0}, Case{1, 341, 0}, Case{7, 347, 3}, Case{399, 739, 199},
                         Case{400, 740, 200}}) {
    std::uint32_t seed = 0;
    int pig = -1;
    // A seed of 0 means not found, so the search starts at 1 and stops the moment a match is set.
    for (std::uint32_t s = 1; s < 5000 && seed == 0; ++s) {
      std::vector<int> d = Draws(s, kPigs);
      for (int i = 0; i < kPigs && seed == 0; ++i)
        if (d[i] == tc.r) {
          seed = s;
          pig = i;
        }
    }
    ASSERT_NE(seed, 0u) << "no seed draws " << tc.r;
    // Pig i's walking sheet has handle 5 + 3i, from the start-up load order, so argument 6 of the
    // blit picks out the pig searched for.
    Trace run = RunScript(ClickScript(seed, 1));
    // This stays when no frame-1 blit used the pig's sheet, and the failure message then shows it.
    std::string got = "not drawn";
    for (const Call& c : Select(run.calls, "BlitGraphPart", 1))
      if (c.Arg(6) == 5 + 3 * pig) got = "(" + c.args[0] + ", " + c.args[1] + ")";
    EXPECT_EQ("(" + S(tc.x) + ", " + S(tc.y) + ")", got)
        << "r " << tc.r << ": seed " << seed << ", pig " << pig;
  }
}

// Each file is made missing in turn. Every load of that name must return -1: 100 for each per-pig
// sheet or squeal, 21 for the cheese, 1 otherwise. The game must still present frame 3 and exit
// with 0.
TEST(SetUp, MissingFilesGiveMinusOneAndTheGameGoesOn) {
  struct Case {
    const char* file;
    int loads;
  };
  const std::vector<Case> cases = {
      {"フィールド00.gf", 1}, {"フェアリー.gf", 1},   {"sword1.sf", 1},   {"ハンマー.gf", 1},
      {"メガハンマー.gf", 1}, {"ミニハンマー.gf", 1}, {"豚歩き.gf", 100}, {"豚食う.gf", 100},
      {"豚飛び.gf", 100},     {"buhii.sf", 100},      {"チーズ.gf", 21},  {"RANK.gf", 1},
      {"タイトル.gf", 1},
  };
  for (const Case& tc : cases) {
    Trace run = RunScript("missing " + std::string(tc.file) + "\n" + ClickScript(1, 3));
    int failed = 0, loaded = 0;
    for (const Call& c : run.calls)
      if ((c.op == "ReadImageToGraph" || c.op == "ReadSoundFile") && c.args[0] == tc.file)
        (c.result == "-1" ? failed : loaded)++;
    EXPECT_EQ(S(failed) + " failed, " + S(loaded) + " loaded", S(tc.loads) + " failed, 0 loaded")
        << tc.file;
    // A present in frame 3 shows that play went on through three frames without the file.
    EXPECT_EQ(Select(run.calls, "PresentBackScreen", 3).size(), 1u)
        << tc.file << ": frame 3 presented";
    EXPECT_EQ(run.exitCode, 0) << tc.file;
  }
}

TEST(SetUp, MissingWalkingSheetDrawsNothingForWalkingPigs) {
  // The other sheets take the handles on: pig i's eating sheet is 5 + 2i, its flying one 6 + 2i.
  Trace run = RunScript("missing 豚歩き.gf\n" + ClickScript(1, 1));
  std::vector<int> d = Draws(1, kPigs);
  int minusOne = 0;
  for (const Call& c : Select(run.calls, "BlitGraphPart", 1))
    if (c.Arg(4) == 32 && c.Arg(6) == -1) {
      ++minusOne;
      EXPECT_EQ(c.result, "-1");
    }
  EXPECT_EQ(minusOne, kPigs) << "every walking pig drawn with -1";
  // These are the handles recorded by the first set-up in the run.
  GameHandles h = ReadSetUps(run.calls).front();
  EXPECT_EQ(h.eat[0], 5);
  EXPECT_EQ(h.fly[99], 6 + 2 * 99);
  EXPECT_EQ(h.rank, 226);  // 5 graphics, 200 pig sheets, 21 cheeses before it
}

// The missing squeal hands -1 to each pig's volume call at time 0. The call still happens once per
// pig and returns -1.
TEST(SetUp, MissingSquealMakesEveryVolumeCallDoNothing) {
  Trace run = RunScript("missing buhii.sf\n" + ClickScript(1, 1));
  int calls = 0;
  for (const Call& c : Select(run.calls, "AdjustSoundVolume"))
    if (c.Arg(0) == 8000) {
      ++calls;
      EXPECT_EQ(Describe(c), "0 AdjustSoundVolume 8000 -1 -> -1");
    }
  EXPECT_EQ(calls, kPigs);
}
