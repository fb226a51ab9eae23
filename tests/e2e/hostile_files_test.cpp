// The real program with one hostile data file in its folder: it reaches the title all the same.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

#include "game_driver.h"

namespace {

std::string Le16(unsigned value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
}
std::string Le32(std::uint32_t value) { return Le16(value & 0xFFFF) + Le16(value >> 16); }

// 62 bytes: a 16384 x 16384 RLE8 BMP with one palette entry and two runs of two pixels, then
// nothing: no end of line, no end of bitmap.
std::string RunOutRleBomb() {
  std::string info = Le32(40) + Le32(16384) + Le32(16384) + Le16(1) + Le16(8) + Le32(1) + Le32(4) +
                     Le32(0) + Le32(0) + Le32(1) + Le32(0);
  std::string palette = Le32(0x00FF8040);
  std::string runs("\x02\x00\x02\x00", 4);
  return "BM" + Le32(62) + Le32(0) + Le32(14 + 40 + 4) + info + palette + runs;
}

long PeakResidentKbOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, 6, "VmHWM:") == 0) return std::stol(line.substr(6));
  return -1;
}

bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

// 100 GiB with no blocks on disk.
bool MakeSparseGiant(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool made = ftruncate(fd, off_t{100} << 30) == 0;
  close(fd);
  return made;
}

bool MakeRleBomb(const std::string& path) {
  std::string bytes = RunOutRleBomb();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// 2.3 GB with no blocks on disk but a format's signature at its start, or a footer at its end.
std::function<bool(const std::string&)> SignatureThenNothing(std::string signature,
                                                             bool atTheEnd = false) {
  return [signature, atTheEnd](const std::string& path) {
    const off_t size = 2300000000;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    off_t at = atTheEnd ? size - static_cast<off_t>(signature.size()) : 0;
    bool made = ftruncate(fd, size) == 0 && pwrite(fd, signature.data(), signature.size(), at) ==
                                                static_cast<ssize_t>(signature.size());
    close(fd);
    return made;
  };
}

const std::string TgaFooter = std::string(8, '\0') + "TRUEVISION-XFILE." + std::string(1, '\0');

struct HostileCase {
  const char* name;  // the test's name
  const char* file;  // put in place of (or beside) the game's own, UTF-8
  std::function<bool(const std::string&)> make;
  // Whether the kit log names the file. A companion that is no regular file counts as a
  // missing companion, and the kit does not log a missing companion: the picture loads.
  bool logged = true;
};

const HostileCase Cases[] = {
    {"FifoAsAPicture", "豚歩き.gf", MakeFifo},
    {"FifoAsAPicturesAlphaCompanion", "豚歩き_a.gf", MakeFifo, false},
    {"SparseGiantAsAPicture", "RANK.gf", MakeSparseGiant},
    {"RunOutRleBombAsAPicture", "豚歩き.gf", MakeRleBomb},
    {"FifoAsASound", "buhii.sf", MakeFifo},
    {"BmpSignatureThenNothingAsAPicture", "RANK.gf", SignatureThenNothing("BM")},
    {"BmpSignatureThenNothingAsACompanion", "RANK_a.gf", SignatureThenNothing("BM"), false},
    {"PngSignatureThenNothing", "タイトル.gf", SignatureThenNothing("\x89PNG\r\n\x1A\n")},
    {"JpegSignatureThenNothing", "チーズ.gf", SignatureThenNothing("\xFF\xD8\xFF")},
    {"NothingThenATgaFooter", "フェアリー.gf", SignatureThenNothing(TgaFooter, true)},
    {"DdsSignatureThenNothing", "ハンマー.gf", SignatureThenNothing("DDS ")},
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostileFile : public E2eTest, public ::testing::WithParamInterface<HostileCase> {};

// Reaches the title within the harness's bound (a hang fails there and the game is killed),
// quits with 0 on Escape, and the kit log names the file (where the kit logs it at all).
TEST_P(HostileFile, TitleWithinTheBoundThenEscapeQuitsAndTheLogNamesIt) {
  const HostileCase& c = GetParam();
  GameRun run;
  ASSERT_TRUE(PrepareStartFolder(run));
  std::string path = run.startFolder + "/" + c.file;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  ASSERT_TRUE(c.make(path)) << path;

  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(StartGame(server, run));
  bool titlePicture = std::string(c.file) != "タイトル.gf";
  Window window = WaitForTitleScreen(server, run, std::string("hostile-") + c.name, titlePicture);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_NE(window, 0u) << "no title after " << seconds << " s";
  std::printf("%s: title after %.2f s\n", c.name, seconds);
  RecordProperty("seconds_to_title", std::to_string(seconds));
  // The set-up is over once the title shows, so its peak is the game's peak so far; a file read
  // whole would show here at its size.
  long peakKb = PeakResidentKbOf(run.process.pid);
  std::printf("%s: peak resident %ld kB\n", c.name, peakKb);
  EXPECT_GT(peakKb, 0);
  EXPECT_LT(peakKb, 300 * 1024) << "kB";

  PressEscape(server);
  ExpectExitCode(run, 0);
  std::string log = ReadWholeFile(run.startFolder + "/AppLog.txt");
  EXPECT_EQ(log.find(c.file) != std::string::npos, c.logged) << "AppLog.txt:\n" << log;
}

INSTANTIATE_TEST_SUITE_P(E2e, HostileFile, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
