// What the window side's files share: its state record, its inner steps and the hooks tests use.
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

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
  int refreshPeriodMs = 16;
  bool presentedBefore = false;
  std::uint64_t lastPresentSlotMs = 0;  // when the previous present was due, not when it ran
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
// display's pace, and afterPresent, when set, runs at the end of every present.
struct KitTestHooks {
  bool unpaced = false;
  void (*afterPresent)() = nullptr;
};
KitTestHooks& TestHooks();

std::uint64_t KitClockMs();

// Messages
void HandleEvent(const SDL_Event& event);
void HandleQueuedEvents();
bool IsWindowActive();

// Present: the timing rule, apart from the clock so that it can be checked by itself.
struct PresentPlan {
  std::uint64_t sleepUntilMs;  // 1 ms naps until then
  std::uint64_t presentAtMs;   // then the next refresh slot, when the picture goes out
};
PresentPlan PlanPresent(int periodMs, bool presentedBefore, std::uint64_t previousSlotMs,
                        std::uint64_t nowMs);
int RefreshPeriodMs(int refreshRateHz);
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
