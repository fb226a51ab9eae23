// A model of a whole game with the hammer, written from the rules alone: the swing and the
// larger hammer, hits, flights and respawns, the speed level, the scoring and the rank cell.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "game/game_model.h"
#include "game/replay_helpers.h"

namespace replay {

struct HuntExpect {
  FrameExpect base;     // pigs, cheese, status, colour, end (rank drawn: rankSrcX)
  int rankSrcX = -1;    // -1: no rank picture
  int hammerCell = -1;  // -1: no hammer
  int hammerLarge = 0;  // the sheet: 0 hammer, 1 larger hammer
  bool hammerOverFairy = false;
  int hammerX = 0, hammerY = 0;
  int fairySrcX = 0;
  int icons = 0;
  std::vector<int> squeals;  // pigs struck at step 6, in order
  int respawns = 0;          // draws in step 11
  bool sword = false;        // step 20
  // What covers what, bottom up: Pigs, Rank, Cheese, Hammer, Fairy, Icons, Text.
  std::string layers;
};

struct HuntGame {
  struct Pig {
    int x, y, state, cheese;
  };
  struct Cheese {
    int x, y, cell, bites;
    bool beingEaten;
  };
  Pig pigs[kPigs];
  Cheese cheeses[kCheeses];
  int stepTick = 0, pigCell = 0, rankTimer = 0, fairyCell = 0;
  long long hunted = 0;
  int broken = 0;
  bool swinging = false;
  int swingCell = 0, swingTick = 0;
  int largeTimer = 0, largeActive = 0, stock = 3;
  std::mt19937 mt;
  bool wantDraws = true;

  HuntGame(std::uint32_t seed) : mt(seed) {
    for (int i = 0; i < kPigs; ++i) {
      Spot s = Placement(Draw());
      pigs[i] = {s.x, s.y, kWalking, 0};
    }
    for (int c = 0; c < kCheeses; ++c) {
      Spot s = CheeseSpot(c);
      cheeses[c] = {s.x, s.y, 0, 0, false};
    }
  }

  int Draw() { return static_cast<int>((static_cast<std::uint64_t>(mt()) * 401) >> 32); }

  // One play frame: the buttons read at step 2, the mouse at step 5, the buttons at step 20.
  HuntExpect Frame(int buttons, int mx, int my, int buttonsAfter) {
    HuntExpect e;
    if ((buttons & 1) && swingCell == 0) {  // step 2
      swinging = true;
      swingCell = 0;
      swingTick = 0;
    }
    if ((buttons & 2) && swingCell == 0 && largeTimer == 0) {
      largeTimer = 1002;
      --stock;
    }
    if (largeTimer > 2) {  // step 3
      largeActive = 1;
      --largeTimer;
    } else {
      largeActive = 0;
      if (stock != 0) largeTimer = 0;
    }
    e.base.status = StatusText(hunted, broken);      // step 4
    if (swinging && swingCell > 0 && broken < 50) {  // step 6
      int u = largeActive + 1;
      for (int i = 0; i < kPigs; ++i) {
        Pig& p = pigs[i];
        if (mx - 40 * u < p.x && p.x < mx + 60 * u && my - 40 * u < p.y && p.y < my + 25 * u) {
          p.state = kFlying;
          e.squeals.push_back(i);
          ++hunted;
        }
      }
    }
    if (wantDraws) {  // step 7
      std::vector<Spot> spots;
      for (const Pig& p : pigs) spots.push_back({p.x, p.y});
      for (int i : DrawOrder(spots))
        e.base.pigs.push_back({i, pigs[i].state, pigs[i].x, pigs[i].y, pigCell * 32});
    }
    PigStep();          // step 8
    if (broken == 100)  // step 9
      e.rankSrcX = hunted < 5000 ? 256 : hunted < 10000 ? 128 : hunted < 20000 ? 0 : 384;
    e.base.colour = ColourFor(broken);  // step 10
    broken = 0;                         // step 11
    for (Pig& p : pigs) {
      if (p.state == kFlying) {
        p.x += 15;
        p.y -= 15;
        if (p.y < -200) {
          Spot s = Placement(Draw());
          ++e.respawns;
          p.x = s.x;
          p.y = s.y;
          p.state = kWalking;
        }
      }
      if (p.x < 0 || p.y > 480) ++broken;
    }
    if (wantDraws)  // step 12
      for (const Cheese& ch : cheeses) e.base.cheeses.push_back({ch.x, ch.y, ch.cell * 32});
    if (swinging) {  // steps 13 and 15
      e.hammerCell = swingCell;
      e.hammerLarge = largeActive;
      e.hammerOverFairy = swingCell == 4;
      e.hammerX = mx - 20;
      e.hammerY = my - 20;
    }
    e.fairySrcX = fairyCell * 32;  // step 14
    fairyCell = (fairyCell + 1) % 7;
    e.icons = stock;  // step 16
    e.layers = std::string("P") + (e.rankSrcX >= 0 ? "R" : "") + "C" +
               (e.hammerCell >= 0 && !e.hammerOverFairy ? "H" : "") + "F" +
               (e.hammerOverFairy ? "H" : "") + (stock > 0 ? "I" : "") + "T";
    if (swinging && swingTick == 0 && swingCell == 0) e.sword = true;  // step 20
    if (swinging && ++swingTick == 2) {
      swingTick = 0;
      if (++swingCell == 5) {
        swingCell = 0;
        if (!(buttonsAfter & 1)) swinging = false;
      }
    }
    if (broken == 100 && ++rankTimer == 500) {  // step 21
      rankTimer = 0;
      e.base.ends = true;
    }
    return e;
  }

 private:
  void PigStep() {
    if (++stepTick != 5) return;
    stepTick = 0;
    pigCell = (pigCell + 1) % 4;
    int level = static_cast<int>(hunted / 2500);
    for (Pig& p : pigs) {
      if (p.state == kWalking) {
        p.x -= 2 * level + 4;
        p.y += level + 2;
        for (int c = 0; c < kCheeses; ++c) {
          int dx = p.x - cheeses[c].x, dy = p.y - cheeses[c].y;
          if (dx >= -10 && dx <= 10 && dy >= -10 && dy <= 10) {
            p.state = kEating;
            p.cheese = c;
            cheeses[c].beingEaten = true;
          }
        }
      }
      if (p.state == kEating) {
        Cheese& ch = cheeses[p.cheese];
        if (ch.bites >= 100) p.state = kWalking;
        if (ch.beingEaten) BiteCheese(&ch.bites, &ch.cell, &ch.x, &ch.y, &ch.beingEaten);
      }
    }
  }
};

}  // namespace replay
