// The kit's start-up and shut-down: SDL, the window, its renderer and rate, the screens, the log.
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit.h"
#include "log.h"
#include "sdl_kit.h"
#include "sjis.h"
#include "sound_device.h"
#include "window_side.h"

namespace {

WindowKit kit;
WindowSettings settings;

const char* const DefaultCaption = "Game";
constexpr std::size_t CaptionCapacity = 255;  // bytes of Shift-JIS that the caption keeps
constexpr std::uint32_t OpaqueBlack = 0xFF000000;

std::string CurrentFolder() {
  std::string folder(4096, '\0');
  if (getcwd(folder.data(), folder.size()) == nullptr) return std::string();
  folder.resize(std::strlen(folder.c_str()));
  return folder;
}

SDL_Surface* MakeScreen() {
  SDL_Surface* screen =
      SDL_CreateRGBSurfaceWithFormat(0, ScreenWidth, ScreenHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  if (screen != nullptr) SDL_FillRect(screen, nullptr, OpaqueBlack);
  return screen;
}

// Everything begun so far, in reverse; also the tail of a normal shut-down.
void ReleaseWindowSide() {
  StopX11Link();
  if (kit.texture != nullptr) SDL_DestroyTexture(kit.texture);
  if (kit.renderer != nullptr) SDL_DestroyRenderer(kit.renderer);
  if (kit.window != nullptr) SDL_DestroyWindow(kit.window);
  if (kit.backScreen != nullptr) SDL_FreeSurface(kit.backScreen);
  if (kit.frontScreen != nullptr) SDL_FreeSurface(kit.frontScreen);
  // The window's last messages go with it, so that a later start-up begins with an empty queue.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  ReleaseRunningClaim();
  SDL_Quit();
  kit = WindowKit();
}

int FailStartUp(const char* what) {
  std::string reason = std::string(what) + ": " + SDL_GetError();
  std::fprintf(stderr, "hoofstorm: %s\n", reason.c_str());
  WriteKitLog("起動に失敗しました: " + reason);
  ReleaseWindowSide();
  CloseKitLog();
  return -1;
}

// The desktop's current rate on the display that holds the window, not the mode the window
// would take full-screen; 0 when the display gives none.
int DesktopRefreshRate() {
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(kit.window);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

bool MakeRenderer(bool vsync) {
  kit.renderer = vsync ? SDL_CreateRenderer(kit.window, -1,
                                            SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC)
                       : SDL_CreateRenderer(kit.window, -1, SDL_RENDERER_SOFTWARE);
  if (kit.renderer == nullptr && !vsync) kit.renderer = SDL_CreateRenderer(kit.window, -1, 0);
  if (kit.renderer == nullptr) return false;
  kit.texture = SDL_CreateTexture(kit.renderer, SDL_PIXELFORMAT_ARGB8888,
                                  SDL_TEXTUREACCESS_STREAMING, ScreenWidth, ScreenHeight);
  if (kit.texture == nullptr) return false;
  // The screen is opaque: a present is a straight copy, not a blend over the last one.
  SDL_SetTextureBlendMode(kit.texture, SDL_BLENDMODE_NONE);
  return true;
}

void DropRenderer() {
  if (kit.texture != nullptr) SDL_DestroyTexture(kit.texture);
  if (kit.renderer != nullptr) SDL_DestroyRenderer(kit.renderer);
  kit.texture = nullptr;
  kit.renderer = nullptr;
}

bool MakeWindow() {
  const std::string& caption = settings.captionUtf8;
  kit.window =
      SDL_CreateWindow(caption.empty() ? DefaultCaption : caption.c_str(), SDL_WINDOWPOS_CENTERED,
                       SDL_WINDOWPOS_CENTERED, ScreenWidth, ScreenHeight, SDL_WINDOW_SHOWN);
  if (kit.window == nullptr) return false;
  kit.reportedRateHz = DesktopRefreshRate();
  kit.refreshRateHz = RefreshRateHz(kit.reportedRateHz);
  kit.refreshPeriodMs = RefreshPeriodMs(kit.refreshRateHz);
  // Vsync needs a GPU renderer: the software one writes into the X window's framebuffer, which
  // has no vertical blank, and reports the flag all the same. It is tried only on an X display
  // that reports its rate. Xvfb reports none: its GL is llvmpipe, a CPU rasteriser with threads
  // of its own whose vsync is a timer near 62.5 Hz, so the game there, as under the dummy
  // driver, keeps the software renderer and the present's own clock. Even a real display's
  // vsync is used only when a trial of presents shows it pacing at the display's period.
  if (kit.onX11 && kit.reportedRateHz > 0 && MakeRenderer(true)) {
    kit.vsync = TrialVsync();
    if (kit.vsync || SDL_RenderSetVSync(kit.renderer, 0) == 0) return true;
    kit.vsync = false;
  }
  DropRenderer();
  // The software renderer onto the window's own framebuffer (see the hint at start-up): one
  // 640x480 upload a frame needs no GPU.
  return MakeRenderer(false);
}

void LogRefresh() {
  WriteKitLog("画面のリフレッシュレート: " + std::to_string(kit.reportedRateHz) +
              " Hz、1フレーム " + std::to_string(kit.refreshPeriodMs) + " ms");
  WriteKitLog(kit.vsync ? "表示は垂直同期に合わせます" : TimerPacingLogLine(kit.refreshRateHz));
}

// What the window itself says once the messages of its making have arrived. SDL's dummy driver
// has no notion of focus (it never sets the flag and cannot give the focus), so a window there is
// taken as active: otherwise every wait for an inactive window would stand still for good.
bool WindowHasFocus() {
  if (std::strcmp(SDL_GetCurrentVideoDriver(), "dummy") == 0) return true;
  SDL_PumpEvents();
  return (SDL_GetWindowFlags(kit.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

}  // namespace

WindowKit& Kit() { return kit; }
WindowSettings& Settings() { return settings; }
std::uint64_t KitClockMs() { return SDL_GetTicks64(); }

bool IsKitStarted() { return kit.started; }
SDL_Surface* GetBackScreen() { return kit.backScreen; }
SDL_Surface* GetFrontScreen() { return kit.frontScreen; }

int ChangeWindowMode(int mode) {
  settings.windowMode = mode;
  return 0;
}

int StartUpLibrary() {
  if (kit.started) return 0;
  // Without the locale SDL hands the title to X as raw bytes and _NET_WM_NAME goes missing.
  std::setlocale(LC_ALL, "");
  std::string startFolder = CurrentFolder();

  // Without it SDL probes OpenGL to decide how to show a software window, which loads the GL
  // driver and its threads into the process only to leave them unused.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // X only, unless SDL_VIDEODRIVER says otherwise (the tests name the dummy driver): without a
  // display SDL would fall back to a driver that shows nothing, and the game would run unseen.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::string reason = std::string("cannot start SDL: ") + SDL_GetError();
    std::fprintf(stderr, "hoofstorm: %s\n", reason.c_str());
    // The log opens only here on this path: with no display there is no running copy whose log
    // could be emptied, and the player who finds no window finds the reason beside the game.
    OpenKitLog();
    WriteKitLog("起動に失敗しました: " + reason);
    CloseKitLog();
    return -1;
  }
  kit.onX11 = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
  // Checked before the log opens, so that the running copy's log stays as it is.
  if (kit.onX11 && AnotherCopyRuns()) {
    std::fprintf(stderr, "hoofstorm: another copy is already running on this display\n");
    SDL_Quit();
    std::exit(0);
  }

  OpenKitLog();
  kit.startFolder = startFolder;
  WriteKitLog(std::string("ビデオドライバ: ") + SDL_GetCurrentVideoDriver());
  if (settings.windowMode != 1)
    WriteKitLog("フルスクリーンには対応していません。ウィンドウで起動します");

  kit.backScreen = MakeScreen();
  kit.frontScreen = MakeScreen();
  if (kit.backScreen == nullptr || kit.frontScreen == nullptr) return FailStartUp("screens");
  if (!MakeWindow()) return FailStartUp("window");
  WriteKitLog("ウィンドウを作成しました (640x480)");
  // SDL makes the X window anew with the renderer, so its id is taken only now.
  if (kit.onX11) StartX11Link(kit.window);
  LogRefresh();
  kit.focused = WindowHasFocus();
  if (!kit.focused) WriteKitLog("ウィンドウに入力フォーカスが来るまで待ちます");

  auto wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // The clock since SDL began says little at start-up; the wall clock differs from run to run.
  SeedKitRandom(static_cast<std::uint32_t>(wallMs.count()));

  kit.started = true;
  ApplyWindowIcon();
  ShowSurface(kit.frontScreen);
  StartUpDrawing();
  StartUpSound();
  WriteKitLog("ライブラリを初期化しました");
  return 0;
}

int ShutDownLibrary() {
  if (!kit.started) return 0;
  WriteKitLog("ライブラリを終了します");
  ShutDownSound();
  ShutDownDrawing();
  SDL_ShowCursor(SDL_ENABLE);
  std::string startFolder = kit.startFolder;
  ReleaseWindowSide();
  if (!startFolder.empty() && chdir(startFolder.c_str()) != 0) {
    WriteKitLog("起動時のフォルダに戻れませんでした: " + startFolder);
  }
  WriteKitLog("ライブラリを終了しました");
  CloseKitLog();
  return 0;
}

int SetWindowCaption(const char* text) {
  // The caption buffer holds 255 bytes of Shift-JIS; a longer text loses its tail, never a half
  // of a two-byte character.
  std::string sjis;
  if (text != nullptr) {
    std::size_t length = strnlen(text, CaptionCapacity + 1);
    std::size_t kept = 0;
    while (kept < length) {
      auto lead = static_cast<unsigned char>(text[kept]);
      std::size_t width =
          ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) ? 2 : 1;
      if (kept + width > CaptionCapacity || kept + width > length) break;
      kept += width;
    }
    sjis.assign(text, kept);
  }
  settings.captionUtf8 = SjisToUtf8(sjis);
  if (kit.window != nullptr) SDL_SetWindowTitle(kit.window, settings.captionUtf8.c_str());
  return 0;
}

int ShowMouseCursor(int flag) {
  if (kit.started) SDL_ShowCursor(flag == 1 ? SDL_ENABLE : SDL_DISABLE);
  return 0;
}
