// The readers beyond integer PCM over fixtures made with sox and lame: 0.1 s of a 440 Hz sine at
// half scale (tests/sound/fixtures/make-fixtures.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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
