// libFuzzer target: every picture reader over the input, read as far as its structure reaches and
// read whole, which must agree; then the file loader over a picture and its "_a" companion,
// split at a marker line in the input.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "picture.h"
#include "picture_reader.h"

namespace {

const char Marker[] = "\n_a_\n";

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

// A plain array, so that it still stands when the clean-up at exit runs.
char folder[64] = "";

void RemoveFolder() {
  unlink((std::string(folder) + "/pic.gf").c_str());
  unlink((std::string(folder) + "/pic_a.gf").c_str());
  rmdir(folder);
}

std::string Folder() {
  if (folder[0] == '\0') {
    std::strcpy(folder, "/tmp/hoofstorm-fuzz-XXXXXX");
    if (mkdtemp(folder) == nullptr) std::abort();
    std::atexit(RemoveFolder);
  }
  return folder;
}

// The readers in order, each over the whole input: what reading only as far as a format's
// structure reaches must agree with.
bool DecodeWhole(const std::uint8_t* data, std::size_t size, Picture& picture) {
  for (const PictureReader* reader = PictureReaders; reader->decode != nullptr; ++reader) {
    picture = Picture();
    if (reader->decode(data, size, picture)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Legitimately large pictures would only measure the memory limit; faults show at any size.
  PicturePixelCap() = 2048 * 2048;

  Picture picture;
  bool accepted = DecodePicture(data, size, picture);
  if (accepted &&
      picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height) {
    std::abort();
  }
  Picture whole;
  bool wholeAccepted = DecodeWhole(data, size, whole);
  bool samePicture = whole.width == picture.width && whole.height == picture.height &&
                     whole.hasAlpha == picture.hasAlpha && whole.pixels == picture.pixels;
  if (wholeAccepted != accepted || (accepted && !samePicture)) {
    std::fprintf(stderr, "read to its structure's end %s, read whole %s%s\n",
                 accepted ? "accepted" : "refused", wholeAccepted ? "accepted" : "refused",
                 accepted && wholeAccepted ? ", pictures differ" : "");
    std::abort();
  }

  const std::uint8_t* end = data + size;
  const std::uint8_t* split =
      std::search(data, end, Marker, Marker + sizeof Marker - 1,
                  [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
  std::string path = Folder() + "/pic.gf";
  std::string companion = Folder() + "/pic_a.gf";
  WriteFile(path, data, static_cast<std::size_t>(split - data));
  if (split != end) {
    const std::uint8_t* rest = split + sizeof Marker - 1;
    WriteFile(companion, rest, static_cast<std::size_t>(end - rest));
  } else {
    unlink(companion.c_str());
  }
  std::shared_ptr<const Picture> loaded;
  PictureLoad result = LoadPictureFile(path.c_str(), loaded);
  if ((result == PictureLoad::Ok) != (loaded != nullptr)) std::abort();
  return 0;
}
