// The generator's own blocky capital font, 5 by 7 pixels a glyph, for the title and rank plates.
#pragma once

#include <string>

#include "canvas.h"

constexpr int GlyphWidth = 5;
constexpr int GlyphHeight = 7;
constexpr int GlyphAdvance = 6;  // one blank column between glyphs

// Width in pixels of text at a scale, without the blank column after the last glyph.
int TextWidth(const std::string& text, int scale);
// Capitals, digits, space and "!"; other characters draw as blanks.
void PaintText(Canvas& c, int x, int y, const std::string& text, int scale, Rgb colour);
// Text with a dark edge half a glyph pixel wide (2 at least) and a drop shadow below it.
void PaintBoldText(Canvas& c, int x, int y, const std::string& text, int scale, Rgb face, Rgb edge,
                   Rgb shadow);
