// PickRandomInteger: MT19937 scaled by one multiplication, every value of the range reached.
#include <cstdint>
#include <random>
#include <vector>

#include "window_session.h"

namespace {

TEST(PickRandomInteger, GivesTheHighHalfOfTheDrawTimesTheRange) {
  // std::mt19937 seeded with 5489 first gives 3499211612, 581869302, 3890346734, 3586334585;
  // each times 401, shifted right by 32, by hand.
  SeedKitRandom(5489);
  // The first draw, 3499211612, is about 0.8147 of 2^32; times 401 that is about 326.7, and the
  // shift floors it to 326.
  const int expected[] = {326, 54, 363, 334};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PickRandomInteger(400), expected[i]) << "draw " << i;
}

TEST(PickRandomInteger, FollowsTheStandardGeneratorForAnySeed) {
  for (std::uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
    SeedKitRandom(seed);
    std::mt19937 reference(seed);
    // Bound 2147483647 makes bound + 1 equal 2^31, so the expected value is the draw shifted right
    // by one, and the 64-bit product stays below 2^63.
    for (int bound : {0, 1, 2, 400, 1000000, 2147483647}) {
      // One reference draw per call keeps both generators in step, so a call that drew more than
      // once would throw every later case off.
      std::uint64_t draw = reference();
      auto expected = static_cast<int>((draw * (static_cast<std::uint64_t>(bound) + 1)) >> 32);
      EXPECT_EQ(PickRandomInteger(bound), expected) << "seed " << seed << " bound " << bound;
    }
  }
}

TEST(PickRandomInteger, ZeroGivesZeroAndEveryValueUpTo400IsReached) {
  SeedKitRandom(20261214);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(PickRandomInteger(0), 0);
  std::vector<int> seen(401, 0);
  // 40100 draws give 100 per value on average over the 401 values; any value never produced fails
  // the last loop.
  for (int i = 0; i < 40100; ++i) {
    int value = PickRandomInteger(400);
    ASSERT_GE(value, 0);
    ASSERT_LE(value, 400);
    ++seen[static_cast<std::size_t>(value)];
  }
  for (int value = 0; value <= 400; ++value) EXPECT_GT(seen[value], 0) << value;
}

TEST(PickRandomInteger, ANegativeBoundGivesZero) {
  for (int bound : {-1, -2, -2147483647 - 1}) EXPECT_EQ(PickRandomInteger(bound), 0) << bound;
}

using RandomSeedTest = TempFolderTest;

TEST_F(RandomSeedTest, StartUpSeedsTheGenerator) {
  // Seeded as in the first test, so a start-up that did not reseed would give that test's sequence
  // again.
  SeedKitRandom(5489);
  ASSERT_EQ(StartUpLibrary(), 0);
  std::vector<int> draws;
  for (int i = 0; i < 4; ++i) draws.push_back(PickRandomInteger(400));
  EXPECT_NE(draws, (std::vector<int>{326, 54, 363, 334})) << "still the sequence of seed 5489";
}

}  // namespace
