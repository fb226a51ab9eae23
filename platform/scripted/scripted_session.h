// Inside the scripted kit: the state of one run and the trace writer its operations share.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit.h"
#include "replay_script.h"

constexpr int MaxLiveGraphs = 30000;
constexpr int MaxLiveSounds = 4096;

struct ScriptedSession {
  ReplayScript script;
  std::function<void(const std::string&)> onLine;
  std::string line;  // reused for every trace line, so a long replay does not churn the heap

  std::int64_t time = 0;  // presents completed
  std::size_t nextEvent = 0;
  int mouseX = 0;
  int mouseY = 0;
  int buttons = 0;
  std::array<std::uint8_t, 256> keys{};
  bool closed = false;
  int pumpsBeforeClose = -1;  // a close waiting for that many more of the game's pumps

  std::mt19937 random;

  std::vector<bool> graphAlive;  // by handle; handles are never reused
  std::vector<bool> soundAlive;
  int liveGraphs = 0;
  int liveSounds = 0;
  int peakGraphs = 0;
  int peakSounds = 0;

  // Shift-JIS to UTF-8 is an iconv round trip; the game repeats the same few names and texts.
  std::unordered_map<std::string, std::string> utf8Cache;
  std::string lastSjis;
  const std::string* lastUtf8 = nullptr;  // into utf8Cache, whose nodes stay put
};

ScriptedSession& Session();

// Runs body as the game, its result as the exit code; the kit's fatal exit ends it early with -1.
// A script that does not parse gives the single line "error LINE: MESSAGE" and the code 2.
// Tests use it to call the kit's operations outside the real game. One run at a time: the
// state is the kit's own, as the real kit's is, and every run starts it afresh.
int RunScripted(const std::string& scriptText, const std::function<int()>& body,
                const std::function<void(const std::string&)>& onLine);

// Applies every directive whose time has come; called whenever the time moves on.
void CatchUpWithScript();

// The kit's fatal exit: traces it and unwinds out of the game to RunScripted.
[[noreturn]] void EndRunFatally(const char* utf8Message);

// Trace lines: TraceBegin, then the arguments in order, then TraceEnd with the result.
void TraceBegin(const char* operation);
void TraceInt(std::int64_t value);
void TraceColor(ScreenColor value);
void TraceText(const char* sjis);  // null prints as null
void TraceMissingPointer();
int TraceEnd(int result);
ScreenColor TraceEndColor(ScreenColor result);

const std::string& Utf8Of(const char* sjis);

// True when the script names the file missing (or there is no name at all).
bool IsMissingFile(const char* sjisPath);
