// Games in a row: what a new game's set-up resets, releases and leaves alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/game_model.h"
#include "game/replay_helpers.h"
#include "resident_memory.h"

using namespace replay;

namespace {

std::string S(long long v) { return std::to_string(v); }

}  // namespace

// Left button held throughout, so every game's title screen ends in its first pass and the
// hammer rests on its first cell, striking nothing; each game then runs as the no-hit model
// says. Game 1's frame f runs at time f; it ends after frame E, game 2 is set up at time E + 1
// and its frame g runs at time E + 1 + g.
TEST(SecondGame, StartsAfreshButKeepsTheFairyAndARunningLargerHammer) {
  const std::uint32_t seed = 1;
  const std::vector<int> draws1 = Draws(seed, kPigs);
  const int E = NoHitGameLength(draws1.data());
  ASSERT_GT(E, 600);
  // Game 1's cheeses eaten up, by the model: all must be back whole in game 2.
  const int R = E - 99;  // the larger hammer asked for in frame R: game 1 keeps it 100 frames
  const long long game2 = E + 1;  // game 2's frame g at time game2 + g
  std::string script =
      Script({"seed 1", "at 0 mouse 300 470", "at 0 buttons 1", "at " + S(R) + " buttons 3",
              "at " + S(R + 1) + " buttons 1", "limit " + S(game2 + 905)});

  std::vector<Call> kept;
  std::vector<Call> releases;
  long long secondSetUp = -1, firstLoadIndex = 0, callIndex = 0;
  int setUps = 0;
  int exitCode = RunWatched(script, [&](const Call& c) {
    ++callIndex;
    if (c.op == "ReadImageToGraph" && c.args[0] == "フィールド00.gf" && ++setUps == 2) {
      secondSetUp = c.time;
      firstLoadIndex = callIndex;
    }
    if (c.op == "ReleaseGraph" || c.op == "ReleaseSound") {
      releases.push_back(c);
      if (secondSetUp >= 0) ADD_FAILURE() << "release after the first load: " << Describe(c);
    }
    bool window = (c.time >= E - 1 && c.time <= game2 + 3) ||
                  (c.time >= game2 + 899 && c.time <= game2 + 902);
    bool startUpOp = c.op == "ChangeWindowMode" || c.op == "StartUpLibrary" ||
                     c.op == "SetWindowCaption" || c.op == "SetWindowIconResource" ||
                     c.op == "ShowMouseCursor" || c.op == "SetKeyColor" || c.op == "HaltSound" ||
                     (c.op == "StartSound" && c.Arg(1) == 3) ||
                     (c.op == "ReadSoundFile" && c.args[0] == "BGM.mf");
    if (window || startUpOp) kept.push_back(c);
    if (c.time > game2 + 902) throw StopReplay();
  });
  ASSERT_EQ(exitCode, 1000) << "the run ended before game 2's frame 902";
  ASSERT_EQ(secondSetUp, E + 1) << "game 1 should end after frame " << E;

  // Every set-up after the first releases the game before's graphics (0 to 327) and sounds
  // (1 to 101), never the music (0), each once, before it loads.
  std::multiset<int> graphs, sounds;
  for (const Call& c : releases) (c.op == "ReleaseGraph" ? graphs : sounds).insert(c.Arg(0));
  std::multiset<int> allGraphs, allSounds;
  for (int h = 0; h < 328; ++h) allGraphs.insert(h);
  for (int h = 1; h <= 101; ++h) allSounds.insert(h);
  EXPECT_TRUE(graphs == allGraphs) << graphs.size() << " graphic releases";
  EXPECT_TRUE(sounds == allSounds) << sounds.size() << " sound releases";
  for (const Call& c : releases) EXPECT_EQ(c.result, "0") << Describe(c);

  // No start-up call again; the music is neither restarted nor halted.
  EXPECT_EQ(Select(kept, "ChangeWindowMode").size(), 1u);
  EXPECT_EQ(Select(kept, "SetKeyColor").size(), 1u);
  int musicLoads = 0, musicStarts = 0;
  for (const Call& c : Select(kept, "ReadSoundFile")) musicLoads += c.args[0] == "BGM.mf";
  for (const Call& c : Select(kept, "StartSound")) musicStarts += c.Arg(1) == 3;
  EXPECT_EQ(musicLoads, 1);
  EXPECT_EQ(musicStarts, 1);
  EXPECT_TRUE(Select(kept, "HaltSound").empty());

  GameHandles h2 = ReadSetUps(kept).back();
  ASSERT_TRUE(h2.complete);
  EXPECT_EQ(S(h2.field) + " " + S(h2.title) + " " + S(h2.sword) + " " + S(h2.squeal[99]),
            "328 655 102 202")
      << "field, title, sword and last squeal of game 2: handles count on";
  const std::vector<int> draws2 = Draws(seed, kPigs, kPigs);  // nothing respawned in game 1
  for (int i = 0; i < kPigs; ++i) EXPECT_EQ(h2.draws[i], draws2[i]) << "game 2 draw " << i;

  // Game 2's first frame: counts at 0 in white, every cheese whole in its place, every pig
  // walking at its new place, the fairy one cell on from game 1's last (cell (E - 1) mod 7).
  const long long f1 = game2 + 1;
  std::vector<Call> texts = Select(kept, "PaintText", f1);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].args[2], StatusText(0, 0));
  EXPECT_EQ(texts[0].args[3], kWhite);
  std::string cheeseExpected, cheeseGot, pigsExpected, pigsGot;
  for (int c = 0; c < kCheeses; ++c)
    cheeseExpected += S(CheeseSpot(c).x) + "," + S(CheeseSpot(c).y) + ",0 ";
  int fairySrcX = -1, hammerSheet = -1, icons = 0;
  std::vector<std::string> pigAt(kPigs);
  for (const Call& c : Select(kept, "BlitGraphPart", f1)) {
    int pig = 0, state = 0;
    if (c.Arg(6) >= h2.cheese[0] && c.Arg(6) <= h2.cheese[kCheeses - 1])
      cheeseGot += c.args[0] + "," + c.args[1] + "," + c.args[2] + " ";
    else if (h2.PigOf(c.Arg(6), &pig, &state))
      pigAt[pig] = c.args[0] + "," + c.args[1] + "," + c.args[2] + " state " + S(state);
    else if (c.Arg(6) == h2.fairy)
      fairySrcX = c.Arg(2);
    else if (c.Arg(4) == 74)
      hammerSheet = c.Arg(6);
  }
  for (int i = 0; i < kPigs; ++i) {
    pigsExpected += S(Placement(draws2[i]).x) + "," + S(Placement(draws2[i]).y) + ",0 state 1\n";
    pigsGot += pigAt[i] + "\n";
  }
  EXPECT_EQ(cheeseExpected, cheeseGot);
  EXPECT_EQ(pigsExpected, pigsGot);
  EXPECT_EQ(fairySrcX, (E % 7) * 32) << "game 1 ended after " << E << " frames";

  // The larger hammer asked for in game 1's frame R runs on: 1000 frames in all, R..E in game
  // 1 (100), so game 2's frames 1 to 900 have it and frame 901 the normal hammer again.
  for (const Call& c : Select(kept, "BlitGraph", f1))
    if (c.Arg(2) == h2.stockIcon) ++icons;
  EXPECT_EQ(icons, 3) << "game 2 has its own three uses";
  EXPECT_EQ(hammerSheet, h2.largeHammer) << "game 2, frame 1";
  for (int g = 899; g <= 902; ++g) {
    int sheet = -1;
    for (const Call& c : Select(kept, "BlitGraphPart", game2 + g))
      if (c.Arg(4) == 74) sheet = c.Arg(6);
    EXPECT_EQ(sheet, g <= 900 ? h2.largeHammer : h2.hammer) << "game 2, frame " << g;
  }
}

namespace {

// What a long run may gain between its two readings: allocator noise. A leak in work done per
// call or per load (some 300000 calls and 429 loads a game) passes it within a few games.
constexpr long MemorySlackKb = 1024;

struct MemoryReadings {
  long firstKb = -1, lastKb = -1;
};

// No-hit games back to back (left button held, the mouse far from every pig): the model gives
// each game's length from its draws (100 a game, nothing respawns), and so the time of every
// set-up; Escape comes in the game after the last. Before each set-up's first load the game
// before's graphics and sounds are gone. Resident memory is read at the set-ups of games
// firstReading and games.
MemoryReadings PlayGamesInARow(int games, int firstReading) {
  const std::uint32_t seed = 5;
  std::vector<long long> setUpTimes = {0};
  for (int g = 0; g < games; ++g) {
    std::vector<int> draws = Draws(seed, kPigs, kPigs * g);
    int length = NoHitGameLength(draws.data());
    EXPECT_GT(length, 0) << "game " << g + 1;
    setUpTimes.push_back(setUpTimes.back() + 1 + length);  // the title pass, then play
  }
  const long long limit = setUpTimes.back() + 1 + 3;  // step 1 of the next game's frame 4

  MemoryReadings memory;
  std::vector<long long> seenSetUps;
  std::vector<std::string> problems;
  long long graphReleases = 0, soundReleases = 0, musicReleases = 0;
  std::string last;
  const char* fieldLoad = "ReadImageToGraph \"フィールド00.gf\"";
  int exitCode = RunReplay(
      Script({"seed " + S(seed), "at 0 mouse 300 470", "at 0 buttons 1", "limit " + S(limit)}),
      [&](const std::string& line) {
        last = line;
        std::size_t space = line.find(' ');
        if (space == std::string::npos) return;
        const char* op = line.c_str() + space + 1;
        if (std::strncmp(op, "ReleaseGraph ", 13) == 0) {
          ++graphReleases;
        } else if (std::strncmp(op, "ReleaseSound ", 13) == 0) {
          ++soundReleases;
          if (std::strncmp(op + 13, "0 ", 2) == 0) ++musicReleases;
        } else if (std::strncmp(op, fieldLoad, std::strlen(fieldLoad)) == 0) {
          // Before this load, the game before's handles are gone (the music stays).
          int graphsBefore = CountLiveGraphs() - 1;
          if (!seenSetUps.empty() && (graphsBefore != 0 || CountLiveSounds() != 1) &&
              problems.size() < 5)
            problems.push_back("set-up " + S(static_cast<long long>(seenSetUps.size()) + 1) + ": " +
                               S(graphsBefore) + " graphics and " + S(CountLiveSounds()) +
                               " sounds live before its loads");
          seenSetUps.push_back(std::stoll(line.substr(0, space)));
          long long game = static_cast<long long>(seenSetUps.size());
          if (game == firstReading) memory.firstKb = ResidentKb();
          if (game == games) memory.lastKb = ResidentKb();
        }
      });
  for (const std::string& p : problems) ADD_FAILURE() << p;
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(last, "exit 0");
  EXPECT_EQ(seenSetUps, setUpTimes) << "set-up times: game lengths differ from the model";
  EXPECT_EQ(graphReleases, 328LL * games);
  EXPECT_EQ(soundReleases, 101LL * games);
  EXPECT_EQ(musicReleases, 0);
  EXPECT_EQ(PeakLiveGraphs(), 328);
  EXPECT_EQ(PeakLiveSounds(), 102);
  std::printf("games %d to %d: resident %ld kB, then %ld kB\n", firstReading, games, memory.firstKb,
              memory.lastKb);
  if (MemoryIsMeasurable) {
    EXPECT_GT(memory.firstKb, 0);
    EXPECT_LE(memory.lastKb, memory.firstKb + MemorySlackKb)
        << "resident memory grew from game " << firstReading << " to game " << games;
  }
  return memory;
}

}  // namespace

TEST(LongRun, FiftyGamesHoldOneGamesWorthOfHandlesAndMemoryAndEndAsTheModelSays) {
  PlayGamesInARow(50, 10);
}

// About a minute: test_game --gtest_also_run_disabled_tests --gtest_filter='LongRun.DISABLED_*'
TEST(LongRun, DISABLED_AThousandGamesHoldOneGamesWorthOfHandlesAndMemory) {
  PlayGamesInARow(1000, 100);
}
