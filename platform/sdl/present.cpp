// The present: the back screen into the window, by a vsync found to pace or the display's period.
#include <errno.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kit.h"
#include "log.h"
#include "screen_frame.h"
#include "sdl_kit.h"
#include "window_side.h"

namespace {

constexpr int FallbackRefreshHz = 60;  // what a display that reports no rate (Xvfb) counts as

// How long before a slot the sleep ends, the rest being spun. An absolute clock_nanosleep of a
// frame's length came back 0.12-0.14 ms late at the median here and 0.18-0.26 ms at the 90th
// percentile. A wake-up past the margin only presents the excess late, a tenth of a millisecond
// or so, which no pacing figure notices; each tenth of margin is spun away every frame, 0.6 % of
// a core at 60 Hz.
constexpr std::uint64_t WakeMarginUs = 200;
constexpr std::uint64_t NanosecondsPerSecond = 1000000000;

// The vsync trial: the first presents may go out at once while the swap chain fills.
constexpr int VsyncTrialPresents = 12;
constexpr int VsyncWarmUpPresents = 3;
constexpr std::size_t VsyncLeastIntervals = 6;
// A renderer that paces on its own timer near 62.5 Hz is 4 % off a 60 Hz period; a real
// vertical blank of a 59.94 Hz display that SDL reports as 59 Hz is 1.6 % off.
constexpr double VsyncMedianTolerance = 0.02;
// One interval far from the period (a vertical blank missed while the window came up) is
// forgiven; two are not, nor the near-zero intervals of a present that does not wait.
constexpr double VsyncOutlierTolerance = 0.25;
constexpr int VsyncOutliersForgiven = 1;

void UploadPicture(SDL_Surface* surface) {
  WindowKit& kit = Kit();
  if (surface == nullptr || kit.texture == nullptr) return;
  SDL_UpdateTexture(kit.texture, nullptr, surface->pixels, surface->pitch);
}

void DrawPicture() {
  WindowKit& kit = Kit();
  // A window made larger than the screen shows the picture whole, centred, between black bars.
  int width = 0, height = 0;
  ReadClientAreaSize(&width, &height);
  ScreenFrame frame = FrameInWindow(width, height);
  SDL_Rect shown = {frame.x, frame.y, frame.width, frame.height};
  // The bars are cleared only when there are any: a clear of the whole window is one more pass
  // over its pixels every frame.
  if (frame.x != 0 || frame.y != 0 || frame.width != width || frame.height != height) {
    SDL_SetRenderDrawColor(kit.renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(kit.renderer);
  }
  SDL_RenderCopy(kit.renderer, kit.texture, nullptr, &shown);
}

PaceClock KitPaceClock() { return {SDL_GetPerformanceFrequency(), Kit().refreshRateHz}; }

// The first slot after the previous present's that has not passed at `from`.
std::uint64_t FirstSlotFrom(const PaceClock& clock, const PaceState& state, std::uint64_t from) {
  auto rate = static_cast<std::uint64_t>(RefreshRateHz(clock.rateHz));
  std::uint64_t since = from > state.gridStart ? from - state.gridStart : 0;
  // floor(since * rate / frequency), without the product's overflow
  std::uint64_t slot =
      since / clock.frequency * rate + since % clock.frequency * rate / clock.frequency;
  while (SlotTicks(clock, state, slot) < from) ++slot;
  return std::max(slot, state.slot + 1);
}

// The watch times spans of a tenth of a second: long enough that a heavy frame among presents
// that come at once, or a present that comes at once among ones that wait, averages out in its
// span; short enough that presents that wait again end a fast run within a tenth of a second.
constexpr double WatchSpanSeconds = 0.1;
constexpr double WatchRunSeconds = 0.5;
constexpr double FastShareOfPeriod = 0.9;

std::uint64_t CounterNow() { return SDL_GetPerformanceCounter(); }
void NapOneMillisecond() { SDL_Delay(1); }
void PresentRenderer() { SDL_RenderPresent(Kit().renderer); }
constexpr PaceHooks KitPaceHooks{CounterNow, NapOneMillisecond, SleepAndSpinUntil, PresentRenderer};

}  // namespace

KitTestHooks& TestHooks() {
  static KitTestHooks hooks;
  return hooks;
}

int RefreshRateHz(int reportedHz) { return reportedHz > 0 ? reportedHz : FallbackRefreshHz; }

int RefreshPeriodMs(int refreshRateHz) {
  int period = 1000 / RefreshRateHz(refreshRateHz);
  return period > 0 ? period : 1;
}

std::uint64_t SlotTicks(const PaceClock& clock, const PaceState& state, std::uint64_t slot) {
  auto rate = static_cast<std::uint64_t>(RefreshRateHz(clock.rateHz));
  // gridStart + floor(slot * frequency / rate): exact however long the game runs
  return state.gridStart + slot / rate * clock.frequency + slot % rate * clock.frequency / rate;
}

PresentPlan PlanPresent(const PaceClock& clock, const PaceState& state, std::uint64_t now) {
  if (!state.presentedBefore) return {now, 0, now};
  now = std::max(now, state.lastPresent);
  int thresholdMs = (2 * RefreshPeriodMs(clock.rateHz) - 4) / 3;
  std::uint64_t sleepUntil = now;
  if (thresholdMs > 0) {
    std::uint64_t due =
        state.lastPresent + clock.frequency * static_cast<std::uint64_t>(thresholdMs) / 1000;
    sleepUntil = std::max(now, due);
  }
  std::uint64_t slot = FirstSlotFrom(clock, state, sleepUntil);
  return {sleepUntil, slot, SlotTicks(clock, state, slot)};
}

void NotePresent(PaceState& state, const PresentPlan& plan, std::uint64_t wentOutAt) {
  if (!state.presentedBefore) state.gridStart = plan.presentAt;
  state.presentedBefore = true;
  state.slot = plan.slot;
  state.lastPresent = wentOutAt;
}

bool PacePresent(const PaceClock& clock, PaceState& state, bool vsync, VsyncWatch& watch,
                 const PaceHooks& hooks) {
  PresentPlan plan = PlanPresent(clock, state, hooks.now());
  if (!vsync) {
    // The slot never comes before the sleeping rule's time, so one wait keeps both; naps of a
    // millisecond on the way would wake the game a dozen times a frame for nothing. A wait that
    // overslept the slot presents at once, and the next present is back on the grid.
    hooks.waitUntil(plan.presentAt);
    hooks.present();
    NotePresent(state, plan, plan.presentAt);
    return false;
  }
  while (hooks.now() < plan.sleepUntil) hooks.nap();
  hooks.present();
  // The renderer's wait tells when the picture went out.
  std::uint64_t wentOut = hooks.now();
  NotePresent(state, plan, wentOut);
  if (!VsyncStoppedPacing(watch, clock, wentOut)) return false;
  // The slots counted under vsync ran ahead of the clock while the presents came fast.
  state.gridStart = wentOut;
  state.slot = 0;
  return true;
}

bool VsyncStoppedPacing(VsyncWatch& watch, const PaceClock& clock, std::uint64_t wentOutAt) {
  if (!watch.timing) {
    watch = VsyncWatch{true, wentOutAt, 0, wentOutAt};
    return false;
  }
  ++watch.spanPresents;
  auto frequency = static_cast<double>(clock.frequency);
  double period = frequency / RefreshRateHz(clock.rateHz);
  double span = static_cast<double>(wentOutAt - watch.spanStart);
  bool fast = span / static_cast<double>(watch.spanPresents) < FastShareOfPeriod * period;
  if (fast && static_cast<double>(wentOutAt - watch.fastSince) >= WatchRunSeconds * frequency) {
    return true;
  }
  if (span >= WatchSpanSeconds * frequency) {
    if (!fast) watch.fastSince = wentOutAt;
    watch.spanStart = wentOutAt;
    watch.spanPresents = 0;
  }
  return false;
}

timespec MonotonicDeadline(const timespec& monotonicNow, std::uint64_t counterNow,
                           std::uint64_t when, std::uint64_t frequency) {
  std::uint64_t ahead = when > counterNow ? when - counterNow : 0;
  std::uint64_t aheadNs = ahead / frequency * NanosecondsPerSecond +
                          ahead % frequency * NanosecondsPerSecond / frequency;
  std::uint64_t ns = static_cast<std::uint64_t>(monotonicNow.tv_nsec) + aheadNs;
  timespec deadline;
  deadline.tv_sec = monotonicNow.tv_sec + static_cast<time_t>(ns / NanosecondsPerSecond);
  deadline.tv_nsec = static_cast<long>(ns % NanosecondsPerSecond);
  return deadline;
}

void SleepAndSpinUntil(std::uint64_t when) {
  std::uint64_t frequency = SDL_GetPerformanceFrequency();
  std::uint64_t margin = frequency * WakeMarginUs / 1000000;
  // SDL counts on CLOCK_MONOTONIC_RAW, which clock_nanosleep does not take; the two clocks tick
  // alike within NTP's slew, a few microseconds over a frame, but start apart.
  timespec monotonicNow;
  clock_gettime(CLOCK_MONOTONIC, &monotonicNow);
  std::uint64_t now = SDL_GetPerformanceCounter();
  if (when > now + margin) {
    timespec deadline = MonotonicDeadline(monotonicNow, now, when - margin, frequency);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
  }
  // The spin gives the processor up to nobody: a yield on a loaded machine can come back a
  // scheduler slice later, past the slot.
  while (SDL_GetPerformanceCounter() < when) {
  }
}

std::string TimerPacingLogLine(int refreshRateHz) {
  return "表示は画面の周期 (1/" + std::to_string(RefreshRateHz(refreshRateHz)) +
         " 秒) をタイマーで刻みます";
}

bool TrustVsync(const std::vector<std::uint64_t>& intervals, const PaceClock& clock) {
  if (intervals.size() < VsyncLeastIntervals || clock.rateHz <= 0) return false;
  double period = static_cast<double>(clock.frequency) / clock.rateHz;
  std::vector<std::uint64_t> sorted = intervals;
  std::sort(sorted.begin(), sorted.end());
  std::size_t middle = sorted.size() / 2;
  double median =
      sorted.size() % 2 == 1
          ? static_cast<double>(sorted[middle])
          : (static_cast<double>(sorted[middle - 1]) + static_cast<double>(sorted[middle])) / 2;
  if (std::fabs(median - period) > period * VsyncMedianTolerance) return false;
  auto outliers = std::count_if(sorted.begin(), sorted.end(), [&](std::uint64_t interval) {
    return std::fabs(static_cast<double>(interval) - period) > period * VsyncOutlierTolerance;
  });
  return outliers <= VsyncOutliersForgiven;
}

bool TrialVsync() {
  WindowKit& kit = Kit();
  if (kit.renderer == nullptr || kit.texture == nullptr) return false;
  UploadPicture(kit.frontScreen);
  std::vector<std::uint64_t> intervals;
  std::uint64_t previous = 0;
  for (int present = 0; present < VsyncTrialPresents; ++present) {
    ShowLastPicture();
    std::uint64_t now = SDL_GetPerformanceCounter();
    if (present > VsyncWarmUpPresents) intervals.push_back(now - previous);
    previous = now;
  }
  return TrustVsync(intervals, KitPaceClock());
}

void ShowSurface(SDL_Surface* surface) {
  UploadPicture(surface);
  ShowLastPicture();
}

void ShowLastPicture() {
  WindowKit& kit = Kit();
  if (kit.renderer == nullptr || kit.texture == nullptr) return;
  DrawPicture();
  SDL_RenderPresent(kit.renderer);
}

int PresentBackScreen() {
  WindowKit& kit = Kit();
  if (!kit.started) return -1;
  WaitWhileInactive();
  // The picture is readied first, so that nothing but the present itself follows the wait.
  UploadPicture(kit.backScreen);
  DrawPicture();
  SDL_RenderFlush(kit.renderer);
  PaceClock clock = KitPaceClock();
  if (TestHooks().unpaced) {
    PresentPlan plan = PlanPresent(clock, kit.pace, SDL_GetPerformanceCounter());
    plan.presentAt = std::max(SDL_GetPerformanceCounter(), kit.pace.lastPresent);
    SDL_RenderPresent(kit.renderer);
    NotePresent(kit.pace, plan, plan.presentAt);
  } else if (PacePresent(clock, kit.pace, kit.vsync, kit.vsyncWatch,
                         TestHooks().pace != nullptr ? *TestHooks().pace : KitPaceHooks)) {
    kit.vsync = false;
    // Else the renderer would wait again, after the slot, once the window is uncovered.
    SDL_RenderSetVSync(kit.renderer, 0);
    WriteKitLog("垂直同期が画面の周期より速く戻るようになりました。" +
                TimerPacingLogLine(kit.refreshRateHz));
  }
  // The front screen is what the window shows, so it follows the present.
  std::memcpy(kit.frontScreen->pixels, kit.backScreen->pixels,
              static_cast<std::size_t>(kit.backScreen->pitch) * ScreenHeight);
  kit.frontScreenDrawn = false;
  if (TestHooks().afterPresent != nullptr) TestHooks().afterPresent();
  return 0;
}
