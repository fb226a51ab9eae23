// A game's set-up through the real kit against decoding each distinct file it reads once.
#include <vector>

#include "bench_common.h"
#include "game.h"
#include "kit.h"
#include "picture.h"

namespace {

// The files one set-up reads: 11 pictures and 2 sounds behind its 328 graphics and 101 sounds.
// The music is loaded once at start-up, not by a set-up, so it stays out of both sides.
const char* const PictureFiles[] = {
    "フィールド00.gf", "フェアリー.gf", "ハンマー.gf", "メガハンマー.gf",
    "ミニハンマー.gf", "豚歩き.gf",     "豚食う.gf",   "豚飛び.gf",
    "チーズ.gf",       "RANK.gf",       "タイトル.gf",
};
const char* const SoundFiles[] = {"sword1.sf", "buhii.sf"};

void Release(int graph) {
  if (graph != -1) ReleaseGraph(graph);
}

void ReleaseGame(Game& game) {
  Release(game.FieldGraph);
  Release(game.FairyGraph);
  Release(game.HammerGraphs[0]);
  Release(game.HammerGraphs[1]);
  Release(game.StockIconGraph);
  Release(game.RankGraph);
  Release(game.TitleGraph);
  for (Pig& pig : game.Pigs) {
    for (int graph : pig.Graphs) Release(graph);
    ReleaseSound(pig.SquealSound);
  }
  for (Cheese& cheese : game.Cheeses) Release(cheese.Graph);
  ReleaseSound(game.SwordSound);
  game.HoldsGameResources = false;
}

int CountHandles(const Game& game) {
  int made = 0;
  for (int graph : {game.FieldGraph, game.FairyGraph, game.HammerGraphs[0], game.HammerGraphs[1],
                    game.StockIconGraph, game.RankGraph, game.TitleGraph, game.SwordSound}) {
    made += graph != -1;
  }
  for (const Pig& pig : game.Pigs) {
    for (int graph : pig.Graphs) made += graph != -1;
    made += pig.SquealSound != -1;
  }
  for (const Cheese& cheese : game.Cheeses) made += cheese.Graph != -1;
  return made;
}

}  // namespace

int main() {
  bench::UseDummyDrivers();
  bench::AssetFolder folder;
  bench::StartKitAsTheGameDoes();

  static Game game{};
  SetUpGame(game);
  int made = CountHandles(game);
  ReleaseGame(game);
  if (made != 328 + 101) {
    bench::AssetFolder::Fail("a set-up made " + std::to_string(made) + " handles, not 429");
  }

  std::vector<bench::Side> sides = {
      {"set-up: 328 graphics, 101 sounds, released",
       [&] {
         SetUpGame(game);
         ReleaseGame(game);
       }},
      {"each of the 13 files read and decoded once",
       [&] {
         for (const char* name : PictureFiles) {
           std::vector<std::uint8_t> bytes = bench::ReadBytes(folder.Path() / name);
           Picture picture;
           if (!DecodePicture(bytes.data(), bytes.size(), picture)) {
             bench::AssetFolder::Fail(std::string("cannot decode ") + name);
           }
           benchmark::DoNotOptimize(picture.pixels.data());
         }
         for (const char* name : SoundFiles) ReleaseSound(ReadSoundFile(name));
       }},
  };
  bench::Measure(sides, 15, 200);

  std::printf("Game set-up (real kit on the generated files; dummy drivers)\n");
  bench::PrintSides(sides);
  bench::PrintRatio("set-up / decoding each file once", sides[0].nsPerCall / sides[1].nsPerCall,
                    1.5);

  ShutDownLibrary();
  return 0;
}
