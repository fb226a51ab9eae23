// A whole hunting game, frame by frame against a model of the rules: swings, hits, flights,
// respawns, all three larger-hammer uses, the counts, the rank picture and the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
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
      << ", draws " << e.respawns << ", squeals";
  for (int p : e.squeals) out << " " << p;
  return out.str();
}

HuntExpect Seen(const std::vector<Call>& group, long long t, FrameExpect* base) {
  HuntExpect s;
  s.hammerX = s.hammerY = 0;
  bool fairyDrawn = false;
  for (const Call& c : group) {
    if (c.time != t) continue;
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

}  // namespace

TEST(Hunt, HuntingGameFollowsTheRulesFrameByFrame) {
  // Seed 3 with the mouse at (200, 200) keeps the game going past frame 3011, so all three
  // uses of the larger hammer come and go (requests in frames 1, 1002 and 2011, the last while
  // the swing's cells 1 to 4 held it off) and the right button then does nothing.
  const std::uint32_t seed = 3;
  const int mx = 200, my = 200;
  std::string script = "seed 3\nat 0 mouse 200 200\n";
  for (int t = 1; t <= 4000; ++t)
    if (ButtonsAt(t) != ButtonsAt(t - 1))
      script += "at " + S(t) + " buttons " + S(ButtonsAt(t)) + "\n";
  script += "limit 4000\n";

  HuntGame model(seed);
  std::vector<std::string> failures;
  std::vector<Call> group;
  long long groupTime = 0, endFrame = 0, nextSetUp = -1;
  bool lastSword = false;
  int iconsZeroFrom = 0, normalWithRightHeld = 0;
  auto finish = [&]() {
    if (groupTime < 1 || endFrame != 0) return;
    const long long f = groupTime;
    // This group also holds the previous frame's step 20: its sword sound.
    bool sword = false;
    for (const Call& c : group)
      if (c.op == "StartSound" && c.Arg(0) == 1) sword = true;
    if (f > 1 && sword != lastSword)
      failures.push_back("frame " + S(f - 1) + ": sword sound expected " + S(lastSword) + " got " +
                         S(sword));
    HuntExpect e = model.Frame(ButtonsAt(f), mx, my, ButtonsAt(f + 1));
    lastSword = e.sword;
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
    if (!diff.empty()) failures.push_back("frame " + S(f) + ": " + diff);
    if (e.icons == 0 && iconsZeroFrom == 0) iconsZeroFrom = static_cast<int>(f);
    if (iconsZeroFrom && e.hammerCell == 0 && !e.hammerLarge) ++normalWithRightHeld;
    if (e.base.ends) endFrame = f;
    if (failures.size() >= 5) throw StopReplay();
  };
  int setUps = 0;
  RunWatched(script, [&](const Call& c) {
    if (c.op == "ReadImageToGraph" && c.args[0] == "フィールド00.gf" && ++setUps == 2) {
      nextSetUp = c.time;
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
  for (const std::string& f : failures) ADD_FAILURE() << f;
  EXPECT_GT(endFrame, 3011) << "the model's game should outlast the third use";
  EXPECT_EQ(nextSetUp, endFrame + 1);
  EXPECT_EQ(iconsZeroFrom, 2011);
  EXPECT_GT(normalWithRightHeld, 0) << "the right button held after the third use does nothing";
  EXPECT_GT(model.hunted, 50);
}
