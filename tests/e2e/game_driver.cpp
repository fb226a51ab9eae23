// The player's side of the end-to-end tests: xdotool input and waiting for what the window shows.
#include "game_driver.h"

namespace {

constexpr int StatusMinPixels = 100;  // glyph pixels of " 狩った豚0　突破した豚 0", at least
constexpr int StatusWidth = 200;      // pixels the status line may take at the start of a game

}  // namespace

void E2eTest::SetUp() {
  // GTEST_SKIP in SetUp marks the test skipped, and its body does not run.
  if (!ProgramExists("Xvfb") || !ProgramExists("xdotool")) {
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  }
  ASSERT_FALSE(logs.path.empty());
  std::string error;
  // Each test starts its own server, logging to its own folder, at screenSize, which a fixture may
  // change before SetUp.
  ASSERT_TRUE(StartXServer(server, logs.path, error, screenSize)) << error;
}

Window WaitForTitleScreen(XServer& server, GameRun& run, const std::string& artifact,
                          bool titlePicture) {
  Window window = 0;
  Screenshot shot;
  std::string why = "no window of the game";
  bool shown = false;
  PollUntil(
      [&] {
        // A game that has exited ends the wait at once; shown stays false, so the check below
        // reports its status and output.
        if (!IsRunning(run.process)) return true;
        window = FindProcessWindow(server.display, run.process.pid);
        if (!window) return false;
        shot = CaptureWindow(server.display, window);
        // The window is looked up again on every poll, so a window the game replaces is still
        // found.
        return shown = ShowsTitleScreen(shot, &why, titlePicture);
      },
      WindowLimit, Millis(100));
  // The last capture is saved even when the wait failed, so the screen can be inspected
  // afterwards.
  if (!artifact.empty()) SaveArtifact(shot, artifact);
  EXPECT_TRUE(shown) << why << "; the game: " << DescribeStatus(run.process)
                     << "; output: " << ReadWholeFile(run.outputPath);
  return shown ? window : 0;
}

Screenshot CaptureGame(XServer& server, GameRun& run) {
  return CaptureWindow(server.display, FindProcessWindow(server.display, run.process.pid));
}

Screenshot WaitForScreen(XServer& server, GameRun& run,
                         const std::function<bool(const Screenshot&)>& condition, Millis limit) {
  Screenshot shot;
  PollUntil(
      [&] {
        shot = CaptureGame(server, run);
        // An empty capture, when no window is found, never satisfies the condition.
        return !shot.pixels.empty() && condition(shot);
      },
      limit, Millis(100));
  return shot;
}

void MoveMouse(const XServer& server, Window window, int x, int y) {
  EXPECT_TRUE(RunXdotool(server, {"mousemove", "--window", std::to_string(window),
                                  std::to_string(x), std::to_string(y)}))
      << "xdotool mousemove " << x << " " << y;
}

void PressButton(const XServer& server, int button) {
  EXPECT_TRUE(RunXdotool(server, {"mousedown", std::to_string(button)}));
}

void ReleaseButton(const XServer& server, int button) {
  EXPECT_TRUE(RunXdotool(server, {"mouseup", std::to_string(button)}));
}

// The game reads levels: press and release must fall into different frames.
void HoldButton(const XServer& server, int button, Millis length) {
  PressButton(server, button);
  // The pause lets the game's per-frame level reads see the button down before it comes up.
  Pause(length);
  ReleaseButton(server, button);
}

void PressEscape(const XServer& server) {
  EXPECT_TRUE(RunXdotool(server, {"keydown", "Escape"}));
  // Escape is held for HoldTime for the same reason as the mouse buttons.
  Pause(HoldTime);
  EXPECT_TRUE(RunXdotool(server, {"keyup", "Escape"}));
}

void ExpectExitCode(GameRun& run, int code, Millis limit) {
  // WaitForExit gives no value when the game has not ended within the limit, so the comparison
  // fails and the message shows its state.
  std::optional<int> got = WaitForExit(run.process, limit);
  EXPECT_EQ(got, std::optional<int>(code)) << "the game: " << DescribeStatus(run.process)
                                           << "; output: " << ReadWholeFile(run.outputPath);
}

bool ShowsStatusLine(const Screenshot& shot) {
  // Status text may be white, yellow or red; pixels that match the field are not counted.
  int text = CountColourOverField(shot, White, 0, 0, StatusWidth, StatusHeight) +
             CountColourOverField(shot, Yellow, 0, 0, StatusWidth, StatusHeight) +
             CountColourOverField(shot, Red, 0, 0, StatusWidth, StatusHeight);
  return text >= StatusMinPixels;
}

Screenshot StartPlay(XServer& server, GameRun& run, Window window, int x, int y) {
  MoveMouse(server, window, x, y);
  HoldButton(server, ButtonLeft);
  // The click that starts play is sent first, then the window is captured until the status line
  // reaches 100 pixels or WindowLimit passes.
  Screenshot shot = WaitForScreen(server, run, ShowsStatusLine, WindowLimit);
  EXPECT_TRUE(ShowsStatusLine(shot)) << "play did not begin: no status line at the top left";
  return shot;
}
