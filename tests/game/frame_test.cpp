// The play frame: the order of its calls, and its ways out at step 1 and after the present.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/replay_helpers.h"

using namespace replay;

namespace {

std::string S(int v) { return std::to_string(v); }

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// Lines of the trace from the first call at the given time on.
std::vector<std::string> From(const Trace& run, long long time) {
  std::vector<std::string> out;
  for (const std::string& line : run.lines) {
    Call c;
    if (!out.empty() || (ParseCall(line, &c) && c.time >= time)) out.push_back(line);
  }
  return out;
}

}  // namespace

// The title screen ends in its first pass (left button at time 1), so play frame f runs its
// steps 1 to 19 at time f; Escape from time 2 ends the run at step 1 of frame 2.
TEST(PlayFrame, FirstFrameMakesItsCallsInStepOrder) {
  for (std::uint32_t seed : {1u, 99u}) {
    const int mx = 100, my = 420;  // far below the pigs: the swing hits nothing
    Trace run = RunScript(Script({"seed " + S(seed), "at 0 mouse " + S(mx) + " " + S(my),
                                  "at 1 buttons 1", "at 2 buttons 0", "limit 2"}));
    std::vector<int> r = Draws(seed, kPigs);
    std::vector<Spot> pigs;
    for (int i = 0; i < kPigs; ++i) pigs.push_back(Placement(r[i]));

    std::vector<std::string> e = {"1 ReadMouseButtons -> 1",  // the title pass that begins play
                                  "1 ReadKeyState 1 -> 0",
                                  "1 PumpWindowMessages -> 0",  // step 1
                                  "1 ReadMouseButtons -> 1",
                                  "1 ReadMouseButtons -> 1",                   // step 2: two tests
                                  "1 PaintBox 0 0 640 480 0xFF000000 1 -> 0",  // step 5
                                  "1 BlitGraph 0 0 0 0 -> 0",
                                  "1 ReadMousePosition " + S(mx) + " " + S(my) + " -> 0"};
    for (int i : DrawOrder(pigs))  // step 7: walking sheets, cell 0
      e.push_back("1 BlitGraphPart " + S(pigs[i].x) + " " + S(pigs[i].y) + " 0 0 32 32 " +
                  S(5 + 3 * i) + " 1 0 -> 0");
    e.push_back("1 PackScreenColor 255 255 255 -> 0xFFFFFFFF");  // step 10
    for (int c = 0; c < kCheeses; ++c)                           // step 12
      e.push_back("1 BlitGraphPart " + S(CheeseSpot(c).x) + " " + S(CheeseSpot(c).y) +
                  " 0 0 32 32 " + S(305 + c) + " 1 0 -> 0");
    e.push_back("1 BlitGraphPart " + S(mx - 20) + " " + S(my - 20) +
                " 0 0 74 66 2 1 0 -> 0");  // step 13: cell 0 under the fairy
    e.push_back("1 BlitGraphPart " + S(mx) + " " + S(my) + " 0 0 32 32 1 1 0 -> 0");   // 14
    for (int x : {624, 608, 592}) e.push_back("1 BlitGraph " + S(x) + " 0 4 1 -> 0");  // 16
    e.push_back("1 PaintText 0 0 \"" + StatusText(0, 0) + "\" 0xFFFFFFFF 0 -> 0");     // 17
    e.push_back("1 PumpWindowMessages -> 0");                                          // 18
    e.push_back("1 PresentBackScreen -> 0");                                           // 19
    e.push_back("2 WaitMilliseconds 1 -> 0");
    e.push_back("2 StartSound 1 1 1 -> 0");  // step 20: the swing's sound
    e.push_back("2 ReadKeyState 1 -> 1");    // frame 2 quits at step 1
    e.push_back("2 HaltSound 0 -> 0");
    e.push_back("2 ShutDownLibrary -> 0");
    e.push_back("exit 0");

    std::vector<std::string> got = From(run, 1);
    // The first lines at time 1 are the title pass's drawing; start at its button read.
    while (!got.empty() && got.front() != "1 ReadMouseButtons -> 1") got.erase(got.begin());
    EXPECT_EQ(Lines(e), Lines(got)) << "seed " << seed;
  }
}

TEST(PlayFrame, QuitPaths) {
  struct Case {
    const char* name;
    std::string script;
    long long quitTime;
    std::vector<std::string> lastLines;  // every call from quitTime on
  };
  const std::string start = "at 0 mouse 100 420\nat 1 buttons 1\nat 2 buttons 0\n";
  const std::vector<Case> cases = {
      // Escape at step 1: no pump, nothing drawn or presented in that frame.
      {"escape at frame 3",
       start + "at 3 key 1 1\n",
       3,
       {"3 WaitMilliseconds 1 -> 0", "3 ReadKeyState 1 -> 1", "3 HaltSound 0 -> 0",
        "3 ShutDownLibrary -> 0", "exit 0"}},
      // Closed in frame 1's wait after its present: steps 20 and 21 still run (the swing's
      // sound), then frame 2 finds the window closed at step 1.
      {"close in frame 1's wait",
       start + "at 2 close\n",
       2,
       {"2 WaitMilliseconds 1 -> 0", "2 StartSound 1 1 1 -> 0", "2 ReadKeyState 1 -> 0",
        "2 PumpWindowMessages -> -1", "2 HaltSound 0 -> 0", "2 ShutDownLibrary -> 0", "exit 0"}},
      {"close in frame 4's wait",
       start + "at 5 close\n",
       5,
       {"5 WaitMilliseconds 1 -> 0", "5 ReadKeyState 1 -> 0", "5 PumpWindowMessages -> -1",
        "5 HaltSound 0 -> 0", "5 ShutDownLibrary -> 0", "exit 0"}},
  };
  for (const Case& tc : cases) {
    Trace run = RunScript(tc.script);
    EXPECT_EQ(Lines(tc.lastLines), Lines(From(run, tc.quitTime))) << tc.name;
    EXPECT_EQ(Select(run.calls, "PresentBackScreen", tc.quitTime - 1).size(), 1u)
        << tc.name << ": the frame before was presented";
    EXPECT_EQ(run.exitCode, 0) << tc.name;
  }
}

TEST(PlayFrame, CloseHandledAtStep18LeavesTheFrameUnpresented) {
  // Play begins at time 1, so frame 3 runs at time 3. Its step 1 pump still answers 0; the
  // close lands there, so step 18's pump quits after everything of the frame was drawn.
  Trace run = RunScript("at 0 mouse 100 420\nat 1 buttons 1\nat 2 buttons 0\nat 3 close after 1\n");
  std::vector<std::string> got = From(run, 3);
  ASSERT_GE(got.size(), 5u);
  std::vector<std::string> head(got.begin(), got.begin() + 3);
  EXPECT_EQ(
      Lines({"3 WaitMilliseconds 1 -> 0", "3 ReadKeyState 1 -> 0", "3 PumpWindowMessages -> 0"}),
      Lines(head));
  std::vector<std::string> tail(got.end() - 5, got.end());
  EXPECT_EQ(Lines({"3 PaintText 0 0 \"" + StatusText(0, 0) + "\" 0xFFFFFFFF 0 -> 0",
                   "3 PumpWindowMessages -> -1", "3 HaltSound 0 -> 0", "3 ShutDownLibrary -> 0",
                   "exit 0"}),
            Lines(tail));
  EXPECT_TRUE(Select(run.calls, "PresentBackScreen", 3).empty()) << "frame 3 was presented";
  EXPECT_EQ(run.exitCode, 0);
}

TEST(PlayFrame, EveryFrameClearsDrawsTheFieldAndPresentsOnce) {
  // Frames 1 to 30: each has one clear, one field, one mouse read, 100 pigs, 21 cheeses,
  // one fairy, one status line, two pumps and one present.
  Trace run =
      RunScript(Script({"at 0 mouse 100 420", "at 1 buttons 1", "at 2 buttons 0", "limit 31"}));
  for (long long f = 1; f <= 30; ++f) {
    std::vector<Call> at = Select(run.calls, "", f);
    int box = 0, field = 0, mouse = 0, parts32 = 0, text = 0, pumps = 0, presents = 0;
    for (const Call& c : at) {
      if (c.op == "PaintBox") ++box;
      if (c.op == "BlitGraph" && c.args[2] == "0") ++field;
      if (c.op == "ReadMousePosition") ++mouse;
      if (c.op == "BlitGraphPart" && c.args[4] == "32") ++parts32;
      if (c.op == "PaintText") ++text;
      if (c.op == "PumpWindowMessages") ++pumps;
      if (c.op == "PresentBackScreen") ++presents;
    }
    std::string got = S(box) + " " + S(field) + " " + S(mouse) + " " + S(parts32) + " " + S(text) +
                      " " + S(pumps) + " " + S(presents);
    // Frame 1 shares its time with the title pass that began play (one more clear and field).
    std::string expected = f == 1 ? "2 2 2 122 1 2 1" : "1 1 1 122 1 2 1";
    EXPECT_EQ(got, expected) << "frame " << f
                             << " (clears fields mouse-reads 32x32-parts texts pumps presents)";
  }
}
