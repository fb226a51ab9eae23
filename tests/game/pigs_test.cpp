// Pigs walking and eating, frame by frame against a model of the rules, and the placement.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_model.h"
#include "game/replay_helpers.h"

using namespace replay;

namespace {

std::string S(int v) { return std::to_string(v); }

// What a play frame drew, read from the calls of its time.
struct FrameSeen {
  std::vector<PigDraw> pigs;
  std::vector<CheeseDraw> cheeses;
  std::vector<int> rankSrcX;
  std::string status, colour;
  int otherParts = 0;  // hammer and fairy
};

FrameSeen ReadFrame(const std::vector<Call>& group, const GameHandles& h) {
  FrameSeen seen;
  for (const Call& c : group) {
    if (c.op == "PaintText") {
      seen.status = c.args[2];
      seen.colour = c.args[3];
    }
    if (c.op != "BlitGraphPart") continue;
    int graph = c.Arg(6), pig = 0, state = 0;
    if (h.PigOf(graph, &pig, &state)) {
      seen.pigs.push_back({pig, state, c.Arg(0), c.Arg(1), c.Arg(2)});
    } else if (graph == h.rank) {
      seen.rankSrcX.push_back(c.Arg(2));
    } else if (graph >= h.cheese[0] && graph <= h.cheese[kCheeses - 1]) {
      seen.cheeses.push_back({c.Arg(0), c.Arg(1), c.Arg(2)});
    } else {
      ++seen.otherParts;
    }
  }
  return seen;
}

std::string Show(const std::vector<PigDraw>& v, std::size_t from) {
  std::ostringstream out;
  for (std::size_t i = from; i < v.size() && i < from + 4; ++i)
    out << " pig " << v[i].pig << " state " << v[i].state << " at (" << v[i].x << ", " << v[i].y
        << ") srcX " << v[i].srcX << ";";
  return out.str();
}

// Compares one frame; returns a description of the first difference, or "".
std::string Compare(const FrameExpect& e, const FrameSeen& s) {
  for (std::size_t i = 0; i < e.pigs.size() || i < s.pigs.size(); ++i)
    if (i >= e.pigs.size() || i >= s.pigs.size() || !(e.pigs[i] == s.pigs[i]))
      return "pig drawing #" + S(static_cast<int>(i)) + ": expected" + Show(e.pigs, i) + " got" +
             Show(s.pigs, i);
  for (std::size_t c = 0; c < e.cheeses.size() || c < s.cheeses.size(); ++c)
    if (c >= e.cheeses.size() || c >= s.cheeses.size() || !(e.cheeses[c] == s.cheeses[c]))
      return "cheese " + S(static_cast<int>(c)) + ": expected (" +
             (c < e.cheeses.size()
                  ? S(e.cheeses[c].x) + ", " + S(e.cheeses[c].y) + ") srcX " + S(e.cheeses[c].srcX)
                  : "none)") +
             " got (" +
             (c < s.cheeses.size()
                  ? S(s.cheeses[c].x) + ", " + S(s.cheeses[c].y) + ") srcX " + S(s.cheeses[c].srcX)
                  : "none)");
  if (e.status != s.status) return "status expected \"" + e.status + "\" got \"" + s.status + "\"";
  if (e.colour != s.colour) return "colour expected " + e.colour + " got " + s.colour;
  std::vector<int> rank;
  if (e.rank) rank.push_back(256);
  if (rank != s.rankSrcX)
    return "rank picture expected " + std::string(e.rank ? "cell 2 (srcX 256)" : "none") +
           ", drawn " + S(static_cast<int>(s.rankSrcX.size())) + " times";
  return "";
}

struct GameRun {
  int endFrame = 0;          // the frame whose step 21 ended the game, by the model
  long long nextSetUp = -1;  // time of the next set-up's first load
  std::vector<std::string> failures;
  ModelEvents events;
  int rankFrames = 0, firstRankFrame = 0, firstStatus100 = 0;
};

// Plays seed's first game with the left button held from the start (so the hammer rests on
// its first cell and strikes nothing) and holds every frame against the model.
GameRun PlayNoHitGame(std::uint32_t seed) {
  GameRun result;
  GameHandles h;
  bool setUp = false;
  std::vector<int> draws = Draws(seed, kPigs);
  std::unique_ptr<NoHitGame> model;
  std::vector<Call> group;
  long long groupTime = 0;
  auto finishGroup = [&]() {
    if (!model || groupTime < 1 || result.endFrame != 0) return;
    FrameExpect e = model->Frame();
    FrameSeen s = ReadFrame(group, h);
    std::string diff = Compare(e, s);
    if (!diff.empty()) result.failures.push_back("frame " + S(groupTime) + ": " + diff);
    if (!s.rankSrcX.empty()) {
      if (result.rankFrames++ == 0) result.firstRankFrame = static_cast<int>(groupTime);
    }
    long long hunted = 0, broken = 0;
    if (result.firstStatus100 == 0 && ParseStatus(s.status, &hunted, &broken) && broken == 100)
      result.firstStatus100 = static_cast<int>(groupTime);
    if (e.ends) result.endFrame = static_cast<int>(groupTime);
    if (result.failures.size() >= 5) throw StopReplay();
  };
  RunWatched(Script({"seed " + S(static_cast<int>(seed)), "at 0 mouse 300 470", "at 0 buttons 1",
                     "limit 20000"}),
             [&](const Call& c) {
               if (c.op == "ReadImageToGraph" && c.args[0] == "フィールド00.gf") {
                 if (setUp) {
                   result.nextSetUp = c.time;
                   finishGroup();
                   throw StopReplay();
                 }
                 setUp = true;
               }
               if (setUp && !h.complete) {
                 h.Feed(c);
                 if (h.complete) {
                   for (int i = 0; i < kPigs; ++i)
                     if (h.draws[i] != draws[i])
                       result.failures.push_back("set-up draw " + S(i) + " expected " +
                                                 S(draws[i]) + " got " + S(h.draws[i]));
                   model = std::make_unique<NoHitGame>(draws.data());
                 }
               }
               if (c.time != groupTime) {
                 finishGroup();
                 group.clear();
                 groupTime = c.time;
               }
               group.push_back(c);
             });
  if (model) result.events = model->events;
  return result;
}

}  // namespace

TEST(Pigs, NoHitGameFollowsTheRulesFrameByFrame) {
  // Each seed's first game, every frame: the pigs' order, places, sheets and cells, the
  // cheese, the status line and its colour, the rank picture, and the frame that ends it.
  ModelEvents all;
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    GameRun run = PlayNoHitGame(seed);
    for (const std::string& f : run.failures) ADD_FAILURE() << "seed " << seed << ", " << f;
    ASSERT_GT(run.endFrame, 500) << "seed " << seed << ": the model's game never ended";
    // The game ends after frame E's present; the next set-up follows at once.
    EXPECT_EQ(run.nextSetUp, run.endFrame + 1) << "seed " << seed;
    // Rank picture one frame after the recount first gives 100, on 499 presented frames.
    EXPECT_EQ(run.rankFrames, 499) << "seed " << seed;
    EXPECT_EQ(run.firstRankFrame, run.firstStatus100) << "seed " << seed;
    EXPECT_EQ(run.firstRankFrame, run.endFrame - 498) << "seed " << seed;
    all.arrivals += run.events.arrivals;
    all.arrivalsAtTen += run.events.arrivalsAtTen;
    all.passesAtEleven += run.events.passesAtEleven;
    all.twoCheeses += run.events.twoCheeses;
    all.eatenUp += run.events.eatenUp;
    all.eatenUpByOnePig += run.events.eatenUpByOnePig;
    all.leftWithoutBite += run.events.leftWithoutBite;
    all.onLeftEdge += run.events.onLeftEdge;
    all.onBottomEdge += run.events.onBottomEdge;
    all.sameXPairs += run.events.sameXPairs;
    all.crossedPairs += run.events.crossedPairs;
  }
  // The seeds are chosen so that the edges of the rules come up.
  EXPECT_GT(all.arrivalsAtTen, 0);
  EXPECT_GT(all.passesAtEleven, 0);
  EXPECT_GT(all.twoCheeses, 0);
  EXPECT_GT(all.eatenUpByOnePig, 0);
  EXPECT_GT(all.leftWithoutBite, 0);
  // Pigs stand at X 0 and at Y 480, uncounted, while the status line is checked every frame.
  EXPECT_GT(all.onLeftEdge, 0);
  EXPECT_GT(all.onBottomEdge, 0);
  // The drawing order is checked in frames with pigs one above the other (same X) and with
  // pigs left of and below others (neither counts the other), both made by eating pigs.
  EXPECT_GT(all.sameXPairs, 0);
  EXPECT_GT(all.crossedPairs, 0);
  std::printf(
      "arrivals %d, at 10: %d, passes at 11: %d, two cheeses: %d, eaten up %d (one pig %d), "
      "left without a bite %d, pig-frames at X 0: %d, at Y 480: %d, same-X pairs %d, crossed "
      "pairs %d\n",
      all.arrivals, all.arrivalsAtTen, all.passesAtEleven, all.twoCheeses, all.eatenUp,
      all.eatenUpByOnePig, all.leftWithoutBite, all.onLeftEdge, all.onBottomEdge, all.sameXPairs,
      all.crossedPairs);
}
