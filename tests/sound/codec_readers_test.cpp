// The readers beyond integer PCM over fixtures made with sox and lame: 0.1 s of a 440 Hz sine at
// half scale (tests/sound/fixtures/make-fixtures.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "resident_memory.h"
#include "sound_decode.h"
#include "sound_fixtures.h"

namespace {

double SampleAt(const DecodedPcm& pcm, std::size_t index) {
  const std::uint8_t* p = pcm.bytes.data() + index * BytesPerSample(pcm.format);
  switch (pcm.format) {
    case AUDIO_S16LSB: {
      std::int16_t s;
      std::memcpy(&s, p, sizeof s);
      return s / 32768.0;
    }
    case AUDIO_F32LSB: {
      float f;
      std::memcpy(&f, p, sizeof f);
      return f;
    }
    default:
      ADD_FAILURE() << "unexpected format " << pcm.format;
      return 0;
  }
}

// Lossy codecs come close to the sine, not onto it; a sound shifted by a decoder delay or
// padded at its end misses by far more than this.
constexpr double Tolerance = 0.05;  // of full scale

struct CodecCase {
  const char* file;
  SDL_AudioFormat format;
  int channels;
  int rate;
  std::size_t frames;
};

TEST(CodecReaders, DecodeTheSineToItsExactLength) {
  const CodecCase cases[] = {
      // The fact chunk says 800 frames; the last ADPCM block holds room for more.
      {"tone-ima-adpcm.wav", AUDIO_S16LSB, 1, 8000, 800},
      {"tone-ms-adpcm.wav", AUDIO_S16LSB, 1, 8000, 800},
      {"tone-alaw.wav", AUDIO_S16LSB, 1, 8000, 800},
      {"tone-float.wav", AUDIO_F32LSB, 2, 8000, 800},
      {"tone-22050-mono.ogg", AUDIO_S16LSB, 1, 22050, 2205},
      {"tone-44100-stereo.ogg", AUDIO_S16LSB, 2, 44100, 4410},
      // lame's gapless tag lets the decoder drop its delay and padding.
      {"tone-44100-mono.mp3", AUDIO_S16LSB, 1, 44100, 4410},
      {"tone-22050-mono.mp3", AUDIO_S16LSB, 1, 22050, 2205},
      // The same MP3 frames inside a WAVE whose fact chunk says 4410 frames.
      {"tone-mp3.wav", AUDIO_S16LSB, 1, 44100, 4410},
  };
  for (const CodecCase& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::uint8_t> bytes = Bytes(ReadFixture(c.file));
    DecodedPcm pcm;
    std::string why;
    ASSERT_TRUE(DecodeSound(bytes.data(), bytes.size(), &pcm, &why)) << why;
    EXPECT_EQ(pcm.format, c.format);
    EXPECT_EQ(pcm.channels, c.channels);
    EXPECT_EQ(pcm.rate, c.rate);
    EXPECT_EQ(FrameCount(pcm), c.frames);
    double worst = 0;
    std::size_t worstFrame = 0;
    for (std::size_t frame = 0; frame < FrameCount(pcm); ++frame) {
      double ideal = 0.5 * std::sin(2 * M_PI * 440 * static_cast<double>(frame) / c.rate);
      for (int ch = 0; ch < c.channels; ++ch) {
        double error = std::fabs(SampleAt(pcm, frame * c.channels + ch) - ideal);
        if (error > worst) worst = error, worstFrame = frame;
      }
    }
    EXPECT_LT(worst, Tolerance) << "worst at frame " << worstFrame;
  }
}

// The codec fixtures with the sizes a stream writer leaves, and cut short: SDL decodes them too.
TEST(CodecReaders, StreamWrittenAndCutWavesDecode) {
  for (const char* name :
       {"tone-ima-adpcm.wav", "tone-ms-adpcm.wav", "tone-alaw.wav", "tone-float.wav"}) {
    SCOPED_TRACE(name);
    std::string original = ReadFixture(name);
    // In every fixture the data chunk comes last.
    std::size_t dataSizeAt = original.rfind("data") + 4;
    ASSERT_NE(dataSizeAt, std::string::npos + 4);
    auto withSizes = [&](std::uint32_t riffSize, std::uint32_t dataSize) {
      std::string file = original;
      file.replace(4, 4, Le32(riffSize));
      file.replace(dataSizeAt, 4, Le32(dataSize));
      return Bytes(file);
    };
    std::vector<std::uint8_t> plain = Bytes(original);
    DecodedPcm expected;
    std::string why;
    ASSERT_TRUE(DecodeSound(plain.data(), plain.size(), &expected, &why)) << why;
    for (std::uint32_t placeholder : {0u, 0xFFFFFFFFu}) {
      std::vector<std::uint8_t> streamed = withSizes(placeholder, placeholder);
      DecodedPcm got;
      ASSERT_TRUE(DecodeSound(streamed.data(), streamed.size(), &got, &why))
          << placeholder << ": " << why;
      EXPECT_EQ(got.bytes, expected.bytes) << placeholder;
    }
    // Cut inside its last block: fewer frames, and the ones there as in the whole file.
    std::vector<std::uint8_t> cut = Bytes(original.substr(0, original.size() - 100));
    DecodedPcm part;
    ASSERT_TRUE(DecodeSound(cut.data(), cut.size(), &part, &why)) << why;
    EXPECT_GT(FrameCount(part), 0u);
    EXPECT_LT(FrameCount(part), FrameCount(expected));
    ASSERT_LE(part.bytes.size(), expected.bytes.size());
    EXPECT_TRUE(std::equal(part.bytes.begin(), part.bytes.end(), expected.bytes.begin()));
  }
}

// GSM 6.10 is a speech codec that does not follow a sine sample by sample, so the reference is
// sox's own decode of the same file (tone-gsm-sox-decoded.raw): all three blocks, 960 samples,
// where the fact chunk says the sound is 800. sox and libgsm may round one step apart.
TEST(CodecReaders, GsmWaveMatchesSoxsDecode) {
  std::string file = ReadFixture("tone-gsm.wav");
  std::vector<std::int16_t> sox = Int16Samples(Bytes(ReadFixture("tone-gsm-sox-decoded.raw")));
  ASSERT_EQ(sox.size(), 960u);
  std::size_t factAt = file.find("fact") + 8;
  std::size_t dataSizeAt = file.find("data") + 4;
  auto with = [](std::string changed, std::size_t at, std::uint32_t value) {
    changed.replace(at, 4, Le32(value));
    return changed;
  };
  struct Case {
    std::string name;
    std::string file;
    std::size_t frames;
  };
  const std::vector<Case> cases = {
      {"as-sox-wrote-it", file, 800},
      // A fact length of 0 is a placeholder: every whole block plays.
      {"fact-zero", with(file, factAt, 0), 960},
      {"fact-of-one-block-and-a-sample", with(file, factAt, 321), 321},
      {"fact-past-the-blocks", with(file, factAt, 5000), 960},
      {"no-fact-chunk", file.substr(0, factAt - 8) + "junk" + file.substr(factAt - 4), 960},
      // The data chunk holds three blocks and a byte; cut inside the last, two blocks remain.
      {"cut-inside-the-last-block", file.substr(0, file.size() - 30), 640},
      {"streamed-sizes", with(with(file, 4, 0xFFFFFFFF), dataSizeAt, 0xFFFFFFFF), 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = Bytes(c.file);
    DecodedPcm pcm;
    std::string why;
    ASSERT_TRUE(DecodeSound(bytes.data(), bytes.size(), &pcm, &why)) << why;
    EXPECT_EQ(pcm.format, AUDIO_S16LSB);
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_EQ(pcm.rate, 8000);
    std::vector<std::int16_t> got = Int16Samples(pcm.bytes);
    ASSERT_EQ(got.size(), c.frames);
    int worst = 0;
    std::size_t worstAt = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      int off = std::abs(got[i] - sox[i]);
      if (off > worst) worst = off, worstAt = i;
    }
    EXPECT_LE(worst, 1) << "sample " << worstAt << ": got " << got[worstAt] << ", sox "
                        << sox[worstAt];
  }
}

// The WAVE's fact chunk gives the sound's length; mpg123 has already cut the delay and padding
// that the gapless tag names, so the fact length cuts only where it says less than that.
TEST(CodecReaders, Mp3WaveHonoursItsFactLength) {
  std::string frames = ReadFixture("tone-44100-mono.mp3");
  std::string mpegLayer3 = Le16(12) + Le16(1) + Le32(0) + Le16(209) + Le16(1) + Le16(1393);
  struct Case {
    std::string name;
    std::string file;
    std::size_t frames;
  };
  const std::vector<Case> cases = {
      {"fact-shorter", CompressedWave(0x55, 1, 44100, 1, mpegLayer3, 4000, frames), 4000},
      {"fact-longer-than-the-frames", CompressedWave(0x55, 1, 44100, 1, mpegLayer3, 100000, frames),
       4410},
      {"no-fact-chunk", CompressedWave(0x55, 1, 44100, 1, mpegLayer3, -1, frames), 4410},
      // The decoder needs nothing of MPEGLAYER3WAVEFORMAT: a bare 16-byte fmt chunk plays too.
      {"fmt-without-the-extension", CompressedWave(0x55, 1, 44100, 1, "", 4410, frames), 4410},
      // What the fmt chunk says of the shape does not count: the frames say 44100 Hz mono.
      {"fmt-says-stereo-22050", CompressedWave(0x55, 2, 22050, 1, mpegLayer3, 4410, frames), 4410},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = Bytes(c.file);
    DecodedPcm pcm;
    std::string why;
    ASSERT_TRUE(DecodeSound(bytes.data(), bytes.size(), &pcm, &why)) << why;
    EXPECT_EQ(pcm.rate, 44100);
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_EQ(FrameCount(pcm), c.frames);
    double worst = 0;
    for (std::size_t i = 0; i < FrameCount(pcm); ++i) {
      double ideal = 0.5 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 44100);
      worst = std::max(worst, std::fabs(SampleAt(pcm, i) - ideal));
    }
    EXPECT_LT(worst, Tolerance);
  }
}

// Without the gapless tag (the MP3's first frame) nothing tells the decoder its delay: the
// sine comes out 576 + 529 = 1105 frames late (lame's encoder delay and the decoder's), as from
// the same frames in an MP3 file, and the fact length then cuts the padding off the end.
TEST(CodecReaders, Mp3WaveWithoutAGaplessTagKeepsTheDelayAtItsStart) {
  std::string mp3 = ReadFixture("tone-44100-mono.mp3");
  // 64 kbit/s at 44100 Hz without the padding bit: 144 * 64000 / 44100 = 208 bytes.
  ASSERT_EQ(static_cast<unsigned char>(mp3[2]), 0x50);
  std::string frames = mp3.substr(208);
  std::vector<std::uint8_t> bytes = Bytes(CompressedWave(0x55, 1, 44100, 1, "", 4410, frames));
  DecodedPcm pcm;
  std::string why;
  ASSERT_TRUE(DecodeSound(bytes.data(), bytes.size(), &pcm, &why)) << why;
  ASSERT_EQ(FrameCount(pcm), 4410u);
  constexpr std::size_t delay = 1105;
  double worst = 0;
  std::size_t worstAt = 0;
  for (std::size_t i = 0; i < FrameCount(pcm); ++i) {
    double t = static_cast<double>(i) - delay;
    double ideal = i < delay ? 0 : 0.5 * std::sin(2 * M_PI * 440 * t / 44100);
    double error = std::fabs(SampleAt(pcm, i) - ideal);
    if (error > worst) worst = error, worstAt = i;
  }
  EXPECT_LT(worst, Tolerance) << "worst at frame " << worstAt;
}

// A cut or noisy MP3 inside a WAVE gives what the same bytes give as an MP3 file.
TEST(CodecReaders, Mp3WaveCutOrNoisyFaresAsTheMp3Does) {
  std::string mp3 = ReadFixture("tone-44100-mono.mp3");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"cut-inside-a-frame", mp3.substr(0, 700)},
      {"cut-inside-the-first-header", mp3.substr(0, 3)},
      {"a-byte-flipped-mid-stream", mp3.substr(0, 600) + '\x5A' + mp3.substr(601)},
      {"junk-after-the-frames", mp3 + "\x01\x02\x03\x04 junk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    std::vector<std::uint8_t> plain = Bytes(c.second);
    std::vector<std::uint8_t> wave = Bytes(CompressedWave(0x55, 1, 44100, 1, "", -1, c.second));
    DecodedPcm fromMp3, fromWave;
    std::string why;
    bool mp3Decoded = DecodeSound(plain.data(), plain.size(), &fromMp3, &why);
    // The bare first header alone is no MP3 file at all; inside a WAVE it fails as well.
    bool waveDecoded = DecodeSound(wave.data(), wave.size(), &fromWave, &why);
    EXPECT_EQ(waveDecoded, mp3Decoded);
    if (mp3Decoded && waveDecoded) {
      EXPECT_EQ(fromWave.bytes, fromMp3.bytes);
    }
  }
}

// Formats the WAVE reader does not decode itself go to SDL, and its refusal names the format.
TEST(CodecReaders, OtherWaveFormatsAreRefusedByName) {
  const std::pair<unsigned, const char*> cases[] = {{0x0050, "MPEG"}, {0x1234, "0x1234"}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes = Bytes(CompressedWave(c.first, 1, 8000, 1, "", 100, "abcd"));
    DecodedPcm pcm;
    std::string why;
    EXPECT_FALSE(DecodeSound(bytes.data(), bytes.size(), &pcm, &why));
    EXPECT_NE(why.find(c.second), std::string::npos) << why;
  }
}

TEST(CodecReaders, Id3TagsAtBothEndsAreSkipped) {
  std::string mp3 = ReadFixture("tone-44100-mono.mp3");
  std::string id3v2 = "ID3\x03" + std::string("\0\0\0\0\0\x0a", 6) + "0123456789";
  std::string id3v1 = "TAG" + std::string(125, 'x');
  std::vector<std::uint8_t> plain = Bytes(mp3);
  std::vector<std::uint8_t> tagged = Bytes(id3v2 + id3v2 + mp3 + id3v1);
  DecodedPcm expected, got;
  std::string why;
  ASSERT_TRUE(DecodeSound(plain.data(), plain.size(), &expected, &why)) << why;
  ASSERT_TRUE(DecodeSound(tagged.data(), tagged.size(), &got, &why)) << why;
  EXPECT_EQ(got.bytes, expected.bytes);
}

// SDL and mpg123 report running out of memory as an error of their own; it must come out as
// std::bad_alloc, never as a bad file, and the same bytes decode once memory is there again.
// SDL takes 16 MiB for the mu-law data before it widens it, far beyond the 4 MiB left to it.
// mpg123's and vorbisfile's allocations are small enough for the heap's free space, so that is
// taken first.
TEST(CodecReaders, RunningOutOfMemoryInADecoderIsThrown) {
  if (!MemoryIsMeasurable) GTEST_SKIP() << "AddressSanitizer reserves the address space itself";
  struct Case {
    const char* name;
    std::string file;
    std::size_t headroom;  // bytes
    bool fillTheHeap;
  };
  const Case cases[] = {
      {"mu-law through SDL",
       Riff(Chunk("fmt ", FmtBody(7, 2, 44100, 8) + Le16(0)) +
            Chunk("data", std::string(16 << 20, '\x55'))),
       4 << 20, false},
      {"MP3 through mpg123", ReadFixture("tone-44100-mono.mp3"), 0, true},
      // libogg's page buffer is the first to go short here.
      {"Ogg Vorbis through vorbisfile", ReadFixture("tone-44100-stereo.ogg"), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = Bytes(c.file);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
          DecodedPcm pcm;
          std::string why;
          if (!CapAddressSpace(c.headroom)) std::_Exit(2);
          // A chain of blocks, each holding the address of the one before.
          void* taken = nullptr;
          for (std::size_t size = 64 << 10; c.fillTheHeap && size >= 64; size /= 2) {
            while (void* block = std::malloc(size)) {
              *static_cast<void**>(block) = taken;
              taken = block;
            }
          }
          try {
            DecodeSound(bytes.data(), bytes.size(), &pcm, &why);
            std::fprintf(stderr, "no std::bad_alloc: %s\n", why.c_str());
            std::_Exit(3);
          } catch (const std::bad_alloc&) {
          }
          while (taken != nullptr) {
            void* before = *static_cast<void**>(taken);
            std::free(taken);
            taken = before;
          }
          LiftAddressSpaceCap();
          std::_Exit(DecodeSound(bytes.data(), bytes.size(), &pcm, &why) ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST(CodecReaders, ConversionToTheDeviceFormat) {
  struct Case {
    const char* name;
    std::string file;
    int rate;
    int channels;
    std::size_t frames;
  };
  const Case cases[] = {
      {"same format is copied", Wave16(2, 44100, {1, -1, 1000, -1000}), 44100, 2, 2},
      {"mono doubles to stereo", Wave16(1, 44100, {1000, -1000, 5}), 44100, 2, 3},
      {"rate doubles the frames", ReadFixture("tone-22050-mono.ogg"), 44100, 2, 4410},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = Bytes(c.file);
    DecodedPcm pcm;
    std::string why;
    std::vector<std::int16_t> out;
    ASSERT_TRUE(DecodeSound(bytes.data(), bytes.size(), &pcm, &why)) << c.name << why;
    ASSERT_TRUE(ConvertPcm(pcm, c.rate, c.channels, &out, &why)) << c.name << why;
    EXPECT_EQ(out.size(), c.frames * c.channels) << c.name;
  }
  // The resampled sine keeps its phase: no resampler delay at the front, nothing lost at the end.
  std::vector<std::uint8_t> ogg = Bytes(ReadFixture("tone-22050-mono.ogg"));
  DecodedPcm sine;
  std::string why;
  std::vector<std::int16_t> resampled;
  ASSERT_TRUE(DecodeSound(ogg.data(), ogg.size(), &sine, &why));
  ASSERT_TRUE(ConvertPcm(sine, 44100, 1, &resampled, &why));
  double worst = 0;
  for (std::size_t i = 0; i < resampled.size(); ++i) {
    double ideal = 0.5 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 44100);
    worst = std::max(worst, std::fabs(resampled[i] / 32768.0 - ideal));
  }
  EXPECT_LT(worst, Tolerance);
}

TEST(CodecReaders, ConversionCopiesTheDeviceFormatUnchanged) {
  std::vector<std::uint8_t> same = Bytes(Wave16(2, 44100, {1, -1, 1000, -1000}));
  DecodedPcm pcm;
  std::string why;
  std::vector<std::int16_t> out;
  ASSERT_TRUE(DecodeSound(same.data(), same.size(), &pcm, &why));
  ASSERT_TRUE(ConvertPcm(pcm, 44100, 2, &out, &why));
  EXPECT_EQ(out, (std::vector<std::int16_t>{1, -1, 1000, -1000}));
}

TEST(CodecReaders, ConversionOfAVeryLowRateIsBounded) {
  // Ten frames at 1 frame a second are ten seconds at the device's rate: converted. Four
  // thousand are legal too, but would need gigabytes of work buffer: refused before a byte.
  DecodedPcm pcm;
  pcm.format = AUDIO_S16LSB;
  pcm.channels = 1;
  pcm.rate = 1;
  pcm.bytes.assign(2 * 10, 0);
  std::vector<std::int16_t> out;
  std::string why;
  EXPECT_TRUE(ConvertPcm(pcm, 44100, 2, &out, &why)) << why;
  EXPECT_EQ(out.size(), 10u * 44100 * 2);
  pcm.bytes.assign(2 * 4000, 0);
  out.clear();
  EXPECT_FALSE(ConvertPcm(pcm, 44100, 2, &out, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_TRUE(out.empty());
}

}  // namespace
