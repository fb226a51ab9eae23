// Loading picture files: the "_a" companion, Shift-JIS names, failures and the decode cache.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "picture_fixtures.h"
#include "resident_memory.h"
#include "sjis.h"

namespace {

// Overwrites the file's bytes where they are and puts its modification time back: the same
// inode, size and time, so that only the contents tell it from what was there.
void ReplaceKeepingStamps(const std::string& utf8Path, const Bytes& bytes) {
  struct stat before;
  ASSERT_EQ(0, stat(utf8Path.c_str(), &before));
  ASSERT_EQ(static_cast<std::size_t>(before.st_size), bytes.size());
  int fd = open(utf8Path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(static_cast<ssize_t>(bytes.size()), pwrite(fd, bytes.data(), bytes.size(), 0));
  close(fd);
  struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
  ASSERT_EQ(0, utimensat(AT_FDCWD, utf8Path.c_str(), times, 0));
}

// The address space this process takes in kilobytes (VmSize); -1 when unreadable.
long AddressSpaceKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, 7, "VmSize:") == 0) return std::stol(line.substr(7));
  }
  return -1;
}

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

// A FIFO, a device, a socket or a folder under the picture's name is no picture and under the
// companion's no companion; none may hold the load. Each load runs on a thread with a bounded
// wait, and a load stuck in a FIFO's open is let go by opening its other end, so that a
// regression fails here instead of hanging the test.
TEST(PictureFile, AnythingButARegularFileIsRefusedWithoutWaiting) {
  TempFolder folder;
  auto fifo = [&](const std::string& name) {
    ASSERT_EQ(0, mkfifo(folder.Utf8(name).c_str(), 0644));
  };
  auto device = [&](const std::string& name) {
    std::filesystem::create_symlink("/dev/zero", folder.Utf8(name));
  };
  std::vector<int> sockets;
  auto socket = [&](const std::string& name) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockets.push_back(fd);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::string path = folder.Utf8(name);
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
  };
  auto directory = [&](const std::string& name) {
    std::filesystem::create_directory(folder.Utf8(name));
  };
  struct Kind {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  const Kind kinds[] = {
      {"FIFO", fifo}, {"/dev/zero", device}, {"socket", socket}, {"folder", directory}};
  for (const Kind& kind : kinds) {
    std::string picture = std::string("pic-") + std::to_string(&kind - kinds) + ".gf";
    std::string owner = std::string("own-") + std::to_string(&kind - kinds) + ".gf";
    kind.make(picture);
    folder.Write(owner, OpaquePicture());
    kind.make(CompanionPath(owner));
    struct Load {
      std::string name;
      PictureLoad result;
      Expected expected;
    };
    const Load loads[] = {
        {picture, PictureLoad::CannotOpen, Refused()},
        {owner, PictureLoad::Ok, Pixels(2, 1, false, {0xFF00FF00, 0xFF400000})},
    };
    for (const Load& load : loads) {
      std::string path = folder.Sjis(load.name);
      auto done = std::async(std::launch::async, [path] {
        std::shared_ptr<const Picture> got;
        PictureLoad result = LoadPictureFile(path.c_str(), got);
        return std::make_pair(result, got);
      });
      if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << kind.name << ": loading " << load.name << " still waits";
        for (const std::string& name : {load.name, CompanionPath(load.name)}) {
          int writer = open(folder.Utf8(name).c_str(), O_WRONLY | O_NONBLOCK);
          if (writer >= 0) close(writer);
        }
      }
      auto got = done.get();
      std::string want = std::string(LoadName(load.result)) + " " + Describe(load.expected);
      std::string have = std::string(LoadName(got.first)) + " " +
                         (got.second ? Describe(true, *got.second) : Describe(false, Picture()));
      EXPECT_EQ(want, have) << kind.name << " loading " << load.name;
    }
  }
  for (int fd : sockets) close(fd);
}

// A FIFO is only looked at, never opened: an open for reading would release a program that is
// waiting to write into it (and then find no reader). Here a writer waits in its open, as the
// picture and as the companion; it still waits after both loads, until the test itself opens
// the FIFO to let it go.
TEST(PictureFile, AFifoIsNotOpenedSoAWaitingWriterStaysWaiting) {
  TempFolder folder;
  folder.Write("pig.gf", OpaquePicture());
  for (const char* name : {"fifo.gf", "pig_a.gf"}) {
    std::string path = folder.Utf8(name);
    ASSERT_EQ(0, mkfifo(path.c_str(), 0644));
    auto writer = std::async(std::launch::async, [path] {
      int fd = open(path.c_str(), O_WRONLY);
      if (fd >= 0) close(fd);
      return fd >= 0;
    });
    std::shared_ptr<const Picture> picture;
    EXPECT_EQ(PictureLoad::CannotOpen, LoadPictureFile(folder.Sjis("fifo.gf").c_str(), picture));
    EXPECT_EQ(PictureLoad::Ok, LoadPictureFile(folder.Sjis("pig.gf").c_str(), picture));
    EXPECT_EQ(std::future_status::timeout, writer.wait_for(std::chrono::milliseconds(300)))
        << name << ": the writer was let go";
    int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(writer.get());
    close(reader);
  }
}

// Files over the cap are refused from their size, before a byte is reserved or read; the
// sparse giants here would otherwise cost their whole size in memory, or throw.
TEST(PictureFile, FilesOverTheSizeCapAreRefusedUnread) {
  TempFolder folder;
  MakeSparse(folder.Utf8("huge.gf"), off_t{100} << 30);
  MakeSparse(folder.Utf8("big.gf"), off_t{3} << 30);
  MakeSparse(folder.Utf8("over.gf"), MaxPictureFileBytes + 1);
  folder.Write("pig.gf", OpaquePicture());
  MakeSparse(folder.Utf8("pig_a.gf"), off_t{100} << 30);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::shared_ptr<const Picture> picture;
        for (const char* name : {"huge.gf", "big.gf", "over.gf"}) {
          if (LoadPictureFile(folder.Sjis(name).c_str(), picture) != PictureLoad::NoReader) {
            std::fprintf(stderr, "%s not refused\n", name);
            std::_Exit(1);
          }
        }
        // The companion over the cap counts as missing.
        if (LoadPictureFile(folder.Sjis("pig.gf").c_str(), picture) != PictureLoad::Ok ||
            picture->hasAlpha) {
          std::fprintf(stderr, "pig.gf not read without its companion\n");
          std::_Exit(1);
        }
        std::_Exit(PeakMemoryWithinBudget("loading") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Under the cap, a file whose ends no reader could take is refused after a look at both ends:
// read whole, this 2 GiB sparse file of zeros would cost 2 GiB of memory and seconds of reading.
TEST(PictureFile, LargeFilesThatNoReaderCouldTakeAreRefusedUnread) {
  TempFolder folder;
  MakeSparse(folder.Utf8("zeros.gf"), off_t{2} << 30);
  ASSERT_LT(off_t{2} << 30, MaxPictureFileBytes);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::shared_ptr<const Picture> picture;
        if (LoadPictureFile(folder.Sjis("zeros.gf").c_str(), picture) != PictureLoad::NoReader) {
          std::_Exit(1);
        }
        std::_Exit(PeakMemoryWithinBudget("loading") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// However memory runs out while a picture loads, the load gives a failure, not an exception:
// here the address space is capped a little above what the process uses, and the picture, a
// valid 4096 x 4096 raw BGRA file, needs 64 MiB for its bytes and as much again for its pixels.
TEST(PictureFile, RunningOutOfMemoryGivesAFailure) {
  if (!MemoryIsMeasurable) GTEST_SKIP() << "AddressSanitizer reserves the address space itself";
  TempFolder folder;
  Bytes header = RawBgraHeader(0x08080808u, 4096, 4096);
  folder.Write("pig.gf", header);
  MakeSparse(folder.Utf8("pig.gf"), 16 + off_t{4096} * 4096 * 4);
  {
    int fd = open(folder.Utf8("pig.gf").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(16, pwrite(fd, header.data(), header.size(), 0));
    close(fd);
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::string path = folder.Sjis("pig.gf");
        long sizeKb = AddressSpaceKb();
        rlimit limit = {};
        limit.rlim_cur = limit.rlim_max = (static_cast<rlim_t>(sizeKb) << 10) + (rlim_t{32} << 20);
        if (sizeKb < 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
        std::shared_ptr<const Picture> picture;
        std::_Exit(LoadPictureFile(path.c_str(), picture) == PictureLoad::NoReader && !picture ? 0
                                                                                               : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// libpng and TurboJPEG report a failed allocation as they report a bad file; taken for one, the
// failure would be remembered and the picture stay -1 once memory is back. In each case the
// address space is capped so that the picture's pixels fit and what the library allocates next
// does not, then let grow again. A 4096 x 4096 progressive JPEG needs 64 MiB for its pixels and,
// being progressive, 96 MiB more inside TurboJPEG for its coefficients; a PNG a million pixels
// wide needs 4 MB for its pixels and two rows of 4 MB inside libpng.
TEST(PictureFile, RunningOutOfMemoryInADecoderIsNotRemembered) {
  if (!MemoryIsMeasurable) GTEST_SKIP() << "AddressSanitizer reserves the address space itself";
  struct Case {
    const char* name;
    Bytes file;
    int width, height;
    rlim_t headroom;  // above the address space in use
    std::uint32_t firstPixel;
  };
  const int side = 4096, wide = 1000000;
  JpegLayout progressive;
  progressive.progressive = true;
  Bytes row(std::size_t{wide} * 4);
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i % 251);
  // A flat mid grey keeps its level through YCbCr and back.
  const Case cases[] = {
      {"progressive JPEG",
       MakeJpeg(side, side, 3, Bytes(std::size_t{side} * side * 3, 0x80), progressive), side, side,
       rlim_t{80} << 20, 0xFF808080u},
      {"wide PNG", MakePng(wide, 1, 4, row), wide, 1, rlim_t{6} << 20, 0x03000102u},
  };
  TempFolder folder;
  for (const Case& c : cases) folder.Write(c.name, c.file);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        for (const Case& c : cases) {
          std::string path = folder.Sjis(c.name);
          malloc_trim(0);
          long sizeKb = AddressSpaceKb();
          rlimit before = {};
          if (sizeKb < 0 || getrlimit(RLIMIT_AS, &before) != 0) std::_Exit(2);
          rlimit capped = before;
          capped.rlim_cur = (static_cast<rlim_t>(sizeKb) << 10) + c.headroom;
          if (setrlimit(RLIMIT_AS, &capped) != 0) std::_Exit(2);
          std::shared_ptr<const Picture> picture;
          if (LoadPictureFile(path.c_str(), picture) != PictureLoad::NoReader || picture) {
            std::fprintf(stderr, "%s: loaded under the cap\n", c.name);
            std::_Exit(1);
          }
          if (setrlimit(RLIMIT_AS, &before) != 0) std::_Exit(2);
          PictureLoad again = LoadPictureFile(path.c_str(), picture);
          if (again != PictureLoad::Ok || picture->width != c.width ||
              picture->height != c.height || picture->pixels[0] != c.firstPixel) {
            std::fprintf(stderr, "%s: %s once memory was back\n", c.name, LoadName(again));
            std::_Exit(1);
          }
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A failure is remembered under the same stamps as a success: after the first load, the file's
// contents are replaced by a good picture without changing its stamps, and every later load
// still fails, which shows that none decoded it again. A new modification time decodes anew.
TEST(PictureFile, AFailedDecodeIsRememberedWhileItsFilesStayTheSame) {
  TempFolder folder;
  Bytes good = OpaquePicture();
  Bytes bad = good;
  bad[0] = 'X';  // no PNG signature: no reader takes it
  folder.Write("pig.gf", bad);
  std::string path = folder.Sjis("pig.gf");
  std::shared_ptr<const Picture> picture;
  ASSERT_EQ(PictureLoad::NoReader, LoadPictureFile(path.c_str(), picture));
  ReplaceKeepingStamps(folder.Utf8("pig.gf"), good);
  for (int i = 0; i < 99; ++i) {
    ASSERT_EQ(PictureLoad::NoReader, LoadPictureFile(path.c_str(), picture)) << "load " << i + 2;
    ASSERT_EQ(nullptr, picture);
  }
  struct timespec now[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  struct stat before;
  ASSERT_EQ(0, stat(folder.Utf8("pig.gf").c_str(), &before));
  do {
    ASSERT_EQ(0, utimensat(AT_FDCWD, folder.Utf8("pig.gf").c_str(), now, 0));
    struct stat after;
    ASSERT_EQ(0, stat(folder.Utf8("pig.gf").c_str(), &after));
    if (after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
      break;
    }
  } while (true);
  ASSERT_EQ(PictureLoad::Ok, LoadPictureFile(path.c_str(), picture));
  EXPECT_EQ(0xFF00FF00u, picture->pixels[0]);

  // A companion of another size: 2 x 1 against 1 x 2, the same number of bytes.
  folder.Write("cow.gf", OpaquePicture());
  Bytes tall = RawBgraHeader(0x08080808u, 1, 2);
  Bytes wide = RawBgraHeader(0x08080808u, 2, 1);
  for (Bytes* companion : {&tall, &wide}) {
    companion->insert(companion->end(), {0, 0, 0x11, 0xFF, 0, 0, 0xEE, 0xFF});
  }
  folder.Write("cow_a.gf", tall);
  std::string cow = folder.Sjis("cow.gf");
  ASSERT_EQ(PictureLoad::CompanionSize, LoadPictureFile(cow.c_str(), picture));
  ReplaceKeepingStamps(folder.Utf8("cow_a.gf"), wide);
  EXPECT_EQ(PictureLoad::CompanionSize, LoadPictureFile(cow.c_str(), picture));
  std::filesystem::rename(folder.Utf8("cow_a.gf"), folder.Utf8("moved.gf"));
  std::filesystem::copy_file(folder.Utf8("moved.gf"), folder.Utf8("cow_a.gf"));
  ASSERT_EQ(PictureLoad::Ok, LoadPictureFile(cow.c_str(), picture));
  EXPECT_EQ(0x1100FF00u, picture->pixels[0]);
}

namespace {

// What this process has read from files so far, by the kernel's count of its read calls.
long long BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  for (std::string line; std::getline(io, line);)
    if (line.compare(0, 6, "rchar:") == 0) return std::stoll(line.substr(6));
  return -1;
}

// Starts the peak resident memory afresh from what is resident now.
bool ResetPeakMemory() {
  std::ofstream refs("/proc/self/clear_refs");
  refs << "5";
  return static_cast<bool>(refs.flush());
}

}  // namespace

// A format's signature followed by nothing, 2.3 GB of it without a block on the disk: each reader
// reads only as far as its format's structure reaches, so each file is refused after a few KiB,
// as a picture and as a companion (which then counts as missing), with no memory to speak of.
// Read whole, each cost over a gigabyte and many seconds.
TEST(PictureFile, ASignatureFollowedByNothingIsRefusedAfterAFewKilobytes) {
  Bytes tgaFooter(8, 0);
  PutText(tgaFooter, "TRUEVISION-XFILE.");
  tgaFooter.push_back(0);
  struct Case {
    const char* name;
    Bytes bytes;
    bool atTheEnd;
  };
  const Case cases[] = {
      {"BMP", {'B', 'M'}, false},
      {"JPEG", {0xFF, 0xD8, 0xFF}, false},
      {"PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, false},
      {"raw BGRA", {'B', 'G', 'R', 'A'}, false},
      {"TGA footer", tgaFooter, true},
      {"DDS", {'D', 'D', 'S', ' '}, false},
  };
  const off_t size = 2300000000;
  ASSERT_LT(size, MaxPictureFileBytes);
  TempFolder folder;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::string n = std::to_string(i);
    for (std::string name : {"pig" + n + ".gf", "cow" + n + "_a.gf"}) {
      MakeSparse(folder.Utf8(name), size);
      int fd = open(folder.Utf8(name).c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      const Bytes& b = cases[i].bytes;
      off_t at = cases[i].atTheEnd ? size - static_cast<off_t>(b.size()) : 0;
      ASSERT_EQ(static_cast<ssize_t>(b.size()), pwrite(fd, b.data(), b.size(), at));
      close(fd);
    }
    folder.Write("cow" + n + ".gf", OpaquePicture());
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bool ok = true;
        long baseKb = ResidentKb();
        if (!ResetPeakMemory() || baseKb < 0) std::_Exit(2);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
          std::string n = std::to_string(i);
          std::shared_ptr<const Picture> picture;
          long long before = BytesReadSoFar();
          auto start = std::chrono::steady_clock::now();
          PictureLoad alone = LoadPictureFile(folder.Sjis("pig" + n + ".gf").c_str(), picture);
          PictureLoad beside = LoadPictureFile(folder.Sjis("cow" + n + ".gf").c_str(), picture);
          double seconds =
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          long long read = BytesReadSoFar() - before;
          std::fprintf(stderr, "%s: read %lld bytes in %.3f s\n", cases[i].name, read, seconds);
          if (alone != PictureLoad::NoReader || beside != PictureLoad::Ok || picture->hasAlpha) {
            std::fprintf(stderr, "%s: want NoReader alone and Ok beside, got %s and %s\n",
                         cases[i].name, LoadName(alone), LoadName(beside));
            ok = false;
          }
          if (read < 0 || read > (1 << 20)) {
            std::fprintf(stderr, "%s: read %lld bytes, want at most 1 MiB\n", cases[i].name, read);
            ok = false;
          }
        }
        long grownKb = PeakResidentKb() - baseKb;
        if (MemoryIsMeasurable && grownKb > 64 * 1024) {
          std::fprintf(stderr, "peak resident memory grew by %ld kB\n", grownKb);
          ok = false;
        }
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Every set-up loads the pictures anew once the last game's graphics are gone; a companion that
// no reader takes is remembered with the picture, so it is not read again at each set-up. After
// the first load its contents turn into a good companion with the same stamps: the next two
// set-ups still make the picture without it, which shows none read it. A new time reads it.
TEST(PictureFile, ACompanionNoReaderTakesIsReadOncePerChangeOfTheFiles) {
  TempFolder folder;
  folder.Write("pig.gf", OpaquePicture());
  Bytes good = GreyCompanion();
  Bytes bad = good;
  bad[0] = 'X';
  folder.Write("pig_a.gf", bad);
  std::string path = folder.Sjis("pig.gf");
  for (int setUp = 1; setUp <= 3; ++setUp) {
    std::shared_ptr<const Picture> picture;
    ASSERT_EQ(PictureLoad::Ok, LoadPictureFile(path.c_str(), picture)) << "set-up " << setUp;
    EXPECT_FALSE(picture->hasAlpha) << "set-up " << setUp;
    if (setUp == 1) ReplaceKeepingStamps(folder.Utf8("pig_a.gf"), good);
  }
  struct stat before;
  ASSERT_EQ(0, stat(folder.Utf8("pig_a.gf").c_str(), &before));
  struct timespec later[2] = {{0, UTIME_OMIT}, before.st_mtim};
  later[1].tv_sec += 1;
  ASSERT_EQ(0, utimensat(AT_FDCWD, folder.Utf8("pig_a.gf").c_str(), later, 0));
  std::shared_ptr<const Picture> picture;
  ASSERT_EQ(PictureLoad::Ok, LoadPictureFile(path.c_str(), picture));
  EXPECT_EQ(0x1100FF00u, picture->pixels[0]);
}
