// A started kit under SDL's dummy drivers, in a fresh folder that takes its AppLog.txt.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit.h"
#include "sdl_kit.h"
#include "window_side.h"

// Its own folder, so that no test writes AppLog.txt into the source tree.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before start-up so SDL picks drivers that need no display or sound device; XvfbTest sets
    // the video driver to x11 after this SetUp.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    previous_ = std::filesystem::current_path();
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array; folder_ then
    // copies the finished path.
    char pattern[] = "/tmp/hoofstorm-window-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    // Making the folder current is what sends AppLog.txt here, since the tests read it from
    // folder_ after start-up.
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    // Shut-down comes first: it returns 0 even without a start-up, and it makes the start folder
    // current again, which must happen before the earlier folder is restored and this one removed.
    ShutDownLibrary();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  std::vector<std::string> LogLines() const {
    // A missing log gives an empty vector, because getline fails at once on a stream that did not
    // open.
    std::ifstream in(folder_ / "AppLog.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::filesystem::path previous_;
  std::filesystem::path folder_;
};

class WindowSessionTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ASSERT_EQ(StartUpLibrary(), 0);
  }
};

// On failure the ASSERT returns only from this helper; the calling test runs on.
inline void PushEvent(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

inline SDL_Event WindowEvent(SDL_WindowEventID what) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = what;
  // Before start-up there is no window, so the event carries window ID 0.
  event.window.windowID = Kit().window != nullptr ? SDL_GetWindowID(Kit().window) : 0;
  return event;
}

inline SDL_Event QuitEvent() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  return event;
}

inline SDL_Event ButtonEvent(Uint32 type, Uint8 button) {
  SDL_Event event{};
  event.type = type;
  event.button.button = button;
  event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  return event;
}

inline SDL_Event KeyEvent(Uint32 type, SDL_Scancode scancode) {
  SDL_Event event{};
  event.type = type;
  event.key.keysym.scancode = scancode;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  return event;
}

inline SDL_Event MotionEvent(int x, int y) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = x;
  event.motion.y = y;
  return event;
}
