// The present: its timing rule as a table, and what it leaves on the screens.
#include "window_session.h"

namespace {

TEST(PresentTiming, RefreshPeriodInWholeMillisecondsWith60HzForNoRate) {
  struct Case {
    int hz;
    int periodMs;
  };
  const Case cases[] = {{0, 16},  {-1, 16}, {60, 16},  {59, 16}, {75, 13},
                        {120, 8}, {144, 6}, {1000, 1}, {5000, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(RefreshPeriodMs(c.hz), c.periodMs) << c.hz << " Hz";
  }
}

TEST(PresentTiming, SleepsToTheThresholdThenWaitsForTheNextRefreshSlot) {
  // T = 16: (2 * 16 - 4) / 3 = 9 ms after the previous present, then the slot at 16 after it.
  // T = 8: (2 * 8 - 4) / 3 = 4 ms. T = 2: (4 - 4) / 3 = 0, no sleep.
  struct Case {
    int periodMs;
    std::uint64_t previous, now;
    std::uint64_t sleepUntil, presentAt;
  };
  const Case cases[] = {
      {16, 100, 100, 109, 116},  // straight after the previous present
      {16, 100, 105, 109, 116}, {16, 100, 108, 109, 116},
      {16, 100, 109, 109, 116},                            // the threshold itself: no more sleep
      {16, 100, 115, 115, 116}, {16, 100, 116, 116, 116},  // on the slot: out at once
      {16, 100, 117, 117, 132},  // slot missed: the next one, still on the grid
      {16, 100, 140, 140, 148}, {16, 100, 1000, 1000, 1012},
      {8, 0, 1, 4, 8},          {8, 0, 6, 6, 8},
      {2, 50, 50, 50, 52},      {2, 50, 51, 51, 52},
  };
  for (const Case& c : cases) {
    PresentPlan plan = PlanPresent(c.periodMs, true, c.previous, c.now);
    EXPECT_TRUE(plan.sleepUntilMs == c.sleepUntil && plan.presentAtMs == c.presentAt)
        << "T " << c.periodMs << ", previous " << c.previous << ", now " << c.now
        << ": expected sleep until " << c.sleepUntil << " and present at " << c.presentAt
        << ", got " << plan.sleepUntilMs << " and " << plan.presentAtMs;
  }
}

TEST(PresentTiming, TheFirstPresentGoesOutAtOnce) {
  PresentPlan plan = PlanPresent(16, false, 0, 12345);
  EXPECT_EQ(plan.sleepUntilMs, 12345u);
  EXPECT_EQ(plan.presentAtMs, 12345u);
}

TEST(PresentTiming, FramesThatFitKeepOnePresentPerPeriodWithoutDrift) {
  // Each frame's work takes 3 ms and the clock reaches the slot 1 ms late: the slots stay 16 apart.
  std::uint64_t slot = 1000;
  for (int frame = 1; frame <= 100; ++frame) {
    std::uint64_t now = slot + 1 + 3;
    PresentPlan plan = PlanPresent(16, true, slot, now);
    ASSERT_EQ(plan.presentAtMs, 1000u + 16u * frame) << "frame " << frame;
    slot = plan.presentAtMs;
  }
}

using PresentTest = WindowSessionTest;

TEST_F(PresentTest, ShowsTheBackScreenWhichKeepsItsContent) {
  SDL_Surface* back = GetBackScreen();
  SDL_Rect box{10, 20, 30, 40};
  SDL_FillRect(back, &box, 0xFF123456);
  EXPECT_EQ(PresentBackScreen(), 0);
  EXPECT_EQ(PresentBackScreen(), 0);
  auto pixel = [](SDL_Surface* s, int x, int y) {
    return static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x];
  };
  EXPECT_EQ(pixel(back, 10, 20), 0xFF123456u);
  EXPECT_EQ(pixel(back, 39, 59), 0xFF123456u);
  EXPECT_EQ(pixel(back, 40, 60), 0xFF000000u);
  EXPECT_EQ(pixel(GetFrontScreen(), 10, 20), 0xFF123456u) << "the visible screen shows it";
  EXPECT_TRUE(Kit().presentedBefore);
}

}  // namespace
