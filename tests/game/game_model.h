// A model of a game in which the hammer strikes nothing, written from the rules alone: the pigs
// walk and eat, the cheese is bitten, the recount, the status line, the rank picture, the end.
#pragma once

#include <string>
#include <vector>

#include "game/replay_helpers.h"

namespace replay {

constexpr int kWalking = 1, kEating = 2, kFlying = 3;

// One bite of a cheese: the new count sets the cell, and the 100th takes it off the field.
// True when it was the 100th.
inline bool BiteCheese(int* bites, int* cell, int* x, int* y, bool* beingEaten) {
  const int cellAt[][2] = {{1, 1}, {20, 2}, {40, 3}, {60, 4}, {80, 5}};
  ++*bites;
  for (const auto& step : cellAt)
    if (*bites == step[0]) *cell = step[1];
  if (*bites != 100) return false;
  *x = *y = -100;
  *beingEaten = false;
  return true;
}

struct PigDraw {
  int pig, state, x, y, srcX;
  bool operator==(const PigDraw& o) const {
    return pig == o.pig && state == o.state && x == o.x && y == o.y && srcX == o.srcX;
  }
};

struct CheeseDraw {
  int x, y, srcX;
  bool operator==(const CheeseDraw& o) const { return x == o.x && y == o.y && srcX == o.srcX; }
};

// What one play frame is expected to draw and decide.
struct FrameExpect {
  std::vector<PigDraw> pigs;  // in drawing order
  std::vector<CheeseDraw> cheeses;
  std::string status;
  std::string colour;
  bool rank = false;  // the rank picture, cell 2 (srcX 256) with nothing hunted
  bool ends = false;  // step 21 ends the game
};

// Counts of the rare moments the rules care about, so a test can tell which it has seen.
struct ModelEvents {
  int arrivals = 0;
  int arrivalsAtTen = 0;    // in range with one axis exactly 10 off
  int passesAtEleven = 0;   // a stride ending 11 off on one axis, within 10 on the other
  int twoCheeses = 0;       // a stride ending in range of two cheeses
  int eatenUp = 0;          // cheeses that took their 100th bite
  int eatenUpByOnePig = 0;  // ... with every bite from the same pig
  int leftWithoutBite = 0;  // a pig made walking in the step the 100th bite fell
  int onLeftEdge = 0;       // pig-frames at X 0 on the field: the recount's strict edge
  int onBottomEdge = 0;     // pig-frames at Y 480 on the field
  int sameXPairs = 0;       // pig pairs drawn in one frame with the same X and different Y
  int crossedPairs = 0;     // pig pairs where one lies left of and below the other
};

struct NoHitGame {
  struct Pig {
    int x, y, state, cheese;
  };
  struct Cheese {
    int x, y, cell, bites;
    bool beingEaten;
    int onlyBiter;  // -1 none yet, -2 several
  };
  Pig pigs[kPigs];
  Cheese cheeses[kCheeses];
  int stepTick = 0, pigCell = 0, broken = 0, rankTimer = 0;
  bool wantDraws = true;  // off where only the game's course matters: the order is costly
  ModelEvents events;

  explicit NoHitGame(const int draws[kPigs]) {
    for (int i = 0; i < kPigs; ++i) {
      Spot s = Placement(draws[i]);
      pigs[i] = {s.x, s.y, kWalking, 0};
    }
    for (int c = 0; c < kCheeses; ++c) {
      Spot s = CheeseSpot(c);
      cheeses[c] = {s.x, s.y, 0, 0, false, -1};
    }
  }

  static bool InRange(int d) { return d >= -10 && d <= 10; }

  void Bite(int pig, Cheese& ch) {
    ch.onlyBiter = ch.onlyBiter == -1 || ch.onlyBiter == pig ? pig : -2;
    if (BiteCheese(&ch.bites, &ch.cell, &ch.x, &ch.y, &ch.beingEaten)) {
      hundredthThisStep.push_back(static_cast<int>(&ch - cheeses));
      ++events.eatenUp;
      if (ch.onlyBiter >= 0) ++events.eatenUpByOnePig;
    }
  }

  void PigStep() {
    if (++stepTick != 5) return;
    stepTick = 0;
    pigCell = (pigCell + 1) % 4;
    for (int i = 0; i < kPigs; ++i) {
      Pig& p = pigs[i];
      if (p.state == kWalking) {
        p.x -= 4;  // speed level 0: nothing is ever hunted here
        p.y += 2;
        int inRange = 0;
        for (int c = 0; c < kCheeses; ++c) {
          int dx = p.x - cheeses[c].x, dy = p.y - cheeses[c].y;
          if (InRange(dx) && InRange(dy)) {
            ++inRange;
            p.state = kEating;
            p.cheese = c;
            cheeses[c].beingEaten = true;
            if (dx == 10 || dx == -10 || dy == 10 || dy == -10) ++events.arrivalsAtTen;
          } else if ((InRange(dx) && (dy == 11 || dy == -11)) ||
                     (InRange(dy) && (dx == 11 || dx == -11))) {
            ++events.passesAtEleven;
          }
        }
        if (inRange > 0) ++events.arrivals;
        if (inRange > 1) ++events.twoCheeses;
      }
      if (p.state == kEating) {
        Cheese& ch = cheeses[p.cheese];
        if (ch.bites >= 100) {
          p.state = kWalking;
          if (HundredthFellThisStep(p.cheese)) ++events.leftWithoutBite;
        }
        if (ch.beingEaten) Bite(i, ch);
      }
    }
    hundredthThisStep.clear();
  }

  // Cheeses whose 100th bite fell in the pig step under way.
  std::vector<int> hundredthThisStep;
  bool HundredthFellThisStep(int c) const {
    for (int h : hundredthThisStep)
      if (h == c) return true;
    return false;
  }

  FrameExpect Frame() {
    FrameExpect e;
    e.status = StatusText(0, broken);  // step 4: the previous recount
    if (wantDraws) {
      std::vector<Spot> spots;
      for (const Pig& p : pigs) spots.push_back({p.x, p.y});
      for (const Spot& a : spots)
        for (const Spot& b : spots) {
          if (a.x == b.x && a.y < b.y) ++events.sameXPairs;
          if (a.x < b.x && a.y > b.y) ++events.crossedPairs;
        }
      for (int i : DrawOrder(spots))
        e.pigs.push_back({i, pigs[i].state, pigs[i].x, pigs[i].y, pigCell * 32});
    }
    PigStep();                     // step 8
    e.rank = broken == 100;        // step 9
    e.colour = ColourFor(broken);  // step 10
    broken = 0;                    // step 11: nothing flies
    for (const Pig& p : pigs) {
      if (p.x < 0 || p.y > 480) ++broken;
      if (p.x == 0 && p.y <= 480) ++events.onLeftEdge;
      if (p.y == 480 && p.x >= 0) ++events.onBottomEdge;
    }
    if (wantDraws)
      for (const Cheese& ch : cheeses) e.cheeses.push_back({ch.x, ch.y, ch.cell * 32});
    if (broken == 100 && ++rankTimer == 500) {  // step 21
      rankTimer = 0;
      e.ends = true;
    }
    return e;
  }
};

// The number of play frames of a game without hits, from its set-up's draws.
inline int NoHitGameLength(const int draws[kPigs]) {
  NoHitGame game(draws);
  game.wantDraws = false;
  for (int frame = 1; frame < 100000; ++frame)
    if (game.Frame().ends) return frame;
  return -1;
}

}  // namespace replay
