// Window messages: the kit's own view of focus, close, keys and buttons, the pump and the waits.
#include "kit.h"
#include "log.h"
#include "sdl_kit.h"
#include "window_side.h"

namespace {

// Pause between pumps while the window is unfocused or minimized, so that waiting loops sleep
// rather than spin.
constexpr Uint32 InactiveNapMs = 5;

// Buttons other than left, right and middle give 0, so the OR and AND-NOT in HandleEvent leave
// kit.buttons unchanged for them.
int ButtonBit(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return MouseButtonLeft;
    case SDL_BUTTON_RIGHT:
      return MouseButtonRight;
    case SDL_BUTTON_MIDDLE:
      return MouseButtonMiddle;
    default:
      return 0;
  }
}

void HandleWindowEvent(const SDL_WindowEvent& event) {
  WindowKit& kit = Kit();
  switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      kit.focused = true;
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      kit.focused = false;
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      kit.minimized = true;
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      kit.minimized = false;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    // A window sized anew is drawn anew, also where no expose follows.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      kit.exposed = true;
      break;
    case SDL_WINDOWEVENT_CLOSE:
      // The closed flag only ever goes to true here, so a second close writes no second log line.
      if (!kit.closed) WriteKitLog("ウィンドウが閉じられました");
      kit.closed = true;
      break;
    default:
      break;
  }
}

}  // namespace

void HandleEvent(const SDL_Event& event) {
  WindowKit& kit = Kit();
  switch (event.type) {
    case SDL_QUIT:
      if (!kit.closed) WriteKitLog("終了メッセージを受け取りました");
      kit.closed = true;
      break;
    case SDL_WINDOWEVENT:
      HandleWindowEvent(event.window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      SDL_Scancode code = event.key.keysym.scancode;
      // Guards the keysDown index against scancodes outside the table.
      if (code >= 0 && code < SDL_NUM_SCANCODES) kit.keysDown[code] = event.type == SDL_KEYDOWN;
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
      kit.buttons |= ButtonBit(event.button.button);
      break;
    case SDL_MOUSEBUTTONUP:
      kit.buttons &= ~ButtonBit(event.button.button);
      break;
    case SDL_MOUSEMOTION:
      kit.mouseX = event.motion.x;
      kit.mouseY = event.motion.y;
      break;
    default:
      break;
  }
}

// Drains the whole queue first, then repaints at most once. New drawing on the front screen wins
// and also answers a pending expose; otherwise an expose only reshows the last picture that was
// presented.
void HandleQueuedEvents() {
  WindowKit& kit = Kit();
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(event);
  if (kit.frontScreenDrawn) {
    kit.frontScreenDrawn = false;
    kit.exposed = false;
    ShowSurface(kit.frontScreen);
  } else if (kit.exposed) {
    kit.exposed = false;
    ShowLastPicture();
  }
}

bool IsWindowActive() { return Kit().focused && !Kit().minimized; }

// Returns -1 when the kit has not started or the window is closed, else 0. While the window is
// inactive it blocks, pumping every 5 ms until it becomes active or closes.
int PumpWindowMessages() {
  WindowKit& kit = Kit();
  if (!kit.started) return -1;
  HandleQueuedEvents();
  while (!kit.closed && !IsWindowActive()) {
    SDL_Delay(InactiveNapMs);
    HandleQueuedEvents();
  }
  return kit.closed ? -1 : 0;
}

void WaitWhileInactive() {
  WindowKit& kit = Kit();
  if (!kit.started) return;
  while (!kit.closed && !IsWindowActive()) {
    // PumpWindowMessages already waits until the window is active or closed, so this loop normally
    // runs once.
    if (PumpWindowMessages() == -1) return;
  }
}

// Always returns 0, also after a close. The deadline is taken before the first pump, so time spent
// there counts toward ms. For example, ms=16 at a clock of 1000 pumps about every millisecond
// until 1016. A non-positive ms, or unpaced test hooks, pumps just once.
int WaitMilliseconds(int ms) {
  if (!Kit().started) return 0;
  std::uint64_t start = KitClockMs();
  if (PumpWindowMessages() == -1) return 0;
  std::uint64_t end =
      ms > 0 && !TestHooks().unpaced ? start + static_cast<std::uint64_t>(ms) : start;
  while (KitClockMs() < end) {
    SDL_Delay(1);
    if (PumpWindowMessages() == -1) return 0;
  }
  return 0;
}

// The next HandleQueuedEvents shows the front screen and clears any pending expose.
void MarkFrontScreenDrawn() { Kit().frontScreenDrawn = true; }
