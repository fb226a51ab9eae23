// The kit log: a plain file beside the game, flushed per line so a crash keeps what came before.
#include "log.h"

#include <chrono>
#include <cstdio>

#include "sjis.h"

namespace {
// Null until OpenKitLog opens the file and again after CloseKitLog; WriteKitLog then writes to
// stderr instead.
std::FILE* logFile = nullptr;
// Set when the program starts, so lines written before OpenKitLog still get a millisecond count;
// OpenKitLog restarts it.
std::chrono::steady_clock::time_point logStart = std::chrono::steady_clock::now();
}  // namespace

void OpenKitLog() {
  // Closing first lets OpenKitLog run again without leaving the earlier handle open.
  CloseKitLog();
  logStart = std::chrono::steady_clock::now();
  logFile = std::fopen("AppLog.txt", "w");
  if (logFile == nullptr) std::fprintf(stderr, "hoofstorm: cannot write AppLog.txt\n");
}

void CloseKitLog() {
  if (logFile != nullptr) std::fclose(logFile);
  logFile = nullptr;
}

void WriteKitLog(const std::string& utf8Text) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  logStart)
                .count();
  if (logFile == nullptr) {
    std::fprintf(stderr, "hoofstorm: %s\n", utf8Text.c_str());
    return;
  }
  std::fprintf(logFile, "%lld: %s\n", static_cast<long long>(ms), utf8Text.c_str());
  std::fflush(logFile);
}

void WriteKitLogSjisPath(const std::string& utf8Format, const char* sjisPath) {
  std::string text = utf8Format;
  auto at = text.find("%s");
  // Only the first %s is replaced, and a format without one is logged unchanged; a null path
  // becomes empty text.
  if (at != std::string::npos) text.replace(at, 2, SjisToUtf8(sjisPath));
  WriteKitLog(text);
}
