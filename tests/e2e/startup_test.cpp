// The real program in a real X server: start-up, its window, the ways it ends.
#include <algorithm>
#include <filesystem>

#include "game_driver.h"

namespace {

// With the Xvfb screen at 1024 by 768, a centred window's corner is expected at half the leftover
// width and half the leftover height.
constexpr int DesktopW = 1024;  // pixels, the Xvfb screen
constexpr int DesktopH = 768;   // pixels

}  // namespace

TEST_F(E2eTest, OpensItsTitledWindowOnTheTitleScreenAndEscapeQuits) {
  GameRun run;
  ASSERT_TRUE(StartGame(server, run));
  Window window = WaitForTitleScreen(server, run, "startup-title-screen");
  ASSERT_NE(window, 0u);

  EXPECT_EQ(ReadWindowTitle(server.display, window), "HOOFSTORM!");
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(ReadWindowGeometry(server.display, window, x, y, width, height));
  EXPECT_EQ(width, ScreenW);
  EXPECT_EQ(height, ScreenH);
  EXPECT_EQ(x, (DesktopW - ScreenW) / 2) << "the window is centred on the screen";
  EXPECT_EQ(y, (DesktopH - ScreenH) / 2) << "the window is centred on the screen";
  // The kit log is looked for under "start" in the run's folder, the folder the program was
  // started in, not beside the test.
  EXPECT_TRUE(std::filesystem::exists(run.folder.path + "/start/AppLog.txt"))
      << "the kit log belongs in the folder the program was started in";

  PressEscape(server);
  ExpectExitCode(run, 0);
}

TEST_F(E2eTest, MusicPlaysFromStartUp) {
  GameRun run;
  std::string samples = run.folder.path + "/mixed.raw";
  // The disk audio driver writes the mixed samples to this file instead of a sound card, so the
  // music can be checked as bytes.
  ASSERT_TRUE(StartGame(server, run, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + samples}));
  ASSERT_NE(WaitForTitleScreen(server, run), 0u);
  bool heard = PollUntil(
      [&] {
        std::string bytes = ReadWholeFile(samples);
        // Any byte other than zero counts as heard; an empty file or one of zeros alone reads as
        // silence, and polling goes on until WindowLimit.
        return bytes.find_first_not_of('\0') != std::string::npos;
      },
      WindowLimit, Millis(100));
  EXPECT_TRUE(heard) << "the mixer wrote only silence to " << samples
                     << " while the music should loop";
  PressEscape(server);
  ExpectExitCode(run, 0);
}

TEST_F(E2eTest, ClosingTheWindowEndsTheProgramWithZero) {
  // Each pass starts a fresh process, so closing on the title and closing in play are checked
  // separately.
  for (bool inPlay : {false, true}) {
    SCOPED_TRACE(inPlay ? "closed in play" : "closed on the title screen");
    GameRun run;
    ASSERT_TRUE(StartGame(server, run));
    Window window = WaitForTitleScreen(server, run);
    ASSERT_NE(window, 0u);
    if (inPlay) {
      StartPlay(server, run, window, 560, 400);
      // In play the window is looked up again by the process id, so the close request goes to the
      // window the game owns at that moment.
      window = FindProcessWindow(server.display, run.process.pid);
    }
    SendCloseRequest(server.display, window);
    ExpectExitCode(run, 0);
  }
}

// No server to talk to: the kit cannot start, WinMain gives -1, and the user gets one line, on
// standard error and in AppLog.txt beside the game.
TEST(E2eNoDisplay, StartUpFailsWithMinusOneAndOneLine) {
  // Each case hands the child one environment entry: per its label, the bare name leaves DISPLAY
  // unset, and ":4321" names a display with no server.
  struct Case {
    const char* what;
    const char* display;
  } cases[] = {
      {"DISPLAY unset", "DISPLAY"},
      {"DISPLAY naming no server", "DISPLAY=:4321"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameRun run;
    // A plain test with no fixture, so a default XServer stands in for the fixture's server.
    ASSERT_TRUE(StartGame(XServer(), run, {c.display}));
    std::optional<int> code = WaitForExit(run.process, ExitLimit);
    std::string output = ReadWholeFile(run.outputPath);
    // An exit code of -1 reaches the parent as 255, since only the low 8 bits of the status
    // survive.
    EXPECT_EQ(code, std::optional<int>(255)) << DescribeStatus(run.process);
    // Exactly one newline, and the next check has it end the output: one whole line.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << "output: " << output;
    EXPECT_EQ(output.empty() ? '\0' : output.back(), '\n') << "output: " << output;
    std::string log = ReadWholeFile(run.folder.path + "/start/AppLog.txt");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << "AppLog.txt: " << log;
    EXPECT_NE(log.find("起動に失敗しました: cannot start SDL: "), std::string::npos)
        << "AppLog.txt: " << log;
  }
}

TEST_F(E2eTest, ASecondCopyEndsWithZeroWhileTheFirstPlaysOn) {
  GameRun first;
  ASSERT_TRUE(StartGame(server, first));
  Window window = WaitForTitleScreen(server, first);
  ASSERT_NE(window, 0u);
  Screenshot before = StartPlay(server, first, window, 560, 400);

  GameRun second;
  ASSERT_TRUE(StartGame(server, second));
  // The second copy must end by itself with 0 while the first is still in play.
  ExpectExitCode(second, 0);

  EXPECT_TRUE(IsRunning(first.process)) << DescribeStatus(first.process);
  // The first copy's picture must still change after the second has gone, showing it keeps
  // drawing.
  Screenshot later = WaitForScreen(
      server, first, [&](const Screenshot& shot) { return shot.pixels != before.pixels; },
      WindowLimit);
  EXPECT_NE(later.pixels, before.pixels) << "the first copy stopped drawing";
  PressEscape(server);
  ExpectExitCode(first, 0);
}
