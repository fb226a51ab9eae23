// The title screen: its passes, the cursor pull-backs, and how it is left.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/replay_helpers.h"

using namespace replay;

namespace {

// The calls of the first game's title screen: from the first wait after the set-up on.
std::vector<std::string> TitleLines(const Trace& run) {
  // The trace is kept from the first post-set-up wait, "0 WaitMilliseconds 1 -> 0", to the end,
  // exit line included. Start-up and set-up lines are dropped.
  std::vector<std::string> out;
  bool started = false;
  for (const std::string& line : run.lines) {
    if (!started && line == "0 WaitMilliseconds 1 -> 0") started = true;
    if (started) out.push_back(line);
  }
  return out;
}

std::string Xy(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// The position ReadMousePosition returns in one pass, and the MoveMouseCursor calls made after it
// in order.
struct Pass {
  std::pair<int, int> read;
  std::vector<std::pair<int, int>> moves;
};

struct CursorCase {
  int x, y;
  std::vector<Pass> passes;  // three passes; Escape is held from the third on
};

}  // namespace

TEST(TitleScreen, PullsTheCursorBackAndReadsWhereItWasLeft) {
  // An x read below 0 moves x to 2, and an x above 638 moves it to 608. A y read below 0 moves y
  // to 2, and a y above 478 moves it to 478. Each move passes the other coordinate as read, so the
  // kit's clamp of the last move sets where the next pass reads. For example, (700, 500) moves to
  // (608, 500) and then (700, 478), which the kit leaves at (640, 478), so pass 2 corrects x once
  // more.
  const std::vector<CursorCase> cases = {
      {320, 240, {{{320, 240}, {}}, {{320, 240}, {}}, {{320, 240}, {}}}},
      {0, 0, {{{0, 0}, {}}, {{0, 0}, {}}, {{0, 0}, {}}}},
      {638, 478, {{{638, 478}, {}}, {{638, 478}, {}}, {{638, 478}, {}}}},
      {-1, 240, {{{-1, 240}, {{2, 240}}}, {{2, 240}, {}}, {{2, 240}, {}}}},
      {639, 240, {{{639, 240}, {{608, 240}}}, {{608, 240}, {}}, {{608, 240}, {}}}},
      {320, -1, {{{320, -1}, {{320, 2}}}, {{320, 2}, {}}, {{320, 2}, {}}}},
      {320, 479, {{{320, 479}, {{320, 478}}}, {{320, 478}, {}}, {{320, 478}, {}}}},
      // x first, then y with the x as read; the kit clamps (-5, 2) to (0, 2).
      {-5, -7, {{{-5, -7}, {{2, -7}, {-5, 2}}}, {{0, 2}, {}}, {{0, 2}, {}}}},
      // The y call leaves the cursor at (640, 478): 640 is beyond 638, so once more.
      {700,
       500,
       {{{700, 500}, {{608, 500}, {700, 478}}}, {{640, 478}, {{608, 478}}}, {{608, 478}, {}}}},
      {639,
       479,
       {{{639, 479}, {{608, 479}, {639, 478}}}, {{639, 478}, {{608, 478}}}, {{608, 478}, {}}}},
      {-3, 700, {{{-3, 700}, {{2, 700}, {-3, 478}}}, {{0, 478}, {}}, {{0, 478}, {}}}},
  };
  for (const CursorCase& tc : cases) {
    // With limit 3 the run has three passes, and Escape reads 1 from time 3.
    Trace run = RunScript(Script({"at 0 mouse " + Xy(tc.x, tc.y), "limit 3"}));
    std::vector<std::string> expected;
    for (int k = 1; k <= 3; ++k) {
      std::string t = std::to_string(k);
      std::string before = std::to_string(k - 1);
      const Pass& pass = tc.passes[k - 1];
      // The wait and present that open pass k carry time k - 1, while its clearing, drawing and
      // reads carry time k.
      expected.push_back(before + " WaitMilliseconds 1 -> 0");
      expected.push_back(before + " PresentBackScreen -> 0");
      expected.push_back(t + " PaintBox 0 0 640 480 0xFF000000 1 -> 0");
      expected.push_back(t + " BlitGraph 0 0 0 0 -> 0");
      expected.push_back(t + " BlitGraph 0 0 327 1 -> 0");
      expected.push_back(t + " ReadMousePosition " + Xy(pass.read.first, pass.read.second) +
                         " -> 0");
      // The x move, when there is one, comes before the y move, and both come before the button
      // read.
      for (auto [x, y] : pass.moves)
        expected.push_back(t + " MoveMouseCursor " + Xy(x, y) + " -> 0");
      expected.push_back(t + " ReadMouseButtons -> 0");
      expected.push_back(t + " ReadKeyState 1 -> " + (k == 3 ? "1" : "0"));
      // The pump runs only in passes that go on, because the Escape in pass 3 quits before it.
      if (k < 3) expected.push_back(t + " PumpWindowMessages -> 0");
    }
    for (const char* line : {"3 HaltSound 0 -> 0", "3 ShutDownLibrary -> 0", "exit 0"})
      expected.push_back(line);
    std::vector<std::string> got = TitleLines(run);
    // Each list is joined into one string, so a failure prints the whole expected and actual
    // sequence side by side.
    std::string e, g;
    for (const std::string& l : expected) e += l + "\n";
    for (const std::string& l : got) g += l + "\n";
    EXPECT_EQ(e, g) << "cursor at (" << tc.x << ", " << tc.y << ")";
  }
}

// With the button read as 1, pass 1 still finishes its key read and pump, and no second title
// present follows before play.
TEST(TitleScreen, LeftButtonHeldFromTheStartBeginsPlayInTheFirstPass) {
  Trace run = RunScript(Script({"at 0 buttons 1", "limit 2"}));
  std::vector<std::string> got = TitleLines(run);
  ASSERT_GE(got.size(), 10u);
  // One present only (the first pass's, before anything of the game was drawn), then play.
  std::vector<std::string> expected = {"0 WaitMilliseconds 1 -> 0",
                                       "0 PresentBackScreen -> 0",
                                       "1 PaintBox 0 0 640 480 0xFF000000 1 -> 0",
                                       "1 BlitGraph 0 0 0 0 -> 0",
                                       "1 BlitGraph 0 0 327 1 -> 0",
                                       "1 ReadMousePosition 0 0 -> 0",
                                       "1 ReadMouseButtons -> 1",
                                       "1 ReadKeyState 1 -> 0",
                                       "1 PumpWindowMessages -> 0"};
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(got[i], expected[i]) << "title line " << i + 1;
  // Frame 1's partial blits show that play began right after the first pass.
  EXPECT_FALSE(Select(run.calls, "BlitGraphPart", 1).empty()) << "the first play frame draws";
}

// Both inputs are read in the same pass. Escape quits before the pump, so no play frame runs.
TEST(TitleScreen, LeftButtonAndEscapeTogetherBeginPlayThatQuitsBeforeDrawing) {
  Trace run = RunScript(Script({"at 0 buttons 1", "at 0 key 1 1"}));
  std::vector<std::string> got = TitleLines(run);
  std::vector<std::string> expected = {"0 WaitMilliseconds 1 -> 0",
                                       "0 PresentBackScreen -> 0",
                                       "1 PaintBox 0 0 640 480 0xFF000000 1 -> 0",
                                       "1 BlitGraph 0 0 0 0 -> 0",
                                       "1 BlitGraph 0 0 327 1 -> 0",
                                       "1 ReadMousePosition 0 0 -> 0",
                                       "1 ReadMouseButtons -> 1",
                                       "1 ReadKeyState 1 -> 1",
                                       "1 HaltSound 0 -> 0",
                                       "1 ShutDownLibrary -> 0",
                                       "exit 0"};
  EXPECT_EQ(got, expected);
}

// Button values without bit 1, and keys other than 1, leave the title loop running all three
// passes to the limit without starting play.
TEST(TitleScreen, OtherButtonsAndKeysDoNothing) {
  for (const char* input :
       {"at 0 buttons 2", "at 0 buttons 4", "at 0 buttons 6", "at 0 key 57 1", "at 0 key 28 1"}) {
    Trace run = RunScript(Script({input, "limit 3"}));
    EXPECT_EQ(Select(run.calls, "PresentBackScreen").size(), 3u)
        << input << ": expected three title passes";
    EXPECT_TRUE(Select(run.calls, "BlitGraphPart").empty()) << input << ": no play frame";
    EXPECT_EQ(run.exitCode, 0) << input;
  }
}

// The close makes pass 2's pump return -1, and the program halts the music and shuts down right
// after. So only the presents at times 0 and 1 happen.
TEST(TitleScreen, ClosedWindowQuitsAtThePumpOfThatPass) {
  Trace run = RunScript(Script({"at 2 close"}));
  std::vector<std::string> got = TitleLines(run);
  ASSERT_GE(got.size(), 4u);
  std::vector<std::string> tail(got.end() - 5, got.end());
  std::vector<std::string> expected = {"2 ReadKeyState 1 -> 0", "2 PumpWindowMessages -> -1",
                                       "2 HaltSound 0 -> 0", "2 ShutDownLibrary -> 0", "exit 0"};
  EXPECT_EQ(tail, expected);
  EXPECT_EQ(Select(run.calls, "PresentBackScreen").size(), 2u);
}

// The button reads 1, yet the failed pump still ends the run, and no partial blit is ever made.
TEST(TitleScreen, ClosedWindowWithLeftButtonBeginsPlayThatQuitsAtStepOne) {
  Trace run = RunScript(Script({"at 2 close", "at 2 buttons 1"}));
  std::vector<std::string> got = TitleLines(run);
  ASSERT_GE(got.size(), 6u);
  std::vector<std::string> tail(got.end() - 6, got.end());
  std::vector<std::string> expected = {"2 ReadMouseButtons -> 1",    "2 ReadKeyState 1 -> 0",
                                       "2 PumpWindowMessages -> -1", "2 HaltSound 0 -> 0",
                                       "2 ShutDownLibrary -> 0",     "exit 0"};
  EXPECT_EQ(tail, expected);
  EXPECT_TRUE(Select(run.calls, "BlitGraphPart").empty());
}
