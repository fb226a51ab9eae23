// What a hostile sound file costs a load: a real header, then a 250 MiB sparse nothing.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit.h"

namespace {

// Set by ftruncate below, so the file claims 250 << 20 bytes while only the header holds written
// data.
constexpr off_t FileBytes = off_t{250} << 20;

struct HostileCase {
  const char* name;
  std::string head;
};

// The kernel reports ru_maxrss in kilobytes on Linux, and it is a peak that never falls, which is
// why each case runs in a fresh child.
long PeakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// In a child of its own, started up there, so that each case's peak memory is its own and not the
// worst so far.
void Measure(const HostileCase& c, const std::string& folder) {
  std::string path = folder + "/" + c.name;
  // The length comes first from ftruncate, with no blocks written; then pwrite puts the header at
  // offset 0. Every other byte reads back as zero.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ftruncate(fd, FileBytes) != 0 ||
      pwrite(fd, c.head.data(), c.head.size(), 0) != static_cast<ssize_t>(c.head.size())) {
    std::fprintf(stderr, "cannot make %s\n", path.c_str());
    std::exit(1);
  }
  close(fd);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) std::exit(1);
  // The child starts the kit itself and times only ReadSoundFile. It sends one formatted line
  // through the pipe and leaves with _Exit, which skips exit handlers and the flushing of its
  // copied stdio buffers.
  pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    ChangeWindowMode(1);
    if (StartUpLibrary() != 0) std::_Exit(1);
    long before = PeakResidentKb();
    auto start = std::chrono::steady_clock::now();
    int handle = ReadSoundFile(path.c_str());
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    long after = PeakResidentKb();
    char line[256];
    int n = std::snprintf(line, sizeof line, "%-24s %6d %10.1f %14.1f\n", c.name, handle, ms,
                          (after - before) / 1024.0);
    if (write(pipeFds[1], line, static_cast<std::size_t>(n)) != n) std::_Exit(1);
    ShutDownLibrary();
    std::_Exit(0);
  }
  close(pipeFds[1]);
  char line[256] = {};
  // The zeroed buffer and the size-minus-one read keep the line terminated. If the child dies
  // before writing, nothing is printed for its case.
  ssize_t got = read(pipeFds[0], line, sizeof line - 1);
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got > 0) std::fputs(line, stdout);
  // Removed only after the child has been reaped, so the load never meets a missing file.
  unlink(path.c_str());
}

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  char pattern[] = "/tmp/hoofstorm-hostile-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  std::string folder = pattern;
  // Working inside the temporary folder keeps the kit's AppLog.txt there, and it is removed at the
  // end with the folder.
  if (chdir(pattern) != 0) return 1;
  const HostileCase cases[] = {
      {"riff-wave-then-nothing", std::string("RIFF\0\0\0\0WAVE", 12)},
      {"oggs-then-nothing", "OggS"},
      {"mp3-header-then-nothing", "\xFF\xFB\x90\x64"},
  };
  std::printf("A load of a 250 MiB sparse file: a real header, then zero bytes\n");
  std::printf("%-24s %6s %10s %14s\n", "case", "handle", "time ms", "peak RSS+ MiB");
  // Flushed before any fork, so no child inherits an unwritten copy of the header.
  std::fflush(stdout);
  for (const HostileCase& c : cases) Measure(c, folder);
  unlink((folder + "/AppLog.txt").c_str());
  rmdir(folder.c_str());
  return 0;
}
