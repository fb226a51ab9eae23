// The replay script: what the scripted kit answers, read from text (format in the README).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One timed directive, `at N ...`.
enum class InputKind { Mouse, Buttons, Key, Close };

struct InputEvent {
  std::int64_t time = 0;  // presents completed
  InputKind kind = InputKind::Mouse;
  int a = 0;  // x, buttons, key code, or the pumps a close waits for
  int b = 0;  // y or key state
};

struct ReplayScript {
  std::uint32_t seed = 1;
  std::int64_t escapeLimit = 100000;  // presents completed; Escape reads as held from then on
  bool failStartup = false;
  std::vector<std::string> missing;  // UTF-8 file names
  // Sorted by time; of equal times, in the order of their lines, so applying them in order
  // leaves the later line in force.
  std::vector<InputEvent> events;
};

struct ScriptError {
  int line = 0;  // 1-based
  std::string message;
};

// Strict: an unknown directive, a malformed number or a stray word is an error naming its line.
bool ParseReplayScript(const std::string& text, ReplayScript* script, ScriptError* error);
