// The graph table: handles, release, key colours kept for good, load failures and the limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "canvas.h"
#include "drawing_internal.h"
#include "kit.h"
#include "log_folder.h"
#include "sjis.h"

namespace {

// Handles come from a counter, not from freed slots; with first 5 and second 6, the third graph
// must get 7 even after 5 is released.
TEST(GraphTable, HandlesCountUpAndAreNeverReused) {
  auto picture = MakePicture(1, 1, 0xFF000000);
  int first = MakeGraph(picture);
  int second = MakeGraph(picture);
  EXPECT_GE(first, 0);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(ReleaseGraph(first), 0);
  int third = MakeGraph(picture);
  EXPECT_EQ(third, second + 1) << "a released handle must not come back";
  // A released handle no longer resolves, while the still-live second one does.
  EXPECT_EQ(FindGraph(first), nullptr);
  EXPECT_NE(FindGraph(second), nullptr);
  EXPECT_EQ(ReleaseGraph(second), 0);
  EXPECT_EQ(ReleaseGraph(third), 0);
}

// Only a live handle releases with 0; a handle already released, a negative one or one never
// issued all give -1.
TEST(GraphTable, ReleasingADeadHandleGivesMinusOne) {
  int graph = MakeGraph(MakePicture(1, 1, 0xFF000000));
  ASSERT_EQ(ReleaseGraph(graph), 0);
  struct Case {
    const char* name;
    int handle;
  } cases[] = {{"released", graph}, {"-1", -1}, {"never made", graph + 1000}, {"-2", -2}};
  for (const Case& c : cases) EXPECT_EQ(ReleaseGraph(c.handle), -1) << c.name;
}

TEST(GraphTable, AGraphKeepsTheKeyColourOfItsMaking) {
  auto picture = MakePicture(1, 1, 0xFF000000);
  // The key colour is taken when MakeGraph runs, so each graph holds whichever key was set just
  // before it was made.
  SetKeyColor(0, 255, 0);
  int green = MakeGraph(picture);
  SetKeyColor(0x1FF, 0x180, -1);  // low 8 bits: (255, 128, 255)
  int magenta = MakeGraph(picture);
  // Setting green again before the checks shows that a later SetKeyColor does not reach graphs
  // made earlier, so magenta keeps its own key.
  SetKeyColor(0, 255, 0);
  ASSERT_NE(FindGraph(green), nullptr);
  ASSERT_NE(FindGraph(magenta), nullptr);
  // keyRgb holds the colour as 0xRRGGBB with no alpha byte.
  EXPECT_EQ(FindGraph(green)->keyRgb, 0x00FF00u);
  EXPECT_EQ(FindGraph(magenta)->keyRgb, 0xFF80FFu) << "made after SetKeyColor(0x1FF, 0x180, -1)";
  ReleaseGraph(green);
  ReleaseGraph(magenta);
}

// Runs in a fresh process, as no other test of this program may have set a key colour first.
TEST(GraphTableDeathTest, KeyColourIsBlackBeforeAnySetKeyColor) {
  // The threadsafe style re-executes the test binary for this one test, so the child starts before
  // any SetKeyColor has run in it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits 0 only when the untouched key is 0; any other key exits 1 and fails the
  // expectation.
  EXPECT_EXIT(
      {
        int graph = MakeGraph(MakePicture(1, 1, 0xFF000000));
        std::exit(FindGraph(graph)->keyRgb == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

using GraphFileTest = LogFolderTest;

// LoadGraphFile takes the name in Shift JIS, while the expected log line is compared as UTF-8
// text; the whole vector must match, so exactly one line is logged.
TEST_F(GraphFileTest, AMissingFileIsLoggedByName) {
  std::string name = Utf8ToSjis("無い豚.gf");
  EXPECT_EQ(LoadGraphFile(name.c_str()), -1);
  std::vector<std::string> expected = {"グラフィックファイル 無い豚.gf がありません"};
  EXPECT_EQ(LogLines(), expected);
}

TEST_F(GraphFileTest, AnUnreadableFileIsLoggedOnOneLine) {
  // The file is written under its UTF-8 name, and the expected line is the load failure rather
  // than the missing-file line, so the Shift JIS name must reach this file.
  WriteFile("壊れた豚.gf", "this is no picture of any kind");
  std::string name = Utf8ToSjis("壊れた豚.gf");
  EXPECT_EQ(LoadGraphFile(name.c_str()), -1);
  // The message's own trailing " \n" keeps its space; the newline is the line's end.
  std::vector<std::string> expected = {
      "右記のグラフィックファイルのロードに失敗しました：壊れた豚.gf "};
  EXPECT_EQ(LogLines(), expected);
}

// A failed decode is remembered, but every failed load still logs its own line.
TEST_F(GraphFileTest, AFileNoReaderTakesIsLoggedAtEveryLoad) {
  WriteFile("壊れた豚.gf", "this is no picture of any kind");
  std::string name = Utf8ToSjis("壊れた豚.gf");
  // Each of the 100 loads must fail and add one line, giving 100 identical lines.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(LoadGraphFile(name.c_str()), -1);
  std::vector<std::string> expected(
      100, "右記のグラフィックファイルのロードに失敗しました：壊れた豚.gf ");
  EXPECT_EQ(LogLines(), expected);
}

// Hostile data files: each gives -1 and its line at once. The load runs on a thread with a
// bounded wait, and one stuck in a FIFO's open is let go by opening the FIFO's other end.
TEST_F(GraphFileTest, HostileFilesAreLoggedWithoutWaiting) {
  // Opening a FIFO for reading blocks until some writer opens it, which is what the bounded wait
  // below guards against.
  ASSERT_EQ(mkfifo((folder_ / "pipe.gf").c_str(), 0644), 0);
  WriteFile("giant.gf", "");
  // The shift is done in off_t because 100 << 30 overflows a 32-bit int; the file grows to 100 GiB
  // without any data being written.
  ASSERT_EQ(truncate((folder_ / "giant.gf").c_str(), off_t{100} << 30), 0);
  struct Case {
    const char* name;
    const char* line;
  };
  // The FIFO is reported as a missing file, while the giant file is reported as a failed load.
  const Case cases[] = {
      {"pipe.gf", "グラフィックファイル pipe.gf がありません"},
      {"giant.gf", "右記のグラフィックファイルのロードに失敗しました：giant.gf "},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    // The lambda captures c by reference; get() below runs in the same iteration, while c still
    // exists.
    auto done = std::async(std::launch::async, [&c] { return LoadGraphFile(c.name); });
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << c.name << " still waits";
      // A non-blocking write open frees a reader stuck in open; if no reader is waiting, it fails
      // and there is nothing to close.
      int writer = open((folder_ / c.name).c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
    }
    EXPECT_EQ(done.get(), -1) << c.name;
    expected.push_back(c.line);
  }
  EXPECT_EQ(LogLines(), expected);
}

TEST_F(GraphFileTest, EveryLoadMakesANewGraphicOfThePicture) {
  // Two pixels in one row, stored as raw BGRA.
  WriteFile("豚.gf", RawBgraFile(2, 1, {0xFF00FF00, 0xFF123456}));
  std::string name = Utf8ToSjis("豚.gf");
  int first = LoadGraphFile(name.c_str());
  int second = LoadGraphFile(name.c_str());
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  // The same file loaded twice gives two distinct live graphs.
  EXPECT_NE(first, second);
  const Picture& picture = *FindGraph(second)->picture;
  EXPECT_EQ(picture.width, 2);
  EXPECT_EQ(picture.height, 1);
  EXPECT_EQ(picture.pixels, (std::vector<std::uint32_t>{0xFF00FF00, 0xFF123456}));
  // A successful load writes nothing to the log.
  EXPECT_TRUE(LogLines().empty());
  ReleaseGraph(first);
  ReleaseGraph(second);
}

TEST_F(GraphFileTest, ACompanionOfAnotherSizeGivesMinusOneWithoutAMessage) {
  // cheese_a.gf is 1x1 while cheese.gf is 2x1; this size mismatch alone makes the load give -1,
  // with no log line.
  WriteFile("cheese.gf", RawBgraFile(2, 1, {0xFF00FF00, 0xFF123456}));
  WriteFile("cheese_a.gf", RawBgraFile(1, 1, {0xFFFFFFFF}));
  EXPECT_EQ(LoadGraphFile("cheese.gf"), -1);
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(GraphFileTest, ReleasingOneOfThirtyThousandMakesRoomForAnother) {
  auto picture = MakePicture(1, 1, 0xFF000000);
  std::vector<int> handles;
  for (int i = 0; i < MaxLiveGraphs; ++i) handles.push_back(MakeGraph(picture));
  EXPECT_EQ(CountLiveGraphs(), MaxLiveGraphs);
  // The limit counts live graphs, not handles issued, so freeing any one lets a new graph in even
  // though handles keep counting up.
  EXPECT_EQ(ReleaseGraph(handles[123]), 0);
  EXPECT_GE(MakeGraph(picture), 0);
  EXPECT_EQ(CountLiveGraphs(), MaxLiveGraphs);
  // Later tests in this process start with no live graphs.
  ReleaseAllGraphs();
  EXPECT_EQ(CountLiveGraphs(), 0);
  EXPECT_TRUE(LogLines().empty());
}

using GraphLimitDeathTest = GraphFileTest;

TEST_F(GraphLimitDeathTest, TheGraphBeyondThirtyThousandEndsTheProgram) {
  // Under the fast style the child is forked from this process, so it keeps the working folder and
  // open log that SetUp set up.
  GTEST_FLAG_SET(death_test_style, "fast");  // the child writes the log of this folder
  WriteFile("tiny.gf", RawBgraFile(1, 1, {0xFF000000}));
  struct Case {
    const char* name;
    const char* lastFile;
  } cases[] = {
      {"30001 loads of a file", "tiny.gf"},
      // The request itself is one too many, before the file is even looked for.
      {"30000 loads, then a request for a missing file", "missing.gf"},
  };
  for (const Case& c : cases) {
    // The child's first MaxLiveGraphs loads must all succeed (exit 3 if not), and the next request
    // must end the process with code 255 and the message on stderr; reaching exit 4 means the
    // extra load returned.
    EXPECT_EXIT(
        {
          for (int i = 0; i < MaxLiveGraphs; ++i) {
            if (LoadGraphFile("tiny.gf") < 0) std::exit(3);
          }
          LoadGraphFile(c.lastFile);
          std::exit(4);
        },
        ::testing::ExitedWithCode(255), "グラフィックの数が許容量を越えました終了します")
        << c.name;
    // The parent reads the AppLog.txt that the child wrote before it died.
    std::vector<std::string> lines = LogLines();
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_EQ(lines.back(), "グラフィックの数が許容量を越えました終了します") << c.name;
    // For missing.gf the limit is hit first, so the limit message must be the only line.
    EXPECT_EQ(lines.size(), 1u) << c.name << ": nothing else, no missing-file line";
    // The next case again expects a single line, so the log is opened anew; the test relies on
    // this leaving AppLog.txt empty.
    OpenKitLog();
  }
}

}  // namespace
