// The kit's sound operations over SDL's dummy and disk audio drivers, and without a device.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "kit.h"
#include "resident_memory.h"
#include "sjis.h"
#include "sound_device.h"
#include "sound_fixtures.h"
#include "sound_internal.h"

namespace {

// A second of silence-free stereo at the device's own rate, so nothing is resampled.
std::string StereoTone(std::size_t frames) {
  std::vector<std::int16_t> samples;
  for (std::size_t i = 0; i < frames; ++i) {
    samples.push_back(static_cast<std::int16_t>(1000 + i * 7 % 20000));
    samples.push_back(static_cast<std::int16_t>(-1000 - i * 3 % 20000));
  }
  return Wave16(2, 44100, samples);
}

struct SoundKit : ::testing::Test {
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    alarm(25);  // a hung wait fails the test instead of the whole run
  }
  void TearDown() override {
    ShutDownSound();
    alarm(0);
  }
  ScratchFolder folder;
};

TEST_F(SoundKit, WithoutADeviceEveryLoadFailsAndLogs) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  StartUpSound();
  WriteFile("tone.wav", StereoTone(100));
  int before = folder.LogLines();
  EXPECT_EQ(ReadSoundFile("tone.wav"), -1);
  EXPECT_EQ(folder.LogLines(), before + 1);
  EXPECT_NE(folder.LogText().find("tone.wav"), std::string::npos) << folder.LogText();
  EXPECT_EQ(AdjustSoundVolume(8000, 0), -1);
  EXPECT_EQ(StartSound(0, PlayBackground, 1), -1);
  EXPECT_EQ(HaltSound(0), -1);
  EXPECT_EQ(ReleaseSound(0), -1);
}

TEST_F(SoundKit, HandlesCountUpAndAreNeverReused) {
  StartUpSound();
  WriteFile("tone.wav", StereoTone(100));
  int first = ReadSoundFile("tone.wav");
  int second = ReadSoundFile("tone.wav");
  ASSERT_GE(first, 0);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(ReleaseSound(first), 0);
  EXPECT_EQ(ReleaseSound(first), -1);
  int third = ReadSoundFile("tone.wav");
  EXPECT_EQ(third, second + 1);
  // A restart of the kit keeps counting.
  ShutDownSound();
  StartUpSound();
  EXPECT_EQ(StartSound(third, PlayBackground, 1), -1) << "shut-down releases every sound";
  EXPECT_EQ(ReadSoundFile("tone.wav"), third + 1);
}

TEST_F(SoundKit, DeadHandlesGiveMinusOne) {
  StartUpSound();
  WriteFile("tone.wav", StereoTone(100));
  int released = ReadSoundFile("tone.wav");
  ASSERT_GE(released, 0);
  ASSERT_EQ(ReleaseSound(released), 0);
  for (int dead : {-1, released, 12345, -2147483647 - 1}) {
    EXPECT_EQ(AdjustSoundVolume(10000, dead), -1) << dead;
    EXPECT_EQ(StartSound(dead, PlayBackground, 1), -1) << dead;
    EXPECT_EQ(HaltSound(dead), -1) << dead;
    EXPECT_EQ(ReleaseSound(dead), -1) << dead;
  }
}

TEST_F(SoundKit, LiveHandleOperationsGiveZero) {
  StartUpSound();
  WriteFile("tone.wav", StereoTone(44100));
  int sound = ReadSoundFile("tone.wav");
  ASSERT_GE(sound, 0);
  EXPECT_EQ(AdjustSoundVolume(8000, sound), 0);
  EXPECT_EQ(StartSound(sound, PlayLoop, 1), 0);
  EXPECT_TRUE(IsSoundPlaying(sound));
  EXPECT_EQ(StartSound(sound, PlayBackground, 0), 0);
  EXPECT_EQ(HaltSound(sound), 0);
  EXPECT_FALSE(IsSoundPlaying(sound));
  EXPECT_EQ(HaltSound(sound), 0);
  EXPECT_EQ(StartSound(sound, 2, 1), -1) << "unknown play type";
  EXPECT_EQ(ReleaseSound(sound), 0);
}

TEST_F(SoundKit, MissingAndHostileFilesGiveMinusOneAndOneLogLine) {
  StartUpSound();
  int before = folder.LogLines();
  EXPECT_EQ(ReadSoundFile("missing.wav"), -1);
  EXPECT_EQ(folder.LogLines(), before + 1);
  EXPECT_NE(folder.LogText().find("サウンドファイル missing.wav がありません"), std::string::npos);
  for (const NamedFile& f : HostileSoundFiles()) {
    WriteFile(f.name, f.bytes);
    int lines = folder.LogLines();
    EXPECT_EQ(ReadSoundFile(f.name.c_str()), -1) << f.name;
    EXPECT_EQ(folder.LogLines(), lines + 1) << f.name;
  }
}

// Neither a FIFO nor a device may hold the game at the open or feed it without end; the test's
// alarm turns a blocked load into a failure.
TEST_F(SoundKit, FilesThatAreNotRegularAreRefusedWithoutBlocking) {
  StartUpSound();
  ASSERT_EQ(mkdir("folder.wav", 0700), 0);
  ASSERT_EQ(mkfifo("fifo.wav", 0600), 0);
  ASSERT_EQ(mkfifo("fed-fifo.wav", 0600), 0);
  // A writer holds this one open with a whole sound waiting in it.
  int writer = open("fed-fifo.wav", O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  std::string tone = StereoTone(100);
  ASSERT_EQ(write(writer, tone.data(), tone.size()), static_cast<ssize_t>(tone.size()));
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socketPath = folder.path + "/socket.wav";
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  for (const char* name : {"folder.wav", "fifo.wav", "fed-fifo.wav", "socket.wav", "/dev/zero"}) {
    SCOPED_TRACE(name);
    int lines = folder.LogLines();
    EXPECT_EQ(ReadSoundFile(name), -1);
    EXPECT_EQ(folder.LogLines(), lines + 1);
    std::string line = std::string("右記のサウンドファイルのロードに失敗しました：") + name +
                       "（通常のファイルではありません）";
    EXPECT_NE(folder.LogText().find(line), std::string::npos) << folder.LogText();
  }
  char back[8];
  EXPECT_EQ(read(writer, back, sizeof back), static_cast<ssize_t>(sizeof back))
      << "the load read from the FIFO";
  close(writer);
  close(listener);
}

TEST_F(SoundKit, AGiantSparseFileIsRefusedByItsSizeBeforeAnyRead) {
  StartUpSound();
  for (off_t size : {(off_t{256} << 20) + 1, off_t{100} << 30}) {
    SCOPED_TRACE(size);
    {
      FILE* file = fopen("giant.wav", "w");
      ASSERT_NE(file, nullptr);
      ASSERT_EQ(ftruncate(fileno(file), size), 0);
      fclose(file);
    }
    int lines = folder.LogLines();
    EXPECT_EQ(ReadSoundFile("giant.wav"), -1);
    EXPECT_EQ(folder.LogLines(), lines + 1);
    EXPECT_NE(
        folder.LogText().find(
            "右記のサウンドファイルのロードに失敗しました：giant.wav（ファイルが大きすぎます）"),
        std::string::npos)
        << folder.LogText();
  }
}

// A set-up loads the squeal a hundred times: a file that fails to decode is read and decoded
// once, remembered under the same stamps as a success, and every load still logs its line.
TEST_F(SoundKit, AFailedDecodeIsRememberedUntilTheFileChanges) {
  StartUpSound();
  std::string good = StereoTone(100);
  std::string bad = "JUNK" + good.substr(4);  // same size, no reader takes it
  WriteFile("bad.wav", bad);
  struct stat before;
  ASSERT_EQ(stat("bad.wav", &before), 0);
  int lines = folder.LogLines();
  for (int load = 0; load < 100; ++load) EXPECT_EQ(ReadSoundFile("bad.wav"), -1) << load;
  EXPECT_EQ(folder.LogLines(), lines + 100);
  std::string line =
      "右記のサウンドファイルのロードに失敗しました：bad.wav（対応していない形式です）";
  std::string log = folder.LogText();
  std::size_t seen = 0;
  for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
    ++seen;
  }
  EXPECT_EQ(seen, 100u);

  // Good bytes under the same stamps (same file, size and time): the remembered failure stands,
  // which shows that the loads above did not read the file again.
  WriteFile("bad.wav", good);
  timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, "bad.wav", times, 0), 0);
  EXPECT_EQ(ReadSoundFile("bad.wav"), -1);
  // A new modification time is a new file: read afresh, and this time it decodes.
  times[1].tv_sec += 1;
  ASSERT_EQ(utimensat(AT_FDCWD, "bad.wav", times, 0), 0);
  EXPECT_GE(ReadSoundFile("bad.wav"), 0);
  // And failing again under yet newer stamps is remembered anew.
  WriteFile("bad.wav", bad);
  times[1].tv_sec += 1;
  ASSERT_EQ(utimensat(AT_FDCWD, "bad.wav", times, 0), 0);
  EXPECT_EQ(ReadSoundFile("bad.wav"), -1);
  WriteFile("bad.wav", good);
  ASSERT_EQ(utimensat(AT_FDCWD, "bad.wav", times, 0), 0);
  EXPECT_EQ(ReadSoundFile("bad.wav"), -1);
}

// Running out of memory says nothing about the file: the load fails and logs it, and the next
// load of the same unchanged file tries again. The mu-law sound (16 MiB, 32 MiB once widened by
// SDL) does not fit in the 24 MiB left to the process, and fits once the cap is lifted.
TEST_F(SoundKit, RunningOutOfMemoryIsNotRemembered) {
  if (!MemoryIsMeasurable) GTEST_SKIP() << "AddressSanitizer reserves the address space itself";
  WriteFile("music.wav", Riff(Chunk("fmt ", FmtBody(7, 2, 44100, 8) + Le16(0)) +
                              Chunk("data", std::string(16 << 20, '\x55'))));
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StartUpSound();
        if (!CapAddressSpace(24 << 20)) std::_Exit(2);
        if (ReadSoundFile("music.wav") != -1) std::_Exit(3);
        LiftAddressSpaceCap();
        if (folder.LogText().find("music.wav（メモリが足りません）") == std::string::npos) {
          std::_Exit(4);
        }
        std::_Exit(ReadSoundFile("music.wav") >= 0 ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
}

// Play type 0 handles window messages while it waits, so these start the whole kit.
TEST_F(SoundKit, ShiftJisPathsOpenUnderTheirUtf8Names) {
  StartUpSound();
  WriteFile("ぶひ.wav", StereoTone(100));
  EXPECT_GE(ReadSoundFile(Utf8ToSjis("ぶひ.wav").c_str()), 0);
  EXPECT_EQ(ReadSoundFile(Utf8ToSjis("ない.wav").c_str()), -1);
  EXPECT_NE(folder.LogText().find("サウンドファイル ない.wav がありません"), std::string::npos)
      << folder.LogText();
}

TEST_F(SoundKit, PlayTypeNormalReturnsWhenTheSoundHasEnded) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(StartUpLibrary(), 0);
  WriteFile("short.wav", StereoTone(2205));  // 50 ms
  int sound = ReadSoundFile("short.wav");
  ASSERT_GE(sound, 0);
  EXPECT_EQ(StartSound(sound, PlayNormal, 1), 0);
  EXPECT_FALSE(IsSoundPlaying(sound));
  // Flag 0 on a sound that is not playing plays it again, and waits again.
  EXPECT_EQ(StartSound(sound, PlayNormal, 0), 0);
  EXPECT_FALSE(IsSoundPlaying(sound));
  ShutDownLibrary();
}

TEST_F(SoundKit, PlayTypeNormalStopsWaitingWhenTheWindowIsClosed) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(StartUpLibrary(), 0);
  WriteFile("long.wav", StereoTone(44100 * 30));  // longer than the test may run
  int sound = ReadSoundFile("long.wav");
  ASSERT_GE(sound, 0);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  EXPECT_EQ(StartSound(sound, PlayNormal, 1), 0);
  EXPECT_TRUE(IsSoundPlaying(sound)) << "the sound plays on after the wait gave up";
  ShutDownLibrary();
}

TEST_F(SoundKit, LoadsOfOneUnchangedFileShareTheirSamples) {
  StartUpSound();
  WriteFile("squeal.wav", StereoTone(100));
  WriteFile("copy.wav", StereoTone(100));
  int first = ReadSoundFile("squeal.wav");
  int second = ReadSoundFile("squeal.wav");
  int other = ReadSoundFile("copy.wav");
  ASSERT_GE(first, 0);
  ASSERT_NE(SoundSamplesOf(first), nullptr);
  EXPECT_EQ(SoundSamplesOf(second), SoundSamplesOf(first));
  EXPECT_NE(SoundSamplesOf(other), SoundSamplesOf(first)) << "another file, another buffer";
  // Rewritten under the same name, the file is read afresh.
  WriteFile("squeal.wav", StereoTone(200));
  int rewritten = ReadSoundFile("squeal.wav");
  ASSERT_GE(rewritten, 0);
  EXPECT_NE(SoundSamplesOf(rewritten), SoundSamplesOf(first));
  // A shared buffer outlives the release of one of its sounds.
  ASSERT_EQ(ReleaseSound(first), 0);
  EXPECT_EQ(SoundSamplesOf(second)[0], 1000);
  EXPECT_EQ(StartSound(second, PlayBackground, 1), 0);
}

TEST_F(SoundKit, ReleasingAPlayingSoundStopsIt) {
  StartUpSound();
  WriteFile("tone.wav", StereoTone(1000));
  int sound = ReadSoundFile("tone.wav");
  ASSERT_EQ(StartSound(sound, PlayLoop, 1), 0);
  EXPECT_EQ(ReleaseSound(sound), 0);
  EXPECT_FALSE(IsSoundPlaying(sound));
  EXPECT_EQ(StartSound(sound, PlayLoop, 1), -1);
}

TEST_F(SoundKit, StartAndShutDownRepeatInOneProcess) {
  WriteFile("tone.wav", StereoTone(100));
  for (int round = 0; round < 3; ++round) {
    StartUpSound();
    int sound = ReadSoundFile("tone.wav");
    EXPECT_GE(sound, 0) << "round " << round;
    EXPECT_EQ(StartSound(sound, PlayLoop, 1), 0);
    ShutDownSound();
  }
}

TEST_F(SoundKit, MoreThan4096SoundsEndTheProgram) {
  WriteFile("squeal.wav", StereoTone(100));
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        StartUpSound();
        for (int i = 0; i < 4096; ++i) {
          if (ReadSoundFile("squeal.wav") < 0) std::exit(3);
        }
        ReadSoundFile("squeal.wav");
        std::exit(4);
      },
      ::testing::ExitedWithCode(255), "サウンドの数が許容量を越えました終了します");
  EXPECT_NE(folder.LogText().find("サウンドの数が許容量を越えました終了します"), std::string::npos);
}

TEST_F(SoundKit, LoopRepeatsWithNoGapAtTheSeam) {
  std::string out = folder.path + "/mixed.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  // A pause per buffer lets shut-down take the device lock from the writing thread.
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  constexpr std::size_t frames = 300;  // not a divisor of the callback's 1024
  WriteFile("loop.wav", StereoTone(frames));
  StartUpSound();
  int sound = ReadSoundFile("loop.wav");
  ASSERT_GE(sound, 0);
  ASSERT_EQ(StartSound(sound, PlayLoop, 1), 0);
  // The disk driver still runs faster than real time; wait for a few seams to be written.
  for (int i = 0; i < 5000 && ReadFile(out).size() < 64 * 1024; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ShutDownSound();
  std::vector<std::int16_t> mixed = Int16Samples(Bytes(ReadFile(out)));
  std::vector<std::int16_t> tone = Int16Samples(Bytes(ReadFile("loop.wav").substr(44)));
  std::size_t start = 0;
  while (start < mixed.size() && mixed[start] == 0) ++start;
  ASSERT_GE(mixed.size(), start + 4 * tone.size()) << "too little written";
  for (std::size_t i = 0; i < 4 * tone.size(); ++i) {
    ASSERT_EQ(mixed[start + i], tone[i % tone.size()]) << "sample " << i << " of the loop";
  }
}

}  // namespace
