// The graph table of the SDL kit: pictures loaded into graphics, their key colours, release.
#include <unordered_map>
#include <utility>

#include "drawing_internal.h"
#include "fatal.h"
#include "kit.h"
#include "log.h"
#include "pixels.h"

namespace {

std::unordered_map<int, Graph> graphs;
int nextHandle = 0;
std::uint32_t keyRgb = 0;  // black until SetKeyColor

void ExitWhenGraphTableFull() {
  if (static_cast<int>(graphs.size()) >= MaxLiveGraphs) {
    ExitKitFatally("グラフィックの数が許容量を越えました終了します");
  }
}

}  // namespace

int MakeGraph(std::shared_ptr<const Picture> picture) {
  ExitWhenGraphTableFull();
  int handle = nextHandle++;
  graphs[handle] = Graph{std::move(picture), keyRgb, nullptr};
  return handle;
}

Graph* FindGraph(int handle) {
  auto found = graphs.find(handle);
  return found == graphs.end() ? nullptr : &found->second;
}

int CountLiveGraphs() { return static_cast<int>(graphs.size()); }

void ReleaseAllGraphs() { graphs.clear(); }

int SetKeyColor(int r, int g, int b) {
  keyRgb = PackArgb(r, g, b) & 0x00FFFFFFu;
  return 0;
}

int LoadGraphFile(const char* path) {
  if (path == nullptr) return -1;
  // A request beyond the limit is fatal before the file is read: a picture that could get no
  // handle is never decoded.
  ExitWhenGraphTableFull();
  std::shared_ptr<const Picture> picture;
  switch (LoadPictureFile(path, picture)) {
    case PictureLoad::Ok:
      return MakeGraph(std::move(picture));
    case PictureLoad::CannotOpen:
      WriteKitLogSjisPath("グラフィックファイル %s がありません", path);
      return -1;
    case PictureLoad::NoReader:
      // The kit's message ends in " \n"; the log keeps one event to a line, so the newline
      // is left to the log's own line end.
      WriteKitLogSjisPath("右記のグラフィックファイルのロードに失敗しました：%s ", path);
      return -1;
    case PictureLoad::CompanionSize:
      return -1;
  }
  return -1;
}

int ReleaseGraph(int graph) { return graphs.erase(graph) == 1 ? 0 : -1; }
