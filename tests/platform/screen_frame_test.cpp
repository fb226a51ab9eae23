// The screen's frame in a window of any size and the pointer's way through it, worked by hand.
#include "screen_frame.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

std::string Show(PixelPoint p) {
  return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

TEST(ScreenFrame, TheLargestFrameOfTheScreensShapeCentred) {
  struct Case {
    int w, h;
    ScreenFrame expected;
  } cases[] = {
      {640, 480, {0, 0, 640, 480}},    {1280, 960, {0, 0, 1280, 960}},
      {1280, 720, {160, 0, 960, 720}},  // pillarbox: 720 * 4 / 3 = 960 wide
      {800, 800, {0, 100, 800, 600}},   // letterbox: 800 * 3 / 4 = 600 high
      {641, 480, {0, 0, 640, 480}},     // one column of bar, at the right (the odd one)
      {1000, 700, {33, 0, 933, 700}},   // 933.3 wide, rounded down; 67 columns of bar
      {320, 240, {0, 0, 320, 240}},    {1, 1, {0, 0, 1, 1}},
      {0, 0, {0, 0, 640, 480}},        {-5, 480, {0, 0, 640, 480}},
  };
  for (const Case& c : cases) {
    ScreenFrame f = FrameInWindow(c.w, c.h);
    EXPECT_TRUE(f.x == c.expected.x && f.y == c.expected.y && f.width == c.expected.width &&
                f.height == c.expected.height)
        << c.w << "x" << c.h << ": got " << f.x << "," << f.y << " " << f.width << "x" << f.height;
  }
}

// Steps of the nearest-pixel stretch: 65536 * 640 / frame width, cut to a whole number, from half
// a step in. At 1.5x that is 43690, at 1.25x 52428; where the exact scale would land on a pixel
// boundary the cut step lands just short of it, as the picture itself does.
TEST(ScreenFrame, WindowPixelsMapToTheScreenPixelShownThereAndBeyond) {
  struct Case {
    int w, h;
    PixelPoint window, screen;
  } cases[] = {
      {640, 480, {0, 0}, {0, 0}},
      {640, 480, {639, 479}, {639, 479}},
      {640, 480, {640, 480}, {640, 480}},
      {640, 480, {-30, -20}, {-30, -20}},
      {640, 480, {700, 500}, {700, 500}},
      // 2x: window pixels 2k and 2k + 1 show screen pixel k.
      {1280, 960, {400, 300}, {200, 150}},
      {1280, 960, {401, 301}, {200, 150}},
      {1280, 960, {0, 0}, {0, 0}},
      {1280, 960, {1279, 959}, {639, 479}},
      {1280, 960, {1280, 960}, {640, 480}},
      {1280, 960, {-1, -1}, {-1, -1}},
      {1280, 960, {-2, -3}, {-1, -2}},
      {1280, 960, {2000, 1500}, {1000, 750}},
      // Pillarbox 1280x720: the picture at x 160..1119, 1.5x.
      {1280, 720, {160, 0}, {0, 0}},
      {1280, 720, {159, 0}, {-1, 0}},  // the left bar is left of the screen
      {1280, 720, {0, 0}, {-107, 0}},  // (21845 - 160 * 43690) / 65536 = -106.3
      {1280, 720, {161, 1}, {0, 0}},   // 21845 + 43690 = 65535: just short of 1
      {1280, 720, {640, 360}, {320, 240}},
      {1280, 720, {1119, 719}, {639, 479}},
      {1280, 720, {1120, 720}, {640, 480}},  // the right bar is right of the screen
      {1280, 720, {1279, -1}, {746, -1}},    // 21845 + 1119 * 43690 = 746.3 * 65536
      // Letterbox 800x800: the picture at y 100..699, 1.25x.
      {800, 800, {0, 100}, {0, 0}},
      {800, 800, {0, 99}, {0, -1}},
      {800, 800, {0, 0}, {0, -80}},  // (26214 - 100 * 52428) / 65536 = -79.6
      {800, 800, {2, 102}, {1, 1}},  // 26214 + 2 * 52428 = 131070: just short of 2
      {800, 800, {400, 400}, {320, 240}},
      {800, 800, {799, 699}, {639, 479}},
      {800, 800, {800, 700}, {640, 480}},
      {800, 800, {-10, 900}, {-8, 640}},
  };
  for (const Case& c : cases) {
    PixelPoint got = WindowToScreen(c.w, c.h, c.window);
    EXPECT_TRUE(got.x == c.screen.x && got.y == c.screen.y)
        << c.w << "x" << c.h << " window " << Show(c.window) << ": expected " << Show(c.screen)
        << ", got " << Show(got);
  }
}

TEST(ScreenFrame, ScreenPixelsMapToTheFirstWindowPixelShowingThem) {
  struct Case {
    int w, h;
    PixelPoint screen, window;
  } cases[] = {
      {640, 480, {0, 0}, {0, 0}},
      {640, 480, {608, 478}, {608, 478}},
      {640, 480, {640, 480}, {640, 480}},
      {1280, 960, {200, 150}, {400, 300}},
      {1280, 960, {640, 480}, {1280, 960}},
      {1280, 960, {2, 478}, {4, 956}},
      {1280, 720, {0, 0}, {160, 0}},
      {1280, 720, {2, 478}, {163, 717}},  // 162 and 716 still show 1 and 477
      {1280, 720, {640, 480}, {1120, 720}},
      {800, 800, {320, 240}, {400, 400}},
      {800, 800, {0, 0}, {0, 100}},
      {800, 800, {640, 480}, {800, 700}},
  };
  for (const Case& c : cases) {
    PixelPoint got = ScreenToWindow(c.w, c.h, c.screen);
    EXPECT_TRUE(got.x == c.window.x && got.y == c.window.y)
        << c.w << "x" << c.h << " screen " << Show(c.screen) << ": expected " << Show(c.window)
        << ", got " << Show(got);
  }
}

// What the title screen puts the cursor at must read back as it was put, or a pull-back would
// fire again: every position of 0..640 by 0..480 goes there and back unchanged.
TEST(ScreenFrame, APositionPutInTheWindowReadsBackUnchangedInWindowsTheScreenFits) {
  const int sizes[][2] = {{640, 480},  {1280, 960}, {1280, 720},  {800, 800},
                          {1000, 700}, {701, 533},  {1920, 1080}, {641, 481}};
  for (const auto& size : sizes) {
    int wrong = 0;
    for (int y = 0; y <= 480; ++y) {
      for (int x = 0; x <= 640; ++x) {
        PixelPoint back =
            WindowToScreen(size[0], size[1], ScreenToWindow(size[0], size[1], {x, y}));
        wrong += back.x != x || back.y != y;
      }
    }
    EXPECT_EQ(wrong, 0) << size[0] << "x" << size[1];
  }
}

TEST(ScreenFrame, FarOffPointsMapWithoutOverflow) {
  PixelPoint far = WindowToScreen(1280, 720, {INT_MIN, INT_MAX});
  EXPECT_LT(far.x, -1000000);
  EXPECT_GT(far.y, 1000000);
  PixelPoint back = ScreenToWindow(INT_MAX, INT_MAX, {INT_MAX, INT_MIN});
  EXPECT_EQ(back.x, INT_MAX) << "clamped to int";
  EXPECT_EQ(back.y, INT_MIN) << "clamped to int";
}

}  // namespace
