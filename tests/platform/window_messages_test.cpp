// The message pump: a closed window for good, an inactive one holding the caller until it changes.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "window_session.h"

namespace {

using PumpTest = WindowSessionTest;

TEST_F(PumpTest, AQuitOrACloseGivesMinusOneOnEveryCallAfter) {
  const SDL_Event closers[] = {QuitEvent(), WindowEvent(SDL_WINDOWEVENT_CLOSE)};
  // Each closer gets its own StartUpLibrary and ShutDownLibrary so the first case's closed window
  // does not carry into the second.
  for (const SDL_Event& closer : closers) {
    SCOPED_TRACE(closer.type == SDL_QUIT ? "SDL_QUIT" : "WINDOWEVENT_CLOSE");
    ASSERT_EQ(StartUpLibrary(), 0);
    EXPECT_EQ(PumpWindowMessages(), 0);
    PushEvent(closer);
    for (int call = 0; call < 3; ++call) EXPECT_EQ(PumpWindowMessages(), -1) << "call " << call;
    EXPECT_EQ(WaitMilliseconds(5), 0) << "the wait does not pass the close on";
    EXPECT_EQ(PumpWindowMessages(), -1);
    PushEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    // Losing focus holds ReadKeyState until the window is active again, as the inactive-window
    // test shows; after a close the call must instead return at once with 0.
    EXPECT_EQ(ReadKeyState(KeyCodeEscape), 0) << "an inactive closed window holds nobody";
    EXPECT_EQ(PresentBackScreen(), 0);
    ASSERT_EQ(ShutDownLibrary(), 0);
  }
}

TEST_F(PumpTest, WaitMillisecondsGivesZeroAndHandlesMessages) {
  PushEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
  EXPECT_EQ(WaitMilliseconds(2), 0);
  EXPECT_EQ(ReadMouseButtons(), MouseButtonLeft);
  PushEvent(QuitEvent());
  // A quit handled inside a wait still gives the wait 0; only the next pump reports -1.
  EXPECT_EQ(WaitMilliseconds(0), 0);
  EXPECT_EQ(PumpWindowMessages(), -1);
}

// Each case makes the window inactive, then a helper thread, after a pause, pushes the event that
// ends it; the call must come back only after that push, with the expected result.
struct InactiveCase {
  const char* name;
  SDL_WindowEventID leave;
  // When true a quit ends the inactivity and back is not used.
  bool endByQuit;
  SDL_WindowEventID back;
  const char* call;
  std::function<int()> run;
  int expected;
  // 0 when the window came back, -1 when it was closed.
  int pumpAfter;
};

TEST_F(PumpTest, AnInactiveWindowHoldsTheCallUntilItIsActiveAgainOrClosed) {
  const InactiveCase cases[] = {
      {"focus back", SDL_WINDOWEVENT_FOCUS_LOST, false, SDL_WINDOWEVENT_FOCUS_GAINED,
       "PumpWindowMessages", PumpWindowMessages, 0, 0},
      {"restored", SDL_WINDOWEVENT_MINIMIZED, false, SDL_WINDOWEVENT_RESTORED, "PumpWindowMessages",
       PumpWindowMessages, 0, 0},
      {"quit", SDL_WINDOWEVENT_FOCUS_LOST, true, SDL_WINDOWEVENT_NONE, "PumpWindowMessages",
       PumpWindowMessages, -1, -1},
      {"close", SDL_WINDOWEVENT_MINIMIZED, false, SDL_WINDOWEVENT_CLOSE, "PumpWindowMessages",
       PumpWindowMessages, -1, -1},
      {"focus back", SDL_WINDOWEVENT_FOCUS_LOST, false, SDL_WINDOWEVENT_FOCUS_GAINED,
       "ReadKeyState", [] { return ReadKeyState(KeyCodeEscape); }, 0, 0},
      {"focus back", SDL_WINDOWEVENT_FOCUS_LOST, false, SDL_WINDOWEVENT_FOCUS_GAINED,
       "PresentBackScreen", PresentBackScreen, 0, 0},
      {"focus back", SDL_WINDOWEVENT_FOCUS_LOST, false, SDL_WINDOWEVENT_FOCUS_GAINED,
       "WaitMilliseconds", [] { return WaitMilliseconds(1); }, 0, 0},
      {"quit", SDL_WINDOWEVENT_FOCUS_LOST, true, SDL_WINDOWEVENT_NONE, "WaitMilliseconds",
       [] { return WaitMilliseconds(1); }, 0, -1},
  };
  for (const InactiveCase& c : cases) {
    SCOPED_TRACE(std::string(c.call) + ", " + c.name);
    // The library is restarted for each case so a close from the previous one does not carry over;
    // the first ShutDownLibrary's result is not checked.
    ShutDownLibrary();
    ASSERT_EQ(StartUpLibrary(), 0);
    PushEvent(WindowEvent(c.leave));

    std::atomic<bool> pushed{false};
    std::atomic<bool> returned{false};
    std::atomic<bool> rescued{false};
    // The helper sets pushed just before pushing the ending event, so a call that returns with
    // pushed still false came back while the window was inactive.
    std::thread helper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      pushed = true;
      SDL_Event end = c.endByQuit ? QuitEvent() : WindowEvent(c.back);
      SDL_PushEvent(&end);
      // A call that never comes back would hang the test: close the window after a while.
      for (int i = 0; i < 500 && !returned; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!returned) {
        rescued = true;
        SDL_Event quit = QuitEvent();
        SDL_PushEvent(&quit);
      }
    });
    int result = c.run();
    // returned is set before the join so the helper's wait loop can stop early instead of running
    // its full five seconds.
    returned = true;
    helper.join();
    EXPECT_TRUE(pushed) << "came back while the window was still inactive";
    EXPECT_FALSE(rescued) << "did not come back when the window changed";
    // In the last case a quit ends WaitMilliseconds with 0, while the pump after it gives -1.
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(PumpWindowMessages(), c.pumpAfter) << "the pump after it";
  }
}

TEST_F(PumpTest, ReadMousePositionAndButtonsNeverWaitForAnInactiveWindow) {
  PushEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT));
  PushEvent(MotionEvent(12, 34));
  ASSERT_EQ(PumpWindowMessages(), 0);
  // Setting focused directly makes the window inactive without pushing any event the reads could
  // handle.
  Kit().focused = false;
  std::atomic<bool> returned{false};
  // The rescue pushes a quit after up to two seconds only if the reads have not returned, so
  // closed read as true marks a read that was still waiting by then.
  std::thread rescue([&] {
    for (int i = 0; i < 200 && !returned; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    SDL_Event quit = QuitEvent();
    if (!returned) SDL_PushEvent(&quit);
  });
  int x = -1;
  int y = -1;
  int result = ReadMousePosition(&x, &y);
  int buttons = ReadMouseButtons();
  bool closedMeanwhile = Kit().closed;
  returned = true;
  rescue.join();
  EXPECT_FALSE(closedMeanwhile) << "a read waited for the inactive window";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 34);
  EXPECT_EQ(buttons, MouseButtonRight);
}

TEST_F(PumpTest, FrontScreenDrawingShowsAtTheNextPump) {
  SDL_FillRect(GetFrontScreen(), nullptr, 0xFFFF0000);
  // MarkFrontScreenDrawn only raises a flag; the next pump is where the flag is taken up and
  // cleared.
  MarkFrontScreenDrawn();
  EXPECT_TRUE(Kit().frontScreenDrawn);
  EXPECT_EQ(PumpWindowMessages(), 0);
  EXPECT_FALSE(Kit().frontScreenDrawn);
}

}  // namespace
