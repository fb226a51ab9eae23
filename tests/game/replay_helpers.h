// Reading the scripted kit's trace in the game's tests: calls, frames, a game's handles, seeds.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scripted_kit.h"

namespace replay {

constexpr int kPigs = 100;
constexpr int kCheeses = 21;

// One traced call: "N Operation arg1 arg2 ... -> result". Texts lose their quotes and escapes.
struct Call {
  long long time = -1;
  std::string op;
  std::vector<std::string> args;
  std::string result;

  int Arg(std::size_t i) const { return i < args.size() ? std::stoi(args[i]) : -99999; }
  int Result() const { return std::stoi(result); }
};

inline bool ParseCall(const std::string& line, Call* call) {
  std::size_t arrow = line.rfind(" -> ");
  if (arrow == std::string::npos || line.empty() || line[0] < '0' || line[0] > '9') return false;
  call->args.clear();
  call->result = line.substr(arrow + 4);
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, inWord = false;
  for (std::size_t i = 0; i < arrow; ++i) {
    char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 1 < arrow) {
        word.push_back(line[++i]);
      } else if (c == '"') {
        quoted = false;
      } else {
        word.push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
      inWord = true;
    } else if (c == ' ') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word.push_back(c);
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  if (words.size() < 2) return false;
  call->time = std::stoll(words[0]);
  call->op = words[1];
  call->args.assign(words.begin() + 2, words.end());
  return true;
}

struct Trace {
  int exitCode = 0;
  std::vector<Call> calls;
  std::vector<std::string> lines;  // every line as the kit wrote it, the exit line last
};

inline Trace RunScript(const std::string& script) {
  Trace run;
  run.exitCode = RunReplay(script, [&run](const std::string& line) {
    run.lines.push_back(line);
    Call call;
    if (ParseCall(line, &call)) run.calls.push_back(std::move(call));
  });
  return run;
}

// Thrown by a watcher that has seen enough; RunWatched stops the replay there.
struct StopReplay {};

// Streams the replay to watch, one parsed call at a time; watch may throw StopReplay.
// Returns the exit code, or 1000 when the watcher stopped the run.
inline int RunWatched(const std::string& script, const std::function<void(const Call&)>& watch) {
  Call call;
  try {
    return RunReplay(script, [&](const std::string& line) {
      if (ParseCall(line, &call)) watch(call);
    });
  } catch (const StopReplay&) {
    return 1000;
  }
}

inline std::vector<Call> Select(const std::vector<Call>& calls, const std::string& op,
                                long long time = -1) {
  std::vector<Call> out;
  for (const Call& c : calls)
    if ((op.empty() || c.op == op) && (time < 0 || c.time == time)) out.push_back(c);
  return out;
}

inline std::string Describe(const Call& c) {
  std::ostringstream out;
  out << c.time << " " << c.op;
  for (const std::string& a : c.args) out << " " << a;
  out << " -> " << c.result;
  return out.str();
}

// The handles and random draws of one game's set-up, as the trace gives them.
struct GameHandles {
  int field = -1, fairy = -1, sword = -1, hammer = -1, largeHammer = -1, stockIcon = -1;
  int rank = -1, title = -1;
  int walk[kPigs], eat[kPigs], fly[kPigs], squeal[kPigs], cheese[kCheeses];
  int draws[kPigs];
  int pigsLoaded = 0, squealsLoaded = 0, drawsSeen = 0, cheesesLoaded = 0;
  bool complete = false;  // "タイトル.gf" seen

  // Feeds one call of the set-up; false once the set-up is complete and the call is not its.
  bool Feed(const Call& c) {
    if (complete && c.op != "AdjustSoundVolume" && c.op != "PackScreenColor" &&
        c.op != "SelectDrawTarget")
      return false;
    const std::string name = c.args.empty() ? "" : c.args[0];
    int h = c.result.empty() ? -1 : std::stoi(c.result);
    if (c.op == "ReadImageToGraph") {
      if (name == "フィールド00.gf") field = h;
      if (name == "フェアリー.gf") fairy = h;
      if (name == "ハンマー.gf") hammer = h;
      if (name == "メガハンマー.gf") largeHammer = h;
      if (name == "ミニハンマー.gf") stockIcon = h;
      if (name == "豚歩き.gf" && pigsLoaded < kPigs) walk[pigsLoaded] = h;
      if (name == "豚食う.gf" && pigsLoaded < kPigs) eat[pigsLoaded] = h;
      if (name == "豚飛び.gf" && pigsLoaded < kPigs) fly[pigsLoaded++] = h;
      if (name == "チーズ.gf" && cheesesLoaded < kCheeses) cheese[cheesesLoaded++] = h;
      if (name == "RANK.gf") rank = h;
      if (name == "タイトル.gf") {
        title = h;
        complete = true;
      }
    } else if (c.op == "ReadSoundFile") {
      if (name == "sword1.sf") sword = h;
      if (name == "buhii.sf" && squealsLoaded < kPigs) squeal[squealsLoaded++] = h;
    } else if (c.op == "PickRandomInteger" && drawsSeen < kPigs) {
      draws[drawsSeen++] = h;
    }
    return true;
  }

  // Which pig and state (1 walking, 2 eating, 3 flying) a graphic handle belongs to; false if
  // it is none of the pigs' sheets.
  bool PigOf(int graph, int* pig, int* state) const {
    for (int i = 0; i < kPigs; ++i) {
      int sheets[3] = {walk[i], eat[i], fly[i]};
      for (int s = 0; s < 3; ++s)
        if (sheets[s] == graph && graph >= 0) {
          *pig = i;
          *state = s + 1;
          return true;
        }
    }
    return false;
  }
};

// Every set-up of a trace, each begun at its "フィールド00.gf".
inline std::vector<GameHandles> ReadSetUps(const std::vector<Call>& calls) {
  std::vector<GameHandles> games;
  bool inSetUp = false;
  for (const Call& c : calls) {
    if (c.op == "ReadImageToGraph" && !c.args.empty() && c.args[0] == "フィールド00.gf") {
      games.emplace_back();
      inSetUp = true;
    }
    if (inSetUp) inSetUp = games.back().Feed(c);
  }
  return games;
}

// PickRandomInteger(400) of the kit: the high half of mt() * 401.
inline std::vector<int> Draws(std::uint32_t seed, int count, int skip = 0) {
  std::mt19937 mt(seed);
  for (int i = 0; i < skip; ++i) mt();
  std::vector<int> out;
  for (int i = 0; i < count; ++i)
    out.push_back(static_cast<int>((static_cast<std::uint64_t>(mt()) * 401) >> 32));
  return out;
}

struct Spot {
  int x = 0, y = 0;
};

// Where a pig is placed by the draw r: the line from (340, 0) to (740, 200).
inline Spot Placement(int r) { return {340 + r, r / 2}; }

inline Spot CheeseSpot(int c) { return {20 * c + 20, 10 * c + 165}; }

// The pigs' drawing order: by the count of pigs strictly left of and above each, then by index.
inline std::vector<int> DrawOrder(const std::vector<Spot>& pigs) {
  std::vector<int> counts(pigs.size(), 0);
  for (std::size_t p = 0; p < pigs.size(); ++p)
    for (std::size_t q = 0; q < pigs.size(); ++q)
      if (pigs[q].x < pigs[p].x && pigs[q].y < pigs[p].y) ++counts[p];
  std::vector<int> order;
  for (int count = 0; count < static_cast<int>(pigs.size()); ++count)
    for (std::size_t p = 0; p < pigs.size(); ++p)
      if (counts[p] == count) order.push_back(static_cast<int>(p));
  return order;
}

// The status line as the trace shows it (UTF-8).
inline std::string StatusText(long long hunted, long long broken) {
  return " 狩った豚" + std::to_string(hunted) + "　突破した豚 " + std::to_string(broken);
}

// Reads the two counts back out of a status line; false when it does not have that shape.
inline bool ParseStatus(const std::string& text, long long* hunted, long long* broken) {
  const std::string first = " 狩った豚", second = "　突破した豚 ";
  if (text.compare(0, first.size(), first) != 0) return false;
  std::size_t mid = text.find(second, first.size());
  if (mid == std::string::npos) return false;
  *hunted = std::stoll(text.substr(first.size(), mid - first.size()));
  *broken = std::stoll(text.substr(mid + second.size()));
  return true;
}

constexpr const char* kWhite = "0xFFFFFFFF";
constexpr const char* kYellow = "0xFFFFFF00";
constexpr const char* kRed = "0xFFFF0000";

inline std::string ColourFor(long long broken) {
  return broken < 30 ? kWhite : broken < 40 ? kYellow : kRed;
}

// A script line list joined; tests write scripts as several short strings.
inline std::string Script(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// One click at the start, far from every pig: the title screen ends in its first pass, so play
// frame f runs its steps 1 to 19 at time f; Escape ends the run at step 1 of frame frames + 1.
inline std::string ClickScript(std::uint32_t seed, int frames) {
  return Script({"seed " + std::to_string(seed), "at 0 mouse 100 420", "at 1 buttons 1",
                 "at 2 buttons 0", "limit " + std::to_string(frames + 1)});
}

}  // namespace replay
