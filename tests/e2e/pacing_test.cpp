// The real game's presents timed from outside: one per refresh of Xvfb's 60 Hz, on the title and
// in play.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game_driver.h"

namespace {

using Nanos = std::int64_t;

constexpr double RateHz = 60;  // what the kit takes for a display that reports no rate, as Xvfb
constexpr double PeriodMs = 1000 / RateHz;
constexpr Millis Measured(10000);  // on the title screen, then in play
constexpr Millis Settled(1000);    // left out after the window comes up
constexpr int MeasuredWindows = 3;

Nanos SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The shim's log: one 8-byte CLOCK_MONOTONIC time in nanoseconds per SDL_RenderPresent call.
std::vector<Nanos> ReadPresentTimes(const std::string& path) {
  std::string bytes = ReadWholeFile(path);
  std::vector<Nanos> times(bytes.size() / sizeof(Nanos));
  if (!times.empty()) std::memcpy(times.data(), bytes.data(), times.size() * sizeof(Nanos));
  return times;
}

struct Pacing {
  std::size_t presents = 0;
  double perSecond = 0;
  double medianMs = 0;
  double offShare = 0;  // of the intervals more than 1.5 ms off the period
};

Pacing MeasurePacing(const std::vector<Nanos>& all, Nanos from, Nanos to) {
  std::vector<Nanos> times;
  for (Nanos t : all) {
    if (t >= from && t <= to) times.push_back(t);
  }
  Pacing pacing;
  pacing.presents = times.size();
  if (times.size() < 3) return pacing;
  std::vector<double> intervals;
  for (std::size_t i = 1; i < times.size(); ++i)
    intervals.push_back((times[i] - times[i - 1]) / 1e6);
  pacing.perSecond = (times.size() - 1) / ((times.back() - times.front()) / 1e9);
  auto off = std::count_if(intervals.begin(), intervals.end(),
                           [](double ms) { return std::fabs(ms - PeriodMs) > 1.5; });
  pacing.offShare = static_cast<double>(off) / intervals.size();
  std::sort(intervals.begin(), intervals.end());
  pacing.medianMs = intervals[intervals.size() / 2];
  return pacing;
}

bool PacedAtSixtyHertz(const Pacing& pacing) {
  return std::fabs(pacing.perSecond - RateHz) <= 0.3 &&
         std::fabs(pacing.medianMs - PeriodMs) <= 0.1 && pacing.offShare < 0.02;
}

std::string Describe(const Pacing& pacing) {
  char text[160];
  std::snprintf(text, sizeof text,
                "%zu presents, %.3f a second, median interval %.3f ms, %.2f %% of intervals "
                "more than 1.5 ms off %.3f ms",
                pacing.presents, pacing.perSecond, pacing.medianMs, 100 * pacing.offShare,
                PeriodMs);
  return text;
}

// Measures windows of ten seconds one after another until one holds 60.0 presents a second
// within 0.3, a median interval within 0.1 ms of the period and fewer than 2 % of the intervals
// more than 1.5 ms off it. This machine is a virtual one whose processors the host takes away
// now and then (a 1 ms sleep has been seen to last 100 ms, a busy loop to stop for 0.9 s), and no
// program presents while it is stopped; a pacing fault such as whole-millisecond periods (62.5 a
// second) or slots that drift fails every window.
void ExpectAWindowPacedAtSixtyHertz(const std::string& log, const char* where) {
  std::string seen;
  for (int window = 0; window < MeasuredWindows; ++window) {
    Nanos from = SteadyNow();
    Pause(Measured);
    Pacing pacing = MeasurePacing(ReadPresentTimes(log), from, SteadyNow());
    std::printf("%s: %s\n", where, Describe(pacing).c_str());
    if (PacedAtSixtyHertz(pacing)) return;
    seen += "\n  " + Describe(pacing);
  }
  ADD_FAILURE() << where << ": no window of ten seconds was paced at 60 Hz:" << seen;
}

}  // namespace

TEST_F(E2eTest, PresentsOncePerRefreshOfSixtyHertzOnTheTitleAndInPlay) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the shim cannot be preloaded ahead of the sanitizer's runtime";
#endif
  GameRun run;
  std::string log = run.folder.path + "/presents.bin";
  ASSERT_TRUE(StartGame(
      server, run, {"LD_PRELOAD=" HOOFSTORM_PRESENT_LOG_LIBRARY, "HOOFSTORM_PRESENT_LOG=" + log}));
  Window window = WaitForTitleScreen(server, run);
  ASSERT_NE(window, 0u);
  Pause(Settled);
  ExpectAWindowPacedAtSixtyHertz(log, "title screen");
  StartPlay(server, run, window, 560, 400);
  ExpectAWindowPacedAtSixtyHertz(log, "play");
  PressEscape(server);
  ExpectExitCode(run, 0);
}
