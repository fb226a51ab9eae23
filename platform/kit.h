// The kit: every operation the game calls, picked at link time (SDL kit or scripted kit).
#pragma once

#include <cstdint>

// A pixel value in the draw target's format; the screens are 32-bit, alpha bits set.
using ScreenColor = std::uint32_t;

constexpr int BackScreen = -2;
constexpr int FrontScreen = -4;

constexpr int MouseButtonLeft = 1;
constexpr int MouseButtonRight = 2;
constexpr int MouseButtonMiddle = 4;

constexpr int KeyCodeEscape = 1;  // DirectInput scan-code numbering

constexpr int PlayNormal = 0;      // returns when the sound has ended
constexpr int PlayBackground = 1;  // returns at once
constexpr int PlayLoop = 3;        // whole sound over and over, no gap

// Provided by the game; the platform's start-up code calls it and exits with its result.
int WinMain(void* instance, void* previousInstance, char* commandLine, int showCommand);

// Start-up and shut-down
int ChangeWindowMode(int mode);
int StartUpLibrary();
int ShutDownLibrary();
int SetWindowCaption(const char* text);  // Shift-JIS
int SetWindowIconResource(int id);
int ShowMouseCursor(int flag);
int SetKeyColor(int r, int g, int b);

// Sound
int ReadSoundFile(const char* path);           // Shift-JIS path; handle or -1
int AdjustSoundVolume(int volume, int sound);  // hundredths of a decibel, 10000 full
int StartSound(int sound, int playType, int fromStart);
int HaltSound(int sound);
int ReleaseSound(int sound);  // frees a sound of a finished game; -1 for a dead handle

// Pictures and drawing
int ReadImageToGraph(const char* path);  // Shift-JIS path; handle or -1
int ReleaseGraph(int graph);             // frees a graphic of a finished game; -1 for a dead handle
int SelectDrawTarget(int target);
ScreenColor PackScreenColor(int r, int g, int b);
int PaintBox(int x1, int y1, int x2, int y2, ScreenColor color, int fill);
int BlitGraph(int x, int y, int graph, int trans);
int BlitGraphPart(int x, int y, int srcX, int srcY, int w, int h, int graph, int trans, int mirror);
int PaintText(int x, int y, const char* text, ScreenColor color, ScreenColor edgeColor);
int PresentBackScreen();

// Input, messages and time
int PumpWindowMessages();
int WaitMilliseconds(int ms);
int ReadKeyState(int keyCode);
int ReadMousePosition(int* x, int* y);
int MoveMouseCursor(int x, int y);
int ReadMouseButtons();
int PickRandomInteger(int bound);

// String operations of the status line; they check no room, as their callers size buffers.
char* lstrcpyA(char* destination, const char* source);
char* lstrcatA(char* destination, const char* source);
char* ConvertIntToText(int value, char* buffer, int radix);
