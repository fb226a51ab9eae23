// Test-only LD_PRELOAD shim: counts the game's presents from outside, one monotonic time per call.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

struct SDL_Renderer;

namespace {

using PresentFunction = void (*)(SDL_Renderer*);

// Appends 8-byte nanosecond times of CLOCK_MONOTONIC, the clock of std::chrono::steady_clock, to
// the file that HOOFSTORM_PRESENT_LOG names.
int OpenPresentLog() {
  const char* path = std::getenv("HOOFSTORM_PRESENT_LOG");
  if (path == nullptr || *path == '\0') return -1;
  return open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

}  // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
  static PresentFunction next =
      reinterpret_cast<PresentFunction>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
  static int log = OpenPresentLog();
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::int64_t ns = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  if (log >= 0) {
    ssize_t written = write(log, &ns, sizeof ns);
    static_cast<void>(written);
  }
  if (next != nullptr) next(renderer);
}
