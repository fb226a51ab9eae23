// Sprite drawing: the pigs in their depth order, the cheese, the fairy cursor and the stock icons.
#include "game.h"

namespace {

constexpr int SpriteCell = 32;  // pixels, pigs, cheese and fairy
constexpr int FairyCells = 7;
constexpr int StockIconStride = 16;  // pixels between the icons, leftwards from the right edge

}  // namespace

void DrawSheetCell(int x, int y, int cell, int cellWidth, int cellHeight, int graph) {
  BlitGraphPart(x, y, cell * cellWidth, 0, cellWidth, cellHeight, graph, 1, 0);
}

void DrawPigs(Game& game) {
  // A pig counts every pig strictly left of and above it, so the lower right one comes later.
  for (int p = 0; p < game.PigCount; ++p) {
    Pig& pig = game.Pigs[p];
    for (int q = 0; q < game.PigCount; ++q) {
      const Pig& other = game.Pigs[q];
      if (other.X < pig.X && other.Y < pig.Y) pig.OrderCount += 1;
    }
  }
  // Ascending count, ties in index order. A drawn pig's count goes back to 0, below every
  // count still to come, so it is never drawn twice.
  for (int order = 0; order < game.PigCount; ++order) {
    for (int p = 0; p < game.PigCount; ++p) {
      Pig& pig = game.Pigs[p];
      if (pig.OrderCount != order) continue;
      DrawSheetCell(pig.X, pig.Y, game.PigCell, SpriteCell, SpriteCell, pig.Graphs[pig.State - 1]);
      pig.OrderCount = 0;
    }
  }
}

void DrawCheese(Game& game) {
  for (int c = 0; c < game.CheeseCount; ++c) {
    const Cheese& cheese = game.Cheeses[c];
    DrawSheetCell(cheese.X, cheese.Y, cheese.Cell, SpriteCell, SpriteCell, cheese.Graph);
  }
}

void DrawFairy(Game& game) {
  DrawSheetCell(game.MouseX, game.MouseY, game.FairyCell, SpriteCell, SpriteCell, game.FairyGraph);
  game.FairyCell = (game.FairyCell + 1) % FairyCells;
}

void DrawStockIcons(Game& game) {
  for (int b = 1; b <= game.LargeHammerStock; ++b)
    BlitGraph(ScreenWidth - StockIconStride * b, 0, game.StockIconGraph, 1);
}
