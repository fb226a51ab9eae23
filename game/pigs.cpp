// Pig movement and cheese eating: the pig step of every fifth frame, and the flight of hit pigs.
#include "game.h"

namespace {

constexpr int FramesPerPigStep = 5;
constexpr int PigCells = 4;  // animation cells of every pig sheet
constexpr int HuntedPerSpeedLevel = 2500;
constexpr int ArrivalReach = 10;  // pixels from a cheese, on both axes, bounds included
constexpr int BitesToEatUp = 100;
constexpr int EatenUpPlace = -100;  // an eaten-up cheese is moved out of every pig's reach
constexpr int FlightStep = 15;      // pixels right and up per frame
constexpr int RespawnAbove = -200;  // a flying pig whose Y goes below this comes back

void WalkAndArrive(Game& game, int pigIndex, int speedLevel) {
  Pig& pig = game.Pigs[pigIndex];
  pig.X -= 2 * speedLevel + 4;
  pig.Y += speedLevel + 2;
  // Every cheese is tested, eaten-up ones too; of two in reach the higher index wins.
  for (int c = 0; c < game.CheeseCount; ++c) {
    Cheese& cheese = game.Cheeses[c];
    if (cheese.X - ArrivalReach <= pig.X && pig.X <= cheese.X + ArrivalReach &&
        cheese.Y - ArrivalReach <= pig.Y && pig.Y <= cheese.Y + ArrivalReach) {
      pig.State = PigEating;
      pig.CheeseIndex = c;
      cheese.BeingEaten = 1;
    }
  }
}

void TakeBite(Cheese& cheese) {
  cheese.Bites += 1;
  switch (cheese.Bites) {
    case 1:
      cheese.Cell = 1;
      break;
    case 20:
      cheese.Cell = 2;
      break;
    case 40:
      cheese.Cell = 3;
      break;
    case 60:
      cheese.Cell = 4;
      break;
    case 80:
      cheese.Cell = 5;
      break;
    case BitesToEatUp:
      cheese.X = EatenUpPlace;
      cheese.Y = EatenUpPlace;
      cheese.BeingEaten = 0;
      break;
    default:
      break;
  }
}

void Eat(Game& game, Pig& pig) {
  Cheese& cheese = game.Cheeses[pig.CheeseIndex];
  if (cheese.Bites >= BitesToEatUp) pig.State = PigWalking;
  // Whether or not it just stopped eating: a cheese still being eaten takes its bite.
  if (cheese.BeingEaten == 1) TakeBite(cheese);
}

}  // namespace

void StepPigs(Game& game) {
  game.StepTick += 1;
  if (game.StepTick != FramesPerPigStep) return;
  game.StepTick = 0;
  game.PigCell = (game.PigCell + 1) % PigCells;
  int speedLevel = game.HuntedCount / HuntedPerSpeedLevel;
  // Each pig is done whole before the next, so later pigs see the bites of earlier ones.
  for (int i = 0; i < game.PigCount; ++i) {
    Pig& pig = game.Pigs[i];
    if (pig.State == PigWalking) WalkAndArrive(game, i, speedLevel);
    if (pig.State == PigEating) Eat(game, pig);
  }
}

void MoveFlyingPig(Pig& pig) {
  if (pig.State != PigFlying) return;
  pig.X += FlightStep;
  pig.Y -= FlightStep;
  if (pig.Y < RespawnAbove) {
    PlacePig(pig);
    pig.State = PigWalking;
  }
}
