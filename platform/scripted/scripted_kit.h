// The scripted kit's own interface: run the game against a script and watch every kit call.
#pragma once

#include <functional>
#include <string>

// Runs the game's WinMain against the script text (the replay script format of the README).
// Every trace line, without its newline, goes to onLine as it is made, the last being
// "exit CODE" (after "fatal \"MESSAGE\"" when the kit's fatal exit ended the run).
// Returns the exit code.
int RunReplay(const std::string& script, const std::function<void(const std::string&)>& onLine);

// The same, keeping the whole trace as text, one line each ending in "\n".
struct Replay {
  int exitCode = 0;
  std::string trace;
};
Replay RunReplay(const std::string& script);

// Of the run in progress or the last one: graphics and sounds alive now, and the most at once.
int CountLiveGraphs();
int CountLiveSounds();
int PeakLiveGraphs();
int PeakLiveSounds();
