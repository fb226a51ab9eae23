// The real game on the SDL kit under the dummy drivers, unpaced: twenty whole games in a row,
// and every picture and sound file of the game missing, cut short or replaced by noise.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "drawing_internal.h"
#include "kit.h"
#include "resident_memory.h"
#include "sound_internal.h"
#include "window_session.h"
#include "window_side.h"

namespace {

constexpr int GameGraphs = 328;  // a set-up's pictures
constexpr int GameSounds = 101;  // a set-up's sounds; the music is one more

// Every frame costs several times as much under ASan: fewer games run there (each present still
// checks the handles; memory is not measured there anyway).
constexpr int GamesInARow = MemoryIsMeasurable ? 20 : 3;

// Less than one game's decoded pictures (the field and the title alone are 1.2 MB each), so
// keeping a game's worth every game would pass it at once.
constexpr long MemorySlackKb = 2048;

void Push(SDL_Event event) { SDL_PushEvent(&event); }

// The game in a copy of the generated files, its presents and waits unpaced. Everything the
// test does while the game runs happens in the kit's present, on the game's own thread.
class RealGameTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    for (const auto& entry : std::filesystem::directory_iterator(HOOFSTORM_ASSET_DIR))
      if (entry.path().filename().string()[0] != '.')
        std::filesystem::copy_file(entry.path(), folder_ / entry.path().filename());
    TestHooks().unpaced = true;
  }
  void TearDown() override {
    TestHooks() = KitTestHooks();
    TempFolderTest::TearDown();
  }
  static int RunGame() {
    char noCommandLine[] = "";
    return WinMain(nullptr, nullptr, noCommandLine, 1);
  }
  std::string Log() const {
    std::ifstream in(folder_ / "AppLog.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

// Twenty games (three under ASan): the left button held at the start with the mouse far from
// every pig, so every title screen ends in its first pass and no pig is ever hit; Escape once
// the game after the last is set up.
struct TwentyGames {
  static constexpr int Games = GamesInARow;
  static constexpr long PresentCap = 200000;  // far beyond 20 games of about 1400 frames

  long presents = 0;
  int setUps = 0;
  int firstLiveGraph = -1;  // of the game now set up: a set-up replaces every graphic
  long residentAtGame2 = -1, residentAtLast = -1;
  std::vector<std::string> problems;
};
TwentyGames* twenty = nullptr;

void Problem(const std::string& what) {
  if (twenty->problems.size() < 5) twenty->problems.push_back(what);
}

void WatchTwentyGames() {
  TwentyGames& w = *twenty;
  if (++w.presents == 1) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 300;
    motion.motion.y = 470;
    Push(motion);
    Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
  }
  int first = w.firstLiveGraph < 0 ? 0 : w.firstLiveGraph;
  if (FindGraph(first) == nullptr) {
    // Handles count up and are never reused, so the new game's lie above the old game's.
    int last = first + (w.setUps + 1) * GameGraphs * 4 + 1000000;
    while (first < last && FindGraph(first) == nullptr) ++first;
  }
  if (first != w.firstLiveGraph) {
    ++w.setUps;
    w.firstLiveGraph = first;
    if (w.setUps == 2) w.residentAtGame2 = ResidentKb();
    if (w.setUps == TwentyGames::Games) w.residentAtLast = ResidentKb();
    if (w.setUps == TwentyGames::Games + 1) Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
  }
  if (CountLiveGraphs() != GameGraphs || CountLiveSounds() != GameSounds + 1)
    Problem("present " + std::to_string(w.presents) + " of game " + std::to_string(w.setUps) +
            ": " + std::to_string(CountLiveGraphs()) + " graphics, " +
            std::to_string(CountLiveSounds()) + " sounds live");
  if (w.presents == TwentyGames::PresentCap) Push(QuitEvent());
}

TEST_F(RealGameTest, TwentyGamesHoldOneGamesWorthOfGraphicsSoundsAndMemory) {
  TwentyGames watch;
  twenty = &watch;
  TestHooks().afterPresent = WatchTwentyGames;
  int exitCode = RunGame();
  twenty = nullptr;

  EXPECT_EQ(exitCode, 0);
  EXPECT_LT(watch.presents, TwentyGames::PresentCap) << "the run was cut off";
  EXPECT_EQ(watch.setUps, TwentyGames::Games + 1);
  for (const std::string& p : watch.problems) ADD_FAILURE() << p;
  std::printf("%ld presents in %d games; resident %ld kB at game 2, %ld kB at the last\n",
              watch.presents, watch.setUps - 1, watch.residentAtGame2, watch.residentAtLast);
  if (MemoryIsMeasurable) {
    EXPECT_GT(watch.residentAtGame2, 0);
    EXPECT_LE(watch.residentAtLast, watch.residentAtGame2 + MemorySlackKb);
  }
  EXPECT_EQ(Log().find("がありません"), std::string::npos) << Log();
}

// A few frames of play, then Escape: the left button at the first present, Escape at the sixth.
struct FewFrames {
  long presents = 0;
};
FewFrames* few = nullptr;

void PlayAFewFrames() {
  ++few->presents;
  if (few->presents == 1) Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
  if (few->presents == 6) Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
  if (few->presents == 1000) Push(QuitEvent());
}

enum class Fault { Missing, Truncated, Garbage };

std::string Damage(const std::filesystem::path& file, Fault fault) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::filesystem::remove(file);
  if (fault == Fault::Missing) return bytes;
  std::string damaged = bytes.substr(0, bytes.size() / 2);
  if (fault == Fault::Garbage) {
    std::mt19937 random(static_cast<std::uint32_t>(bytes.size()));
    damaged.resize(bytes.size());
    for (char& c : damaged) c = static_cast<char>(random());
  }
  std::ofstream(file, std::ios::binary) << damaged;
  return bytes;
}

TEST_F(RealGameTest, EveryDataFileMissingCutShortOrNoiseIsLoggedAndTheGameRunsOn) {
  struct File {
    const char* name;
    bool picture;
    bool wave;  // a WAVE cut short plays the half that is there, as other readers play it
  };
  const File files[] = {{"タイトル.gf", true, false},     {"フィールド00.gf", true, false},
                        {"フェアリー.gf", true, false},   {"ハンマー.gf", true, false},
                        {"メガハンマー.gf", true, false}, {"ミニハンマー.gf", true, false},
                        {"豚歩き.gf", true, false},       {"豚食う.gf", true, false},
                        {"豚飛び.gf", true, false},       {"チーズ.gf", true, false},
                        {"RANK.gf", true, false},         {"BGM.mf", false, false},
                        {"sword1.sf", false, true},       {"buhii.sf", false, true}};
  const struct {
    Fault fault;
    const char* name;
  } faults[] = {{Fault::Missing, "missing"},
                {Fault::Truncated, "cut to half"},
                {Fault::Garbage, "random bytes"}};

  for (const File& file : files) {
    for (const auto& f : faults) {
      std::filesystem::path path = folder_ / file.name;
      std::string original = Damage(path, f.fault);
      std::string expected =
          file.picture ? (f.fault == Fault::Missing
                              ? std::string("グラフィックファイル ") + file.name + " がありません"
                              : std::string("右記のグラフィックファイルのロードに失敗しました：") +
                                    file.name + " ")
                       : (f.fault == Fault::Missing
                              ? std::string("サウンドファイル ") + file.name + " がありません"
                              : std::string("右記のサウンドファイルのロードに失敗しました：") +
                                    file.name + "（");

      FewFrames watch;
      few = &watch;
      TestHooks().afterPresent = PlayAFewFrames;
      int exitCode = RunGame();
      few = nullptr;

      std::string where = std::string(file.name) + " " + f.name;
      EXPECT_EQ(exitCode, 0) << where;
      EXPECT_GE(watch.presents, 6) << where;
      EXPECT_LT(watch.presents, 1000) << where << ": Escape was not taken";
      std::string log = Log();
      if (file.wave && f.fault == Fault::Truncated) {
        EXPECT_EQ(log.find(file.name), std::string::npos) << where << "\nlog:\n" << log;
      } else {
        EXPECT_NE(log.find(expected), std::string::npos)
            << where << "\nexpected in the log: " << expected << "\nlog:\n"
            << log;
      }
      std::filesystem::remove(path);
      std::ofstream(path, std::ios::binary) << original;
    }
  }
}

}  // namespace
