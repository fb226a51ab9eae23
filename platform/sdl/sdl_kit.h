// What the parts of the SDL kit share: the window side's screens and waits, the drawing side's
// life.
#pragma once

#include <SDL.h>

constexpr int ScreenWidth = 640;   // pixels
constexpr int ScreenHeight = 480;  // pixels

// Window side (start-up, messages, input, present).
bool IsKitStarted();
// The 640x480 ARGB8888 surfaces: the back screen that the present shows, and the front screen,
// the draw target after start-up, whose drawing the window shows at the next message pump.
SDL_Surface* GetBackScreen();
SDL_Surface* GetFrontScreen();
void MarkFrontScreenDrawn();
// Pumps messages while the window is inactive; returns when it is active again or closed.
void WaitWhileInactive();

// Drawing side, called by start-up after the screens exist and by shut-down before they go.
void StartUpDrawing();   // empty graph table, front screen as the target, whole-screen draw area
void ShutDownDrawing();  // releases every graphic and the font
