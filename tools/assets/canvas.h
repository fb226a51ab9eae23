// Pixel canvas and the small drawing routines the asset generator paints with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Rgb = std::uint32_t;  // 0xRRGGBB

constexpr double Pi = 3.14159265358979323846;

constexpr Rgb KeyGreen = 0x00FF00;  // the game's key colour: these pixels are left out when drawn

struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // rows top-down
};

Canvas MakeCanvas(int width, int height, Rgb fill);
bool Inside(const Canvas& c, int x, int y);
Rgb Get(const Canvas& c, int x, int y);  // KeyGreen outside the canvas
void Put(Canvas& c, int x, int y, Rgb colour);

void FillRect(Canvas& c, int x, int y, int w, int h, Rgb colour);
// Axis-aligned ellipse given by its centre and radii, in pixel-centre coordinates.
void FillEllipse(Canvas& c, double cx, double cy, double rx, double ry, Rgb colour);
// A thick segment with round ends.
void FillSegment(Canvas& c, double x0, double y0, double x1, double y1, double radius, Rgb colour);
// A rectangle of half-extents (halfLength along angle, halfWidth across), turned by angle radians.
void FillTurnedRect(Canvas& c, double cx, double cy, double halfLength, double halfWidth,
                    double angle, Rgb colour);
void FillTriangle(Canvas& c, double x0, double y0, double x1, double y1, double x2, double y2,
                  Rgb colour);

// Paints rows of characters; each character names a colour in the palette, others are skipped.
struct PaletteEntry {
  char key;
  Rgb colour;
};
void PaintGrid(Canvas& c, int x, int y, const std::vector<std::string>& rows,
               const std::vector<PaletteEntry>& palette, int scale = 1);

// Every key-green pixel that touches a painted one (4-neighbourhood) becomes the outline colour.
void Outline(Canvas& c, Rgb colour);
// Copies src onto dst at (x, y), leaving out key green; scale > 1 enlarges by whole pixels.
void Stamp(Canvas& dst, const Canvas& src, int x, int y, int scale = 1);
// src turned by angle radians about its centre (nearest pixel), on a canvas of the same size.
Canvas Turned(const Canvas& src, double angle);
Canvas Crop(const Canvas& src, int x, int y, int w, int h);

Rgb Mix(Rgb a, Rgb b, double t);  // t = 0 gives a, 1 gives b
Rgb Shade(Rgb colour, double factor);

// Deterministic noise for textures: a fixed hash of the lattice, smoothed between its points.
double Hash01(int x, int y, int seed);
double ValueNoise(double x, double y, int seed);
