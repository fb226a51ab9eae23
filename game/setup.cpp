// A game's set-up: counters reset, cheese and pigs placed, every picture and sound of a game made.
#include "game.h"

namespace {

constexpr int LargeHammerUses = 3;   // per game
constexpr int SquealVolume = 8000;   // hundredths of a decibel: 20 dB below full
constexpr int PlacementRange = 400;  // a pig starts 0 to 400 pixels along its line

// The kit holds 30000 graphics and 4096 sounds at a time while a set-up makes 328 and 101, so
// the previous game's are freed first; nothing uses them again. The music stays.
void ReleasePreviousGame(Game& game) {
  if (!game.HoldsGameResources) return;
  auto releaseGraph = [](int graph) {
    if (graph != -1) ReleaseGraph(graph);
  };
  auto releaseSound = [](int sound) {
    if (sound != -1) ReleaseSound(sound);
  };
  releaseGraph(game.FieldGraph);
  releaseGraph(game.FairyGraph);
  releaseSound(game.SwordSound);
  releaseGraph(game.HammerGraphs[0]);
  releaseGraph(game.HammerGraphs[1]);
  releaseGraph(game.StockIconGraph);
  for (Pig& pig : game.Pigs) {
    for (int graph : pig.Graphs) releaseGraph(graph);
    releaseSound(pig.SquealSound);
  }
  for (Cheese& cheese : game.Cheeses) releaseGraph(cheese.Graph);
  releaseGraph(game.RankGraph);
  releaseGraph(game.TitleGraph);
  game.HoldsGameResources = false;
}

}  // namespace

void PlacePig(Pig& pig) {
  int r = PickRandomInteger(PlacementRange);
  pig.X = 340 + r;
  pig.Y = (pig.X - 340) / 2;
}

void SetUpGame(Game& game) {
  ReleasePreviousGame(game);

  game.SwingCell = 0;
  game.SwingTick = 0;
  game.PigCell = 0;
  game.StepTick = 0;
  game.RankTimer = 0;
  game.HuntedCount = 0;
  game.BrokenThroughCount = 0;
  game.PigCount = PigTotal;
  game.CheeseCount = CheeseTotal;
  game.LargeHammerStock = LargeHammerUses;
  game.Swinging = 0;
  game.LargeHammerActive = 0;

  for (int i = 0; i < game.PigCount; ++i) game.Pigs[i].State = PigWalking;

  for (int c = 0; c < game.CheeseCount; ++c) {
    game.Cheeses[c].X = 20 * c + 20;
    game.Cheeses[c].Y = 10 * c + 165;
  }

  game.FieldGraph = ReadImageToGraph("フィールド00.gf");
  game.FairyGraph = ReadImageToGraph("フェアリー.gf");
  game.SwordSound = ReadSoundFile("sword1.sf");
  game.HammerGraphs[0] = ReadImageToGraph("ハンマー.gf");
  game.HammerGraphs[1] = ReadImageToGraph("メガハンマー.gf");
  game.StockIconGraph = ReadImageToGraph("ミニハンマー.gf");

  for (int i = 0; i < game.PigCount; ++i) {
    Pig& pig = game.Pigs[i];
    pig.Graphs[0] = ReadImageToGraph("豚歩き.gf");
    pig.Graphs[1] = ReadImageToGraph("豚食う.gf");
    pig.Graphs[2] = ReadImageToGraph("豚飛び.gf");
    pig.SquealSound = ReadSoundFile("buhii.sf");
    pig.OrderCount = 0;
    PlacePig(pig);
  }

  for (int c = 0; c < game.CheeseCount; ++c) {
    Cheese& cheese = game.Cheeses[c];
    cheese.Cell = 0;
    cheese.Bites = 0;
    cheese.Graph = ReadImageToGraph("チーズ.gf");
  }

  game.RankGraph = ReadImageToGraph("RANK.gf");
  game.TitleGraph = ReadImageToGraph("タイトル.gf");
  game.HoldsGameResources = true;

  game.BlackColor = PackScreenColor(0, 0, 0);
  SelectDrawTarget(BackScreen);

  for (int i = 0; i < game.PigCount; ++i) AdjustSoundVolume(SquealVolume, game.Pigs[i].SquealSound);
}
