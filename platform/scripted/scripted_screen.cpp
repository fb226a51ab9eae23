// The scripted kit's pictures and drawing: handles are counted, nothing is drawn.
#include <algorithm>
#include <cstring>

#include "kit.h"
#include "scripted_session.h"

namespace {

bool GraphAlive(int graph) {
  const std::vector<bool>& alive = Session().graphAlive;
  return graph >= 0 && static_cast<std::size_t>(graph) < alive.size() &&
         alive[static_cast<std::size_t>(graph)];
}

}  // namespace

bool IsMissingFile(const char* sjisPath) {
  if (sjisPath == nullptr) return true;
  const std::vector<std::string>& missing = Session().script.missing;
  // The script lists UTF-8 names while the game passes Shift-JIS, so the path is converted
  // (through the session's cache) and must equal a listed name byte for byte.
  return std::find(missing.begin(), missing.end(), Utf8Of(sjisPath)) != missing.end();
}

int ReadImageToGraph(const char* path) {
  ScriptedSession& s = Session();
  TraceBegin("ReadImageToGraph");
  TraceText(path);
  // Like the real kit, the request itself is refused at the limit, before the file is looked at.
  if (s.liveGraphs >= MaxLiveGraphs)
    EndRunFatally("グラフィックの数が許容量を越えました終了します");
  if (IsMissingFile(path)) return TraceEnd(-1);
  // A handle is the table's length before the push, so handles count up from 0 and a released one
  // is never handed out again; ShutDownLibrary marks entries dead without shrinking the table.
  int graph = static_cast<int>(s.graphAlive.size());
  s.graphAlive.push_back(true);
  // The peak is raised only here, since a release can never lift it.
  s.peakGraphs = std::max(s.peakGraphs, ++s.liveGraphs);
  return TraceEnd(graph);
}

int ReleaseGraph(int graph) {
  ScriptedSession& s = Session();
  TraceBegin("ReleaseGraph");
  TraceInt(graph);
  // A handle that is negative, never made or already released answers -1 and leaves the counts
  // alone, so a double release cannot drive liveGraphs down twice.
  if (!GraphAlive(graph)) return TraceEnd(-1);
  s.graphAlive[static_cast<std::size_t>(graph)] = false;
  --s.liveGraphs;
  return TraceEnd(0);
}

int SelectDrawTarget(int target) {
  TraceBegin("SelectDrawTarget");
  TraceInt(target);
  // Nothing about the chosen target is kept; the answer only says whether it could be drawn on.
  bool known = target == BackScreen || target == FrontScreen || GraphAlive(target);
  return TraceEnd(known ? 0 : -1);
}

ScreenColor PackScreenColor(int r, int g, int b) {
  TraceBegin("PackScreenColor");
  TraceInt(r);
  TraceInt(g);
  TraceInt(b);
  // A 32-bit screen without alpha: the bits of no channel are set.
  ScreenColor color = 0xFF000000u | (static_cast<ScreenColor>(r & 0xFF) << 16) |
                      (static_cast<ScreenColor>(g & 0xFF) << 8) |
                      static_cast<ScreenColor>(b & 0xFF);
  // For example (255, 128, 0) packs to 0xFFFF8000, and a red of 256 wraps to 0 through the mask.
  return TraceEndColor(color);
}

int PaintBox(int x1, int y1, int x2, int y2, ScreenColor color, int fill) {
  TraceBegin("PaintBox");
  TraceInt(x1);
  TraceInt(y1);
  TraceInt(x2);
  TraceInt(y2);
  TraceColor(color);
  TraceInt(fill);
  // The answer is 0 whatever the draw target or box; only the call itself is recorded.
  return TraceEnd(0);
}

int BlitGraph(int x, int y, int graph, int trans) {
  TraceBegin("BlitGraph");
  TraceInt(x);
  TraceInt(y);
  TraceInt(graph);
  TraceInt(trans);
  // Only the handle's liveness decides the result; position and transparency are traced but never
  // checked.
  return TraceEnd(GraphAlive(graph) ? 0 : -1);
}

int BlitGraphPart(int x, int y, int srcX, int srcY, int w, int h, int graph, int trans,
                  int mirror) {
  TraceBegin("BlitGraphPart");
  TraceInt(x);
  TraceInt(y);
  TraceInt(srcX);
  TraceInt(srcY);
  TraceInt(w);
  TraceInt(h);
  TraceInt(graph);
  TraceInt(trans);
  TraceInt(mirror);
  return TraceEnd(GraphAlive(graph) ? 0 : -1);
}

int PaintText(int x, int y, const char* text, ScreenColor color, ScreenColor edgeColor) {
  TraceBegin("PaintText");
  TraceInt(x);
  TraceInt(y);
  TraceText(text);
  TraceColor(color);
  TraceInt(edgeColor);
  // The answer is 0 for any text, a null one included, which TraceText records as null.
  return TraceEnd(0);
}

int PresentBackScreen() {
  ScriptedSession& s = Session();
  TraceBegin("PresentBackScreen");
  // The trace line carries the count before this present; then the count moves on and the
  // directives for the new count apply, so input at `at 1` is seen by the game right after its
  // first present returns.
  TraceEnd(0);
  ++s.time;
  CatchUpWithScript();
  return 0;
}
