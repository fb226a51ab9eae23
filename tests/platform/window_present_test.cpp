// The present: its pacing over a fake clock, the vsync trust and watch, the sleep's deadline, and
// what it leaves on the screens.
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

// The clock the pacing runs on here: naps of a millisecond, a wait that ends on its tick, either
// of them oversleeping when told, and a present that comes back when the case's driver says.
struct FakeClock {
  std::uint64_t now = 0;
  std::uint64_t frequency = 1000;
  std::uint64_t oversleepOnce = 0;                                  // added to the next nap or wait
  std::uint64_t (*presentReturns)(std::uint64_t madeAt) = nullptr;  // at once when null
  std::vector<std::uint64_t> presents;                              // when each was made
};
FakeClock fake;

void StartFakeClock(std::uint64_t frequency, std::uint64_t now) {
  fake = FakeClock();
  fake.frequency = frequency;
  fake.now = now;
}

std::uint64_t FakeNow() { return fake.now; }
void FakeNap() {
  fake.now += fake.frequency / 1000 + fake.oversleepOnce;
  fake.oversleepOnce = 0;
}
void FakeWaitUntil(std::uint64_t when) {
  fake.now = std::max(fake.now, when) + fake.oversleepOnce;
  fake.oversleepOnce = 0;
}
void FakePresent() {
  fake.presents.push_back(fake.now);
  if (fake.presentReturns != nullptr) fake.now = fake.presentReturns(fake.now);
}
constexpr PaceHooks FakeHooks{FakeNow, FakeNap, FakeWaitUntil, FakePresent};

struct PresentRun {
  std::vector<std::uint64_t> presents;
  PaceState state;
};

// The kit's pacing without vsync, each present followed by the frame's work.
PresentRun RunFrames(const PaceClock& clock, const std::vector<std::uint64_t>& work) {
  StartFakeClock(clock.frequency, 7 * clock.frequency + 12345);
  PresentRun run;
  VsyncWatch unused;
  for (std::uint64_t frameWork : work) {
    EXPECT_FALSE(PacePresent(clock, run.state, false, unused, FakeHooks));
    fake.now += frameWork;
  }
  run.presents = fake.presents;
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

TEST(PresentTiming, AWaitThatOversleepsTheSlotPresentsAtOnceAndTheNextIsBackOnTheGrid) {
  // Slots at 0, 16, 33, 50. The wait for slot 1 comes back 4 ms late, at 20; after 2 ms of work
  // the sleeping rule counts its 9 ms from the slot, to 25, and slot 2 is the next.
  StartFakeClock(MillisecondClock60.frequency, 0);
  PaceState state;
  VsyncWatch unused;
  PacePresent(MillisecondClock60, state, false, unused, FakeHooks);
  fake.now += 2;
  fake.oversleepOnce = 4;
  PacePresent(MillisecondClock60, state, false, unused, FakeHooks);
  EXPECT_EQ(state.slot, 1u);
  fake.now += 2;
  PacePresent(MillisecondClock60, state, false, unused, FakeHooks);
  const std::vector<std::uint64_t> expected = {0, 20, 33};
  EXPECT_EQ(fake.presents, expected);
  EXPECT_EQ(state.slot, 2u);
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

// Vertical blanks every numerator / denominator nanoseconds, floored, on a nanosecond counter.
std::uint64_t BlankAfter(std::uint64_t t, std::uint64_t numerator, std::uint64_t denominator) {
  return (t * denominator / numerator + 1) * numerator / denominator;
}
std::uint64_t WaitsForTheNextBlank(std::uint64_t t) { return BlankAfter(t, Nanoseconds, 60); }
std::uint64_t WaitsForABlankOfThirtyHertz(std::uint64_t t) {
  return BlankAfter(t, Nanoseconds, 30);
}
std::uint64_t WaitsForBlanks14MsApart(std::uint64_t t) { return BlankAfter(t, 14000000, 1); }
std::uint64_t WaitsForBlanks15AndAHalfMsApart(std::uint64_t t) {
  return BlankAfter(t, 15500000, 1);
}
std::uint64_t ReturnsAtOnce(std::uint64_t t) { return t; }
constexpr std::uint64_t MomentFrom = 8 * Nanoseconds, MomentTo = MomentFrom + Nanoseconds / 5;
std::uint64_t ReturnsAtOnceForAFifthOfASecond(std::uint64_t t) {
  return t >= MomentFrom && t < MomentTo ? t : WaitsForTheNextBlank(t);
}
std::uint64_t ReturnsAtOnceOnceAHalfSecond(std::uint64_t t) {
  return fake.presents.size() % 30 == 0 ? t : WaitsForTheNextBlank(t);
}

TEST(VsyncWatch, HandsOverToTheGridOnlyWhenThePresentsComeFastForHalfASecond) {
  constexpr PaceClock Clock{Nanoseconds, 60};
  constexpr std::uint64_t Ms = Nanoseconds / 1000;
  constexpr int Presents = 600;  // ten seconds at 60 Hz
  struct Case {
    const char* what;
    std::uint64_t (*presentReturns)(std::uint64_t);
    std::uint64_t workMs;       // after each present, the 1 ms wait included
    std::uint64_t heavyWorkMs;  // instead, after every tenth present (the 10th, 20th, ...)
    int handOverAt;             // the present after which the grid paces; -1 for none
  };
  // A present that returns at once comes 9 ms after the one before: the sleeping rule's
  // (2 * 16 - 4) / 3 ms, which the 3 ms of work and six 1 ms naps fill exactly. Half a second of
  // them ends with present ceil(500 / 9) = 56 after the first; of presents 14 ms apart (84 % of
  // the period), with present ceil(500 / 14) = 36. 15.5 ms is 93 % of it. With 20 ms of work
  // after every tenth present, present n comes at 9n + 11 floor(n / 10) ms: 485 for n = 49, 505
  // for n = 50.
  const Case cases[] = {
      {"waits for the next blank", WaitsForTheNextBlank, 3, 3, -1},
      {"returns at once", ReturnsAtOnce, 3, 3, 56},
      {"returns at once, a heavy frame now and then", ReturnsAtOnce, 3, 20, 50},
      {"waits for blanks 14 ms apart", WaitsForBlanks14MsApart, 3, 3, 36},
      {"waits for blanks 15.5 ms apart", WaitsForBlanks15AndAHalfMsApart, 3, 3, -1},
      {"waits for a blank of a 30 Hz compositor", WaitsForABlankOfThirtyHertz, 3, 3, -1},
      {"work of 20 ms on a slow machine: every second blank", WaitsForTheNextBlank, 20, 20, -1},
      {"returns at once for a fifth of a second", ReturnsAtOnceForAFifthOfASecond, 3, 3, -1},
      {"returns at once once a half second, a swap queue with room", ReturnsAtOnceOnceAHalfSecond,
       3, 3, -1},
  };
  for (const Case& c : cases) {
    StartFakeClock(Nanoseconds, 7 * Nanoseconds + 12345);
    fake.presentReturns = c.presentReturns;
    PaceState state;
    VsyncWatch watch;
    int handOverAt = -1;
    std::uint64_t handedOver = 0;  // when the last present with vsync came back
    for (int present = 0; present < Presents && handOverAt < 0; ++present) {
      if (PacePresent(Clock, state, true, watch, FakeHooks)) {
        handOverAt = present;
        handedOver = fake.now;
      }
      fake.now += (present % 10 == 9 ? c.heavyWorkMs : c.workMs) * Ms;
    }
    EXPECT_EQ(handOverAt, c.handOverAt) << c.what << ": expected the handover after present "
                                        << c.handOverAt << ", got " << handOverAt;
    if (handOverAt < 0 || c.handOverAt < 0) continue;
    // From there the grid paces, its slots counted afresh from the last present with vsync.
    for (std::uint64_t slot = 1; slot <= 3; ++slot) {
      PacePresent(Clock, state, false, watch, FakeHooks);
      EXPECT_EQ(fake.presents.back(), handedOver + slot * Nanoseconds / 60)
          << c.what << ": slot " << slot << " after the handover";
      fake.now += c.workMs * Ms;
    }
  }
}

TEST(PresentWait, TheDeadlineOnTheMonotonicClockIsWhatRemainsOnTheCounterFromNow) {
  struct Case {
    std::uint64_t frequency;
    timespec monotonicNow;
    std::uint64_t counterNow, when;
    timespec expected;
  };
  const Case cases[] = {
      {Nanoseconds, {100, 999999000}, 5000, 7000, {101, 1000}},       // carries into the seconds
      {Nanoseconds, {100, 999999000}, 5000, 4000, {100, 999999000}},  // passed: now
      {Nanoseconds, {7, 500000000}, 1, 10600000001, {18, 100000000}},
      {3579545, {100, 5}, 3579545, 2 * 3579545, {101, 5}},  // a second of an odd counter
      // 5 ns on from a third of a second and a third of a tick: 333333333 + 279.4 / 3 ns, floored
      {3579545, {100, 5}, 0, 1193182, {100, 333333431}},
  };
  for (const Case& c : cases) {
    timespec got = MonotonicDeadline(c.monotonicNow, c.counterNow, c.when, c.frequency);
    EXPECT_TRUE(got.tv_sec == c.expected.tv_sec && got.tv_nsec == c.expected.tv_nsec)
        << c.when - std::min(c.when, c.counterNow) << " ticks of " << c.frequency
        << " a second from " << c.monotonicNow.tv_sec << " s " << c.monotonicNow.tv_nsec
        << " ns: expected " << c.expected.tv_sec << " s " << c.expected.tv_nsec << " ns, got "
        << got.tv_sec << " s " << got.tv_nsec << " ns";
  }
}

TEST(PresentWait, NeverReturnsBeforeItsTick) {
  std::uint64_t frequency = SDL_GetPerformanceFrequency();
  // passed, within the spin alone, and sleeps of 1 and 5 ms
  const std::uint64_t aheadUs[] = {0, 100, 1000, 5000};
  for (std::uint64_t us : aheadUs) {
    std::uint64_t when = SDL_GetPerformanceCounter() + frequency * us / 1000000;
    SleepAndSpinUntil(when);
    std::uint64_t now = SDL_GetPerformanceCounter();
    EXPECT_GE(now, when) << us << " us ahead: back " << (when - now) << " ticks early";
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

TEST_F(PresentTest, AVsyncThatStopsWaitingIsHandedOverToTheGridOnceAndTheLogSaysSo) {
  struct Restore {
    ~Restore() { TestHooks() = KitTestHooks(); }
  } restore;
  StartFakeClock(SDL_GetPerformanceFrequency(), 7 * SDL_GetPerformanceFrequency());
  fake.presentReturns = ReturnsAtOnce;
  TestHooks().pace = &FakeHooks;
  WindowKit& kit = Kit();
  kit.vsync = true;
  kit.pace = PaceState();
  kit.vsyncWatch = VsyncWatch();
  int handOverAt = -1;
  for (int present = 0; present < 100; ++present) {
    ASSERT_EQ(PresentBackScreen(), 0);
    if (kit.vsync == false && handOverAt < 0) handOverAt = present;
    fake.now += 3 * fake.frequency / 1000;
  }
  // 9 ms apart, as in the watch's table: half a second ends with present 56.
  EXPECT_EQ(handOverAt, 56);
  std::vector<std::string> lines = LogLines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("垂直同期") != std::string::npos &&
                                   line.find("タイマー") != std::string::npos;
                          }),
            1)
      << "one line says the timer took over";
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
