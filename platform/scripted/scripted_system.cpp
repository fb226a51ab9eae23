// The scripted kit's start-up, window, input, time and random numbers, all answered by the script.
#include <algorithm>

#include "kit.h"
#include "scripted_session.h"

int ChangeWindowMode(int mode) {
  TraceBegin("ChangeWindowMode");
  TraceInt(mode);
  return TraceEnd(0);
}

int StartUpLibrary() {
  ScriptedSession& s = Session();
  TraceBegin("StartUpLibrary");
  // A failed start leaves the generator as RunScripted seeded it.
  if (s.script.failStartup) return TraceEnd(-1);
  // Reseeding on each successful start makes the draws after it the same for the same seed,
  // however many were taken before.
  s.random.seed(s.script.seed);
  return TraceEnd(0);
}

int ShutDownLibrary() {
  ScriptedSession& s = Session();
  TraceBegin("ShutDownLibrary");
  // Entries are marked dead rather than erased, so handles made after a restart still never repeat
  // old ones; the peaks are left as they were.
  std::fill(s.graphAlive.begin(), s.graphAlive.end(), false);
  std::fill(s.soundAlive.begin(), s.soundAlive.end(), false);
  s.liveGraphs = 0;
  s.liveSounds = 0;
  return TraceEnd(0);
}

int SetWindowCaption(const char* text) {
  TraceBegin("SetWindowCaption");
  TraceText(text);
  return TraceEnd(0);
}

int SetWindowIconResource(int id) {
  TraceBegin("SetWindowIconResource");
  TraceInt(id);
  return TraceEnd(0);
}

int ShowMouseCursor(int flag) {
  TraceBegin("ShowMouseCursor");
  TraceInt(flag);
  return TraceEnd(0);
}

int SetKeyColor(int r, int g, int b) {
  TraceBegin("SetKeyColor");
  TraceInt(r);
  TraceInt(g);
  TraceInt(b);
  return TraceEnd(0);
}

int PumpWindowMessages() {
  ScriptedSession& s = Session();
  TraceBegin("PumpWindowMessages");
  // With a close directive of count 2, pumpsBeforeClose starts at 2: the next pump answers 0 and
  // leaves 1, the one after answers 0 and sets closed, and the third answers -1.
  int result = s.closed ? -1 : 0;
  // The close lands inside this pump's handling, so this one still answers 0.
  if (s.pumpsBeforeClose > 0 && --s.pumpsBeforeClose == 0) s.closed = true;
  return TraceEnd(result);
}

int WaitMilliseconds(int ms) {
  TraceBegin("WaitMilliseconds");
  TraceInt(ms);
  return TraceEnd(0);
}

int ReadKeyState(int keyCode) {
  const ScriptedSession& s = Session();
  TraceBegin("ReadKeyState");
  TraceInt(keyCode);
  // Escape is tested before the range check and the key table, so from the limit on it reads 1
  // whatever the key directives say.
  if (keyCode == KeyCodeEscape && s.time >= s.script.escapeLimit) return TraceEnd(1);
  if (keyCode < 0 || keyCode > 255) return TraceEnd(0);
  return TraceEnd(s.keys[static_cast<std::size_t>(keyCode)]);
}

int ReadMousePosition(int* x, int* y) {
  const ScriptedSession& s = Session();
  // A null pointer is traced as "-" and skipped, and the call still answers 0.
  TraceBegin("ReadMousePosition");
  if (x != nullptr) {
    *x = s.mouseX;
    TraceInt(*x);
  } else {
    TraceMissingPointer();
  }
  if (y != nullptr) {
    *y = s.mouseY;
    TraceInt(*y);
  } else {
    TraceMissingPointer();
  }
  return TraceEnd(0);
}

int MoveMouseCursor(int x, int y) {
  ScriptedSession& s = Session();
  TraceBegin("MoveMouseCursor");
  TraceInt(x);
  TraceInt(y);
  // Held until a mouse directive of a later time takes effect (CatchUpWithScript).
  s.mouseX = std::clamp(x, 0, 640);
  // With the clamp on x above, a move to (700, -5) is held as (640, 0).
  s.mouseY = std::clamp(y, 0, 480);
  return TraceEnd(0);
}

int ReadMouseButtons() {
  TraceBegin("ReadMouseButtons");
  // The answer is the raw value of the latest buttons directive, or 0 before any has applied.
  return TraceEnd(Session().buttons);
}

int PickRandomInteger(int bound) {
  ScriptedSession& s = Session();
  TraceBegin("PickRandomInteger");
  TraceInt(bound);
  // A negative bound has no range to draw from; it gives 0 like a bound of 0.
  std::uint64_t span = static_cast<std::uint64_t>(std::max(bound, 0)) + 1;
  // mt19937 draws fit in 32 bits, so the product shifted right by 32 falls in 0..bound: with bound
  // 5 the span is 6, and a draw of 0x80000000 gives 3·2^32, hence 3.
  std::uint64_t product = static_cast<std::uint64_t>(s.random()) * span;
  return TraceEnd(static_cast<int>(product >> 32));
}
