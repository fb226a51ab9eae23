// One run of the game against a script: its state, its trace lines and its end.
#include "scripted_session.h"

#include <charconv>

#include "scripted_kit.h"
#include "sjis.h"

namespace {

ScriptedSession session;

// Thrown only by the fatal exit and caught only by RunScripted. The game is plain C++ holding
// no resource that unwinding could leak, so this stands in for ending the process and lets one
// test process run many replays.
struct FatalExitUnwind {};

void Emit() { session.onLine(session.line); }

void AppendDecimal(std::int64_t value) {
  char digits[24];
  auto [end, problem] = std::to_chars(digits, digits + sizeof digits, value);
  (void)problem;
  session.line.append(digits, static_cast<std::size_t>(end - digits));
}

void AppendHexColor(ScreenColor value) {
  static const char hex[] = "0123456789ABCDEF";
  char text[10] = {'0', 'x'};
  for (int i = 0; i < 8; ++i) text[2 + i] = hex[(value >> (28 - 4 * i)) & 0xF];
  session.line.append(text, sizeof text);
}

// A quote or a backslash gets a backslash before it, and a control byte becomes \xHH, so that
// every call stays on one line and a text reads back unambiguously.
void AppendQuoted(const std::string& utf8) {
  static const char hex[] = "0123456789ABCDEF";
  session.line.push_back('"');
  for (char c : utf8) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      session.line.push_back('\\');
      session.line.push_back(c);
    } else if (byte < 0x20 || byte == 0x7F) {
      session.line.append("\\x");
      session.line.push_back(hex[byte >> 4]);
      session.line.push_back(hex[byte & 0xF]);
    } else {
      session.line.push_back(c);
    }
  }
  session.line.push_back('"');
}

}  // namespace

ScriptedSession& Session() { return session; }

void CatchUpWithScript() {
  const std::vector<InputEvent>& events = session.script.events;
  while (session.nextEvent < events.size() && events[session.nextEvent].time <= session.time) {
    const InputEvent& event = events[session.nextEvent++];
    switch (event.kind) {
      case InputKind::Mouse:
        session.mouseX = event.a;
        session.mouseY = event.b;
        break;
      case InputKind::Buttons:
        session.buttons = event.a;
        break;
      case InputKind::Key:
        session.keys[static_cast<std::size_t>(event.a)] = static_cast<std::uint8_t>(event.b);
        break;
      case InputKind::Close:
        if (event.a == 0)
          session.closed = true;
        else
          session.pumpsBeforeClose = event.a;
        break;
    }
  }
}

int RunScripted(const std::string& scriptText, const std::function<int()>& body,
                const std::function<void(const std::string&)>& onLine) {
  session = ScriptedSession();
  session.onLine = onLine;
  ScriptError error;
  if (!ParseReplayScript(scriptText, &session.script, &error)) {
    session.line = "error " + std::to_string(error.line) + ": " + error.message;
    Emit();
    return 2;
  }
  session.random.seed(session.script.seed);
  CatchUpWithScript();
  int exitCode = -1;
  try {
    exitCode = body();
  } catch (const FatalExitUnwind&) {
    exitCode = -1;
  }
  session.line = "exit ";
  AppendDecimal(exitCode);
  Emit();
  return exitCode;
}

[[noreturn]] void EndRunFatally(const char* utf8Message) {
  session.line = "fatal ";
  AppendQuoted(utf8Message);
  Emit();
  throw FatalExitUnwind();
}

void TraceBegin(const char* operation) {
  session.line.clear();
  AppendDecimal(session.time);
  session.line.push_back(' ');
  session.line.append(operation);
}

void TraceInt(std::int64_t value) {
  session.line.push_back(' ');
  AppendDecimal(value);
}

void TraceColor(ScreenColor value) {
  session.line.push_back(' ');
  AppendHexColor(value);
}

void TraceText(const char* sjis) {
  session.line.push_back(' ');
  if (sjis == nullptr) {
    session.line.append("null");
    return;
  }
  AppendQuoted(Utf8Of(sjis));
}

void TraceMissingPointer() { session.line.append(" -"); }

int TraceEnd(int result) {
  session.line.append(" -> ");
  AppendDecimal(result);
  Emit();
  return result;
}

ScreenColor TraceEndColor(ScreenColor result) {
  session.line.append(" -> ");
  AppendHexColor(result);
  Emit();
  return result;
}

const std::string& Utf8Of(const char* sjis) {
  if (session.lastUtf8 != nullptr && session.lastSjis == sjis) return *session.lastUtf8;
  // A hostile game could feed endless distinct texts; keep the cache small.
  if (session.utf8Cache.size() > 4096) session.utf8Cache.clear();
  session.lastSjis.assign(sjis);
  auto found = session.utf8Cache.try_emplace(session.lastSjis);
  if (found.second) found.first->second = SjisToUtf8(sjis);
  session.lastUtf8 = &found.first->second;
  return found.first->second;
}

int RunReplay(const std::string& script, const std::function<void(const std::string&)>& onLine) {
  static char noCommandLine[] = "";
  return RunScripted(
      script, [] { return WinMain(nullptr, nullptr, noCommandLine, 1); }, onLine);
}

Replay RunReplay(const std::string& script) {
  Replay replay;
  replay.exitCode = RunReplay(script, [&replay](const std::string& line) {
    replay.trace += line;
    replay.trace += '\n';
  });
  return replay;
}

int CountLiveGraphs() { return session.liveGraphs; }
int CountLiveSounds() { return session.liveSounds; }
int PeakLiveGraphs() { return session.peakGraphs; }
int PeakLiveSounds() { return session.peakSounds; }
