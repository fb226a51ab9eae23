// The window side on a real X server of its own: the pointer moved and read, and one copy a
// display.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "window_session.h"
// After SDL and gtest: Xlib's macros (None, Bool, Status) would trip their headers.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

bool ProgramExists(const char* name) {
  std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Each test gets a server on a free display, with -noreset so that the pointer stays where it
// was put when a short-lived client such as xdotool leaves.
class XvfbTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    if (!ProgramExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(StartServer());
    setenv("DISPLAY", displayName_.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    probe_ = XOpenDisplay(displayName_.c_str());
    ASSERT_NE(probe_, nullptr);
  }

  void TearDown() override {
    TempFolderTest::TearDown();
    if (probe_ != nullptr) XCloseDisplay(probe_);
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    unsetenv("DISPLAY");
  }

  bool StartServer() {
    for (int attempt = 0; attempt < 20; ++attempt) {
      int number = 200 + (getpid() + attempt * 37) % 700;
      std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
      if (access(lock.c_str(), F_OK) == 0) continue;
      std::string name = ":" + std::to_string(number);
      const char* argv[] = {"Xvfb",      name.c_str(), "-screen",  "0",    "1024x768x24",
                            "-nolisten", "tcp",        "-noreset", nullptr};
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      pid_t pid = 0;
      int failed = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
      posix_spawn_file_actions_destroy(&actions);
      if (failed != 0) return false;
      for (int wait = 0; wait < 250; ++wait) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;  // display taken after all
        if (Display* display = XOpenDisplay(name.c_str())) {
          XCloseDisplay(display);
          server_ = pid;
          displayName_ = name;
          return true;
        }
        Pause(20);
      }
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    return false;
  }

  Window KitWindow() const {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(Kit().window, &info)) return 0;
    return info.info.x11.window;
  }

  // Where X, asked by a client of its own, says the pointer is, relative to the kit's window.
  std::pair<int, int> PointerInWindow() const {
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = -9999;
    int y = -9999;
    unsigned int mask = 0;
    XQueryPointer(probe_, KitWindow(), &root, &child, &rootX, &rootY, &x, &y, &mask);
    return {x, y};
  }

  std::pair<int, int> WindowOnScreen() const {
    Window child = 0;
    int x = 0;
    int y = 0;
    XTranslateCoordinates(probe_, KitWindow(), DefaultRootWindow(probe_), 0, 0, &x, &y, &child);
    return {x, y};
  }

  pid_t server_ = 0;
  std::string displayName_;
  Display* probe_ = nullptr;
};

TEST_F(XvfbTest, MoveMouseCursorMovesTheRealPointerWithTheCursorHidden) {
  ASSERT_EQ(StartUpLibrary(), 0);
  ASSERT_TRUE(Kit().onX11);
  ShowMouseCursor(0);
  WaitMilliseconds(50);
  struct Case {
    int x, y;
    int expectedX, expectedY;
  };
  const Case cases[] = {
      {100, 50, 100, 50}, {0, 0, 0, 0}, {-5, 3, 0, 3}, {700, 500, 640, 480}, {639, 479, 639, 479},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MoveMouseCursor(c.x, c.y), 0);
    auto pointer = PointerInWindow();
    int x = -9999;
    int y = -9999;
    ReadMousePosition(&x, &y);
    EXPECT_TRUE(pointer.first == c.expectedX && pointer.second == c.expectedY && x == c.expectedX &&
                y == c.expectedY)
        << "move to (" << c.x << ", " << c.y << "): expected (" << c.expectedX << ", "
        << c.expectedY << "), X says (" << pointer.first << ", " << pointer.second
        << "), kit reads (" << x << ", " << y << ")";
    WaitMilliseconds(10);
    ReadMousePosition(&x, &y);
    EXPECT_EQ(x, c.expectedX) << "after messages were handled";
    EXPECT_EQ(y, c.expectedY) << "after messages were handled";
  }
}

TEST_F(XvfbTest, ReadMousePositionReportsThePointerOutsideTheWindow) {
  if (!ProgramExists("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  ASSERT_EQ(StartUpLibrary(), 0);
  ShowMouseCursor(0);
  WaitMilliseconds(50);
  auto origin = WindowOnScreen();
  struct Case {
    int dx, dy;  // from the client area's top-left corner
  };
  const Case cases[] = {{-30, -20}, {-1, 10}, {700, 500}, {640, 480}, {320, 240}};
  for (const Case& c : cases) {
    std::string command = "xdotool mousemove " + std::to_string(origin.first + c.dx) + " " +
                          std::to_string(origin.second + c.dy);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    WaitMilliseconds(10);
    int x = -9999;
    int y = -9999;
    EXPECT_EQ(ReadMousePosition(&x, &y), 0);
    EXPECT_TRUE(x == c.dx && y == c.dy) << "pointer at (" << c.dx << ", " << c.dy
                                        << ") of the client area, read (" << x << ", " << y << ")";
  }
}

TEST_F(XvfbTest, ASecondCopyOnTheDisplayEndsWithExitCodeZeroAndTheFirstRunsOn) {
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The second copy: starts only once the first holds the display.
    char byte = 0;
    close(go[1]);
    if (read(go[0], &byte, 1) != 1) _exit(5);
    int result = StartUpLibrary();
    _exit(result == 0 ? 3 : 4);
  }
  close(go[0]);
  ASSERT_EQ(StartUpLibrary(), 0);
  std::size_t logLines = LogLines().size();
  ASSERT_EQ(write(go[1], "!", 1), 1);
  close(go[1]);

  int status = -1;
  pid_t done = 0;
  for (int wait = 0; wait < 500 && done == 0; ++wait) {
    done = waitpid(child, &status, WNOHANG);
    if (done == 0) Pause(20);
  }
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the second copy did not end";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: it started beside the first; 4: it failed";

  EXPECT_EQ(PumpWindowMessages(), 0) << "the first copy runs on";
  EXPECT_GE(LogLines().size(), logLines) << "the second copy emptied the first one's log";
  EXPECT_EQ(ShutDownLibrary(), 0);
  EXPECT_EQ(StartUpLibrary(), 0) << "a later start-up, once the first has ended";
}

}  // namespace
