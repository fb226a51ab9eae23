// The SDL kit's draw target and draw area, and the loading and drawing operations over them.
#include <memory>

#include "drawing_internal.h"
#include "kit.h"
#include "pixels.h"
#include "sdl_kit.h"

namespace {

// The target chosen by SelectDrawTarget; for a graphic, which keeps its handle and graphPixels
// holds that graphic's own pixel copy.
struct DrawTargetState {
  int which = FrontScreen;  // FrontScreen, BackScreen or a graphic handle
  // Held here rather than looked up, so a target graphic released meanwhile stays valid memory.
  std::shared_ptr<Picture> graphPixels;
};

// Every draw call uses this until the next SelectDrawTarget or a start-up or shut-down reset; it
// begins as the front screen.
DrawTargetState current;
// The clip area handed with every draw target; SelectDrawTarget resets it only when the target's
// size changes.
PixelRect drawArea = RectAt(0, 0, ScreenWidth, ScreenHeight);

// Every value other than BackScreen, graphic handles included, gives the front surface, so callers
// test graphPixels first.
SDL_Surface* ScreenSurface(int which) {
  return which == BackScreen ? GetBackScreen() : GetFrontScreen();
}

bool SizeOfTarget(const DrawTargetState& state, int& width, int& height) {
  if (state.graphPixels != nullptr) {
    width = state.graphPixels->width;
    height = state.graphPixels->height;
    return true;
  }
  SDL_Surface* surface = ScreenSurface(state.which);
  // The screens may not exist yet, and then SelectDrawTarget fails.
  if (surface == nullptr) return false;
  width = surface->w;
  height = surface->h;
  return true;
}

// The graphic's own copy of its pixels: pictures are shared and immutable, so drawing on a
// graphic first gives it pixels no other graphic sees.
std::shared_ptr<Picture> OwnPixels(Graph& graph) {
  // Only the first draw onto a graphic copies; after that picture points at the copy, so blitting
  // the graphic shows what was drawn on it.
  if (graph.ownPixels == nullptr) {
    graph.ownPixels = std::make_shared<Picture>(*graph.picture);
    graph.picture = graph.ownPixels;
  }
  return graph.ownPixels;
}

// Looks up the graphic before the wait, as a dead handle gives -1 at once.
template <typename Draw>
int DrawWithGraph(int graph, Draw draw) {
  Graph* found = FindGraph(graph);
  // A dead handle or a stopped kit answers -1 before the wait for an active window.
  if (found == nullptr || !IsKitStarted()) return -1;
  WaitWhileInactive();
  PixelTarget target;
  if (!GetDrawTarget(target)) return -1;
  draw(target, *found);
  NoteDrawTargetChanged();
  return 0;
}

}  // namespace

bool GetDrawTarget(PixelTarget& target) {
  if (!IsKitStarted()) return false;
  if (current.graphPixels != nullptr) {
    Picture& picture = *current.graphPixels;
    // A picture's rows are packed, so its stride equals its width.
    target = {picture.pixels.data(), picture.width, picture.width, picture.height, drawArea};
    return true;
  }
  SDL_Surface* surface = ScreenSurface(current.which);
  // Pixels are written through a 32-bit pointer, so only 4-byte formats pass; pitch is in bytes,
  // hence the division by 4.
  if (surface == nullptr || surface->format->BytesPerPixel != 4) return false;
  target = {static_cast<std::uint32_t*>(surface->pixels), surface->pitch / 4, surface->w,
            surface->h, drawArea};
  return true;
}

void NoteDrawTargetChanged() {
  // Only drawing on the front screen is reported; the back screen and graphics raise no mark.
  if (current.which == FrontScreen) MarkFrontScreenDrawn();
}

void StartUpDrawing() {
  ReleaseAllGraphs();
  // Start-up drops graphics left from an earlier run and goes back to the front screen with a
  // full-screen draw area.
  current = DrawTargetState{};
  drawArea = RectAt(0, 0, ScreenWidth, ScreenHeight);
}

void ShutDownDrawing() {
  ReleaseAllGraphs();
  // Shut-down also frees the font, which the next text draw makes again.
  ReleaseDefaultFont();
  current = DrawTargetState{};
  drawArea = RectAt(0, 0, ScreenWidth, ScreenHeight);
}

int SelectDrawTarget(int target) {
  if (!IsKitStarted()) return -1;
  WaitWhileInactive();
  DrawTargetState next;
  next.which = target;
  if (target != BackScreen && target != FrontScreen) {
    Graph* graph = FindGraph(target);
    // A dead handle fails before anything changes, so the previous target and draw area stay in
    // force.
    if (graph == nullptr) return -1;
    // The graphic gets its own pixels as soon as it is selected, so drawing on it never alters
    // other graphics that share its picture.
    next.graphPixels = OwnPixels(*graph);
  }
  int newWidth = 0, newHeight = 0, oldWidth = 0, oldHeight = 0;
  if (!SizeOfTarget(next, newWidth, newHeight)) return -1;
  bool sameSize =
      SizeOfTarget(current, oldWidth, oldHeight) && oldWidth == newWidth && oldHeight == newHeight;
  // Going from the back screen to a graphic of the same size keeps a narrowed draw area, while a
  // 32×32 graphic resets it to the whole 32×32.
  if (!sameSize) drawArea = RectAt(0, 0, newWidth, newHeight);
  current = next;
  return 0;
}

int ReadImageToGraph(const char* path) {
  // Loading works before start-up; the wait for an active window applies only once the kit runs.
  if (IsKitStarted()) WaitWhileInactive();
  return LoadGraphFile(path);
}

ScreenColor PackScreenColor(int r, int g, int b) { return PackArgb(r, g, b); }

int PaintBox(int x1, int y1, int x2, int y2, ScreenColor color, int fill) {
  if (!IsKitStarted()) return -1;
  WaitWhileInactive();
  PixelTarget target;
  if (!GetDrawTarget(target)) return -1;
  PaintPixelBox(target, x1, y1, x2, y2, color, fill != 0);
  NoteDrawTargetChanged();
  return 0;
}

int BlitGraph(int x, int y, int graph, int trans) {
  return DrawWithGraph(graph, [&](const PixelTarget& target, const Graph& found) {
    BlitPicture(target, x, y, *found.picture, {trans != 0, found.keyRgb, false});
  });
}

int BlitGraphPart(int x, int y, int srcX, int srcY, int w, int h, int graph, int trans,
                  int mirror) {
  return DrawWithGraph(graph, [&](const PixelTarget& target, const Graph& found) {
    BlitPicturePart(target, x, y, srcX, srcY, w, h, *found.picture,
                    {trans != 0, found.keyRgb, mirror != 0});
  });
}

int PaintText(int x, int y, const char* text, ScreenColor color, ScreenColor) {
  if (!IsKitStarted()) return -1;
  WaitWhileInactive();
  // Null or empty text answers 0 without needing a draw target; the edge colour is never used.
  if (text == nullptr || text[0] == '\0') return 0;
  PixelTarget target;
  if (!GetDrawTarget(target)) return -1;
  int result = PaintTextOnTarget(target, x, y, text, color);
  // The front screen is marked only when the text was actually drawn.
  if (result == 0) NoteDrawTargetChanged();
  return result;
}
