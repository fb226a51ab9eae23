// A game's set-up through the real kit against decoding each distinct file it reads once, and
// set-ups with one hostile file in place against a normal one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// 62 bytes: a BMP claiming 16384 x 16384 in RLE8, two runs, then nothing (no end of bitmap).
void WriteRleBomb(const std::filesystem::path& path) {
  auto le = [](std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
  };
  std::string bytes = "BM" + le(62, 4) + le(0, 4) + le(58, 4) + le(40, 4) + le(16384, 4) +
                      le(16384, 4) + le(1, 2) + le(8, 2) + le(1, 4) + le(4, 4) + le(0, 8) +
                      le(1, 4) + le(0, 4) + le(0x00FF8040, 4) + std::string("\x02\x00\x02\x00", 4);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// 100 GiB with no blocks on disk.
void WriteSparseGiant(const std::filesystem::path& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ftruncate(fd, off_t{100} << 30) != 0) {
    bench::AssetFolder::Fail("cannot make " + path.string());
  }
  close(fd);
}

// A new modification time makes the file new to every cache, so the next load decodes it.
void Touch(const std::filesystem::path& path) {
  static long long tick = 1000000000;
  timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(++tick), 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    bench::AssetFolder::Fail("cannot touch " + path.string());
  }
}

// Set-ups run in turns in three copies of the assets: as generated, with the RLE bomb as the
// walking pig, with the sparse giant as the rank sheet.
void CompareHostileSetUps(Game& game, const std::filesystem::path& normal) {
  bench::AssetFolder bombFolder;
  bench::AssetFolder giantFolder;
  std::filesystem::path bomb = bombFolder.Path() / "豚歩き.gf";
  WriteRleBomb(bomb);
  WriteSparseGiant(giantFolder.Path() / "RANK.gf");
  auto setUpIn = [&game](const std::filesystem::path& folder) {
    std::filesystem::current_path(folder);
    SetUpGame(game);
    ReleaseGame(game);
  };
  std::vector<bench::Side> sides = {
      {"set-up as generated", [&] { setUpIn(normal); }},
      {"set-up with the RLE bomb, new each time",
       [&] {
         Touch(bomb);
         setUpIn(bombFolder.Path());
       }},
      {"set-up with the RLE bomb, the same file again", [&] { setUpIn(bombFolder.Path()); }},
      {"set-up with the 100 GiB sparse rank sheet", [&] { setUpIn(giantFolder.Path()); }},
  };
  bench::Measure(sides, 15, 200);
  std::filesystem::current_path(normal);

  std::printf("\nGame set-up with one hostile file in place (each set-up logs its failures)\n");
  bench::PrintSides(sides);
  bench::PrintRatio("RLE bomb met afresh / as generated", sides[1].nsPerCall / sides[0].nsPerCall,
                    1.5);
  bench::PrintRatio("RLE bomb met again / as generated", sides[2].nsPerCall / sides[0].nsPerCall,
                    1.5);
  bench::PrintRatio("sparse giant / as generated", sides[3].nsPerCall / sides[0].nsPerCall, 1.5);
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

  CompareHostileSetUps(game, folder.Path());

  ShutDownLibrary();
  return 0;
}
