// What the screen must show, worked out from the generated pictures and the drawing rules.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "picture.h"
#include "xvfb_harness.h"

constexpr int ScreenW = 640;  // pixels
constexpr int ScreenH = 480;  // pixels

constexpr int SpriteSize = 32;  // pixels, the cells of pigs, cheese and fairy
constexpr int PigCells = 4;
constexpr int StatusHeight = 16;     // pixels, one line of the default font
constexpr int StatusHuntedCell = 9;  // " 狩った豚" takes 9 half-width cells of 8 pixels

constexpr std::uint32_t White = 0xFFFFFF;
constexpr std::uint32_t Yellow = 0xFFFF00;
constexpr std::uint32_t Red = 0xFF0000;
constexpr std::uint32_t KeyGreen = 0x00FF00;

// A picture of the asset folder by its UTF-8 name, decoded once; nullptr when unreadable.
const Picture* AssetPicture(const std::string& utf8Name);
const Picture& FieldPicture();  // fails the test when missing

// 0xRRGGBB of a picture's pixel; KeyGreen outside the picture.
std::uint32_t PixelOf(const Picture& picture, int x, int y);
// Every colour of a picture but the key colour.
std::set<std::uint32_t> ColoursOf(const Picture& picture);
// The field as drawn opaque at (0, 0) over black.
std::uint32_t FieldAt(int x, int y);

// The title pass: black, the field, the title with pure green left out (the field alone where
// the title picture is not to load). First few misses go to why.
bool ShowsTitleScreen(const Screenshot& shot, std::string* why = nullptr, bool titlePicture = true);

// How well one cell of a sheet, drawn at (x, y) with the key colour left out, shows on screen:
// of its visible non-key pixels, how many the screen shows exactly.
struct SpriteMatch {
  int visible = 0;
  int matching = 0;
  double Fraction() const { return visible ? double(matching) / visible : 0.0; }
};
SpriteMatch MatchSprite(const Screenshot& shot, const Picture& sheet, int srcX, int w, int h, int x,
                        int y);

// Where cells of a sheet show on screen: every position (the sprite's corner inside the region,
// at least half of the sprite on screen) at which one of the first `cells` cells shows at least
// minFraction of its non-key pixels on screen exactly.
struct FoundSprite {
  int x = 0;
  int y = 0;
  int cell = 0;
  double fraction = 0.0;
};
std::vector<FoundSprite> FindSprites(const Screenshot& shot, const Picture& sheet, int cells, int w,
                                     int h, double minFraction, int x0 = 0, int y0 = 0,
                                     int x1 = ScreenW, int y1 = ScreenH);

// Pixels of exactly colour inside [x0, x1) x [y0, y1) where the field is another colour.
int CountColourOverField(const Screenshot& shot, std::uint32_t colour, int x0, int y0, int x1,
                         int y1);
// Pixels of exactly pure green where the field is not: a sprite whose key was not left out.
int CountUnkeyedGreen(const Screenshot& shot);

// The status line's text pixels (white, yellow or red over another field colour) in columns
// 1..7 of the 8 by 16 character cell; column 0 is left out, where a bold neighbour may reach.
std::vector<bool> StatusCellMask(const Screenshot& shot, int cell);
int CountSet(const std::vector<bool>& mask);
