// The fatal exit ends the process at once: nothing the game holds is worth saving then.
#include "fatal.h"

#include <cstdio>
#include <cstdlib>

#include "log.h"

[[noreturn]] void ExitKitFatally(const std::string& utf8Message) {
  WriteKitLog(utf8Message);
  std::fprintf(stderr, "hoofstorm: %s\n", utf8Message.c_str());
  CloseKitLog();
  std::exit(-1);
}
