// The program's start-up, its first set-up and the quit path, call by call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/replay_helpers.h"

using namespace replay;

namespace {

// The start-up sequence and the first game's set-up as the rules lay them out, with the kit
// handing out handles from 0 in the order of the loads.
std::vector<std::string> ExpectedStartAndFirstSetUp(std::uint32_t seed) {
  // Graphics and sounds count handles apart. The music takes sound 0 and sword1 takes sound 1,
  // while the field, fairy and three hammers take graphics 0 to 4.
  std::vector<std::string> lines = {
      "0 ChangeWindowMode 1 -> 0",
      "0 StartUpLibrary -> 0",
      "0 SetWindowCaption \"HOOFSTORM!\" -> 0",
      "0 SetWindowIconResource 102 -> 0",
      "0 ShowMouseCursor 0 -> 0",
      "0 SetKeyColor 0 255 0 -> 0",
      "0 ReadSoundFile \"BGM.mf\" -> 0",
      "0 AdjustSoundVolume 10000 0 -> 0",
      "0 StartSound 0 3 1 -> 0",
      "0 ReadImageToGraph \"フィールド00.gf\" -> 0",
      "0 ReadImageToGraph \"フェアリー.gf\" -> 1",
      "0 ReadSoundFile \"sword1.sf\" -> 1",
      "0 ReadImageToGraph \"ハンマー.gf\" -> 2",
      "0 ReadImageToGraph \"メガハンマー.gf\" -> 3",
      "0 ReadImageToGraph \"ミニハンマー.gf\" -> 4",
  };
  // These are the values PickRandomInteger 400 returns, in order, for the given seed, so the
  // expected lines follow the seed.
  std::vector<int> r = Draws(seed, kPigs);
  // Each pig's three sheets and squeal are loaded, then its place is drawn, before the next pig
  // starts. So pig i has graphics 5 + 3i to 7 + 3i and sound 2 + i, and pig 99's last sheet is
  // 304.
  for (int i = 0; i < kPigs; ++i) {
    lines.push_back("0 ReadImageToGraph \"豚歩き.gf\" -> " + std::to_string(5 + 3 * i));
    lines.push_back("0 ReadImageToGraph \"豚食う.gf\" -> " + std::to_string(6 + 3 * i));
    lines.push_back("0 ReadImageToGraph \"豚飛び.gf\" -> " + std::to_string(7 + 3 * i));
    lines.push_back("0 ReadSoundFile \"buhii.sf\" -> " + std::to_string(2 + i));
    lines.push_back("0 PickRandomInteger 400 -> " + std::to_string(r[i]));
  }
  // The cheeses follow at 305 up, which puts RANK at 326 and the title at 327, the handle the
  // title screen blits.
  for (int c = 0; c < kCheeses; ++c)
    lines.push_back("0 ReadImageToGraph \"チーズ.gf\" -> " + std::to_string(305 + c));
  lines.push_back("0 ReadImageToGraph \"RANK.gf\" -> 326");
  lines.push_back("0 ReadImageToGraph \"タイトル.gf\" -> 327");
  // This packed black is the colour each pass's PaintBox clears the screen with.
  lines.push_back("0 PackScreenColor 0 0 0 -> 0xFF000000");
  lines.push_back("0 SelectDrawTarget -2 -> 0");
  // Each squeal's volume is set only after every load is done.
  for (int i = 0; i < kPigs; ++i)
    lines.push_back("0 AdjustSoundVolume 8000 " + std::to_string(2 + i) + " -> 0");
  return lines;
}

// Only the first differing line is reported, since one shifted line would make every later line
// differ. A shorter list is padded with "(nothing)", so lines that are extra or missing at the end
// still show.
void ExpectLines(const std::vector<std::string>& expected, const std::vector<std::string>& got) {
  for (std::size_t i = 0; i < expected.size() || i < got.size(); ++i) {
    std::string e = i < expected.size() ? expected[i] : "(nothing)";
    std::string g = i < got.size() ? got[i] : "(nothing)";
    if (e != g) {
      ADD_FAILURE() << "first difference at line " << i + 1 << "\n  expected: " << e
                    << "\n  got:      " << g;
      return;
    }
  }
}

}  // namespace

// Escape reads 1 in the first pass, so the program halts the music and shuts down right after the
// key read, with no PumpWindowMessages. Three seeds vary the drawn places in the set-up lines.
TEST(StartUp, EscapeOnFirstTitleScreenRunsStartUpSetUpOneTitlePassAndQuits) {
  // Escape held from the start: the first title pass presents, draws, reads and quits.
  for (std::uint32_t seed : {1u, 7u, 4242u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Trace run =
        RunScript(Script({"seed " + std::to_string(seed), "at 0 mouse 10 20", "at 0 key 1 1"}));
    std::vector<std::string> expected = ExpectedStartAndFirstSetUp(seed);
    for (const char* line :
         {"0 WaitMilliseconds 1 -> 0", "0 PresentBackScreen -> 0",
          "1 PaintBox 0 0 640 480 0xFF000000 1 -> 0", "1 BlitGraph 0 0 0 0 -> 0",
          "1 BlitGraph 0 0 327 1 -> 0", "1 ReadMousePosition 10 20 -> 0", "1 ReadMouseButtons -> 0",
          "1 ReadKeyState 1 -> 1", "1 HaltSound 0 -> 0", "1 ShutDownLibrary -> 0", "exit 0"})
      expected.push_back(line);
    ExpectLines(expected, run.lines);
    EXPECT_EQ(run.exitCode, 0);
  }
}

// A start-up result of -1 ends the run at once with exit code -1, with no shutdown call.
TEST(StartUp, FailedKitStartUpEndsWithMinusOneAndCallsNothingAfter) {
  Trace run = RunScript("fail-startup\n");
  ExpectLines({"0 ChangeWindowMode 1 -> 0", "0 StartUpLibrary -> -1", "exit -1"}, run.lines);
  EXPECT_EQ(run.exitCode, -1);
}

TEST(StartUp, MissingMusicRunsSilentAndStillEndsWithZero) {
  // Two title passes, then Escape from time 2 on.
  Trace run = RunScript(Script({"missing BGM.mf", "limit 2"}));
  EXPECT_EQ(run.exitCode, 0);
  // Index 6 is the music load, after the six window and library calls.
  ASSERT_GE(run.lines.size(), 9u);
  EXPECT_EQ(run.lines[6], "0 ReadSoundFile \"BGM.mf\" -> -1");
  EXPECT_EQ(run.lines[7], "0 AdjustSoundVolume 10000 -1 -> -1");
  EXPECT_EQ(run.lines[8], "0 StartSound -1 3 1 -> -1");
  std::vector<Call> titles;
  // The title blit is told apart from the field blit at the same spot by its last argument, 1
  // rather than 0.
  for (const Call& c : Select(run.calls, "BlitGraph"))
    if (c.args[0] == "0" && c.args[1] == "0" && c.args[3] == "1") titles.push_back(c);
  EXPECT_EQ(titles.size(), 2u) << "title picture drawn in each of the two passes";
  std::vector<Call> halts = Select(run.calls, "HaltSound");
  ASSERT_EQ(halts.size(), 1u);
  // The halt at time 2 still gets the failed handle -1.
  EXPECT_EQ(Describe(halts[0]), "2 HaltSound -1 -> -1");
  EXPECT_EQ(run.lines.back(), "exit 0");
}
