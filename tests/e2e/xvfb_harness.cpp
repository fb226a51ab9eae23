// Child processes, the private Xvfb and the game's start folder for the end-to-end tests.
#include "xvfb_harness.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// The parent's environment, copied by ChangedEnvironment as the base for each child.
extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr Millis TermGrace(2000);     // for a child to leave after SIGTERM
constexpr Millis ServerReady(10000);  // for Xvfb to accept connections
constexpr Millis HelperLimit(5000);   // for one xdotool call

// For each setting, every entry of that name is removed and the setting is appended only if it has
// '=': "DISPLAY=:3" replaces DISPLAY, while a bare "SDL_VIDEODRIVER" just removes it. A later
// setting of the same name replaces an earlier one.
std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& settings) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
  for (const std::string& setting : settings) {
    std::string name = setting.substr(0, setting.find('='));
    for (auto it = env.begin(); it != env.end();) {
      // Matching name plus '=' keeps DISPLAY from also removing an entry such as DISPLAY_X=1.
      if (it->compare(0, name.size() + 1, name + "=") == 0) {
        it = env.erase(it);
      } else {
        ++it;
      }
    }
    if (setting.find('=') != std::string::npos) env.push_back(setting);
  }
  return env;
}

// The pointers aim into the strings' buffers, so the strings must outlive the returned vector and
// must not change; the nullptr end is what exec expects.
std::vector<char*> PointersOf(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// True when there is nothing left to wait for: never started, already reaped, or reaped now. With
// WNOHANG a live child makes waitpid return 0, which gives false.
bool Reap(ChildProcess& child, int flags) {
  if (child.pid <= 0 || child.status) return true;
  int status = 0;
  pid_t got = waitpid(child.pid, &status, flags);
  if (got == child.pid) {
    child.status = status;
    return true;
  }
  return got < 0;  // not our child any more: nothing left to wait for
}

bool ReapWithin(ChildProcess& child, Millis limit) {
  // Retries the non-blocking reap every 10 ms until the limit.
  return PollUntil([&] { return Reap(child, WNOHANG); }, limit, Millis(10));
}

// Reads the display number Xvfb writes when it is ready, within the limit.
int ReadDisplayNumber(int fd, Millis limit) {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + limit;
  // Collects bytes until Xvfb writes a newline, then atoi turns "3\n" into 3. If the write end is
  // closed with nothing written, read returns 0 and the result is -1.
  while (text.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return -1;
    struct pollfd p = {fd, POLLIN, 0};
    // A poll timeout or error loops back to the deadline check, which ends the wait.
    if (poll(&p, 1, int(left.count())) <= 0) continue;
    char buffer[32];
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return -1;
    text.append(buffer, size_t(got));
  }
  return std::atoi(text.c_str());
}

// One flag for the whole process, set by the handler and cleared by TakeXError.
bool xErrorSeen = false;

// Xlib's default handler ends the process; a window that vanished is a test result instead.
int RecordXError(Display*, XErrorEvent*) {
  xErrorSeen = true;
  return 0;
}

}  // namespace

bool TakeXError() {
  // Reading clears the flag, so each error is reported once.
  bool seen = xErrorSeen;
  xErrorSeen = false;
  return seen;
}

ChildProcess::~ChildProcess() { StopChild(*this); }

void StopChild(ChildProcess& child) {
  // Stops a child that is still running: SIGTERM, up to 2 seconds to exit, then SIGKILL and a
  // blocking reap. A child that never started or was already reaped is left alone.
  if (child.pid <= 0 || Reap(child, WNOHANG)) return;
  kill(child.pid, SIGTERM);
  if (ReapWithin(child, TermGrace)) return;
  kill(child.pid, SIGKILL);
  Reap(child, 0);
}

bool StartChild(ChildProcess& child, const std::vector<std::string>& argv,
                const std::vector<std::string>& settings, const std::string& folder,
                const std::string& outputPath) {
  // All vectors are built before fork, so the child does no allocation before exec.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = ChangedEnvironment(settings);
  std::vector<char*> argp = PointersOf(args);
  std::vector<char*> envp = PointersOf(env);
  // Truncated at each start. Because of O_CLOEXEC, only the dup2 copies on 1 and 2 survive exec.
  int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    // 126 marks a setup failure in the child and 127 a failed exec (execvpe returns only on
    // failure); _exit skips the parent's atexit handlers and stdio flushing.
    if (in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
    execvpe(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  close(out);
  if (pid < 0) return false;
  child.pid = pid;
  // Clearing the old status keeps a reused ChildProcess from reading as already reaped.
  child.status.reset();
  return true;
}

std::optional<int> WaitForExit(ChildProcess& child, Millis limit) {
  // Nothing when the child never started or is still running at the limit; a signal death is
  // filtered out on the next line.
  if (child.pid <= 0 || !ReapWithin(child, limit) || !child.status) return std::nullopt;
  if (!WIFEXITED(*child.status)) return std::nullopt;
  return WEXITSTATUS(*child.status);
}

// Reap returns false only while the child is alive.
bool IsRunning(ChildProcess& child) { return child.pid > 0 && !Reap(child, WNOHANG); }

std::string DescribeStatus(ChildProcess& child) {
  if (child.pid <= 0) return "never started";
  // Reaps first, so a child that has just exited is described by its status and not as running.
  Reap(child, WNOHANG);
  if (!child.status) return "still running";
  int status = *child.status;
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

bool ProgramExists(const char* name) {
  const char* path = std::getenv("PATH");
  // Falls back to /usr/bin:/bin when PATH is unset; empty entries are skipped.
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string ReadWholeFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

XServer::~XServer() {
  // The connection is closed while the server still runs, and only then is the server stopped.
  if (display) XCloseDisplay(display);
  StopChild(process);
}

bool StartXServer(XServer& server, const std::string& logFolder, std::string& error,
                  const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) {
    error = "pipe failed";
    return false;
  }
  // The read end is marked close-on-exec so Xvfb inherits only the write end, which -displayfd
  // names by number.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  server.logFolder = logFolder;
  // -displayfd lets the server pick a free display, so parallel tests never race for one.
  bool started = StartChild(server.process,
                            {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                             "-nolisten", "tcp", "-noreset"},
                            {}, "", logFolder + "/xvfb.log");
  // Closing the parent's write end means a dying Xvfb gives end of file right away instead of a
  // 10-second wait. -noreset keeps the server up when its last client leaves.
  close(fds[1]);
  int number = started ? ReadDisplayNumber(fds[0], ServerReady) : -1;
  close(fds[0]);
  if (number < 0) {
    error = "Xvfb did not come up: " + ReadWholeFile(logFolder + "/xvfb.log");
    return false;
  }
  server.displayName = ":" + std::to_string(number);
  // The handler is installed before connecting, so errors on this connection are recorded instead
  // of ending the test process.
  XSetErrorHandler(RecordXError);
  server.display = XOpenDisplay(server.displayName.c_str());
  if (!server.display) {
    error = "cannot connect to " + server.displayName;
    return false;
  }
  return true;
}

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "hoofstorm-e2e-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place; on failure path stays empty, and PrepareStartFolder then
  // returns false.
  if (mkdtemp(pattern.data())) path = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Removal errors are ignored.
  if (!path.empty()) fs::remove_all(path, ignored);
}

bool PrepareStartFolder(GameRun& run) {
  if (run.folder.path.empty()) return false;
  fs::path start = fs::path(run.folder.path) / "start";
  std::error_code failed;
  fs::create_directory(start, failed);
  // Copies every entry of the asset folder except .stamp; a failed copy stops at once.
  for (const auto& entry : fs::directory_iterator(HOOFSTORM_ASSET_DIR, failed)) {
    if (entry.path().filename() == ".stamp") continue;
    fs::copy(entry.path(), start / entry.path().filename(), fs::copy_options::recursive, failed);
    if (failed) return false;
  }
  // Catches a failure to open the asset folder, in which case the loop ran zero times.
  if (failed) return false;
  run.startFolder = start.string();
  return true;
}

bool StartGame(const XServer& server, GameRun& run, const std::vector<std::string>& extraSettings) {
  // The start folder is prepared only if no earlier call has done it.
  if (run.startFolder.empty() && !PrepareStartFolder(run)) return false;
  // The bare names remove SDL_VIDEODRIVER and WAYLAND_DISPLAY, so neither is passed on from the
  // test's environment.
  std::vector<std::string> settings = {"DISPLAY=" + server.displayName, "SDL_AUDIODRIVER=dummy",
                                       "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"};
  // Under the sanitizers the X, GL and D-Bus stacks leave allocations whose stacks the fast
  // unwinder cannot name, so no suppression reaches them; the platform tests check the kit's
  // own leaks, here memory errors still end the program.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Keeps any ASAN_OPTIONS the test already has and adds detect_leaks=0 after them.
  settings.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
  // The extra settings come last, so they replace any setting above with the same name.
  settings.insert(settings.end(), extraSettings.begin(), extraSettings.end());
  run.outputPath = run.folder.path + "/output.txt";
  return StartChild(run.process, {HOOFSTORM_BINARY_DIR "/hoofstorm"}, settings, run.startFolder,
                    run.outputPath);
}

bool RunXdotool(const XServer& server, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess helper;
  if (!StartChild(helper, argv, {"DISPLAY=" + server.displayName}, "",
                  server.logFolder + "/xdotool.log")) {
    return false;
  }
  // False on a non-zero exit, a signal, or no exit within 5 seconds; the helper's destructor then
  // stops an xdotool that hangs.
  return WaitForExit(helper, HelperLimit) == 0;
}
