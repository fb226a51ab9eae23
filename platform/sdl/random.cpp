// Random integers for the game: MT19937, scaled to the bound by one multiplication.
#include <cstdint>
#include <random>

#include "kit.h"
#include "window_side.h"

namespace {
std::mt19937 generator;
}  // namespace

void SeedKitRandom(std::uint32_t seed) { generator.seed(seed); }

int PickRandomInteger(int bound) {
  std::uint64_t draw = static_cast<std::uint32_t>(generator());
  // A negative bound has no range to draw from; it still takes its number, like any other call.
  if (bound < 0) return 0;
  std::uint64_t range = static_cast<std::uint64_t>(bound) + 1;
  return static_cast<int>((draw * range) >> 32);
}
