// The screen's frame in the window and the pointer's way through it, as pure integer arithmetic.
#include "screen_frame.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "sdl_kit.h"

namespace {

// The picture is stretched by SDL's nearest-pixel scaler, which steps through the screen in
// 16.16 fixed point from half a step in; the pointer is mapped with the very same steps, so
// that a window pixel and the screen pixel it shows never disagree, also where the scale is not
// a whole number.
constexpr int FixedShift = 16;
constexpr std::int64_t FixedOne = std::int64_t{1} << FixedShift;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

int ToInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

std::int64_t Step(int screenLength, int frameLength) {
  return std::max<std::int64_t>(1, (std::int64_t{screenLength} << FixedShift) / frameLength);
}

int ScreenAlong(int window, int frameStart, int frameLength, int screenLength) {
  std::int64_t step = Step(screenLength, frameLength);
  std::int64_t position = step / 2 + (std::int64_t{window} - frameStart) * step;
  return ToInt(FloorDiv(position, FixedOne));
}

int WindowAlong(int screen, int frameStart, int frameLength, int screenLength) {
  std::int64_t step = Step(screenLength, frameLength);
  return ToInt(frameStart + CeilDiv(std::int64_t{screen} * FixedOne - step / 2, step));
}

}  // namespace

ScreenFrame FrameInWindow(int windowWidth, int windowHeight) {
  if (windowWidth <= 0 || windowHeight <= 0) return {0, 0, ScreenWidth, ScreenHeight};
  std::int64_t w = windowWidth;
  std::int64_t h = windowHeight;
  if (w * ScreenHeight <= h * ScreenWidth) {
    // Narrower than the screen's shape: full width, bars above and below.
    int height = static_cast<int>(std::max<std::int64_t>(1, w * ScreenHeight / ScreenWidth));
    return {0, (windowHeight - height) / 2, windowWidth, height};
  }
  int width = static_cast<int>(std::max<std::int64_t>(1, h * ScreenWidth / ScreenHeight));
  return {(windowWidth - width) / 2, 0, width, windowHeight};
}

PixelPoint WindowToScreen(int windowWidth, int windowHeight, PixelPoint window) {
  ScreenFrame frame = FrameInWindow(windowWidth, windowHeight);
  return {ScreenAlong(window.x, frame.x, frame.width, ScreenWidth),
          ScreenAlong(window.y, frame.y, frame.height, ScreenHeight)};
}

PixelPoint ScreenToWindow(int windowWidth, int windowHeight, PixelPoint screen) {
  ScreenFrame frame = FrameInWindow(windowWidth, windowHeight);
  return {WindowAlong(screen.x, frame.x, frame.width, ScreenWidth),
          WindowAlong(screen.y, frame.y, frame.height, ScreenHeight)};
}
