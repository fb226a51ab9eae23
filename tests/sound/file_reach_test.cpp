// The look at a sound file before its whole read: its cost, and that it agrees with the readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "sound_decode.h"
#include "sound_fixtures.h"

namespace {

constexpr std::size_t Mib = std::size_t{1} << 20;

// A file of `size` bytes that holds `head` and then zeros, as a sparse file reads; it counts
// the bytes the look asks for.
struct CountingFile {
  std::string head;
  std::size_t size;
  std::size_t fetched = 0;
  ByteReader Reader() {
    return [this](std::size_t offset, std::uint8_t* into, std::size_t count) {
      if (offset > size || count > size - offset) return false;
      fetched += count;
      for (std::size_t i = 0; i < count; ++i) {
        into[i] = offset + i < head.size() ? static_cast<std::uint8_t>(head[offset + i]) : 0;
      }
      return true;
    };
  }
};

TEST(SoundFileReach, AHeaderBeforeAHugeNothingCostsAFewSmallReads) {
  std::string wave = Wave16(1, 8000, {1, 2, 3, 4});
  struct Case {
    std::string name;
    std::string head;
    std::size_t reach;       // 0: refused by the look
    std::size_t maxFetched;  // bytes
  };
  const std::vector<Case> cases = {
      // Its first page may begin anywhere in the first 64 KiB and be up to 65307 bytes long.
      {"oggs-then-nothing", "OggS", 0, 64 * 1024 + 65307 + 64},
      // Its first frame, at most 1441 bytes, and the place of the next header.
      {"mp3-header-then-nothing", "\xFF\xFB\x90\x64", 0, 1441 + 64},
      {"id3v2-tag-then-nothing", "ID3\x03" + std::string("\0\0\0\0\x07\x68", 6), 0, 64},
      {"text-then-nothing", "Not a sound at all.", 0, 64},
      // The RIFF says where it ends: the rest of the file is never looked at, nor read.
      {"riff-then-trailing-nothing", wave, wave.size(), 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingFile file{c.head, 250 * Mib};
    std::string why;
    EXPECT_EQ(SoundFileReach(file.Reader(), file.size, &why), c.reach);
    EXPECT_EQ(why.empty(), c.reach != 0) << why;
    EXPECT_LE(file.fetched, c.maxFetched);
  }
}

// Every file the tests and the fuzzer know, and a few shapes the look treats on its own.
std::vector<NamedFile> FilesToLookAt() {
  std::vector<NamedFile> files = HostileSoundFiles();
  for (const char* name : {"tone-ima-adpcm.wav", "tone-ms-adpcm.wav", "tone-alaw.wav",
                           "tone-float.wav", "tone-gsm.wav", "tone-mp3.wav", "tone-22050-mono.ogg",
                           "tone-44100-stereo.ogg", "tone-44100-mono.mp3", "tone-22050-mono.mp3"}) {
    files.push_back({name, ReadFixture(name)});
  }
  std::string mp3 = ReadFixture("tone-44100-mono.mp3");
  std::string ogg = ReadFixture("tone-22050-mono.ogg");
  std::string id3v2 = "ID3\x03" + std::string("\0\0\0\0\0\x0a", 6) + "0123456789";
  std::string wave = Wave16(1, 8000, {1, 2, 3, 4});
  files.insert(
      files.end(),
      {
          {"mp3-one-frame", mp3.substr(0, 208)},
          {"mp3-one-frame-and-a-half", mp3.substr(0, 312)},
          {"mp3-one-frame-then-junk", mp3.substr(0, 208) + std::string(300, 'j')},
          {"mp3-header-then-zeros", "\xFF\xFB\x90\x64" + std::string(1000, '\0')},
          {"mp3-tagged-at-both-ends", id3v2 + mp3 + "TAG" + std::string(125, 'x')},
          {"mp3-after-a-tag-past-the-file", "ID3\x03" + std::string("\0\0\0\0\x7f\x7f", 6)},
          {"ogg-after-a-little-junk", "OggS" + std::string(1000, 'j') + ogg},
          {"riff-then-trailing-junk", wave + std::string(1000, 'j')},
          {"riff-streamed-then-trailing-junk",
           "RIFF" + Le32(0) + wave.substr(8) + std::string(1000, 'j')},
      });
  // The fuzzer's seeds, among them what it found the look refusing wrongly once: a frame and,
  // where the next header should be, an ID3 tag the decoder skips.
  for (const auto& entry :
       std::filesystem::directory_iterator(HOOFSTORM_SOURCE_DIR "/fuzz/corpus/sounds")) {
    files.push_back({entry.path().filename().string(), ReadFile(entry.path().string())});
  }
  return files;
}

TEST(SoundFileReach, RefusesOnlyWhatTheReadersRefuseAndKeepsWhatTheyRead) {
  for (const NamedFile& f : FilesToLookAt()) {
    SCOPED_TRACE(f.name);
    std::vector<std::uint8_t> bytes = Bytes(f.bytes);
    CountingFile file{f.bytes, f.bytes.size()};
    std::string lookWhy, why;
    std::size_t reach = SoundFileReach(file.Reader(), file.size, &lookWhy);
    DecodedPcm whole;
    bool decoded = DecodeSound(bytes.data(), bytes.size(), &whole, &why);
    if (reach == 0) {
      EXPECT_FALSE(decoded) << "refused by the look (" << lookWhy << ") but decodes";
      continue;
    }
    ASSERT_LE(reach, bytes.size());
    DecodedPcm part;
    std::string partWhy;
    EXPECT_EQ(DecodeSound(bytes.data(), reach, &part, &partWhy), decoded) << why << partWhy;
    EXPECT_EQ(part.bytes, whole.bytes);
  }
}

}  // namespace
