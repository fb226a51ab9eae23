// The present: its pacing rule over a fake clock, the vsync trust, and what it leaves on the
// screens.
#include <algorithm>
#include <cmath>

#include "window_session.h"

namespace {

constexpr std::uint64_t Nanoseconds = 1000000000;  // ticks a second of SDL's counter on Linux

// A clock of one tick a millisecond, so that the tables read in milliseconds. At 60 Hz the slots
// after a grid start at 0 lie at floor(k * 1000 / 60): 0, 16, 33, 50, 66, 83, 100, ...
constexpr PaceClock MillisecondClock60{1000, 60};

PaceState PresentedAt(std::uint64_t gridStart, std::uint64_t slot, std::uint64_t when) {
  PaceState state;
  state.presentedBefore = true;
  state.gridStart = gridStart;
  state.slot = slot;
  state.lastPresent = when;
  return state;
}

TEST(PresentTiming, TheSleepBeforeTheWaitIsTwoThirdsOfTheWholeMillisecondPeriodLessFour) {
  // T = 1000 / rate in whole ms, then (2T - 4) / 3 whole ms: 60 Hz 16 -> 9, 75 Hz 13 -> 7,
  // 120 Hz 8 -> 4, 144 Hz 6 -> 2, 1000 Hz 1 -> none. A display without a rate counts as 60 Hz.
  struct Case {
    int hz;
    int periodMs;
    std::uint64_t sleepMs;
  };
  const Case cases[] = {{0, 16, 9},  {-1, 16, 9}, {60, 16, 9}, {59, 16, 9},
                        {75, 13, 7}, {120, 8, 4}, {144, 6, 2}, {1000, 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(RefreshPeriodMs(c.hz), c.periodMs) << c.hz << " Hz";
    PresentPlan plan = PlanPresent({1000, c.hz}, PresentedAt(500, 0, 500), 500);
    EXPECT_EQ(plan.sleepUntil, 500 + c.sleepMs) << c.hz << " Hz";
  }
}

TEST(PresentTiming, SleepsToTheThresholdThenTakesTheFirstSlotNotYetPassed) {
  // The previous present went out on slot 1, at 16; (2 * 16 - 4) / 3 = 9 ms after it is 25.
  struct Case {
    std::uint64_t now;
    std::uint64_t sleepUntil, slot, presentAt;
  };
  const Case cases[] = {
      {16, 25, 2, 33},                   // straight after the previous present
      {24, 25, 2, 33}, {25, 25, 2, 33},  // the threshold itself: no more sleep
      {32, 32, 2, 33}, {33, 33, 2, 33},  // on the slot: out at once
      {34, 34, 3, 50},                   // slot missed: the next one, still on the grid
      {51, 51, 4, 66}, {200, 200, 12, 200}, {201, 201, 13, 216},
  };
  for (const Case& c : cases) {
    PresentPlan plan = PlanPresent(MillisecondClock60, PresentedAt(0, 1, 16), c.now);
    EXPECT_TRUE(plan.sleepUntil == c.sleepUntil && plan.slot == c.slot &&
                plan.presentAt == c.presentAt)
        << "now " << c.now << ": expected sleep until " << c.sleepUntil << " and slot " << c.slot
        << " at " << c.presentAt << ", got " << plan.sleepUntil << ", " << plan.slot << " at "
        << plan.presentAt;
  }
}

TEST(PresentTiming, TheFirstPresentGoesOutAtOnceAndFixesTheGrid) {
  PaceState state;
  PresentPlan plan = PlanPresent(MillisecondClock60, state, 12345);
  EXPECT_EQ(plan.sleepUntil, 12345u);
  EXPECT_EQ(plan.presentAt, 12345u);
  NotePresent(state, plan, plan.presentAt);
  EXPECT_EQ(PlanPresent(MillisecondClock60, state, 12346).presentAt, 12345u + 16);
  EXPECT_EQ(SlotTicks(MillisecondClock60, state, 60), 12345u + 1000) << "60 slots a second";
}

// The present loop of the kit over a fake clock: naps of the sleeping rule that overshoot by up
// to a millisecond, a wait that ends on the slot, then the frame's work.
struct PresentRun {
  std::vector<std::uint64_t> presents;
  PaceState state;
};

PresentRun RunFrames(const PaceClock& clock, const std::vector<std::uint64_t>& work) {
  PresentRun run;
  std::uint64_t now = 7 * clock.frequency + 12345;
  std::uint64_t overshoot = 0;
  for (std::uint64_t frameWork : work) {
    PresentPlan plan = PlanPresent(clock, run.state, now);
    if (now < plan.sleepUntil) {
      overshoot = (overshoot * 7 + clock.frequency / 977) % (clock.frequency / 1000);
      now = plan.sleepUntil + overshoot;
    }
    plan = PlanPresent(clock, run.state, now);
    now = std::max(now, plan.presentAt);
    run.presents.push_back(now);
    NotePresent(run.state, plan, plan.presentAt);
    now += frameWork;
  }
  return run;
}

// Work that fits: from a twentieth to nine tenths of the period, varying frame by frame.
std::vector<std::uint64_t> FittingWork(const PaceClock& clock, int frames) {
  std::uint64_t period = clock.frequency / static_cast<std::uint64_t>(clock.rateHz);
  std::vector<std::uint64_t> work;
  for (int frame = 0; frame < frames; ++frame) {
    work.push_back(period / 20 + period * static_cast<std::uint64_t>((frame * 37) % 86) / 100);
  }
  return work;
}

const int Rates[] = {60, 59, 75, 120, 144};                  // Hz
const std::uint64_t Frequencies[] = {Nanoseconds, 3579545};  // ns, and a counter of odd ticks

TEST(PresentTiming, FramesThatFitPresentOncePerRefreshForTenThousandFramesWithoutDrift) {
  constexpr int Frames = 10000;
  for (std::uint64_t frequency : Frequencies) {
    for (int hz : Rates) {
      SCOPED_TRACE(std::to_string(hz) + " Hz, " + std::to_string(frequency) + " ticks a second");
      PaceClock clock{frequency, hz};
      PresentRun run = RunFrames(clock, FittingWork(clock, Frames));
      double period = static_cast<double>(frequency) / hz;
      double millisecond = static_cast<double>(frequency) / 1000;
      double seconds = static_cast<double>(run.presents.back() - run.presents.front()) / frequency;
      EXPECT_NEAR((Frames - 1) / seconds, hz, 0.1) << "presents a second";
      double worst = 0;
      for (std::size_t i = 1; i < run.presents.size(); ++i) {
        double interval = static_cast<double>(run.presents[i] - run.presents[i - 1]);
        worst = std::max(worst, std::fabs(interval - period));
      }
      EXPECT_LT(worst, millisecond) << "an interval off the period by " << worst << " ticks";
      // Present k lies on slot k, however many frames have gone by.
      PaceState grid = run.state;
      bool onGrid = true;
      for (std::size_t k = 0; k < run.presents.size() && onGrid; ++k) {
        onGrid = run.presents[k] == SlotTicks(clock, grid, k);
        EXPECT_TRUE(onGrid) << "present " << k << " at " << run.presents[k] << ", slot at "
                            << SlotTicks(clock, grid, k);
      }
      double drift =
          static_cast<double>(run.presents.back() - run.presents.front()) - (Frames - 1) * period;
      EXPECT_LE(std::fabs(drift), 1.0) << "drift in ticks over " << Frames << " frames";
    }
  }
}

TEST(PresentTiming, ALateFrameGoesOutOnTheNextSlotNotYetPassedOfTheSameGrid) {
  constexpr int Frames = 10000;
  for (std::uint64_t frequency : Frequencies) {
    for (int hz : Rates) {
      SCOPED_TRACE(std::to_string(hz) + " Hz, " + std::to_string(frequency) + " ticks a second");
      PaceClock clock{frequency, hz};
      std::uint64_t period = frequency / static_cast<std::uint64_t>(hz);
      std::vector<std::uint64_t> work = FittingWork(clock, Frames);
      // Some frames run over: a little, by more than a period, and a long stall.
      for (int frame = 50; frame < Frames; frame += 97) work[frame] = period + period / 3;
      for (int frame = 77; frame < Frames; frame += 1000) work[frame] = 2 * period + period / 2;
      work[5000] = 100 * period + 7;
      PresentRun run = RunFrames(clock, work);

      std::uint64_t gridStart = run.presents.front();
      PaceState grid = run.state;
      std::uint64_t previousSlot = 0;
      int failures = 0;
      for (std::size_t i = 1; i < run.presents.size() && failures < 5; ++i) {
        // The present's slot, found from its time; it must be that slot's time exactly.
        std::uint64_t since = run.presents[i] - gridStart;
        auto slot = static_cast<std::uint64_t>(
            std::llround(static_cast<double>(since) * hz / static_cast<double>(frequency)));
        std::uint64_t ready = run.presents[i - 1] + work[i - 1];
        bool onGrid = run.presents[i] == SlotTicks(clock, grid, slot);
        bool firstFree = run.presents[i] >= ready &&
                         (slot == previousSlot + 1 || SlotTicks(clock, grid, slot - 1) < ready);
        if (!onGrid || !firstFree) {
          ++failures;
          ADD_FAILURE() << "frame " << i << ": ready at " << ready << ", presented at "
                        << run.presents[i] << " (slot " << slot << ", previous slot "
                        << previousSlot << ")";
        }
        previousSlot = slot;
      }
      // The frame after work of 4/3 period skips exactly one slot.
      EXPECT_EQ(run.presents[51] - run.presents[50],
                SlotTicks(clock, grid, 51 + 1) - SlotTicks(clock, grid, 49 + 1))
          << "one slot skipped";
    }
  }
}

TEST(VsyncTrust, OnlyPresentsThatComeOneRefreshPeriodApartAreTrusted) {
  auto ticks = [](std::vector<double> ms) {
    std::vector<std::uint64_t> intervals;
    for (double m : ms) intervals.push_back(static_cast<std::uint64_t>(m * 1e6));
    return intervals;
  };
  struct Case {
    const char* what;
    int hz;
    std::vector<double> intervalsMs;
    bool trusted;
  };
  const Case cases[] = {
      {"60 Hz on the period",
       60,
       {16.67, 16.67, 16.66, 16.67, 16.67, 16.67, 16.66, 16.67, 16.67},
       true},
      {"60 Hz with a little jitter",
       60,
       {16.2, 17.1, 16.5, 16.9, 16.6, 16.4, 16.9, 16.7, 16.6},
       true},
      {"one vertical blank missed",
       60,
       {16.67, 33.33, 16.67, 16.67, 16.67, 16.67, 16.67, 16.67},
       true},
      {"59.94 Hz that SDL calls 59", 59, {16.68, 16.69, 16.68, 16.68, 16.68, 16.69, 16.68}, true},
      {"120 Hz on the period", 120, {8.33, 8.34, 8.33, 8.33, 8.33, 8.34, 8.33, 8.33}, true},
      {"144 Hz on the period", 144, {6.94, 6.95, 6.94, 6.94, 6.95, 6.94, 6.94}, true},
      {"16 ms for a 60 Hz display (62.5 Hz)",
       60,
       {16.0, 16.0, 16.0, 16.0, 16.0, 16.0, 16.0, 16.0, 16.0},
       false},
      {"Xvfb's GL near 62.5 Hz with a short one",
       60,
       {16.17, 0.68, 16.59, 15.80, 15.97, 15.76, 15.80, 15.82, 16.79},
       false},
      {"jittery 1 ms intervals", 60, {1.0, 0.9, 1.2, 31.0, 1.1, 0.8, 33.0, 1.0, 1.3}, false},
      {"half 1 ms, half two periods", 60, {1.0, 33.3, 1.0, 33.3, 1.0, 33.3, 1.0, 33.3}, false},
      {"free-running at 1200 Hz", 60, {0.83, 0.84, 0.83, 0.85, 0.82, 0.83, 0.84, 0.83}, false},
      {"free-running at 400 Hz", 60, {2.5, 2.4, 2.6, 2.5, 2.5, 2.4, 2.5, 2.6, 2.5}, false},
      {"free-running between 400 and 1200 Hz",
       60,
       {0.9, 2.4, 1.3, 0.85, 2.1, 1.7, 1.0, 2.5},
       false},
      {"half the rate (every second blank)",
       120,
       {16.67, 16.67, 16.66, 16.67, 16.67, 16.67},
       false},
      {"two blanks missed", 60, {16.67, 33.33, 16.67, 33.33, 16.67, 16.67, 16.67, 16.67}, false},
      {"too few to tell", 60, {16.67, 16.67, 16.67}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrustVsync(ticks(c.intervalsMs), {Nanoseconds, c.hz}), c.trusted)
        << c.what << ": expected " << (c.trusted ? "trusted" : "not trusted");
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
  EXPECT_TRUE(Kit().pace.presentedBefore);
}

TEST_F(PresentTest, TheDummyDriverIsPacedByTheClockOnTheDisplaysExactPeriod) {
  EXPECT_FALSE(Kit().vsync) << "the dummy driver has no vertical blank";
  EXPECT_EQ(Kit().refreshRateHz, 60) << "it reports no rate";
  ASSERT_EQ(PresentBackScreen(), 0);
  for (int present = 1; present <= 3; ++present) {
    std::uint64_t previousSlot = Kit().pace.slot;
    ASSERT_EQ(PresentBackScreen(), 0);
    PaceClock clock{SDL_GetPerformanceFrequency(), 60};
    EXPECT_EQ(Kit().pace.lastPresent, SlotTicks(clock, Kit().pace, Kit().pace.slot))
        << "each present goes out on a slot of the grid";
    EXPECT_GT(Kit().pace.slot, previousSlot) << "one present a slot";
  }
  std::vector<std::string> lines = LogLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("タイマー") != std::string::npos;
  })) << "the log says the clock paces the present";
}

}  // namespace

TEST_F(PresentTest, ARendererThatClaimsVsyncButDoesNotPaceFailsTheTrial) {
  // The software renderer takes the vsync flag and reports it, yet shows at once.
  WindowKit& kit = Kit();
  SDL_DestroyTexture(kit.texture);
  SDL_DestroyRenderer(kit.renderer);
  kit.renderer =
      SDL_CreateRenderer(kit.window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC);
  ASSERT_NE(kit.renderer, nullptr) << SDL_GetError();
  kit.texture = SDL_CreateTexture(kit.renderer, SDL_PIXELFORMAT_ARGB8888,
                                  SDL_TEXTUREACCESS_STREAMING, ScreenWidth, ScreenHeight);
  ASSERT_NE(kit.texture, nullptr) << SDL_GetError();
  SDL_RendererInfo info;
  ASSERT_EQ(SDL_GetRendererInfo(kit.renderer, &info), 0);
  EXPECT_NE(info.flags & SDL_RENDERER_PRESENTVSYNC, 0u) << "the flag is claimed";
  EXPECT_FALSE(TrialVsync());
}
