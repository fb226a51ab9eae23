// The window closed at every step of a play frame and of a title pass: where the game quits.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "game/game_model.h"
#include "game/replay_helpers.h"

using namespace replay;

namespace {

std::string S(long long v) { return std::to_string(v); }

enum class Place { PlayStep1, PlayStep18, TitleStep10, Nowhere };

struct Quit {
  Place place = Place::Nowhere;
  long long time = -1;
};

std::string Show(Quit q) {
  const char* names[] = {"play step 1", "play step 18", "title step 10", "no quit by a pump"};
  return std::string(names[static_cast<int>(q.place)]) + " at " + S(q.time);
}

// What the checks need of a run, kept as it streams by: whole-game runs are long.
struct ClosingRun {
  int exitCode = -1;
  std::vector<std::string> tail;  // the last lines, "exit CODE" last
  int setUps = 0;
  int pumpsGivingClosed = 0;
  int blitParts = 0;
  std::vector<long long> presentTimes;
};

ClosingRun RunClosing(const std::string& script) {
  ClosingRun run;
  run.exitCode = RunReplay(script, [&run](const std::string& line) {
    if (run.tail.size() == 6) run.tail.erase(run.tail.begin());
    run.tail.push_back(line);
    std::size_t space = line.find(' ');
    if (space == std::string::npos) return;
    const std::string_view op = std::string_view(line).substr(space + 1);
    if (op.rfind("ReadImageToGraph \"フィールド00.gf\"", 0) == 0) ++run.setUps;
    if (op == "PumpWindowMessages -> -1") ++run.pumpsGivingClosed;
    if (op.rfind("BlitGraphPart ", 0) == 0) ++run.blitParts;
    if (op.rfind("PresentBackScreen ", 0) == 0) run.presentTimes.push_back(std::stoll(line));
  });
  return run;
}

int PresentsAt(const ClosingRun& run, long long time) {
  int count = 0;
  for (long long t : run.presentTimes) count += t == time;
  return count;
}

// Where the run quit, read from its last calls: the pump that gave -1 and what came before it.
// Step 18's pump follows the status text; step 1's and the title's follow the Escape read, and
// only the title's (or the one of the pass that began play) has the button read before that.
Quit QuitOf(const ClosingRun& run) {
  std::vector<Call> c;
  for (const std::string& line : run.tail) {
    Call call;
    if (ParseCall(line, &call)) c.push_back(call);
  }
  std::size_t n = c.size();
  if (n < 4 || run.tail.back() != "exit 0" || c[n - 1].op != "ShutDownLibrary" ||
      c[n - 2].op != "HaltSound" || c[n - 3].op != "PumpWindowMessages" || c[n - 3].result != "-1")
    return {};
  const Call& pump = c[n - 3];
  const Call& before = c[n - 4];
  if (before.op == "PaintText") return {Place::PlayStep18, pump.time};
  if (before.op != "ReadKeyState") return {};
  if (n >= 5 && c[n - 5].op == "ReadMouseButtons" && (c[n - 5].Result() & 1) == 0)
    return {Place::TitleStep10, pump.time};
  return {Place::PlayStep1, pump.time};
}

// Where a close is put. The scripted kit's time moves on at each present, so "at T close" takes
// hold at the present that makes the time T; "at T close after K" lands inside the K-th pump
// from time T, which still answers 0. The two place a close between any two of the game's pumps,
// and nothing else can tell two places between the same two pumps apart.
struct CloseAt {
  int timeOffset;  // from the frame's (or pass's) time
  int afterPumps;  // 0: plain "close"
};

std::string CloseDirective(long long time, CloseAt p) {
  return "at " + S(time + p.timeOffset) + " close" +
         (p.afterPumps > 0 ? " after " + S(p.afterPumps) : "");
}

// Where the game must quit when the close comes during a step of a play frame.
enum class Expect { ThisFramesStep1, ThisFramesStep18, NextFramesStep1 };

// A play frame whose steps 1 to 19 run at time N; its present makes the time N + 1, so steps
// 20 and 21 and the next frame run at N + 1. Pumps: step 1 (first from time N) and step 18
// (second); step 19's wait pumps too, but what it finds is reported by the next step 1.
struct FrameRow {
  int step;
  CloseAt close;
  Expect quit;
};

const FrameRow kFrameRows[] = {
    {1, {0, 0}, Expect::ThisFramesStep1},   // there since the present before
    {2, {0, 1}, Expect::ThisFramesStep18},  // after step 1's pump
    {3, {0, 1}, Expect::ThisFramesStep18},
    {4, {0, 1}, Expect::ThisFramesStep18},
    {5, {0, 1}, Expect::ThisFramesStep18},
    {6, {0, 1}, Expect::ThisFramesStep18},
    {7, {0, 1}, Expect::ThisFramesStep18},
    {8, {0, 1}, Expect::ThisFramesStep18},
    {9, {0, 1}, Expect::ThisFramesStep18},
    {10, {0, 1}, Expect::ThisFramesStep18},
    {11, {0, 1}, Expect::ThisFramesStep18},
    {12, {0, 1}, Expect::ThisFramesStep18},
    {13, {0, 1}, Expect::ThisFramesStep18},
    {14, {0, 1}, Expect::ThisFramesStep18},
    {15, {0, 1}, Expect::ThisFramesStep18},
    {16, {0, 1}, Expect::ThisFramesStep18},
    {17, {0, 1}, Expect::ThisFramesStep18},
    {18, {0, 1}, Expect::ThisFramesStep18},  // waiting when step 18's pump looks
    {19, {0, 2}, Expect::NextFramesStep1},   // after step 18's pump, in the present
    {20, {1, 0}, Expect::NextFramesStep1},   // from the present on: the wait, steps 20, 21
    {21, {1, 0}, Expect::NextFramesStep1},
};

struct FrameContext {
  const char* name;
  std::string script;    // everything but the close
  long long frameTime;   // N
  Quit nextFrame;        // where "the next frame's step 1" quits in this context
  int setUpsAfterFrame;  // set-ups when the close comes after the frame's step 18
};

void CheckFrameRows(const FrameContext& context) {
  const long long n = context.frameTime;
  for (const FrameRow& row : kFrameRows) {
    std::string close = CloseDirective(n, row.close);
    ClosingRun run = RunClosing(context.script + close + "\n");
    Quit expected = row.quit == Expect::ThisFramesStep1    ? Quit{Place::PlayStep1, n}
                    : row.quit == Expect::ThisFramesStep18 ? Quit{Place::PlayStep18, n}
                                                           : context.nextFrame;
    std::string where =
        std::string(context.name) + ", closed at step " + S(row.step) + " (" + close + ")";
    EXPECT_EQ(Show(expected), Show(QuitOf(run))) << where;
    EXPECT_EQ(run.exitCode, 0) << where;
    EXPECT_EQ(run.pumpsGivingClosed, 1) << where;
    // Step 18's quit leaves the frame unpresented; a later one comes after its present.
    EXPECT_EQ(PresentsAt(run, n), row.quit == Expect::NextFramesStep1 ? 1 : 0) << where;
    EXPECT_EQ(run.setUps, row.quit == Expect::NextFramesStep1 ? context.setUpsAfterFrame : 1)
        << where;
  }
}

}  // namespace

TEST(WindowClosed, DuringEachStepOfAPlayFrame) {
  // Play begins at time 1, so frame f runs steps 1 to 19 at time f. A click at frame 20 opens a
  // swing there (the first, from frame 1, is over by frame 11), so frame 20's step 20 starts
  // the swing's sound at time 21: with a close at steps 19 to 21 that sound still plays.
  const std::string start = "at 0 mouse 100 420\nat 1 buttons 1\nat 2 buttons 0\n";
  CheckFrameRows({"frame 20",
                  start + "at 20 buttons 1\nat 21 buttons 0\nlimit 40\n",
                  20,
                  {Place::PlayStep1, 21},
                  1});
  CheckFrameRows({"first frame", start + "limit 40\n", 1, {Place::PlayStep1, 2}, 1});

  for (int step : {19, 20, 21}) {
    Trace run = RunScript(start + "at 20 buttons 1\nat 21 buttons 0\nlimit 40\n" +
                          CloseDirective(20, kFrameRows[step - 1].close) + "\n");
    std::vector<std::string> at21;
    for (const Call& c : Select(run.calls, "", 21)) at21.push_back(c.op + " " + c.result);
    std::vector<std::string> expected = {"WaitMilliseconds 0", "StartSound 0",
                                         "ReadKeyState 0",     "PumpWindowMessages -1",
                                         "HaltSound 0",        "ShutDownLibrary 0"};
    EXPECT_EQ(expected, at21) << "closed at step " << step << " of frame 20";
  }
}

TEST(WindowClosed, DuringEachStepOfTheFrameThatEndsAGame) {
  // Left button held from the start: every title screen ends in its first pass, the mouse is
  // far from every pig and the hammer never leaves its first cell, so game 1 runs as the no-hit
  // model says and ends at step 21 of its frame E. A close after that frame's step 18 is found
  // by the pumps of the next game: its set-up runs at time E + 1, its first title pass presents
  // (time E + 2), and with the button still held play begins and frame 1 quits at step 1; with
  // the button let go at frame E, the title pass quits at its step 10.
  const std::vector<int> draws = Draws(1, kPigs);
  const long long e = NoHitGameLength(draws.data());
  ASSERT_GT(e, 600);
  const std::string held = "seed 1\nat 0 mouse 300 470\nat 0 buttons 1\nlimit " + S(e + 10) + "\n";
  CheckFrameRows({"last frame, button held", held, e, {Place::PlayStep1, e + 2}, 2});
  CheckFrameRows({"last frame, button let go",
                  held + "at " + S(e) + " buttons 0\n",
                  e,
                  {Place::TitleStep10, e + 2},
                  2});
}

TEST(WindowClosed, DuringEachStepOfATitlePass) {
  // Title pass p waits at time p - 1, presents (the time becomes p) and does steps 3 to 10 at
  // time p; its only pump of its own is step 10 (the wait's pumps report nothing). Pass 3: a
  // close in its wait comes after pass 2's step 10 has pumped; from its present on it is there
  // at step 10. Either way step 10 of pass 3 quits, or, with the left button read at step 8,
  // the first play frame quits at its step 1 (closes at steps 9 and 10 come after that read).
  struct Row {
    int step;
    CloseAt close;
  };
  const Row rows[] = {{1, {-1, 1}}, {2, {0, 0}}, {3, {0, 0}}, {4, {0, 0}}, {5, {0, 0}},
                      {6, {0, 0}},  {7, {0, 0}}, {8, {0, 0}}, {9, {0, 0}}, {10, {0, 0}}};
  const long long pass = 3;
  for (const Row& row : rows) {
    for (bool button : {false, true}) {
      if (button && row.step > 8) continue;
      std::string close = CloseDirective(pass, row.close);
      std::string script =
          "at 0 mouse 100 420\nlimit 40\n" + close + "\n" + (button ? "at 3 buttons 1\n" : "");
      ClosingRun run = RunClosing(script);
      Quit expected = button ? Quit{Place::PlayStep1, pass} : Quit{Place::TitleStep10, pass};
      std::string where = "title pass 3, closed at step " + S(row.step) + " (" + close + ")" +
                          (button ? ", left button down" : "");
      EXPECT_EQ(Show(expected), Show(QuitOf(run))) << where;
      EXPECT_EQ(run.exitCode, 0) << where;
      EXPECT_EQ(run.pumpsGivingClosed, 1) << where;
      EXPECT_EQ(run.presentTimes.size(), 3u) << where;
      EXPECT_EQ(run.blitParts, 0) << where << ": a frame was drawn";
    }
  }
  // Closed before the first pass of the first game: its step 10 quits, after one present.
  ClosingRun first = RunClosing("at 0 close\nlimit 40\n");
  EXPECT_EQ(Show({Place::TitleStep10, 1}), Show(QuitOf(first)));
  EXPECT_EQ(first.exitCode, 0);
}
