// Loading picture files: the "_a" companion, Shift-JIS names, failures and the decode cache.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "picture_fixtures.h"
#include "sjis.h"

namespace {

// A fresh folder per test, removed afterwards; names inside are UTF-8 on disk.
struct TempFolder {
  std::string path;
  TempFolder() {
    char pattern[] = "/tmp/hoofstorm-pictures-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::string Utf8(const std::string& name) const { return path + "/" + name; }
  std::string Sjis(const std::string& name) const { return Utf8ToSjis(Utf8(name)); }
  void Write(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(Utf8(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
};

const char* LoadName(PictureLoad load) {
  switch (load) {
    case PictureLoad::Ok:
      return "Ok";
    case PictureLoad::CannotOpen:
      return "CannotOpen";
    case PictureLoad::NoReader:
      return "NoReader";
    case PictureLoad::CompanionSize:
      return "CompanionSize";
  }
  return "?";
}

// Two opaque pixels: pure green and a dark red.
Bytes OpaquePicture() { return MakePng(2, 1, 3, {0x00, 0xFF, 0x00, 0x40, 0x00, 0x00}); }
Bytes GreyCompanion() { return MakePng(2, 1, 1, {0x11, 0xEE}); }

struct FileCase {
  const char* name;
  std::vector<std::pair<std::string, Bytes>> files;
  std::string load;
  PictureLoad result;
  Expected expected;
};

void RunFileCase(const FileCase& c) {
  TempFolder folder;
  for (const auto& file : c.files) folder.Write(file.first, file.second);
  std::shared_ptr<const Picture> picture;
  PictureLoad result = LoadPictureFile(folder.Sjis(c.load).c_str(), picture);
  std::string want = std::string(LoadName(c.result)) + " " + Describe(c.expected);
  std::string got = std::string(LoadName(result)) + " " +
                    (picture ? Describe(true, *picture) : Describe(false, Picture()));
  EXPECT_EQ(want, got) << "case: " << c.name << " loading " << c.load;
}

}  // namespace

TEST(CompanionName, PutsUnderscoreABeforeTheLastFullStop) {
  struct Case {
    std::string path, expected;
  };
  const Case cases[] = {
      {"pig.gf", "pig_a.gf"},
      {"pig", "pig_a"},
      {"a.b.gf", "a.b_a.gf"},
      {".gf", "_a.gf"},
      {"pig.", "pig_a."},
      // The last full stop of the whole path, also when it lies in a folder's name.
      {"dir.v2/pig", "dir_a.v2/pig"},
      {Utf8ToSjis("豚歩き.gf"), Utf8ToSjis("豚歩き_a.gf")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, CompanionPath(c.path)) << "path: " << c.path;
  }
}

TEST(PictureFile, AppliesTheCompanionRules) {
  Bytes ownAlpha = MakePng(2, 1, 4, {0x00, 0xFF, 0x00, 0x30, 0x40, 0x00, 0x00, 0x50});
  Bytes otherSize = MakePng(1, 1, 1, {0x11});
  const FileCase cases[] = {
      {"missing picture", {}, "pig.gf", PictureLoad::CannotOpen, Refused()},
      {"no reader", {{"pig.gf", Bytes(40, 0x42)}}, "pig.gf", PictureLoad::NoReader, Refused()},
      {"empty file", {{"pig.gf", {}}}, "pig.gf", PictureLoad::NoReader, Refused()},
      {"picture alone stays opaque",
       {{"pig.gf", OpaquePicture()}},
       "pig.gf",
       PictureLoad::Ok,
       Pixels(2, 1, false, {0xFF00FF00, 0xFF400000})},
      {"grey companion gives alpha",
       {{"pig.gf", OpaquePicture()}, {"pig_a.gf", GreyCompanion()}},
       "pig.gf",
       PictureLoad::Ok,
       Pixels(2, 1, true, {0x1100FF00, 0xEE400000})},
      {"colour companion's red channel gives alpha",
       {{"pig.gf", OpaquePicture()},
        {"pig_a.gf", MakePng(2, 1, 3, {0x21, 0x99, 0x99, 0xDE, 0x00, 0x00})}},
       "pig.gf",
       PictureLoad::Ok,
       Pixels(2, 1, true, {0x2100FF00, 0xDE400000})},
      {"no full stop: companion at the end",
       {{"pig", OpaquePicture()}, {"pig_a", GreyCompanion()}},
       "pig",
       PictureLoad::Ok,
       Pixels(2, 1, true, {0x1100FF00, 0xEE400000})},
      {"several full stops: only the last counts",
       {{"a.b.gf", OpaquePicture()}, {"a.b_a.gf", GreyCompanion()}, {"a_a.b.gf", otherSize}},
       "a.b.gf",
       PictureLoad::Ok,
       Pixels(2, 1, true, {0x1100FF00, 0xEE400000})},
      {"companion of another size",
       {{"pig.gf", OpaquePicture()}, {"pig_a.gf", otherSize}},
       "pig.gf",
       PictureLoad::CompanionSize,
       Refused()},
      {"picture's own alpha wins",
       {{"pig.gf", ownAlpha}, {"pig_a.gf", GreyCompanion()}},
       "pig.gf",
       PictureLoad::Ok,
       Pixels(2, 1, true, {0x3000FF00, 0x50400000})},
      {"own alpha, companion of another size",
       {{"pig.gf", ownAlpha}, {"pig_a.gf", otherSize}},
       "pig.gf",
       PictureLoad::CompanionSize,
       Refused()},
      {"unreadable companion ignored",
       {{"pig.gf", OpaquePicture()}, {"pig_a.gf", Bytes(30, 0x42)}},
       "pig.gf",
       PictureLoad::Ok,
       Pixels(2, 1, false, {0xFF00FF00, 0xFF400000})},
      {"empty companion ignored",
       {{"pig.gf", OpaquePicture()}, {"pig_a.gf", {}}},
       "pig.gf",
       PictureLoad::Ok,
       Pixels(2, 1, false, {0xFF00FF00, 0xFF400000})},
      {"Japanese names in Shift-JIS",
       {{"豚歩き.gf", OpaquePicture()}, {"豚歩き_a.gf", GreyCompanion()}},
       "豚歩き.gf",
       PictureLoad::Ok,
       Pixels(2, 1, true, {0x1100FF00, 0xEE400000})},
  };
  for (const FileCase& c : cases) RunFileCase(c);
}

TEST(PictureFile, FolderIsNotAPicture) {
  TempFolder folder;
  std::filesystem::create_directory(folder.Utf8("pig.gf"));
  std::shared_ptr<const Picture> picture;
  EXPECT_EQ(PictureLoad::CannotOpen, LoadPictureFile(folder.Sjis("pig.gf").c_str(), picture));

  // A folder where the companion would be is no companion.
  folder.Write("cow.gf", OpaquePicture());
  std::filesystem::create_directory(folder.Utf8("cow_a.gf"));
  EXPECT_EQ(PictureLoad::Ok, LoadPictureFile(folder.Sjis("cow.gf").c_str(), picture));
}

TEST(PictureFile, DecodesOnceWhileAPictureLivesAndAnewWhenAFileChanges) {
  TempFolder folder;
  folder.Write("pig.gf", OpaquePicture());
  std::string path = folder.Sjis("pig.gf");
  std::shared_ptr<const Picture> first, second, third;
  ASSERT_EQ(PictureLoad::Ok, LoadPictureFile(path.c_str(), first));
  ASSERT_EQ(PictureLoad::Ok, LoadPictureFile(path.c_str(), second));
  EXPECT_EQ(first.get(), second.get()) << "a second load of an unchanged file decodes again";

  // A companion that appears makes a new picture.
  folder.Write("pig_a.gf", GreyCompanion());
  ASSERT_EQ(PictureLoad::Ok, LoadPictureFile(path.c_str(), third));
  EXPECT_NE(first.get(), third.get());
  EXPECT_EQ(0x1100FF00u, third->pixels[0]);

  // The picture replaced by another file with other pixels (a new inode, whatever the clock).
  folder.Write("new.tmp", MakePng(2, 1, 3, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}));
  std::filesystem::rename(folder.Utf8("new.tmp"), folder.Utf8("pig.gf"));
  std::shared_ptr<const Picture> fourth;
  ASSERT_EQ(PictureLoad::Ok, LoadPictureFile(path.c_str(), fourth));
  EXPECT_EQ(0x11010203u, fourth->pixels[0]);

  // Once every holder is gone the next load decodes again rather than failing.
  first.reset();
  second.reset();
  third.reset();
  fourth.reset();
  std::shared_ptr<const Picture> fifth;
  ASSERT_EQ(PictureLoad::Ok, LoadPictureFile(path.c_str(), fifth));
  EXPECT_EQ(0x11010203u, fifth->pixels[0]);

  // A failing file is not served from the cache.
  folder.Write("pig.gf", Bytes(20, 0x42));
  std::shared_ptr<const Picture> sixth;
  EXPECT_EQ(PictureLoad::NoReader, LoadPictureFile(path.c_str(), sixth));
  EXPECT_EQ(nullptr, sixth);
}
