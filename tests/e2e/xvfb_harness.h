// The end-to-end harness: child processes, a private Xvfb, the game in a copy of its assets.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using Millis = std::chrono::milliseconds;

// Xlib's own types, declared as it does; its header's macros (None, Status) break GoogleTest's.
typedef struct _XDisplay Display;
typedef unsigned long XID;
typedef XID Window;

// A process we started; the destructor ends it (SIGTERM, then SIGKILL) if it still runs.
struct ChildProcess {
  pid_t pid = -1;
  std::optional<int> status;  // raw waitpid status once reaped

  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();
};

// Starts argv[0] (looked up in PATH) in folder with the environment changed by the settings
// ("NAME=value" sets, "NAME" alone removes); stdout and stderr go to outputPath.
bool StartChild(ChildProcess& child, const std::vector<std::string>& argv,
                const std::vector<std::string>& settings, const std::string& folder,
                const std::string& outputPath);
// The exit code (0..255) once the child has exited within the limit; nothing if it still
// runs or died of a signal (see DescribeStatus).
std::optional<int> WaitForExit(ChildProcess& child, Millis limit);
bool IsRunning(ChildProcess& child);
std::string DescribeStatus(ChildProcess& child);
// Ends the child now and reaps it, within a bound.
void StopChild(ChildProcess& child);

bool ProgramExists(const char* name);
std::string ReadWholeFile(const std::string& path);

// A private X server on a display of its own choice, with our connection to it.
struct XServer {
  ChildProcess process;
  std::string displayName;  // ":N"
  std::string logFolder;    // where its log and the helpers' output go
  Display* display = nullptr;

  XServer() = default;
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer();
};

// Starts Xvfb without a window manager, its screen WIDTHxHEIGHTxDEPTH, and connects to it.
bool StartXServer(XServer& server, const std::string& logFolder, std::string& error,
                  const std::string& screen = "1024x768x24");

// A fresh temporary folder, removed with everything in it at the end.
struct TempFolder {
  std::string path;

  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();
};

// One run of the real program: its start folder holds a copy of the generated assets.
struct GameRun {
  TempFolder folder;
  ChildProcess process;
  std::string outputPath;
  std::string startFolder;  // set once the assets are copied in
};

// Copies the generated assets into run.folder/start, where a test may change them before the
// start; false when the copy failed.
bool PrepareStartFolder(GameRun& run);

// Starts build/hoofstorm in its start folder (prepared here unless already) on the server's
// display with dummy audio; extra settings as for StartChild.
bool StartGame(const XServer& server, GameRun& run,
               const std::vector<std::string>& extraSettings = {});

// Runs xdotool with the arguments on the server's display, bounded; false when it fails.
bool RunXdotool(const XServer& server, const std::vector<std::string>& args);

// The viewable top-level window of the process, or 0.
Window FindProcessWindow(Display* display, pid_t pid);
// _NET_WM_NAME as UTF-8; empty when missing.
std::string ReadWindowTitle(Display* display, Window window);
// WM_CLASS as "name/class".
std::string ReadWindowClass(Display* display, Window window);
// The client area's size and its corner on the desktop; false when the window is gone.
bool ReadWindowGeometry(Display* display, Window window, int& x, int& y, int& width, int& height);
// Sends WM_PROTOCOLS / WM_DELETE_WINDOW, as a window manager's close button does.
void SendCloseRequest(Display* display, Window window);
// A small mapped window of our own, away from the game, to take the focus.
Window CreateOtherWindow(Display* display);
// Whether an X error was reported since the last call (the default handler would exit).
bool TakeXError();

// A window read back from the server: 0xRRGGBB pixels, rows top-down.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// Empty when the window is gone or not viewable.
Screenshot CaptureWindow(Display* display, Window window);
// Writes build/e2e-artifacts/NAME.png; returns the path (empty on failure).
std::string SaveArtifact(const Screenshot& shot, const std::string& name);

// Polls until the condition holds or the limit passes.
template <typename Condition>
bool PollUntil(Condition condition, Millis limit, Millis step = Millis(50)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(step);
  }
}
inline void Pause(Millis length) { std::this_thread::sleep_for(length); }
