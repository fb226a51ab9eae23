// What the files of the SDL kit's drawing side share: the graph table, the draw target, text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "picture.h"
#include "pixels.h"

constexpr int MaxLiveGraphs = 30000;

struct Graph {
  std::shared_ptr<const Picture> picture;
  std::uint32_t keyRgb = 0;  // the key colour in force when the graph was made, for good
  // The graph's own pixels once it has been a draw target; picture then points at them too.
  std::shared_ptr<Picture> ownPixels;
};

// Graph table (graphs.cpp). Handles count up from 0 and are never reused within a run.
int MakeGraph(std::shared_ptr<const Picture> picture);
// ReadImageToGraph short of its wait for an active window: load, log, handle or -1.
int LoadGraphFile(const char* path);
Graph* FindGraph(int handle);
int CountLiveGraphs();
void ReleaseAllGraphs();

// Draw target and draw area (drawing.cpp): false when there is nothing to draw on.
bool GetDrawTarget(PixelTarget& target);
// After drawing: the front screen tells the window side it has something new to show.
void NoteDrawTargetChanged();

// Text (text.cpp). Draws on any target without the kit started; the font is made here.
int PaintTextOnTarget(const PixelTarget& target, int x, int y, const char* text,
                      std::uint32_t color);
void ReleaseDefaultFont();
// The default font's file: Unifont as fontconfig finds it, else where Debian installs it. Asked
// when the font is made, once a start-up.
std::string FindDefaultFontFile();
// Lets tests point the default font elsewhere (a missing file, say), nullptr back to Unifont;
// drops the font made so far.
void SetDefaultFontPathForTesting(const char* path);
