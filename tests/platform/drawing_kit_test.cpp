// The drawing operations of the started SDL kit (dummy drivers): targets, draw
// area, handles.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "canvas.h"
#include "kit.h"
#include "log_folder.h"
#include "sdl_kit.h"
#include "sjis.h"
#include "window_side.h"

namespace {

constexpr ScreenColor Black = 0xFF000000;
constexpr ScreenColor White = 0xFFFFFFFF;
constexpr ScreenColor Red = 0xFFFF0000;
constexpr ScreenColor Green = 0xFF00FF00;
constexpr ScreenColor Blue = 0xFF0000FF;

// Pitch is in bytes, so pitch / 4 is the row length in 32-bit pixels, which may be more than the
// width.
std::uint32_t ScreenPixel(SDL_Surface *screen, int x, int y) {
  return static_cast<const std::uint32_t *>(screen->pixels)[y * (screen->pitch / 4) + x];
}

// Counts the back screen's pixels of one colour inside and outside a rectangle.
struct Census {
  int inside = 0;
  int outside = 0;
};
// Scans every pixel of the screen. The rectangle is half-open, and an empty one such as {0, 0, 0,
// 0} puts every match outside, which tests use to count a colour over the whole screen.
Census CountColour(SDL_Surface *screen, std::uint32_t colour, const PixelRect &r) {
  Census census;
  for (int y = 0; y < screen->h; ++y) {
    for (int x = 0; x < screen->w; ++x) {
      if (ScreenPixel(screen, x, y) != colour) continue;
      bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      (in ? census.inside : census.outside)++;
    }
  }
  return census;
}

class DrawingKitTest : public LogFolderTest {
 protected:
  // The dummy drivers are set before StartUpLibrary so SDL starts without a display or sound
  // device. Each test then begins on the back screen, cleared to black, with green as the key
  // colour.
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    LogFolderTest::SetUp();
    ASSERT_EQ(StartUpLibrary(), 0);
    SetKeyColor(0, 255, 0);
    ASSERT_EQ(SelectDrawTarget(BackScreen), 0);
    ASSERT_EQ(PaintBox(0, 0, 640, 480, Black, 1), 0);
  }
  // Shuts the kit down before the log folder's own teardown, the reverse of SetUp's order.
  void TearDown() override {
    ShutDownLibrary();
    LogFolderTest::TearDown();
  }
  // Writes the pixels as an 8-bit raw BGRA file under name and loads it, returning the handle that
  // ReadImageToGraph gives; tests treat a negative one as a failed load.
  int LoadPicture(const char *name, int w, int h, const std::vector<std::uint32_t> &argb) {
    WriteFile(name, RawBgraFile(w, h, argb));
    return ReadImageToGraph(name);
  }
  SDL_Surface *Back() const { return GetBackScreen(); }
};

// Calls ShutDownLibrary with nothing started, then checks that each drawing call gives -1.
// PackScreenColor needs no kit and still packs black with full alpha.
TEST(DrawingKitStopped, DrawingWithoutAStartedKitGivesMinusOne) {
  ShutDownLibrary();
  EXPECT_EQ(SelectDrawTarget(BackScreen), -1);
  EXPECT_EQ(PaintBox(0, 0, 10, 10, White, 1), -1);
  EXPECT_EQ(BlitGraph(0, 0, -1, 0), -1);
  EXPECT_EQ(BlitGraphPart(0, 0, 0, 0, 1, 1, -1, 0, 0), -1);
  EXPECT_EQ(PaintText(0, 0, "A", White, 0), -1);
  EXPECT_EQ(PackScreenColor(0, 0, 0), 0xFF000000u);
}

TEST_F(DrawingKitTest, PackScreenColorMakesThirtyTwoBitPixels) {
  struct Case {
    int r, g, b;
    ScreenColor expected;
  } cases[] = {{0, 0, 0, 0xFF000000},
               {255, 255, 255, 0xFFFFFFFF},
               {255, 255, 0, 0xFFFFFF00},
               {0x100 + 255, 0x200, 0x300 + 1, 0xFFFF0001}};
  // 0x1FF, 0x200 and 0x301 keep only their low bytes, FF, 00 and 01, giving 0xFFFF0001; alpha is
  // 0xFF in every case.
  for (const Case &c : cases) {
    EXPECT_EQ(PackScreenColor(c.r, c.g, c.b), c.expected)
        << "PackScreenColor(" << c.r << ", " << c.g << ", " << c.b << ")";
  }
}

TEST_F(DrawingKitTest, PaintBoxDrawsOnTheBackScreenOnly) {
  SDL_Surface *front = GetFrontScreen();
  std::uint32_t frontBefore = ScreenPixel(front, 11, 21);
  // Right and bottom edges are left out, so 10..13 by 20..22 fills 3 by 2, 6 pixels.
  EXPECT_EQ(PaintBox(10, 20, 13, 22, White, 1), 0);
  Census white = CountColour(Back(), White, {10, 20, 13, 22});
  EXPECT_EQ(white.inside, 6);
  EXPECT_EQ(white.outside, 0);
  EXPECT_EQ(ScreenPixel(front, 11, 21), frontBefore);
  // With the last argument 0 only the outline is drawn: two rows of 10 and two sides of 5 less
  // their corner pixels, 3 each, 26 pixels.
  EXPECT_EQ(PaintBox(100, 100, 110, 105, Red, 0), 0);
  Census red = CountColour(Back(), Red, {100, 100, 110, 105});
  EXPECT_EQ(red.inside, 2 * 10 + 2 * 3) << "outline of 10 by 5";
  EXPECT_EQ(red.outside, 0);
}

TEST_F(DrawingKitTest, DeadHandlesGiveMinusOneAndDrawNothing) {
  int graph = LoadPicture("dot.gf", 1, 1, {White});
  ASSERT_GE(graph, 0);
  ASSERT_EQ(ReleaseGraph(graph), 0);
  struct Case {
    const char *name;
    int handle;
  } cases[] = {{"-1", -1}, {"released", graph}, {"never made", graph + 50}};
  // graph + 50 was not returned by any load in this test; each call must refuse it just as it
  // refuses -1 and a released handle.
  for (const Case &c : cases) {
    EXPECT_EQ(BlitGraph(0, 0, c.handle, 0), -1) << c.name;
    EXPECT_EQ(BlitGraphPart(0, 0, 0, 0, 1, 1, c.handle, 1, 0), -1) << c.name;
    EXPECT_EQ(SelectDrawTarget(c.handle), -1) << c.name;
    EXPECT_EQ(ReleaseGraph(c.handle), -1) << c.name;
  }
  // No white pixel anywhere, so none of the refused calls drew.
  EXPECT_EQ(CountColour(Back(), White, {0, 0, 0, 0}).outside, 0);
  // A refused target leaves the back screen selected.
  EXPECT_EQ(PaintBox(0, 0, 1, 1, White, 1), 0);
  EXPECT_EQ(ScreenPixel(Back(), 0, 0), White);
}

TEST_F(DrawingKitTest, AGraphicKeepsTheKeyColourOfItsMaking) {
  std::vector<std::uint32_t> pixels = {Green, Red};
  int greenKeyed = LoadPicture("a.gf", 2, 1, pixels);  // key colour green, from SetUp
  // The key colour is taken when a graphic is loaded: the same file loaded now is keyed on red,
  // and green is restored for the rest of the test.
  SetKeyColor(255, 0, 0);
  int redKeyed = LoadPicture("a.gf", 2, 1, pixels);
  SetKeyColor(0, 255, 0);
  struct Case {
    const char *name;
    int graph, trans;
    std::uint32_t expected[2];
  } cases[] = {
      {"made under green, trans 1", greenKeyed, 1, {Blue, Red}},
      {"made under green, trans 0", greenKeyed, 0, {Green, Red}},
      {"made under red, trans 1", redKeyed, 1, {Green, Blue}},
  };
  // Blue showing under the graphic marks a keyed pixel that was left out; trans 0 draws the key
  // colour as well.
  for (const Case &c : cases) {
    PaintBox(0, 0, 640, 480, Blue, 1);
    EXPECT_EQ(BlitGraph(5, 5, c.graph, c.trans), 0) << c.name;
    for (int x = 0; x < 2; ++x) {
      EXPECT_EQ(ScreenPixel(Back(), 5 + x, 5), c.expected[x]) << c.name << ", pixel " << x;
    }
  }
}

TEST_F(DrawingKitTest, BlitGraphAtExtremePositionsClipsWithoutHarm) {
  int graph = LoadPicture("w.gf", 2, 2, {White, White, White, White});
  struct Case {
    int x, y, expectedWhite;
  } cases[] = {
      {639, 479, 1},   {-1, -1, 1}, {INT_MAX, INT_MAX, 0}, {INT_MIN, INT_MIN, 0}, {INT_MAX, 0, 0},
      {0, INT_MIN, 0}, {638, 0, 4}};
  // (639, 479) and (-1, -1) leave one of the four pixels on screen and (638, 0) all four. The
  // INT_MAX and INT_MIN positions put the graphic where adding its 2-pixel size leaves int's
  // range, and it must draw nothing and still return 0.
  for (const Case &c : cases) {
    PaintBox(0, 0, 640, 480, Black, 1);
    EXPECT_EQ(BlitGraph(c.x, c.y, graph, 0), 0);
    EXPECT_EQ(CountColour(Back(), White, {0, 0, 0, 0}).outside, c.expectedWhite)
        << "at (" << c.x << ", " << c.y << ")";
  }
}

TEST_F(DrawingKitTest, BlitGraphPartTouchesOnlyItsRectangleAndKeepsTheDrawArea) {
  // A 4 by 2 sheet of two cells: a red cell with one green pixel, and a white
  // cell.
  int sheet = LoadPicture("sheet.gf", 4, 2, {Red, Green, White, White, Red, Red, White, White});
  // Sheet row 0 is red, green, white, white and row 1 is red, red, white, white, so the first cell
  // has 3 red pixels and its green one is the key colour. An 8 by 8 part from column 2 is cut to
  // the 2 by 2 that exists. A part from column 4 starts at the picture's width and draws nothing.
  // At (639, 479) only the sheet's white pixel (2, 0) lands on screen.
  struct Case {
    const char *name;
    int x, y, srcX, w, h;
    int red, green, white;  // pixels expected inside the rectangle
  } cases[] = {
      {"first cell, key colour left out", 10, 10, 0, 2, 2, 3, 0, 0},
      {"second cell", 10, 10, 2, 2, 2, 0, 0, 4},
      {"part reaching past the picture", 10, 10, 2, 8, 8, 0, 0, 4},
      {"part starting beyond the picture", 10, 10, 4, 2, 2, 0, 0, 0},
      {"part over the screen's corner", 639, 479, 2, 2, 2, 0, 0, 1},
  };
  for (const Case &c : cases) {
    PaintBox(0, 0, 640, 480, Blue, 1);
    EXPECT_EQ(BlitGraphPart(c.x, c.y, c.srcX, 0, c.w, c.h, sheet, 1, 0), 0) << c.name;
    PixelRect rect = RectAt(c.x, c.y, c.w, c.h);
    EXPECT_EQ(CountColour(Back(), Red, rect).inside, c.red) << c.name;
    EXPECT_EQ(CountColour(Back(), Green, rect).inside, c.green) << c.name;
    EXPECT_EQ(CountColour(Back(), White, rect).inside, c.white) << c.name;
    // All blue outside the rectangle means nothing there was touched. The expected count is the
    // whole screen less the rectangle's on-screen part, for example 640 * 480 - 1 at the corner.
    PixelRect onScreen = IntersectRects(rect, RectAt(0, 0, 640, 480));
    auto onScreenArea = (onScreen.right - onScreen.left) * (onScreen.bottom - onScreen.top);
    EXPECT_EQ(CountColour(Back(), Blue, rect).outside, 640 * 480 - onScreenArea)
        << c.name << ": something outside the rectangle was touched";
    // The draw area is whole again: a full-screen box reaches every pixel.
    PaintBox(0, 0, 640, 480, Black, 1);
    EXPECT_EQ(CountColour(Back(), Black, {0, 0, 640, 480}).inside, 640 * 480) << c.name;
  }
}

TEST_F(DrawingKitTest, DrawingOnAGraphicChangesThatGraphicAlone) {
  std::vector<std::uint32_t> whites(16, White);
  int target = LoadPicture("t.gf", 4, 4, whites);
  int twin = ReadImageToGraph("t.gf");  // may share the decoded picture with target
  ASSERT_GE(twin, 0);
  // With a graphic selected, PaintBox clips to its 4 by 4: the full-screen red box fills 16
  // pixels, then blue takes 1..3 by 1..3, leaving 12 red.
  ASSERT_EQ(SelectDrawTarget(target), 0);
  // The draw area is now the whole 4 by 4 graphic: a box over the whole screen
  // stays inside it.
  EXPECT_EQ(PaintBox(0, 0, 640, 480, Red, 1), 0);
  EXPECT_EQ(PaintBox(1, 1, 3, 3, Blue, 1), 0);
  EXPECT_EQ(CountColour(Back(), Red, {0, 0, 0, 0}).outside, 0) << "the back screen was drawn on";
  ASSERT_EQ(SelectDrawTarget(BackScreen), 0);
  PaintBox(0, 0, 640, 480, Black, 1);
  EXPECT_EQ(CountColour(Back(), Black, {0, 0, 640, 480}).inside, 640 * 480)
      << "the draw area is the whole screen again";
  // Blitting the target at (0, 0) and the twin at (10, 0) shows what each holds: the drawing
  // reached the target alone.
  BlitGraph(0, 0, target, 0);
  BlitGraph(10, 0, twin, 0);
  EXPECT_EQ(CountColour(Back(), Blue, {1, 1, 3, 3}).inside, 4);
  EXPECT_EQ(CountColour(Back(), Red, {0, 0, 4, 4}).inside, 12);
  EXPECT_EQ(CountColour(Back(), White, {10, 0, 14, 4}).inside, 16) << "the twin must not change";
  // A third load of the same file is all white, so drawing did not change what later loads of t.gf
  // give.
  int fresh = ReadImageToGraph("t.gf");
  PaintBox(0, 0, 640, 480, Black, 1);
  BlitGraph(0, 0, fresh, 0);
  EXPECT_EQ(CountColour(Back(), White, {0, 0, 4, 4}).inside, 16) << "a new load of the file";
}

// Releasing the selected target still leaves drawing calls returning 0, and the back screen can be
// selected again afterwards.
TEST_F(DrawingKitTest, ATargetGraphicReleasedWhileSelectedIsHarmless) {
  int target = LoadPicture("t.gf", 4, 4, std::vector<std::uint32_t>(16, White));
  ASSERT_EQ(SelectDrawTarget(target), 0);
  ASSERT_EQ(ReleaseGraph(target), 0);
  EXPECT_EQ(PaintBox(0, 0, 640, 480, Red, 1), 0);
  EXPECT_EQ(PaintText(0, 0, "A", White, 0), 0);
  EXPECT_EQ(SelectDrawTarget(BackScreen), 0);
}

TEST_F(DrawingKitTest, ShutDownReleasesEveryGraphic) {
  int graph = LoadPicture("dot.gf", 1, 1, {White});
  ASSERT_GE(graph, 0);
  // A restart begins with no graphics, so the handle from before the shutdown is dead in the new
  // kit.
  ShutDownLibrary();
  ASSERT_EQ(StartUpLibrary(), 0);
  SelectDrawTarget(BackScreen);
  EXPECT_EQ(BlitGraph(0, 0, graph, 0), -1);
  EXPECT_EQ(ReleaseGraph(graph), -1);
}

TEST_F(DrawingKitTest, StatusLineDrawsInTheTopSixteenRows) {
  // Utf8ToSjis turns the line into the kit's Shift JIS text.
  std::string line = Utf8ToSjis(" 狩った豚0　突破した豚 0");
  EXPECT_EQ(PaintText(0, 0, "", White, 0), 0);
  EXPECT_EQ(CountColour(Back(), White, {0, 0, 0, 0}).outside, 0) << "empty text drew something";
  EXPECT_EQ(PaintText(0, 0, line.c_str(), White, 0), 0);
  // The glyphs must fall in the first 193 columns of the top 16 rows, with more than 100 white
  // pixels among them.
  Census white = CountColour(Back(), White, {0, 0, 193, 16});
  EXPECT_GT(white.inside, 100);
  EXPECT_EQ(white.outside, 0);
  // Black outside plus white inside adds up to every pixel, so the text draws only pure white and
  // leaves no other colour.
  EXPECT_EQ(CountColour(Back(), Black, {0, 0, 0, 0}).outside + white.inside, 640 * 480)
      << "only white glyph pixels on black";
}

// The operations that draw wait while the window is inactive; a dead handle
// does not.
TEST_F(DrawingKitTest, DrawingWaitsForAnActiveWindowButADeadHandleDoesNot) {
  // Inactive, with only the event that makes it active again waiting in the
  // queue.
  auto makeInactive = [] {
    // Pumps and flushes so the queue starts empty, and feeds focus-lost straight to HandleEvent to
    // make the window inactive. It then queues focus-gained, the one event a waiting call could
    // use to wake.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    lost.window.windowID = SDL_GetWindowID(Kit().window);
    HandleEvent(lost);
    SDL_Event gained = lost;
    gained.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&gained);
  };
  auto queued = [] {
    SDL_PumpEvents();
    // Counts the window events still queued without taking them: 1 while focus-gained waits, 0
    // once a call has pumped it.
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
  };
  int graph = LoadPicture("dot.gf", 1, 1, {White});
  makeInactive();
  // A dead handle returns -1 before any waiting, so focus-gained stays queued.
  EXPECT_EQ(BlitGraph(0, 0, -1, 0), -1);
  EXPECT_EQ(queued(), 1) << "a dead handle must give -1 at once, without pumping";
  // A live handle waits: it takes the queued event, leaving the queue empty, then draws the white
  // pixel.
  EXPECT_EQ(BlitGraph(0, 0, graph, 0), 0);
  EXPECT_EQ(queued(), 0) << "BlitGraph did not wait for the window";
  EXPECT_EQ(ScreenPixel(Back(), 0, 0), White);
  struct Case {
    const char *name;
    // Each case wraps one drawing call as a plain function of the graph handle; only BlitGraphPart
    // uses the handle.
    int (*draw)(int graph);
  } cases[] = {
      {"PaintBox", [](int) { return PaintBox(0, 0, 1, 1, White, 1); }},
      {"BlitGraphPart", [](int g) { return BlitGraphPart(0, 0, 0, 0, 1, 1, g, 0, 0); }},
      {"PaintText", [](int) { return PaintText(0, 0, "A", White, 0); }},
      {"SelectDrawTarget", [](int) { return SelectDrawTarget(BackScreen); }},
      {"ReadImageToGraph", [](int) { return ReadImageToGraph("dot.gf") >= 0 ? 0 : -1; }},
  };
  // makeInactive runs again before each case, so every call meets an inactive window and must take
  // the one queued event before it returns 0.
  for (const Case &c : cases) {
    makeInactive();
    EXPECT_EQ(c.draw(graph), 0) << c.name;
    EXPECT_EQ(queued(), 0) << c.name << " did not wait for the window";
  }
}

}  // namespace
