// Keys and buttons as levels of the last handled message; the mouse position and its clamp.
#include "window_session.h"

namespace {

using InputTest = WindowSessionTest;

// Expected values are button bits, left 1, right 2, middle 4: left then right gives 3, middle 7,
// releasing left 6; X1 has no bit, so its press leaves 6; releasing middle gives 2, right 0.
TEST_F(InputTest, ButtonsAreLevelsThatChangeOnlyInsideThePump) {
  struct Step {
    Uint32 type;
    Uint8 button;
    int expected;
  };
  const Step steps[] = {
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1},   {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 3},
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 7}, {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 6},
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 6},     {SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 2},
      {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 0},
  };
  int before = ReadMouseButtons();
  EXPECT_EQ(before, 0);
  for (const Step& step : steps) {
    PushEvent(ButtonEvent(step.type, step.button));
    EXPECT_EQ(ReadMouseButtons(), before) << "changed without a pump, button " << int(step.button);
    EXPECT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(ReadMouseButtons(), step.expected) << "after button " << int(step.button);
    // A second read gives the same value: buttons are held levels, not presses used up by reading.
    EXPECT_EQ(ReadMouseButtons(), step.expected) << "held across reads";
    before = step.expected;
  }
}

TEST_F(InputTest, APressAndReleaseInOnePumpLeaveNoTrace) {
  PushEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
  PushEvent(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
  PushEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
  PushEvent(KeyEvent(SDL_KEYUP, SDL_SCANCODE_ESCAPE));
  // The pump handles all four events in order, so each level ends where it began and no press is
  // kept for a later read.
  EXPECT_EQ(PumpWindowMessages(), 0);
  EXPECT_EQ(ReadMouseButtons(), 0);
  EXPECT_EQ(ReadKeyState(KeyCodeEscape), 0);
}

TEST_F(InputTest, EscapeReadsAsHeldFromItsPressToItsRelease) {
  EXPECT_EQ(ReadKeyState(KeyCodeEscape), 0);
  PushEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
  EXPECT_EQ(PumpWindowMessages(), 0);
  EXPECT_EQ(ReadKeyState(KeyCodeEscape), 1);
  EXPECT_EQ(ReadKeyState(KeyCodeEscape), 1);
  // 0x1E is A in the numbering the next test checks.
  EXPECT_EQ(ReadKeyState(0x1E), 0) << "A is not held";
  PushEvent(KeyEvent(SDL_KEYUP, SDL_SCANCODE_ESCAPE));
  EXPECT_EQ(PumpWindowMessages(), 0);
  EXPECT_EQ(ReadKeyState(KeyCodeEscape), 0);
}

TEST_F(InputTest, KeyCodesFollowTheDirectInputNumbering) {
  struct Case {
    int keyCode;
    SDL_Scancode scancode;
  };
  const Case cases[] = {
      {0x01, SDL_SCANCODE_ESCAPE}, {0x02, SDL_SCANCODE_1},        {0x0B, SDL_SCANCODE_0},
      {0x10, SDL_SCANCODE_Q},      {0x1E, SDL_SCANCODE_A},        {0x2C, SDL_SCANCODE_Z},
      {0x32, SDL_SCANCODE_M},      {0x1C, SDL_SCANCODE_RETURN},   {0x39, SDL_SCANCODE_SPACE},
      {0x2A, SDL_SCANCODE_LSHIFT}, {0x3B, SDL_SCANCODE_F1},       {0x58, SDL_SCANCODE_F12},
      {0xC8, SDL_SCANCODE_UP},     {0xD0, SDL_SCANCODE_DOWN},     {0xCB, SDL_SCANCODE_LEFT},
      {0xCD, SDL_SCANCODE_RIGHT},  {0x9C, SDL_SCANCODE_KP_ENTER},
  };
  for (const Case& c : cases) {
    // Each mapped code must translate to its scancode and also read as held between a key-down and
    // a key-up handled by the pump.
    EXPECT_EQ(ScancodeForKeyCode(c.keyCode), c.scancode) << "key code " << c.keyCode;
    PushEvent(KeyEvent(SDL_KEYDOWN, c.scancode));
    ASSERT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(ReadKeyState(c.keyCode), 1) << "key code " << c.keyCode << " held";
    PushEvent(KeyEvent(SDL_KEYUP, c.scancode));
    ASSERT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(ReadKeyState(c.keyCode), 0) << "key code " << c.keyCode << " released";
  }
  // 0x54 lies inside the numbering's range yet maps to no scancode, like 0 and 0xFF.
  for (int unmapped : {0, 0x54, 0xFF}) {
    EXPECT_EQ(ScancodeForKeyCode(unmapped), SDL_SCANCODE_UNKNOWN) << unmapped;
  }
}

TEST_F(InputTest, KeyCodesOutsideTheNumberingReadAsNotHeld) {
  for (int code = 0; code < 256; ++code) {
    SDL_Scancode scancode = ScancodeForKeyCode(code);
    // Every mapped key is held at once, so an out-of-range read that landed on any held state
    // would show as 1.
    if (scancode != SDL_SCANCODE_UNKNOWN) PushEvent(KeyEvent(SDL_KEYDOWN, scancode));
  }
  ASSERT_EQ(PumpWindowMessages(), 0);
  for (int code : {-1, 256, 257, 1000, -256}) EXPECT_EQ(ReadKeyState(code), 0) << code;
}

TEST_F(InputTest, MoveMouseCursorClampsToTheScreenAndIsReadBack) {
  struct Case {
    int x, y;
    int expectedX, expectedY;
  };
  // The cursor is clamped to 0..640 by 0..480 with both ends included: 640 and 480 stand, while
  // 641, 700, 500 and negatives are pulled in.
  const Case cases[] = {
      {-5, 3, 0, 3},        {700, 500, 640, 480}, {639, 479, 639, 479}, {0, 0, 0, 0},
      {640, 480, 640, 480}, {641, -1, 640, 0},    {2, 478, 2, 478},     {608, 2, 608, 2},
  };
  for (const Case& c : cases) {
    int clampedX = c.x;
    int clampedY = c.y;
    // ClampCursorPosition applied to copies must agree with the position MoveMouseCursor leaves.
    ClampCursorPosition(&clampedX, &clampedY);
    EXPECT_EQ(MoveMouseCursor(c.x, c.y), 0);
    int x = -99;
    int y = -99;
    // The read straight after the move, before any pump, already gives the clamped position.
    EXPECT_EQ(ReadMousePosition(&x, &y), 0);
    EXPECT_TRUE(x == c.expectedX && y == c.expectedY && clampedX == x && clampedY == y)
        << "move to (" << c.x << ", " << c.y << "): expected (" << c.expectedX << ", "
        << c.expectedY << "), read (" << x << ", " << y << "), clamp (" << clampedX << ", "
        << clampedY << ")";
    // The pump that follows must not move the position back or elsewhere.
    ASSERT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(ReadMousePosition(&x, &y), 0);
    EXPECT_EQ(x, c.expectedX) << "after a pump";
    EXPECT_EQ(y, c.expectedY) << "after a pump";
  }
}

TEST_F(InputTest, MousePositionFollowsMotionAndSkipsNullPointers) {
  PushEvent(MotionEvent(100, 200));
  ASSERT_EQ(PumpWindowMessages(), 0);
  int x = 0;
  int y = 0;
  // A null pointer skips only its own coordinate: the other is still written, and both null still
  // returns 0.
  EXPECT_EQ(ReadMousePosition(&x, nullptr), 0);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(ReadMousePosition(nullptr, &y), 0);
  EXPECT_EQ(y, 200);
  EXPECT_EQ(ReadMousePosition(nullptr, nullptr), 0);
  MoveMouseCursor(5, 6);
  // A motion handled after MoveMouseCursor replaces the placed position.
  PushEvent(MotionEvent(7, 8));
  ASSERT_EQ(PumpWindowMessages(), 0);
  EXPECT_EQ(ReadMousePosition(&x, &y), 0);
  EXPECT_EQ(x, 7) << "the mouse moved after the cursor was placed";
  EXPECT_EQ(y, 8);
}

}  // namespace
