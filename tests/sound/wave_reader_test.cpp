// The RIFF WAVE reader over tiny files made in code: sample values, exact lengths, refusals.
#include <gtest/gtest.h>

#include "sound_decode.h"
#include "sound_fixtures.h"

namespace {

// The decoded samples as plain integers, whatever their width.
std::vector<std::int64_t> Values(const DecodedPcm& pcm) {
  // Bytes are read as unsigned values, and the 16- and 32-bit formats as signed samples through
  // the fixture helpers. Any other format returns an empty vector, so a case that decodes to an
  // unexpected format fails on both the format check and the values check.
  std::vector<std::int64_t> values;
  if (pcm.format == AUDIO_U8) {
    for (std::uint8_t b : pcm.bytes) values.push_back(b);
  } else if (pcm.format == AUDIO_S16LSB) {
    for (std::int16_t s : Int16Samples(pcm.bytes)) values.push_back(s);
  } else if (pcm.format == AUDIO_S32LSB) {
    for (std::int32_t s : Int32Samples(pcm.bytes)) values.push_back(s);
  }
  return values;
}

// The file through the sound readers, as the kit hands them a file's bytes.
bool Decode(const std::string& file, DecodedPcm* pcm, std::string* why) {
  // The string is copied into a byte vector so that DecodeSound gets a pointer and a length, the
  // same shape a file's bytes arrive in.
  std::vector<std::uint8_t> bytes = Bytes(file);
  return DecodeSound(bytes.data(), bytes.size(), pcm, why);
}

// Builds an extensible fmt body with tag 0xFFFE. The 22 in the extension-size field counts what
// follows it: 2 bytes of valid bits, a 4-byte channel mask of 3, then Le16(1) and the 14 fixed
// bytes that together make the 16-byte subformat.
std::string Extensible(unsigned channels, std::uint32_t rate, unsigned bits) {
  std::string guidTail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  return FmtBody(0xFFFE, channels, rate, bits) + Le16(22) + Le16(bits) + Le32(3) + Le16(1) +
         guidTail;
}

// One expected decode: output format, channel count, rate and the sample values, interleaved by
// channel.
struct WaveCase {
  std::string name;
  std::string file;
  SDL_AudioFormat format;
  int channels;
  int rate;
  std::vector<std::int64_t> values;
};

TEST(WaveReader, DecodesIntegerPcm) {
  std::string fmtMono16 = Chunk("fmt ", FmtBody(1, 1, 22050, 16));
  std::string data4 = Chunk("data", Samples16({0, 1000, -1000, 32767}));
  std::string junk;
  // Thousands of empty chunks come before fmt, so the chunk walk has to get through a long run of
  // headers before it finds the format.
  for (int i = 0; i < 3000; ++i) junk += Chunk("junk", "");
  // The odd-sized LIST and data chunks check that the reader skips or tolerates the pad byte after
  // an odd body. "partial-last-frame-dropped" gives 5 samples in stereo, so only 2 whole frames (4
  // values) survive.
  const std::vector<WaveCase> cases = {
      {"mono-16",
       Riff(fmtMono16 + Chunk("data", Samples16({0, 1000, -1000, 32767, -32768}))),
       AUDIO_S16LSB,
       1,
       22050,
       {0, 1000, -1000, 32767, -32768}},
      {"stereo-8-unsigned",
       Riff(Chunk("fmt ", FmtBody(1, 2, 8000, 8)) +
            Chunk("data", std::string("\x00\xFF\x80\x7F", 4))),
       AUDIO_U8,
       2,
       8000,
       {0x00, 0xFF, 0x80, 0x7F}},
      {"mono-24-widened",
       Riff(Chunk("fmt ", FmtBody(1, 1, 48000, 24)) +
            Chunk("data", std::string("\x56\x34\x12\xFF\xFF\xFF\x00\x00\x80", 9))),
       AUDIO_S32LSB,
       1,
       48000,
       {0x12345600, -256, -2147483647 - 1}},
      {"stereo-32",
       Riff(Chunk("fmt ", FmtBody(1, 2, 96000, 32)) +
            Chunk("data", Le32(0x7FFFFFFF) + Le32(0x80000000))),
       AUDIO_S32LSB,
       2,
       96000,
       {2147483647, -2147483647 - 1}},
      {"odd-chunk-with-pad-byte",
       Riff(Chunk("LIST", "abc") + fmtMono16 + data4),
       AUDIO_S16LSB,
       1,
       22050,
       {0, 1000, -1000, 32767}},
      {"odd-data-chunk-last",
       Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 8)) + Chunk("data", "\x10\x20\x30")),
       AUDIO_U8,
       1,
       8000,
       {0x10, 0x20, 0x30}},
      {"thousands-of-tiny-chunks",
       Riff(junk + fmtMono16 + data4),
       AUDIO_S16LSB,
       1,
       22050,
       {0, 1000, -1000, 32767}},
      {"data-before-fmt", Riff(data4 + fmtMono16), AUDIO_S16LSB, 1, 22050, {0, 1000, -1000, 32767}},
      {"partial-last-frame-dropped",
       Riff(Chunk("fmt ", FmtBody(1, 2, 8000, 16)) + Chunk("data", Samples16({1, 2, 3, 4, 5}))),
       AUDIO_S16LSB,
       2,
       8000,
       {1, 2, 3, 4}},
      {"extensible-pcm",
       Riff(Chunk("fmt ", Extensible(2, 44100, 16)) + data4),
       AUDIO_S16LSB,
       2,
       44100,
       {0, 1000, -1000, 32767}},
      {"rate-one",
       Riff(Chunk("fmt ", FmtBody(1, 1, 1, 16)) + data4),
       AUDIO_S16LSB,
       1,
       1,
       {0, 1000, -1000, 32767}},
      {"eight-channels",
       Riff(Chunk("fmt ", FmtBody(1, 8, 384000, 8)) + Chunk("data", "12345678")),
       AUDIO_U8,
       8,
       384000,
       {'1', '2', '3', '4', '5', '6', '7', '8'}},
  };
  for (const WaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedPcm pcm;
    std::string why;
    // ASSERT returns from the whole test, so a refused case hides every case after it.
    // SCOPED_TRACE and the streamed reason say which case it was.
    ASSERT_TRUE(Decode(c.file, &pcm, &why)) << why;
    EXPECT_EQ(pcm.format, c.format);
    EXPECT_EQ(pcm.channels, c.channels);
    EXPECT_EQ(pcm.rate, c.rate);
    EXPECT_EQ(Values(pcm), c.values);
    // Frames are values divided by channels, e.g. 4 values in stereo give 2 frames. The division
    // is exact because every case lists whole frames only.
    EXPECT_EQ(FrameCount(pcm), c.values.size() / static_cast<std::size_t>(c.channels));
  }
}

// Writers that cannot seek back leave 0 or 0xFFFFFFFF in the sizes; a file cut short keeps sizes
// larger than what is left. Either way the bytes that are there play, in whole frames.
TEST(WaveReader, PlaysTheBytesThereWhenSizesRunPastTheFile) {
  std::string fmtMono = Chunk("fmt ", FmtBody(1, 1, 8000, 16));
  std::string fmtStereo = Chunk("fmt ", FmtBody(1, 2, 8000, 16));
  std::string four = Samples16({100, 200, 300, 400});
  // The RIFF header is written by hand so its size field can hold any value, including one that
  // disagrees with the bytes after it.
  auto file = [](std::uint32_t riffSize, const std::string& chunks) {
    return "RIFF" + Le32(riffSize) + "WAVE" + chunks;
  };
  // The same applies to the data header: the declared size and the bytes actually appended are set
  // independently.
  auto data = [](std::uint32_t size, const std::string& bytes) {
    return "data" + Le32(size) + bytes;
  };
  // "WAVE", the 24-byte fmt chunk and a data chunk of 8 bytes.
  constexpr std::uint32_t exact = 4 + 24 + 8 + 8;
  struct Case {
    std::string name;
    std::string file;
    int channels;
    std::vector<std::int64_t> values;
  };
  // Worked cuts: 7 bytes of mono 16-bit hold 3 whole samples. 10 bytes of stereo 16-bit hold 2
  // frames of 4 bytes, giving 4 values. 6 streamed bytes hold 1 stereo frame. The last case puts a
  // LIST header claiming 90 bytes after data with nothing behind it, and the data already read
  // must still play.
  const std::vector<Case> cases = {
      {"riff-size-0", file(0, fmtMono + data(8, four)), 1, {100, 200, 300, 400}},
      {"riff-size-ffffffff", file(0xFFFFFFFF, fmtMono + data(8, four)), 1, {100, 200, 300, 400}},
      {"riff-size-just-past-the-file",
       file(exact + 2, fmtMono + data(8, four)),
       1,
       {100, 200, 300, 400}},
      {"both-sizes-ffffffff",
       file(0xFFFFFFFF, fmtMono + data(0xFFFFFFFF, four)),
       1,
       {100, 200, 300, 400}},
      {"both-sizes-0", file(0, fmtMono + data(0, four)), 1, {100, 200, 300, 400}},
      {"data-size-past-the-file", file(exact, fmtMono + data(1000, four)), 1, {100, 200, 300, 400}},
      {"cut-inside-a-sample",
       file(exact, fmtMono + data(8, four.substr(0, 7))),
       1,
       {100, 200, 300}},
      {"cut-inside-a-stereo-frame",
       file(exact + 8, fmtStereo + data(16, Samples16({1, 2, 3, 4, 5}))),
       2,
       {1, 2, 3, 4}},
      {"streamed-stereo-cut-inside-a-frame",
       file(0xFFFFFFFF, fmtStereo + data(0xFFFFFFFF, Samples16({1, 2, 3}))),
       2,
       {1, 2}},
      {"a-later-chunk-cut-short",
       file(exact + 100, fmtMono + data(8, four) + "LIST" + Le32(90)),
       1,
       {100, 200, 300, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedPcm pcm;
    std::string why;
    ASSERT_TRUE(Decode(c.file, &pcm, &why)) << why;
    // Every case uses a 16-bit fmt chunk, so the format is checked once outside the table.
    EXPECT_EQ(pcm.format, AUDIO_S16LSB);
    EXPECT_EQ(pcm.channels, c.channels);
    EXPECT_EQ(pcm.rate, 8000);
    EXPECT_EQ(Values(pcm), c.values);
  }
}

// The fmt body gets an extra Le16(0), a zero extension size, making it 18 bytes. The fact chunk
// gives the count of 3 samples. Each one-byte code comes back as one 16-bit sample.
TEST(WaveReader, DecodesMuLawThroughSdl) {
  // G.711 mu-law: 0xFF is silence, 0x80 and 0x00 the loudest positive and negative codes.
  std::string file = Riff(Chunk("fmt ", FmtBody(7, 1, 8000, 8) + Le16(0)) + Chunk("fact", Le32(3)) +
                          Chunk("data", std::string("\xFF\x80\x00", 3)));
  DecodedPcm pcm;
  std::string why;
  ASSERT_TRUE(Decode(file, &pcm, &why)) << why;
  EXPECT_EQ(pcm.format, AUDIO_S16LSB);
  EXPECT_EQ(pcm.rate, 8000);
  EXPECT_EQ(Values(pcm), (std::vector<std::int64_t>{0, 32124, -32124}));
}

// SDL decodes the other codecs from the file's own sizes; it gets the ones the walk settled on.
TEST(WaveReader, OtherCodecsPlayTheBytesThereToo) {
  // 8 header bytes plus the 18-byte body make this chunk 26 bytes, which is where the 4 + 26 + 8 +
  // n RIFF sizes below come from: "WAVE", this chunk, the data header and n data bytes.
  std::string fmt = Chunk("fmt ", FmtBody(7, 1, 8000, 8) + Le16(0));
  std::string samples("\xFF\x80\x00", 3);
  const std::vector<std::int64_t> all = {0, 32124, -32124};
  struct Case {
    std::string name;
    std::string file;
    std::vector<std::int64_t> values;
  };
  // In "cut-after-two-samples" the data header claims 3 bytes but only 2 follow, so only the first
  // two codes decode.
  const std::vector<Case> cases = {
      {"both-sizes-ffffffff",
       "RIFF" + Le32(0xFFFFFFFF) + "WAVE" + fmt + "data" + Le32(0xFFFFFFFF) + samples, all},
      {"both-sizes-0", "RIFF" + Le32(0) + "WAVE" + fmt + "data" + Le32(0) + samples, all},
      {"data-size-past-the-file",
       "RIFF" + Le32(4 + 26 + 8 + 1000) + "WAVE" + fmt + "data" + Le32(1000) + samples, all},
      {"cut-after-two-samples",
       "RIFF" + Le32(4 + 26 + 8 + 3) + "WAVE" + fmt + "data" + Le32(3) + samples.substr(0, 2),
       {0, 32124}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedPcm pcm;
    std::string why;
    ASSERT_TRUE(Decode(c.file, &pcm, &why)) << why;
    EXPECT_EQ(pcm.format, AUDIO_S16LSB);
    EXPECT_EQ(Values(pcm), c.values);
  }
}

TEST(WaveReader, RefusesHostileFiles) {
  // Each hostile file must be refused and must leave a non-empty reason. The frame count is
  // printed so an unexpected success shows how much was decoded.
  for (const NamedFile& f : HostileSoundFiles()) {
    DecodedPcm pcm;
    std::string why;
    EXPECT_FALSE(Decode(f.bytes, &pcm, &why))
        << f.name << ": expected a refusal, got " << FrameCount(pcm) << " frames";
    EXPECT_FALSE(why.empty()) << f.name;
  }
}

}  // namespace
