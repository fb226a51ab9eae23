// Where the 640x480 screen shows inside a window of any size, and window pixels to screen pixels.
#pragma once

struct ScreenFrame {
  int x;  // window pixels: the picture's top-left corner inside the client area
  int y;
  int width;  // window pixels the picture covers
  int height;
};

struct PixelPoint {
  int x;
  int y;
};

// The largest rectangle of the screen's shape that fits the client area, centred: the rest of
// the window is black bars. A window of no size shows the screen as it is.
ScreenFrame FrameInWindow(int windowWidth, int windowHeight);

// The screen pixel shown at a window pixel, by the same nearest-pixel rule that stretches the
// picture; points in the bars or outside the window map on beyond the screen's edges.
PixelPoint WindowToScreen(int windowWidth, int windowHeight, PixelPoint window);
// The first window pixel that shows the screen pixel; WindowToScreen takes it back to the same
// screen pixel whenever the window is at least the screen's size.
PixelPoint ScreenToWindow(int windowWidth, int windowHeight, PixelPoint screen);
