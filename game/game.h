// The game's records, its one state record and the pieces of a game that WinMain strings together.
#pragma once

#include <cstdint>

#include "kit.h"

constexpr int PigTotal = 100;    // pigs in every game
constexpr int CheeseTotal = 21;  // pieces of cheese in every game

constexpr int PigWalking = 1;
constexpr int PigEating = 2;
constexpr int PigFlying = 3;

constexpr int ScreenWidth = 640;   // pixels
constexpr int ScreenHeight = 480;  // pixels

struct Pig {
  int Graphs[3];  // walking, eating, flying sheets; drawn from Graphs[State - 1]
  int X;
  int Y;
  int State;
  int OrderCount;
  int CheeseIndex;
  int SquealSound;
};

struct Cheese {
  int Graph;
  int X;
  int Y;
  int Cell;
  int Bites;
  std::uint8_t BeingEaten;
};

// Everything the game keeps, from program start to its end. Value-initialised by WinMain, so
// every value is zero when a run begins, also when WinMain runs twice in one process.
struct Game {
  // Values that live as long as the program.
  int FairyGraph;
  int FairyCell;
  std::uint8_t Swinging;
  int HammerGraphs[2];  // hammer, larger hammer; indexed by LargeHammerActive
  int SwordSound;
  int HitLeft;
  int HitTop;
  int HitRight;
  int HitBottom;
  int LargeHammerActive;
  int LargeHammerTimer;
  Cheese Cheeses[CheeseTotal];
  Pig Pigs[PigTotal];

  // Values of WinMain's own.
  char StrBuf[128];
  char StrBuf2[32];
  int MouseX;
  int MouseY;
  int FieldGraph;
  int TitleGraph;
  int RankGraph;
  int StockIconGraph;
  int MusicSound;
  ScreenColor TextColor;
  ScreenColor BlackColor;
  int SwingCell;
  int SwingTick;
  int PigCell;
  int StepTick;
  int RankTimer;
  int HuntedCount;
  int BrokenThroughCount;
  int LargeHammerStock;
  int PigCount;
  int CheeseCount;

  // Set once a set-up has made a game's graphics and sounds, so the next set-up frees them.
  bool HoldsGameResources;
};

enum class TitleOutcome { Play, Quit };
enum class FrameOutcome { NextFrame, GameOver, Quit };

void SetUpGame(Game& game);
TitleOutcome RunTitleScreen(Game& game);
FrameOutcome RunPlayFrame(Game& game);

// Pig placement at set-up and at a flying pig's return: one random draw.
void PlacePig(Pig& pig);

// One cell of a sprite sheet whose cells stand in a row from the picture's left edge.
void DrawSheetCell(int x, int y, int cell, int cellWidth, int cellHeight, int graph);

// The pieces of the play frame, in the files of their concern.
void ReadHammerInput(Game& game);             // step 2
void TickLargeHammer(Game& game);             // step 3
void TestHammerHits(Game& game);              // step 6
void DrawHammer(Game& game, bool overFairy);  // steps 13 and 15
void AdvanceSwing(Game& game);                // step 20

void DrawPigs(Game& game);        // step 7
void DrawCheese(Game& game);      // step 12
void DrawFairy(Game& game);       // step 14
void DrawStockIcons(Game& game);  // step 16

void StepPigs(Game& game);     // step 8
void MoveFlyingPig(Pig& pig);  // step 11, first half, for one pig

void BuildStatusText(Game& game);     // step 4
void DrawRankPicture(Game& game);     // step 9
void PickTextColor(Game& game);       // step 10
void MoveAndRecountPigs(Game& game);  // step 11
void DrawStatusText(Game& game);      // step 17
bool TickGameOver(Game& game);        // step 21; true when the game ends
