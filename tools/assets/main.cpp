// make-assets OUTDIR: paints and synthesises the game's pictures and sounds into OUTDIR.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "encoders.h"
#include "sounds.h"
#include "sprites.h"

namespace {

using PictureWriter = std::function<bool(const std::string&, const Canvas&)>;

struct PictureFile {
  const char* name;  // UTF-8; the game asks for the same names in Shift-JIS
  Canvas (*make)();
  PictureWriter write;
};

struct SoundFile {
  const char* name;
  Sound (*make)();
  bool (*write)(const std::string&, const Sound&);
};

// The pictures go out in several formats, so that every start of the game exercises several
// readers. The field is drawn opaque, so it alone may go lossy: no key green to keep exact.
bool WriteFieldJpeg(const std::string& path, const Canvas& picture) {
  return WriteJpeg(path, picture, 90);
}

// The music is the one large file; Vorbis keeps it small, and its exact length keeps the loop.
bool WriteMusicOgg(const std::string& path, const Sound& sound) {
  return WriteOggVorbis(path, sound, 0.4f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-assets OUTDIR\n");
    return 2;
  }
  const std::filesystem::path outDir = argv[1];
  std::error_code error;
  std::filesystem::create_directories(outDir, error);
  if (error) {
    std::fprintf(stderr, "make-assets: cannot make %s: %s\n", argv[1], error.message().c_str());
    return 1;
  }
  const PictureFile pictures[] = {
      {"フィールド00.gf", MakeField, WriteFieldJpeg},
      {"タイトル.gf", MakeTitle, WritePng},
      {"フェアリー.gf", MakeFairySheet, WritePng},
      {"ハンマー.gf", MakeHammerSheet, WritePng},
      {"メガハンマー.gf", MakeLargeHammerSheet, WritePng},
      {"ミニハンマー.gf", MakeStockIcon, WritePng},
      {"豚歩き.gf", MakeWalkingPigSheet, WriteRawBgra8},
      {"豚食う.gf", MakeEatingPigSheet, WriteDds32},
      {"豚飛び.gf", MakeFlyingPigSheet, WriteTga32Rle},
      {"チーズ.gf", MakeCheeseSheet, WriteBmp24},
      {"RANK.gf", MakeRankSheet, WritePng},
  };
  const SoundFile sounds[] = {
      {"sword1.sf", MakeSwingSound, WriteWav},
      {"buhii.sf", MakeSquealSound, WriteWav},
      {"BGM.mf", MakeMusic, WriteMusicOgg},
  };
  int failures = 0;
  for (const PictureFile& file : pictures) {
    std::string path = (outDir / file.name).string();
    if (!file.write(path, file.make())) {
      std::fprintf(stderr, "make-assets: cannot write %s\n", path.c_str());
      ++failures;
    }
  }
  for (const SoundFile& file : sounds) {
    std::string path = (outDir / file.name).string();
    if (!file.write(path, file.make())) {
      std::fprintf(stderr, "make-assets: cannot write %s\n", path.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
