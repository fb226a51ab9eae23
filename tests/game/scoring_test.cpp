// Scoring: the status line's colours, hits stopping at 50 broken through, and a game's end.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/game_model.h"
#include "game/replay_helpers.h"

using namespace replay;

namespace {

std::string S(long long v) { return std::to_string(v); }

std::string NoHitScript(std::uint32_t seed) {
  return Script({"seed " + S(seed), "at 0 mouse 300 470", "at 0 buttons 1"});
}

}  // namespace

TEST(Scoring, StatusColourFollowsTheBrokenThroughCount) {
  // No-hit games: every count the line shows on the way to 100, with its colour.
  std::map<long long, std::set<std::string>> colours;
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    std::vector<int> draws = Draws(seed, kPigs);
    int length = NoHitGameLength(draws.data());
    RunWatched(NoHitScript(seed) + "limit " + S(length + 1) + "\n", [&](const Call& c) {
      long long hunted = 0, broken = 0;
      if (c.op == "PaintText" && ParseStatus(c.args[2], &hunted, &broken))
        colours[broken].insert(c.args[3]);
    });
  }
  struct Case {
    int broken;
    const char* colour;
  };
  int reached = 0;
  for (const Case& tc : {Case{0, kWhite}, Case{29, kWhite}, Case{30, kYellow}, Case{39, kYellow},
                         Case{40, kRed}, Case{49, kRed}, Case{50, kRed}, Case{100, kRed}}) {
    auto found = colours.find(tc.broken);
    if (found == colours.end()) continue;  // a pig step may pass over a count
    ++reached;
    std::string got;
    for (const std::string& c : found->second) got += c + " ";
    EXPECT_EQ(std::string(tc.colour) + " ", got) << tc.broken << " broken through";
  }
  EXPECT_GE(reached, 5);
  for (const auto& [broken, set] : colours)
    EXPECT_EQ(set, std::set<std::string>{ColourFor(broken)}) << broken << " broken through";
}

TEST(Scoring, HitsLandAt49BrokenThroughAndNotAt50) {
  // The game runs as the no-hit model says until the first strike. The button held from the
  // start is released at time T, so frame T + 1 is the first strike frame; the mouse is put
  // so that one pig on the field, alone, has its corner at (MouseX - 39, MouseY + 24).
  struct Case {
    int broken;  // the previous frame's recount at the strike
    bool hit;
  };
  for (const Case& tc : {Case{49, true}, Case{50, false}}) {
    std::uint32_t seed = 0;
    int t = 0, pig = -1;
    Spot at;
    for (std::uint32_t s = 1; s <= 20 && seed == 0; ++s) {
      std::vector<int> draws = Draws(s, kPigs);
      NoHitGame model(draws.data());
      model.wantDraws = false;
      for (int f = 1; f < 3000 && seed == 0; ++f) {
        // Here model.broken is frame f - 1's recount and the pigs stand as frame f finds them.
        if (f >= 3 && model.broken == tc.broken) {
          for (int i = 0; i < kPigs && pig < 0; ++i) {
            const NoHitGame::Pig& p = model.pigs[i];
            if (p.x < 0 || p.x > 600 || p.y > 440) continue;
            bool alone = true;
            for (int j = 0; j < kPigs; ++j) {
              const NoHitGame::Pig& q = model.pigs[j];
              if (j != i && p.x - 40 + 39 < q.x && q.x < p.x + 60 + 39 && p.y - 40 - 24 < q.y &&
                  q.y < p.y + 25 - 24)
                alone = false;
            }
            if (alone) {
              pig = i;
              at = {p.x, p.y};
            }
          }
          if (pig >= 0) {
            seed = s;
            t = f;
          }
        }
        if (model.Frame().ends) break;
      }
    }
    ASSERT_NE(seed, 0u) << "no seed shows " << tc.broken << " broken through";
    const int mx = at.x + 39, my = at.y - 24;
    Trace run = RunScript(NoHitScript(seed) + "at " + S(t - 1) + " mouse " + S(mx) + " " + S(my) +
                          "\nat " + S(t - 1) + " buttons 0\nlimit " + S(t + 10) + "\n");
    SCOPED_TRACE("previous recount " + S(tc.broken) + ": seed " + S(seed) + ", frame " + S(t) +
                 ", pig " + S(pig) + " at (" + S(at.x) + ", " + S(at.y) + ")");
    std::vector<Call> texts = Select(run.calls, "PaintText", t);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].args[2], StatusText(0, tc.broken));
    int state = 0;
    for (const Call& c : Select(run.calls, "BlitGraphPart", t))
      if (c.Arg(6) >= 5 && c.Arg(6) < 305 && (c.Arg(6) - 5) / 3 == pig)
        state = (c.Arg(6) - 5) % 3 + 1;
    int squeals = 0, squealsAtT = 0;
    for (const Call& c : Select(run.calls, "StartSound"))
      if (c.time >= t && c.Arg(0) >= 2) {
        ++squeals;
        if (c.time == t && c.Arg(0) == 2 + pig) ++squealsAtT;
      }
    if (tc.hit) {
      EXPECT_EQ(state, kFlying) << "struck pig drawn flying in the frame of the strike";
      EXPECT_EQ(squealsAtT, 1);
      long long hunted = 0, broken = 0;
      std::vector<Call> next = Select(run.calls, "PaintText", t + 1);
      ASSERT_EQ(next.size(), 1u);
      ASSERT_TRUE(ParseStatus(next[0].args[2], &hunted, &broken));
      EXPECT_GE(hunted, 1) << "the hit shows in the next frame's line";
    } else {
      EXPECT_NE(state, kFlying);
      EXPECT_EQ(squeals, 0) << "no squeal in the whole swing";
      // The swing still runs: cells 1 to 4, two frames each.
      std::string cells;
      for (int f = t; f < t + 8; ++f)
        for (const Call& c : Select(run.calls, "BlitGraphPart", f))
          if (c.Arg(4) == 74) cells += S(c.Arg(2) / 74);
      EXPECT_EQ(cells, "11223344");
    }
  }
}

TEST(Scoring, CloseInTheLastFramesWaitEndsTheGameThenQuitsAtTheNextTitle) {
  // Game 1 ends after frame E (the model); the window closes in that frame's wait (time E + 1)
  // and the button is let go: steps 20 and 21 run, the next set-up runs, and its first title
  // pass finds the window closed.
  const std::vector<int> draws = Draws(1, kPigs);
  const long long E = NoHitGameLength(draws.data());
  std::vector<std::string> lines;
  RunReplay(NoHitScript(1) + "at " + S(E + 1) + " close\nat " + S(E + 1) + " buttons 0\n",
            [&](const std::string& line) {
              Call c;
              if (!ParseCall(line, &c) || c.time >= E + 1) lines.push_back(line);
            });
  ASSERT_GE(lines.size(), 12u);
  std::string t1 = S(E + 1), t2 = S(E + 2);
  EXPECT_EQ(lines[0], t1 + " WaitMilliseconds 1 -> 0");
  EXPECT_EQ(lines[1], t1 + " StartSound 1 1 1 -> 0") << "frame E's step 20: the sword sound";
  std::vector<std::string> tail(lines.end() - 12, lines.end());
  std::vector<std::string> expected = {t1 + " WaitMilliseconds 1 -> 0",
                                       t1 + " PresentBackScreen -> 0",
                                       t2 + " PaintBox 0 0 640 480 0xFF000000 1 -> 0",
                                       t2 + " BlitGraph 0 0 328 0 -> 0",
                                       t2 + " BlitGraph 0 0 655 1 -> 0",
                                       t2 + " ReadMousePosition 300 470 -> 0",
                                       t2 + " ReadMouseButtons -> 0",
                                       t2 + " ReadKeyState 1 -> 0",
                                       t2 + " PumpWindowMessages -> -1",
                                       t2 + " HaltSound 0 -> 0",
                                       t2 + " ShutDownLibrary -> 0",
                                       "exit 0"};
  EXPECT_EQ(tail, expected);
  int loads = 0;
  for (const std::string& l : lines) loads += l.find(" ReadImageToGraph ") != std::string::npos;
  EXPECT_EQ(loads, 328) << "the whole set-up of game 2 ran";
}
