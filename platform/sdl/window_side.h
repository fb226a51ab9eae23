// What the window side's files share: its state record, its inner steps and the hooks tests use.
#pragma once

#include <SDL.h>
#include <time.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PaceClock {
  std::uint64_t frequency;  // ticks a second
  int rateHz;               // refreshes a second, above 0
};
struct PaceState {
  bool presentedBefore = false;
  std::uint64_t gridStart = 0;    // when slot 0 was: the first present
  std::uint64_t slot = 0;         // the slot of the previous present
  std::uint64_t lastPresent = 0;  // when the previous present went out
};
struct PresentPlan {
  std::uint64_t sleepUntil;  // 1 ms naps until then: the sleeping rule
  std::uint64_t slot;        // then the first slot not yet passed,
  std::uint64_t presentAt;   // which is when the picture goes out
};
// The watch over a trusted vsync, which some drivers stop waiting in while the window is covered:
// the presents are timed a tenth of a second at a time, and a run of such spans whose presents
// came clearly faster than the period hands the pacing over to the grid.
struct VsyncWatch {
  bool timing = false;          // a present has opened the first span
  std::uint64_t spanStart = 0;  // the present that opened the span being timed
  std::uint64_t spanPresents = 0;
  std::uint64_t fastSince = 0;  // where the run of fast spans began
};
// The present's clock, its waits and the present itself, apart so that a fake clock can drive
// the pacing in tests.
struct PaceHooks {
  std::uint64_t (*now)();            // ticks of SDL_GetPerformanceCounter
  void (*nap)();                     // about a millisecond: the sleeping rule's step with vsync
  void (*waitUntil)(std::uint64_t);  // returns at that tick or later, never before
  void (*present)();                 // the picture out; with vsync, at the vertical blank
};

// Everything the window side holds while the kit runs; reset at every shut-down.
struct WindowKit {
  bool started = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_Surface* backScreen = nullptr;
  SDL_Surface* frontScreen = nullptr;
  bool frontScreenDrawn = false;
  bool exposed = false;  // the window needs the last picture shown again

  // Kept from the events, since pushed events and the dummy driver leave SDL's own state alone;
  // the focus begins as the window had it at start-up.
  bool focused = false;
  bool minimized = false;
  bool closed = false;
  int buttons = 0;
  std::array<bool, SDL_NUM_SCANCODES> keysDown{};
  int mouseX = 0;  // window pixels of the client area, as the last motion or warp left them
  int mouseY = 0;

  bool onX11 = false;
  int reportedRateHz = 0;  // as the display gave it; 0 when it gave none
  int refreshRateHz = 60;
  int refreshPeriodMs = 16;  // whole milliseconds: the sleeping rule's T, not the slot spacing
  bool vsync = false;        // the present waits in the renderer, which start-up found to pace
  PaceState pace;
  VsyncWatch vsyncWatch;
  std::string startFolder;
};

WindowKit& Kit();

// Settings made before start-up that a window made later takes too.
struct WindowSettings {
  int windowMode = 0;
  std::string captionUtf8;
  int iconId = 0;
};
WindowSettings& Settings();

// Tests only, kept across start-ups: presents and waits go out at once instead of at the
// display's pace, afterPresent, when set, runs at the end of every present, and pace, when set,
// stands in for the present's clock, waits and renderer.
struct KitTestHooks {
  bool unpaced = false;
  void (*afterPresent)() = nullptr;
  const PaceHooks* pace = nullptr;
};
KitTestHooks& TestHooks();

std::uint64_t KitClockMs();

// Messages
void HandleEvent(const SDL_Event& event);
void HandleQueuedEvents();
bool IsWindowActive();

// Present: the pacing rule, apart from the clock so that it can be checked over a fake one.
// Times are ticks of SDL_GetPerformanceCounter. Without a trusted vsync the presents fall on a
// grid of refresh slots fixed at the first present: slot k at the display's exact period times k,
// never rounded to whole milliseconds, so that the frames neither drift nor bunch up.
PresentPlan PlanPresent(const PaceClock& clock, const PaceState& state, std::uint64_t now);
void NotePresent(PaceState& state, const PresentPlan& plan, std::uint64_t wentOutAt);
// One paced present: the sleeping rule, then the slot of the grid or, with vsync, the renderer's
// own wait, which the watch times. True when the watch has just found vsync no longer pacing: the
// grid then starts afresh at this present, and the caller turns vsync off.
bool PacePresent(const PaceClock& clock, PaceState& state, bool vsync, VsyncWatch& watch,
                 const PaceHooks& hooks);
// Takes the present that went out at `wentOutAt` with vsync; true once the presents have come
// under 90 % of the period apart on average for half a second.
bool VsyncStoppedPacing(VsyncWatch& watch, const PaceClock& clock, std::uint64_t wentOutAt);
// Where CLOCK_MONOTONIC will be at tick `when` of the counter, which reads `counterNow` while
// CLOCK_MONOTONIC reads `monotonicNow`; now itself for a tick already passed.
timespec MonotonicDeadline(const timespec& monotonicNow, std::uint64_t counterNow,
                           std::uint64_t when, std::uint64_t frequency);
// Sleeps to a little before the tick on the counter, then spins to it.
void SleepAndSpinUntil(std::uint64_t when);
std::string TimerPacingLogLine(int refreshRateHz);
std::uint64_t SlotTicks(const PaceClock& clock, const PaceState& state, std::uint64_t slot);
// Whether presents made with vsync came one refresh period apart (intervals in ticks).
bool TrustVsync(const std::vector<std::uint64_t>& intervals, const PaceClock& clock);
int RefreshRateHz(int reportedHz);  // 60 where the display reports none
int RefreshPeriodMs(int refreshRateHz);
// Presents a few frames and says whether the renderer's vsync really paces them.
bool TrialVsync();
void ShowSurface(SDL_Surface* surface);
void ShowLastPicture();

// Input
SDL_Scancode ScancodeForKeyCode(int keyCode);  // SDL_SCANCODE_UNKNOWN when none
void ClampCursorPosition(int* x, int* y);
// The client area in pixels as the renderer draws into it; 640x480 before there is one.
void ReadClientAreaSize(int* width, int* height);

// Random numbers
void SeedKitRandom(std::uint32_t seed);

// Icons compiled into the program
struct IconResource {
  const std::uint8_t* data;
  std::size_t size;
};
bool FindIconResource(int id, IconResource* found);
SDL_Surface* DecodeIconImage(const std::uint8_t* data, std::size_t size);  // null when unusable
void ApplyWindowIcon();

// The X display under SDL's window, when the video driver is x11.
bool StartX11Link(SDL_Window* window);
void StopX11Link();
bool QueryX11Pointer(int* x, int* y);
void WarpX11Pointer(int x, int y);
// Whether another kit already runs on this X display; claims the display for this one if not.
bool AnotherCopyRuns();
void ReleaseRunningClaim();
