// The window side on a real X server of its own: the pointer moved and read, and one copy a
// display.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "screen_frame.h"
#include "window_session.h"
// After SDL and gtest: Xlib's macros (None, Bool, Status) would trip their headers.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
      // Large enough for a window forced to 1280x960 to lie wholly on it, as screenshots need.
      const char* argv[] = {"Xvfb",      name.c_str(), "-screen",  "0",    "1600x1200x24",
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

// Every screen pixel in a colour of its own, never black: (x * 512 + y + 1) fits 24 bits.
std::uint32_t PatternAt(int x, int y) { return static_cast<std::uint32_t>(x * 512 + y + 1); }

// A window pixel's colour back to the screen pixel it shows; false for black (a bar).
bool ScreenPixelOf(std::uint32_t rgb, PixelPoint* screen) {
  if (rgb == 0) return false;
  *screen = {static_cast<int>((rgb - 1) / 512), static_cast<int>((rgb - 1) % 512)};
  return true;
}

std::string Show(PixelPoint p) {
  return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

class ResizedWindowTest : public XvfbTest {
 protected:
  // As a window manager would: X is told the new size, the kit only sees its messages. The
  // window stays clear of the desktop's edges, so that the pointer can go round it.
  void ForceWindowSize(int width, int height) {
    XMoveResizeWindow(probe_, KitWindow(), 100, 100, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    XSync(probe_, False);
    for (int wait = 0; wait < 200; ++wait) {
      WaitMilliseconds(10);
      int w = 0, h = 0;
      SDL_GetWindowSize(Kit().window, &w, &h);
      if (w == width && h == height) break;
    }
    WaitMilliseconds(50);
  }

  std::vector<std::uint32_t> Capture(int width, int height) {
    std::vector<std::uint32_t> rgb;
    XImage* image = XGetImage(probe_, KitWindow(), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return rgb;
    rgb.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) rgb[y * width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
    }
    XDestroyImage(image);
    return rgb;
  }

  void PutPointer(PixelPoint window) {
    XWarpPointer(probe_, None, KitWindow(), 0, 0, 0, 0, window.x, window.y);
    XSync(probe_, False);
  }
};

TEST_F(ResizedWindowTest, ThePictureShowsWholeBetweenBlackBarsAndThePointerReadsWhatItShows) {
  ASSERT_EQ(StartUpLibrary(), 0);
  ShowMouseCursor(0);
  SDL_Surface* back = GetBackScreen();
  for (int y = 0; y < 480; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(back->pixels) +
                                                 y * back->pitch);
    for (int x = 0; x < 640; ++x) row[x] = 0xFF000000u | PatternAt(x, y);
  }
  ASSERT_EQ(PresentBackScreen(), 0);

  struct Case {
    int w, h;
    ScreenFrame frame;  // worked by hand: the largest 4:3 rectangle, centred
  } cases[] = {
      {1280, 960, {0, 0, 1280, 960}}, {1280, 720, {160, 0, 960, 720}},
      {800, 800, {0, 100, 800, 600}}, {1000, 700, {33, 0, 933, 700}},
      {640, 480, {0, 0, 640, 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    // Only messages are handled: the window's new size alone must bring the picture back.
    ForceWindowSize(c.w, c.h);
    std::vector<std::uint32_t> shot = Capture(c.w, c.h);
    ASSERT_EQ(shot.size(), static_cast<std::size_t>(c.w) * c.h) << "no screenshot";
    int wrongBar = 0, wrongPicture = 0;
    int left = c.w, top = c.h, right = 0, bottom = 0;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        PixelPoint shown{};
        if (!ScreenPixelOf(shot[y * c.w + x], &shown)) continue;
        left = std::min(left, x), top = std::min(top, y);
        right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
        PixelPoint read = WindowToScreen(c.w, c.h, {x, y});
        wrongPicture += read.x != shown.x || read.y != shown.y;
      }
    }
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        bool inFrame = x >= c.frame.x && x < c.frame.x + c.frame.width && y >= c.frame.y &&
                       y < c.frame.y + c.frame.height;
        wrongBar += !inFrame && shot[y * c.w + x] != 0;
      }
    }
    EXPECT_TRUE(left == c.frame.x && top == c.frame.y && right == c.frame.x + c.frame.width &&
                bottom == c.frame.y + c.frame.height)
        << "picture at x " << left << ".." << right - 1 << ", y " << top << ".." << bottom - 1;
    EXPECT_EQ(wrongBar, 0) << "bar pixels that are not black";
    EXPECT_EQ(wrongPicture, 0) << "window pixels whose screen pixel the pointer mapping misses";

    // The pointer at the frame's corners and middle reads the screen pixel shown under it; in
    // the bars and outside the window it reads beyond the screen's edges.
    const ScreenFrame& f = c.frame;
    PixelPoint inside[] = {{f.x, f.y},
                           {f.x + f.width - 1, f.y + f.height - 1},
                           {f.x + f.width / 2, f.y + f.height / 2},
                           {f.x + 1, f.y + f.height - 2}};
    for (PixelPoint at : inside) {
      PutPointer(at);
      PixelPoint read{-9999, -9999}, shown{};
      ReadMousePosition(&read.x, &read.y);
      ASSERT_TRUE(ScreenPixelOf(shot[at.y * c.w + at.x], &shown));
      EXPECT_TRUE(read.x == shown.x && read.y == shown.y)
          << "pointer at window " << Show(at) << " shows " << Show(shown) << ", reads "
          << Show(read);
    }
    struct Outside {
      PixelPoint at;
      bool left, above, right, below;
    } outside[] = {
        {{f.x - 1, f.y}, true, false, false, false},
        {{f.x + f.width, f.y + f.height}, false, false, true, true},
        {{-40, -30}, true, true, false, false},
        {{c.w + 50, c.h / 2}, false, false, true, false},
        {{c.w / 2, c.h + 20}, false, false, false, true},
    };
    for (const Outside& o : outside) {
      PutPointer(o.at);
      PixelPoint read{};
      ReadMousePosition(&read.x, &read.y);
      bool asExpected = (read.x < 0) == o.left && (read.y < 0) == o.above &&
                        (read.x >= 640) == o.right && (read.y >= 480) == o.below;
      PixelPoint mapped = WindowToScreen(c.w, c.h, o.at);
      EXPECT_TRUE(asExpected && read.x == mapped.x && read.y == mapped.y)
          << "pointer at window " << Show(o.at) << " reads " << Show(read);
    }

    // Put by the kit, the pointer lands on the first window pixel showing the screen pixel.
    for (PixelPoint put : {PixelPoint{200, 150}, PixelPoint{2, 478}, PixelPoint{608, 2},
                           PixelPoint{0, 0}, PixelPoint{640, 480}}) {
      MoveMouseCursor(put.x, put.y);
      PixelPoint read{}, shown{};
      ReadMousePosition(&read.x, &read.y);
      auto pointer = PointerInWindow();
      EXPECT_TRUE(read.x == put.x && read.y == put.y)
          << "put at " << Show(put) << ", reads " << Show(read);
      if (put.x < 640 && put.y < 480) {
        ASSERT_TRUE(pointer.first >= 0 && pointer.first < c.w && pointer.second >= 0 &&
                    pointer.second < c.h);
        ASSERT_TRUE(ScreenPixelOf(shot[pointer.second * c.w + pointer.first], &shown));
        EXPECT_TRUE(shown.x == put.x && shown.y == put.y)
            << "put at " << Show(put) << ": the pointer is at window (" << pointer.first << ", "
            << pointer.second << "), which shows " << Show(shown);
      }
    }
  }
}

// The kit takes the focus from its window, not for granted. Without a window manager SDL gives
// its new window the focus itself; a window manager may not (focus-stealing prevention). The
// test stands in for such a manager: it only announces itself on the root window, so the kit's
// window is shown and nobody hands it the focus, which another window keeps.
TEST_F(XvfbTest, StartedWithoutTheFocusTheKitWaitsForIt) {
  Window root = DefaultRootWindow(probe_);
  Window manager = XCreateSimpleWindow(probe_, root, 0, 0, 1, 1, 0, 0, 0);
  Atom check = XInternAtom(probe_, "_NET_SUPPORTING_WM_CHECK", False);
  for (Window on : {root, manager}) {
    XChangeProperty(probe_, on, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&manager), 1);
  }
  Window other = XCreateSimpleWindow(probe_, root, 0, 0, 50, 50, 0, 0, 0);
  XMapWindow(probe_, other);
  XSync(probe_, False);
  XSetInputFocus(probe_, other, RevertToParent, CurrentTime);
  XSync(probe_, False);

  ASSERT_EQ(StartUpLibrary(), 0);
  Window kitWindow = KitWindow();
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(probe_, &focus, &revert);
  ASSERT_EQ(focus, other) << "the focus went to the kit's window after all";
  EXPECT_FALSE(IsWindowActive()) << "active at start while another window has the focus";

  auto start = std::chrono::steady_clock::now();
  std::thread giver([&] {
    Pause(300);
    XSetInputFocus(probe_, kitWindow, RevertToParent, CurrentTime);
    XSync(probe_, False);
  });
  int result = PumpWindowMessages();
  auto waited = std::chrono::steady_clock::now() - start;
  giver.join();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(IsWindowActive());
  EXPECT_GE(waited, std::chrono::milliseconds(300)) << "the pump did not wait for the focus";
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
