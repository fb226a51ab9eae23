// hoofstorm-replay SCRIPT: runs the game against a replay script and prints its trace.
#include <cstdio>
#include <string>

#include "replay_script.h"
#include "scripted_kit.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hoofstorm-replay SCRIPT\n");
    return 2;
  }
  std::string text;
  // A folder opens but does not read: fread's error catches it.
  std::FILE* file = std::fopen(argv[1], "rb");
  bool readable = file != nullptr;
  if (file != nullptr) {
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    readable = !std::ferror(file);
    std::fclose(file);
  }
  if (!readable) {
    std::fprintf(stderr, "hoofstorm-replay: cannot read %s\n", argv[1]);
    return 2;
  }
  // Checked here first so that a bad script prints nothing of the game on stdout.
  ReplayScript script;
  ScriptError error;
  if (!ParseReplayScript(text, &script, &error)) {
    std::fprintf(stderr, "hoofstorm-replay: %s:%d: %s\n", argv[1], error.line,
                 error.message.c_str());
    return 2;
  }
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  int exitCode = RunReplay(text, [](const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  });
  std::fflush(stdout);
  return exitCode;
}
