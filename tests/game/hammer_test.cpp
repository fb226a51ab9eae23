// The hammer and the larger hammer: the swing, its sound, the hit rectangle and the flights.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_model.h"
#include "game/replay_helpers.h"

using namespace replay;

namespace {

std::string S(int v) { return std::to_string(v); }

// The left button first seen at time 1 ends the title screen in its first pass, so play frame f
// runs steps 1 to 19 at time f and steps 20 and 21 at time f + 1. The title pass may pull the
// cursor back; the mouse is set again from frame 2 on, before the first strike frame (3).
std::string Start(std::uint32_t seed, int mx, int my) {
  std::string at = " mouse " + S(mx) + " " + S(my) + "\n";
  return "seed " + S(static_cast<int>(seed)) + "\nat 0" + at + "at 2" + at;
}

struct HammerSeen {
  int count = 0, cell = -1, x = 0, y = 0, graph = 0;
  bool overFairy = false;
};

// The hammer's drawing in the frame at time t (74 by 66 parts), and where it lies by the fairy.
HammerSeen HammerAt(const Trace& run, long long t) {
  HammerSeen seen;
  int fairyIndex = -1, index = 0;
  for (const Call& c : Select(run.calls, "BlitGraphPart", t)) {
    if (c.Arg(4) == 32 && c.Arg(6) == 1) fairyIndex = index;
    if (c.Arg(4) == 74 && c.Arg(5) == 66) {
      ++seen.count;
      seen.cell = c.Arg(2) / 74;
      seen.x = c.Arg(0);
      seen.y = c.Arg(1);
      seen.graph = c.Arg(6);
      seen.overFairy = fairyIndex >= 0;
    }
    ++index;
  }
  return seen;
}

std::vector<long long> SoundTimes(const Trace& run, int sound) {
  std::vector<long long> times;
  for (const Call& c : Select(run.calls, "StartSound"))
    if (c.Arg(0) == sound && c.Arg(1) == 1 && c.Arg(2) == 1) times.push_back(c.time);
  return times;
}

// The state (1, 2, 3) pig i is drawn in at time t, 0 when it is not drawn.
int PigStateAt(const Trace& run, long long t, int pig) {
  for (const Call& c : Select(run.calls, "BlitGraphPart", t)) {
    int g = c.Arg(6);
    if (g >= 5 && g < 305 && (g - 5) / 3 == pig) return (g - 5) % 3 + 1;
  }
  return 0;
}

Spot PigSpotAt(const Trace& run, long long t, int pig) {
  for (const Call& c : Select(run.calls, "BlitGraphPart", t)) {
    int g = c.Arg(6);
    if (g >= 5 && g < 305 && (g - 5) / 3 == pig) return {c.Arg(0), c.Arg(1)};
  }
  return {-9999, -9999};
}

bool Inside(Spot p, int mx, int my, int u) {
  return mx - 40 * u < p.x && p.x < mx + 60 * u && my - 40 * u < p.y && p.y < my + 25 * u;
}

// True when no pig but `pig` lies inside the rectangle on any strike frame (3 to 10) of a swing
// opened in frame 1: the pigs stand at their places in frames 3 to 5 and one stride on after.
bool OnlyPigInside(const std::vector<int>& draws, int pig, int mx, int my, int u) {
  for (int j = 0; j < kPigs; ++j) {
    if (j == pig) continue;
    Spot p = Placement(draws[j]);
    Spot moved = {p.x - 4, p.y + 2};
    if (Inside(p, mx, my, u) || Inside(moved, mx, my, u)) return false;
  }
  return true;
}

}  // namespace

TEST(Hammer, OneClickSwingsTenFramesAndSoundsOnce) {
  const int mx = 100, my = 420;
  Trace run = RunScript(Start(1, mx, my) + "at 1 buttons 1\nat 2 buttons 0\nlimit 13\n");
  // Cells 0,0,1,1,2,2,3,3,4,4 at (mx - 20, my - 20); cell 4 over the fairy.
  for (int f = 1; f <= 12; ++f) {
    HammerSeen h = HammerAt(run, f);
    int cell = f <= 10 ? (f - 1) / 2 : -1;
    std::string expected = cell < 0 ? "none"
                                    : "cell " + S(cell) + " at (80, 400) sheet 2" +
                                          (cell == 4 ? " over" : " under") + " the fairy";
    std::string got = h.count == 0
                          ? "none"
                          : "cell " + S(h.cell) + " at (" + S(h.x) + ", " + S(h.y) + ") sheet " +
                                S(h.graph) + (h.overFairy ? " over" : " under") + " the fairy";
    if (h.count > 1) got += " (drawn " + S(h.count) + " times)";
    EXPECT_EQ(expected, got) << "frame " << f;
  }
  EXPECT_EQ(SoundTimes(run, 1), std::vector<long long>({2})) << "sword sound at frame 1's end";
}

TEST(Hammer, ButtonHeldKeepsTheHammerOnItsFirstCell) {
  for (int n : {1, 2, 3, 6}) {
    Trace run = RunScript(Start(1, 100, 420) + "at 1 buttons 1\nat " + S(1 + n) +
                          " buttons 0\nlimit " + S(n + 12) + "\n");
    std::string expected, got;
    for (int f = 1; f <= n + 10; ++f) {
      int cell = f <= n + 1 ? 0 : f <= n + 9 ? (f - n - 2) / 2 + 1 : -1;
      expected += S(cell) + " ";
      HammerSeen h = HammerAt(run, f);
      got += S(h.count == 1 ? h.cell : h.count == 0 ? -1 : -100) + " ";
    }
    EXPECT_EQ(expected, got) << "held " << n << " frames: cell per frame (-1 none)";
    std::vector<long long> sounds;
    for (int f = 1; f <= n; ++f) sounds.push_back(f + 1);
    EXPECT_EQ(SoundTimes(run, 1), sounds) << "held " << n << " frames: sword sound times";
  }
}

TEST(Hammer, RectangleEdgesMissAndJustInsideHits) {
  // Pig 0 of seed 1 stands at its place through frames 3 and 4, the first two strike frames.
  const std::vector<int> draws = Draws(1, kPigs);
  const Spot p = Placement(draws[0]);
  struct Case {
    const char* name;
    int u;       // 1 hammer, 2 larger hammer
    int mx, my;  // chosen so that the pig's corner sits where the name says
    bool hit;
  };
  const std::vector<Case> cases = {
      {"X = MouseX - 40", 1, p.x + 40, p.y, false},
      {"X = MouseX + 60", 1, p.x - 60, p.y, false},
      {"Y = MouseY - 40", 1, p.x, p.y + 40, false},
      {"Y = MouseY + 25", 1, p.x, p.y - 25, false},
      {"X = MouseX - 39, Y = MouseY + 24", 1, p.x + 39, p.y - 24, true},
      {"X = MouseX + 59, Y = MouseY - 39", 1, p.x - 59, p.y + 39, true},
      {"large: X = MouseX - 80", 2, p.x + 80, p.y, false},
      {"large: X = MouseX + 120", 2, p.x - 120, p.y, false},
      {"large: Y = MouseY - 80", 2, p.x, p.y + 80, false},
      {"large: Y = MouseY + 50", 2, p.x, p.y - 50, false},
      {"large: X = MouseX - 79, Y = MouseY + 49", 2, p.x + 79, p.y - 49, true},
      {"large: X = MouseX + 119, Y = MouseY - 79", 2, p.x - 119, p.y + 79, true},
  };
  for (const Case& tc : cases) {
    std::string buttons = tc.u == 2 ? "3" : "1";
    Trace run = RunScript(Start(1, tc.mx, tc.my) + "at 1 buttons " + buttons +
                          "\nat 2 buttons 0\nlimit 5\n");
    std::string expected = tc.hit ? "flying, squeal at 3" : "walking, no squeal";
    std::vector<long long> squeal = SoundTimes(run, 2);
    int state = PigStateAt(run, 3, 0);
    std::string got =
        std::string(state == 3   ? "flying"
                    : state == 1 ? "walking"
                                 : "state " + S(state)) +
        (squeal.empty() ? ", no squeal" : ", squeal at " + S(static_cast<int>(squeal[0])));
    EXPECT_EQ(expected, got) << tc.name << " (pig at (" << p.x << ", " << p.y << "), mouse ("
                             << tc.mx << ", " << tc.my << "), frame 3)";
  }
}

TEST(Hammer, StillMouseCountsAFlyingPigOnEveryStrikeFrameItStaysInside) {
  // The pig flies 15 right and 15 up a frame: from (MouseX - 39, MouseY + 24) it is inside on
  // strike frames 3 to 7 (y +24, +9, -6, -21, -36; -51 is out); with the larger hammer from
  // (MouseX - 79, MouseY + 49) on all eight (x -79..+26, y +49..-56).
  struct Case {
    int u, dx, dy, counts;
  };
  for (const Case& tc : {Case{1, 39, -24, 5}, Case{2, 79, -49, 8}}) {
    // A seed whose pig 0 is alone in the rectangle through the swing.
    std::uint32_t seed = 0;
    Spot p;
    for (std::uint32_t s = 1; s < 500 && seed == 0; ++s) {
      std::vector<int> d = Draws(s, kPigs);
      p = Placement(d[0]);
      if (OnlyPigInside(d, 0, p.x + tc.dx, p.y + tc.dy, tc.u)) seed = s;
    }
    ASSERT_NE(seed, 0u);
    int mx = p.x + tc.dx, my = p.y + tc.dy;
    Trace run = RunScript(Start(seed, mx, my) + "at 1 buttons " + (tc.u == 2 ? "3" : "1") +
                          "\nat 2 buttons 0\nlimit 12\n");
    std::vector<long long> expected;
    for (int f = 3; f < 3 + tc.counts; ++f) expected.push_back(f);
    EXPECT_EQ(SoundTimes(run, 2), expected) << "u " << tc.u << ", seed " << seed;
    // Drawn flying where it was struck, then one flight move further each frame.
    for (int f = 3; f <= 6; ++f) {
      Spot at = PigSpotAt(run, f, 0);
      EXPECT_EQ(S(p.x + 15 * (f - 3)) + "," + S(p.y - 15 * (f - 3)) + " state 3",
                S(at.x) + "," + S(at.y) + " state " + S(PigStateAt(run, f, 0)))
          << "u " << tc.u << ", frame " << f;
    }
    // The count shows one frame late: frame 3's hit is in frame 4's line.
    std::vector<Call> texts = Select(run.calls, "PaintText");
    ASSERT_GE(texts.size(), 11u);
    EXPECT_EQ(texts[2].args[2], StatusText(0, 0)) << "frame 3";
    EXPECT_EQ(texts[3].args[2], StatusText(1, 0)) << "frame 4";
    EXPECT_EQ(texts[10].args[2], StatusText(tc.counts, 0)) << "frame 11";
  }
}

TEST(Hammer, FlightRespawnsOnlyBelowMinus200WithTheNextDraw) {
  // Struck in frame 3 at its start Y; flight move k comes in frame 2 + k. From Y 0 and 9 the
  // 14th move passes -200 (-210, -201); from Y 10 the 14th lands on -200 and the 15th respawns.
  struct Case {
    int y0, respawnMove;
  };
  for (const Case& tc : {Case{0, 14}, Case{9, 14}, Case{10, 15}}) {
    std::uint32_t seed = 0;
    int pig = -1;
    for (std::uint32_t s = 1; s < 3000 && seed == 0; ++s) {
      std::vector<int> d = Draws(s, kPigs);
      for (int i = 0; i < kPigs && seed == 0; ++i) {
        Spot p = Placement(d[i]);
        if (p.y == tc.y0 && OnlyPigInside(d, i, p.x + 39, p.y - 24, 1)) {
          seed = s;
          pig = i;
        }
      }
    }
    ASSERT_NE(seed, 0u) << "no seed for Y " << tc.y0;
    std::vector<int> d = Draws(seed, kPigs + 1);
    Spot p = Placement(d[pig]);
    int respawnFrame = 2 + tc.respawnMove;
    Trace run = RunScript(Start(seed, p.x + 39, p.y - 24) +
                          "at 1 buttons 1\nat 2 buttons 0\nlimit " + S(respawnFrame + 2) + "\n");
    SCOPED_TRACE("start Y " + S(tc.y0) + ", seed " + S(static_cast<int>(seed)) + ", pig " + S(pig));
    // The frame of the respawn still draws it flying, one move short.
    Spot last = PigSpotAt(run, respawnFrame, pig);
    int k = tc.respawnMove - 1;
    EXPECT_EQ(S(p.x + 15 * k) + "," + S(p.y - 15 * k) + " state 3",
              S(last.x) + "," + S(last.y) + " state " + S(PigStateAt(run, respawnFrame, pig)));
    // One draw in play, in that frame's step 11: the 101st of the seed.
    std::vector<Call> picks;
    for (const Call& c : Select(run.calls, "PickRandomInteger"))
      if (c.time > 0) picks.push_back(c);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(Describe(picks[0]), S(respawnFrame) + " PickRandomInteger 400 -> " + S(d[kPigs]));
    Spot back = PigSpotAt(run, respawnFrame + 1, pig);
    Spot expected = Placement(d[kPigs]);
    EXPECT_EQ(S(expected.x) + "," + S(expected.y) + " state 1",
              S(back.x) + "," + S(back.y) + " state " + S(PigStateAt(run, respawnFrame + 1, pig)));
  }
}

TEST(Hammer, BothButtonsFromRestGiveTheLargerHammerForAThousandFrames) {
  // Both held throughout: the hammer rests on cell 0 (nothing struck), the larger hammer's
  // sheet (3) in frames 1 to 1000, the normal one (2) in 1001, the larger again from 1002.
  Trace run;
  int frames = 1010;
  {
    std::string script = Start(1, 300, 470) + "at 1 buttons 3\nlimit " + S(frames + 1) + "\n";
    // Only the hammer's and the icons' calls are kept: the run is long.
    run.exitCode = RunWatched(script, [&run](const Call& c) {
      if ((c.op == "BlitGraphPart" && c.Arg(4) == 74) || (c.op == "BlitGraph" && c.Arg(2) == 4))
        run.calls.push_back(c);
    });
  }
  std::string bad;
  for (int f = 1; f <= frames; ++f) {
    int sheet = f <= 1000 ? 3 : f == 1001 ? 2 : 3;
    int icons = f < 1002 ? 2 : 1;
    HammerSeen h = HammerAt(run, f);
    int gotIcons = static_cast<int>(Select(run.calls, "BlitGraph", f).size());
    if (h.count != 1 || h.graph != sheet || h.cell != 0 || gotIcons != icons) {
      bad += "frame " + S(f) + ": expected sheet " + S(sheet) + " cell 0, " + S(icons) +
             " icons; got " + S(h.count) + " hammer(s) sheet " + S(h.graph) + " cell " + S(h.cell) +
             ", " + S(gotIcons) + " icons\n";
      if (bad.size() > 800) break;
    }
  }
  EXPECT_EQ(bad, "");
}

TEST(Hammer, RightButtonWaitsForCellZeroAndAUseEndsInTheMiddleOfAStrike) {
  // A click in frame 1 swings through frame 10; the right button held from frame 3 (cells 1
  // to 4 showing) is taken in frame 11, the first with cell 0 again: icons 3 through frame 10,
  // 2 from frame 11. That use is in force in frames 11 to 1010; a click in frame 1005 swings
  // cells 0 (1005, 1006), 1 (1007, 1008), 2 (1009, 1010) on the larger sheet, 3 (1011, 1012)
  // and 4 (1013, 1014) on the normal one. The right button, still held, takes the next use in
  // frame 1015, the first with cell 0 after the timer was freed in frame 1011.
  Trace run;
  run.exitCode = RunWatched(
      Start(1, 100, 420) +
          "at 1 buttons 1\nat 2 buttons 0\nat 3 buttons 2\nat 1005 buttons 3\n"
          "at 1006 buttons 2\nlimit 1016\n",
      [&run](const Call& c) {
        if ((c.time <= 12 || c.time >= 1004) &&
            ((c.op == "BlitGraphPart" && c.Arg(4) == 74) || (c.op == "BlitGraph" && c.Arg(2) == 4)))
          run.calls.push_back(c);
      });
  std::string expected, got;
  for (int f :
       {1, 2, 3, 10, 11, 12, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015}) {
    int icons = f <= 10 ? 3 : f < 1015 ? 2 : 1;
    int cell = f <= 10 ? (f - 1) / 2 : f < 1005 || f > 1014 ? -1 : (f - 1005) / 2;
    int sheet = cell < 0 ? -1 : f <= 10 || f > 1010 ? 2 : 3;
    expected +=
        "frame " + S(f) + ": " + S(icons) + " icons, cell " + S(cell) + " sheet " + S(sheet) + "\n";
    HammerSeen h = HammerAt(run, f);
    got += "frame " + S(f) + ": " + S(static_cast<int>(Select(run.calls, "BlitGraph", f).size())) +
           " icons, cell " + S(h.count ? h.cell : -1) + " sheet " + S(h.count ? h.graph : -1) +
           "\n";
  }
  EXPECT_EQ(expected, got);
}
