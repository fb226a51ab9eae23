// A whole hunting game, frame by frame against a model of the rules: swings, hits, flights,
// respawns, all three larger-hammer uses, the counts, the rank picture and the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/hunt_model.h"
#include "game/replay_helpers.h"

using namespace replay;

namespace {

std::string S(long long v) { return std::to_string(v); }

// The right button held throughout, the left one pressed for one frame every ten.
int ButtonsAt(long long t) { return (t % 10 == 1 ? 1 : 0) | 2; }

std::string Describe(const HuntExpect& e) {
  std::ostringstream out;
  out << "hammer cell " << e.hammerCell << (e.hammerLarge ? " large" : " normal") << " at ("
      << e.hammerX << ", " << e.hammerY << ")" << (e.hammerOverFairy ? " over" : " under")
      << ", fairy srcX " << e.fairySrcX << ", icons " << e.icons << ", rank srcX " << e.rankSrcX
      << ", draws " << e.respawns << ", layers " << e.layers << ", squeals";
  for (int p : e.squeals) out << " " << p;
  return out.str();
}

HuntExpect Seen(const std::vector<Call>& group, long long t, FrameExpect* base) {
  HuntExpect s;
  s.hammerX = s.hammerY = 0;
  bool fairyDrawn = false;
  auto layer = [&s](char l) {
    if (s.layers.empty() || s.layers.back() != l) s.layers.push_back(l);
  };
  for (const Call& c : group) {
    if (c.time != t) continue;
    if (c.op == "PaintText") layer('T');
    if (c.op == "BlitGraph" && c.Arg(2) == 4) layer('I');
    if (c.op == "BlitGraphPart") {
      int g = c.Arg(6);
      layer(g >= 5 && g < 305     ? 'P'
            : g < 326 && g >= 305 ? 'C'
            : g == 326            ? 'R'
            : g == 1              ? 'F'
                                  : 'H');
    }
    if (c.op == "PaintText") {
      base->status = c.args[2];
      base->colour = c.args[3];
    } else if (c.op == "PickRandomInteger") {
      ++s.respawns;
    } else if (c.op == "StartSound" && c.Arg(0) >= 2 && c.Arg(0) <= 101) {
      s.squeals.push_back(c.Arg(0) - 2);
    } else if (c.op == "BlitGraph" && c.Arg(2) == 4) {
      ++s.icons;
    } else if (c.op == "BlitGraphPart") {
      int g = c.Arg(6);
      if (g >= 5 && g < 305) {
        base->pigs.push_back({(g - 5) / 3, (g - 5) % 3 + 1, c.Arg(0), c.Arg(1), c.Arg(2)});
      } else if (g >= 305 && g < 326) {
        base->cheeses.push_back({c.Arg(0), c.Arg(1), c.Arg(2)});
      } else if (g == 326) {
        s.rankSrcX = c.Arg(2);
      } else if (g == 1) {
        s.fairySrcX = c.Arg(2);
        fairyDrawn = true;
      } else if (g == 2 || g == 3) {
        s.hammerCell = c.Arg(2) / 74;
        s.hammerLarge = g == 3;
        s.hammerOverFairy = fairyDrawn;
        s.hammerX = c.Arg(0);
        s.hammerY = c.Arg(1);
      }
    }
  }
  return s;
}

// What the player does in each play frame: the buttons and the mouse at its steps 2 to 19.
struct Input {
  int buttons = 0, mx = 0, my = 0;
};

struct HuntRun {
  std::vector<std::string> failures;
  long long endFrame = 0, nextSetUp = -1, hunted = 0;
  int iconsZeroFrom = 0, normalWithRightHeld = 0, maxLevel = 0;
  std::set<int> rankSrcX;
};

// Plays seed's first game with the inputs (input[f] for frame f, at time f; the title screen
// ends in its first pass, so input[1] holds the left button and a mouse inside the screen) and
// holds every frame against the model until the next set-up.
HuntRun CompareWithModel(std::uint32_t seed, const std::vector<Input>& input) {
  auto at = [&input](long long f) {
    return f < static_cast<long long>(input.size()) ? input[f] : Input{};
  };
  std::string script = "seed " + S(seed) + "\n";
  for (std::size_t t = 1; t < input.size(); ++t) {
    if (t == 1 || input[t].mx != input[t - 1].mx || input[t].my != input[t - 1].my)
      script += "at " + S(t) + " mouse " + S(input[t].mx) + " " + S(input[t].my) + "\n";
    if (t == 1 || input[t].buttons != input[t - 1].buttons)
      script += "at " + S(t) + " buttons " + S(input[t].buttons) + "\n";
  }
  script += "at " + S(input.size()) + " buttons 0\nlimit " + S(input.size()) + "\n";

  HuntRun run;
  HuntGame model(seed);
  std::vector<Call> group;
  long long groupTime = 0;
  bool lastSword = false;
  auto finish = [&]() {
    if (groupTime < 1 || run.endFrame != 0) return;
    const long long f = groupTime;
    // This group also holds the previous frame's step 20: its sword sound.
    bool sword = false;
    for (const Call& c : group)
      if (c.op == "StartSound" && c.Arg(0) == 1) sword = true;
    if (f > 1 && sword != lastSword)
      run.failures.push_back("frame " + S(f - 1) + ": sword sound expected " + S(lastSword) +
                             " got " + S(sword));
    run.maxLevel = std::max(run.maxLevel, static_cast<int>(model.hunted / 2500));
    HuntExpect e = model.Frame(at(f).buttons, at(f).mx, at(f).my, at(f + 1).buttons);
    lastSword = e.sword;
    if (e.rankSrcX >= 0) run.rankSrcX.insert(e.rankSrcX);
    FrameExpect seenBase;
    HuntExpect s = Seen(group, f, &seenBase);
    std::string diff;
    if (!(seenBase.pigs.size() == e.base.pigs.size() &&
          std::equal(e.base.pigs.begin(), e.base.pigs.end(), seenBase.pigs.begin())))
      diff = "pigs differ";
    else if (!(seenBase.cheeses.size() == e.base.cheeses.size() &&
               std::equal(e.base.cheeses.begin(), e.base.cheeses.end(), seenBase.cheeses.begin())))
      diff = "cheese differs";
    else if (seenBase.status != e.base.status || seenBase.colour != e.base.colour)
      diff = "status expected \"" + e.base.status + "\" " + e.base.colour + " got \"" +
             seenBase.status + "\" " + seenBase.colour;
    else if (Describe(s) != Describe(e))
      diff = "expected " + Describe(e) + "\n  got      " + Describe(s);
    if (diff == "pigs differ") {
      for (std::size_t i = 0; i < e.base.pigs.size() && i < seenBase.pigs.size(); ++i)
        if (!(e.base.pigs[i] == seenBase.pigs[i])) {
          const PigDraw &a = e.base.pigs[i], &b = seenBase.pigs[i];
          diff += ": drawing #" + S(static_cast<long long>(i)) + " expected pig " + S(a.pig) +
                  " state " + S(a.state) + " at (" + S(a.x) + ", " + S(a.y) + ") got pig " +
                  S(b.pig) + " state " + S(b.state) + " at (" + S(b.x) + ", " + S(b.y) + ")";
          break;
        }
    }
    if (!diff.empty()) run.failures.push_back("frame " + S(f) + ": " + diff);
    if (e.icons == 0 && run.iconsZeroFrom == 0) run.iconsZeroFrom = static_cast<int>(f);
    if (run.iconsZeroFrom && (at(f).buttons & 2) && e.hammerCell == 0 && !e.hammerLarge)
      ++run.normalWithRightHeld;
    if (e.base.ends) run.endFrame = f;
    if (run.failures.size() >= 5) throw StopReplay();
  };
  int setUps = 0;
  RunWatched(script, [&](const Call& c) {
    if (c.op == "ReadImageToGraph" && c.args[0] == "フィールド00.gf" && ++setUps == 2) {
      run.nextSetUp = c.time;
      finish();
      throw StopReplay();
    }
    if (c.time != groupTime) {
      finish();
      group.clear();
      groupTime = c.time;
    }
    group.push_back(c);
  });
  run.hunted = model.hunted;
  return run;
}

}  // namespace

TEST(Hunt, HuntingGameFollowsTheRulesFrameByFrame) {
  // Seed 3 with the mouse at (200, 200) keeps the game going past frame 3011, so all three
  // uses of the larger hammer come and go (requests in frames 1, 1002 and 2011, the last while
  // the swing's cells 1 to 4 held it off) and the right button then does nothing.
  std::vector<Input> input(4000);
  for (std::size_t t = 1; t < input.size(); ++t)
    input[t] = {ButtonsAt(static_cast<long long>(t)), 200, 200};
  HuntRun run = CompareWithModel(3, input);
  for (const std::string& f : run.failures) ADD_FAILURE() << f;
  EXPECT_GT(run.endFrame, 3011) << "the model's game should outlast the third use";
  EXPECT_EQ(run.nextSetUp, run.endFrame + 1);
  EXPECT_EQ(run.iconsZeroFrom, 2011);
  EXPECT_GT(run.normalWithRightHeld, 0) << "the right button held after the third use does nothing";
  EXPECT_GT(run.hunted, 50);
}

namespace {

// A greedy player for the model: the mouse where the rectangle holds the most pigs, the left
// button pressed every tenth frame and the right one held, until the hunted count reaches
// `target`; from then on no button and the mouse far off, so the game runs out.
std::vector<Input> HuntUpTo(std::uint32_t seed, long long target, long long* reached) {
  HuntGame model(seed);
  model.wantDraws = false;
  std::vector<Input> input(1);
  bool hunting = true;
  for (int f = 1; f < 6000; ++f) {
    Input in{0, -1000, -1000};
    if (f == 1) in = {3, 320, 240};
    if (hunting && f > 1) {
      int u = model.largeTimer > 2 || model.largeTimer == 0 ? 2 : 1;
      int best = -1;
      for (const HuntGame::Pig& p : model.pigs) {
        int mx = p.x + 40 * u - 1, my = p.y + 40 * u - 1, inside = 0;
        for (const HuntGame::Pig& q : model.pigs)
          inside +=
              mx - 40 * u < q.x && q.x < mx + 60 * u && my - 40 * u < q.y && q.y < my + 25 * u;
        if (inside > best) {
          best = inside;
          in = {(f % 10 == 1 ? 1 : 0) | 2, mx, my};
        }
      }
    }
    input.push_back(in);
    int after = hunting ? ((f + 1) % 10 == 1 ? 1 : 0) | 2 : 0;
    bool ends = model.Frame(in.buttons, in.mx, in.my, after).base.ends;
    if (hunting && model.hunted >= target) hunting = false;
    if (ends) break;
  }
  *reached = model.hunted;
  input.resize(input.size() + 5, Input{0, -1000, -1000});
  return input;
}

}  // namespace

TEST(Hunt, RankCellFollowsTheHuntedCountAndThePigsSpeedUp) {
  // Seeds for which the greedy player stops exactly on the edges of the rank table; on the
  // way the speed level climbs with every 2500 hunted.
  struct Case {
    std::uint32_t seed;
    long long hunted;
    int srcX;  // cells 2, 1, 0, 3 at srcX 256, 128, 0, 384
  };
  for (const Case& tc : {Case{39, 4999, 256}, Case{3, 5000, 128}, Case{35, 9999, 128},
                         Case{21, 10000, 0}, Case{18, 20000, 384}}) {
    long long reached = 0;
    std::vector<Input> input = HuntUpTo(tc.seed, tc.hunted, &reached);
    ASSERT_EQ(reached, tc.hunted) << "seed " << tc.seed << ": the player no longer stops there";
    HuntRun run = CompareWithModel(tc.seed, input);
    for (const std::string& f : run.failures) ADD_FAILURE() << "seed " << tc.seed << ", " << f;
    EXPECT_EQ(run.rankSrcX, std::set<int>{tc.srcX}) << "hunted " << tc.hunted;
    EXPECT_EQ(run.nextSetUp, run.endFrame + 1) << "seed " << tc.seed;
    EXPECT_EQ(run.maxLevel, static_cast<int>(tc.hunted / 2500)) << "seed " << tc.seed;
  }
}
