// The X display under SDL's window: the pointer as X sees it, and the claim of one running copy.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "window_side.h"

namespace {

const char* const RunningSelection = "HOOFSTORM_KIT_RUNNING";

Display* sdlDisplay = nullptr;  // SDL's connection: ours to use, not to close
Window sdlWindow = 0;

// The claim lives on a connection of our own, so it ends when we close it or the process dies.
Display* claimDisplay = nullptr;
Window claimWindow = 0;

}  // namespace

bool StartX11Link(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  sdlDisplay = info.info.x11.display;
  sdlWindow = info.info.x11.window;
  return true;
}

void StopX11Link() {
  sdlDisplay = nullptr;
  sdlWindow = 0;
}

bool QueryX11Pointer(int* x, int* y) {
  if (sdlDisplay == nullptr) return false;
  Window root = 0;
  Window child = 0;
  int rootX = 0;
  int rootY = 0;
  int windowX = 0;
  int windowY = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(sdlDisplay, sdlWindow, &root, &child, &rootX, &rootY, &windowX, &windowY,
                     &mask)) {
    return false;  // the pointer is on another screen
  }
  *x = windowX;
  *y = windowY;
  return true;
}

void WarpX11Pointer(int x, int y) {
  if (sdlDisplay == nullptr) return;
  XWarpPointer(sdlDisplay, None, sdlWindow, 0, 0, 0, 0, x, y);
  // Done before the next query, so that it reads the new place.
  XSync(sdlDisplay, False);
}

bool AnotherCopyRuns() {
  if (claimDisplay != nullptr) return false;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  Atom selection = XInternAtom(display, RunningSelection, False);
  // Grabbed, so that two copies starting at once cannot both find the claim free.
  XGrabServer(display);
  if (XGetSelectionOwner(display, selection) != None) {
    XUngrabServer(display);
    XCloseDisplay(display);
    return true;
  }
  Window owner = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, selection, owner, CurrentTime);
  XUngrabServer(display);
  XSync(display, False);
  claimDisplay = display;
  claimWindow = owner;
  return false;
}

void ReleaseRunningClaim() {
  if (claimDisplay == nullptr) return;
  XDestroyWindow(claimDisplay, claimWindow);
  XCloseDisplay(claimDisplay);
  claimDisplay = nullptr;
  claimWindow = 0;
}
