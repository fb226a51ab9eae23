// The present: the back screen into the window, paced to the display's refresh by the clock.
#include <cstring>

#include "kit.h"
#include "screen_frame.h"
#include "sdl_kit.h"
#include "window_side.h"

namespace {

constexpr int FallbackRefreshHz = 60;  // what a display that reports no rate (Xvfb) counts as

void UploadAndShow(SDL_Surface* surface) {
  WindowKit& kit = Kit();
  if (surface == nullptr || kit.texture == nullptr) return;
  SDL_UpdateTexture(kit.texture, nullptr, surface->pixels, surface->pitch);
  ShowLastPicture();
}

}  // namespace

KitTestHooks& TestHooks() {
  static KitTestHooks hooks;
  return hooks;
}

int RefreshPeriodMs(int refreshRateHz) {
  int hz = refreshRateHz > 0 ? refreshRateHz : FallbackRefreshHz;
  int period = 1000 / hz;
  return period > 0 ? period : 1;
}

PresentPlan PlanPresent(int periodMs, bool presentedBefore, std::uint64_t previousSlotMs,
                        std::uint64_t nowMs) {
  if (!presentedBefore || nowMs < previousSlotMs) return {nowMs, nowMs};
  auto period = static_cast<std::uint64_t>(periodMs > 0 ? periodMs : 1);
  int threshold = (2 * periodMs - 4) / 3;
  std::uint64_t sleepUntil = nowMs;
  if (threshold > 0 && nowMs - previousSlotMs < static_cast<std::uint64_t>(threshold)) {
    sleepUntil = previousSlotMs + static_cast<std::uint64_t>(threshold);
  }
  // The refresh slots lie on whole periods after the previous one, so late frames drift not.
  std::uint64_t periods = (sleepUntil - previousSlotMs + period - 1) / period;
  if (periods == 0) periods = 1;
  return {sleepUntil, previousSlotMs + periods * period};
}

void ShowSurface(SDL_Surface* surface) { UploadAndShow(surface); }

void ShowLastPicture() {
  WindowKit& kit = Kit();
  if (kit.renderer == nullptr || kit.texture == nullptr) return;
  // A window made larger than the screen shows the picture whole, centred, between black bars.
  int width = 0, height = 0;
  ReadClientAreaSize(&width, &height);
  ScreenFrame frame = FrameInWindow(width, height);
  SDL_Rect shown = {frame.x, frame.y, frame.width, frame.height};
  SDL_SetRenderDrawColor(kit.renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
  SDL_RenderClear(kit.renderer);
  SDL_RenderCopy(kit.renderer, kit.texture, nullptr, &shown);
  SDL_RenderPresent(kit.renderer);
}

int PresentBackScreen() {
  WindowKit& kit = Kit();
  if (!kit.started) return -1;
  WaitWhileInactive();
  PresentPlan plan =
      PlanPresent(kit.refreshPeriodMs, kit.presentedBefore, kit.lastPresentSlotMs, KitClockMs());
  if (TestHooks().unpaced) plan = {0, KitClockMs()};
  while (KitClockMs() < plan.sleepUntilMs) SDL_Delay(1);
  while (KitClockMs() < plan.presentAtMs) SDL_Delay(1);
  UploadAndShow(kit.backScreen);
  // The front screen is what the window shows, so it follows the present.
  std::memcpy(kit.frontScreen->pixels, kit.backScreen->pixels,
              static_cast<std::size_t>(kit.backScreen->pitch) * ScreenHeight);
  kit.frontScreenDrawn = false;
  kit.presentedBefore = true;
  kit.lastPresentSlotMs = plan.presentAtMs;
  if (TestHooks().afterPresent != nullptr) TestHooks().afterPresent();
  return 0;
}
