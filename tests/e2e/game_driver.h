// Driving the running game like a player: its window, the mouse, Escape, and waiting for screens.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "expected_screen.h"
#include "xvfb_harness.h"

constexpr Millis WindowLimit(10000);  // for the window and its first title picture
constexpr Millis ExitLimit(10000);    // for the program to end once told to
constexpr Millis HoldTime(200);       // a press the game's level reads are sure to see
constexpr Millis Settle(300);         // for input to reach the game and a few frames to pass

constexpr int ButtonLeft = 1;  // X button numbers
constexpr int ButtonRight = 3;

// Each test gets its own X server; skipped where Xvfb or xdotool is not installed.
class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override;

  std::string screenSize = "1024x768x24";  // of the server's one screen, set before SetUp
  TempFolder logs;
  XServer server;
};

// Waits until the game's window shows the title screen (without the title picture where it is
// not to load); 0 (with a failure) otherwise. SDL makes its X window anew with the renderer, so
// the window is looked up while waiting.
Window WaitForTitleScreen(XServer& server, GameRun& run, const std::string& artifact = "",
                          bool titlePicture = true);

// Captures the game's window until the condition holds or the limit passes; returns the last.
Screenshot WaitForScreen(XServer& server, GameRun& run,
                         const std::function<bool(const Screenshot&)>& condition, Millis limit);
Screenshot CaptureGame(XServer& server, GameRun& run);

void MoveMouse(const XServer& server, Window window, int x, int y);
void HoldButton(const XServer& server, int button, Millis length = HoldTime);
void PressButton(const XServer& server, int button);
void ReleaseButton(const XServer& server, int button);
void PressEscape(const XServer& server);

// Ends the game with Escape (or a close request) and expects exit code 0 within the limit.
void ExpectExitCode(GameRun& run, int code, Millis limit = ExitLimit);

// Starts play from the title screen with the left button, the mouse at (x, y) in the window,
// and waits until the first play frames show (the status line is up).
Screenshot StartPlay(XServer& server, GameRun& run, Window window, int x, int y);
bool ShowsStatusLine(const Screenshot& shot);
