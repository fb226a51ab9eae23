// Tiny sound files made in code for the sound tests, and a scratch folder with its own log.
#include "sound_fixtures.h"

#include <limits.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "log.h"

// Writes the low byte, then the high byte, of the low 16 bits and drops anything above them:
// 0x1234 gives 0x34 0x12.
std::string Le16(unsigned value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
}

// Writes the low half first, so 0x12345678 becomes 78 56 34 12.
std::string Le32(std::uint32_t value) { return Le16(value & 0xFFFF) + Le16(value >> 16); }

// The size field counts the body only, not the pad byte. The body "abc" gives size 3 and 8 + 3 + 1
// = 12 bytes.
std::string Chunk(const std::string& id, const std::string& body) {
  std::string chunk = id + Le32(static_cast<std::uint32_t>(body.size())) + body;
  if (body.size() % 2 == 1) chunk += '\0';
  return chunk;
}

// The size covers "WAVE" plus the chunks, which is everything after the size field.
std::string Riff(const std::string& chunks) {
  return "RIFF" + Le32(static_cast<std::uint32_t>(chunks.size() + 4)) + "WAVE" + chunks;
}

// The byte rate is rate * blockAlign. Passing an explicit blockAlign lets a fixture contradict its
// channels and bits. The default for stereo 16-bit is 2 * 16 / 8 = 4.
std::string FmtBody(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits,
                    unsigned blockAlign) {
  if (blockAlign == 0) blockAlign = channels * bits / 8;
  return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * blockAlign) + Le16(blockAlign) +
         Le16(bits);
}

// The bits field is written as 0. A factFrames that does not fit 32 bits is truncated by the cast.
std::string CompressedWave(unsigned tag, unsigned channels, std::uint32_t rate, unsigned blockAlign,
                           const std::string& extension, long long factFrames,
                           const std::string& data) {
  std::string fact =
      factFrames < 0 ? "" : Chunk("fact", Le32(static_cast<std::uint32_t>(factFrames)));
  return Riff(Chunk("fmt ", FmtBody(tag, channels, rate, 0, blockAlign) + extension) + fact +
              Chunk("data", data));
}

std::string Samples16(const std::vector<std::int16_t>& samples) {
  std::string bytes;
  for (std::int16_t s : samples) bytes += Le16(static_cast<std::uint16_t>(s));
  return bytes;
}

// Four mono samples give a 52-byte file: 12 for the RIFF header, 24 for fmt and 16 for data. The
// samples therefore start at byte 44.
std::string Wave16(unsigned channels, std::uint32_t rate,
                   const std::vector<std::int16_t>& samples) {
  return Riff(Chunk("fmt ", FmtBody(1, channels, rate, 16)) + Chunk("data", Samples16(samples)));
}

// Samples are read as little-endian pairs, and an odd trailing byte is ignored.
std::vector<std::int16_t> Int16Samples(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::int16_t> samples;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
  }
  return samples;
}

std::vector<std::int32_t> Int32Samples(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::int32_t> samples;
  for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
    // The top byte is widened to 32 bits before the shift by 24, so a byte of 0x80 or more is not
    // shifted into the sign bit of an int. One to three trailing bytes are ignored.
    std::uint32_t u = bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 |
                      static_cast<std::uint32_t>(bytes[i + 3]) << 24;
    samples.push_back(static_cast<std::int32_t>(u));
  }
  return samples;
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Replaces any existing file and reports no error.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The current folder is remembered, or /tmp if it cannot be read, so the destructor can return to
// it. The chdir must come before OpenKitLog so that AppLog.txt is created in the new folder, where
// LogText looks for it.
ScratchFolder::ScratchFolder() {
  char cwd[PATH_MAX];
  previous = getcwd(cwd, sizeof cwd) ? cwd : "/tmp";
  char pattern[] = "/tmp/hoofstorm-sound-XXXXXX";
  path = mkdtemp(pattern);
  if (chdir(path.c_str()) != 0) std::abort();
  OpenKitLog();
}

// Undoes the constructor in reverse order. remove_all takes an error_code so that a failed removal
// cannot throw from the destructor.
ScratchFolder::~ScratchFolder() {
  CloseKitLog();
  if (chdir(previous.c_str()) != 0) std::abort();
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::string ScratchFolder::LogText() const { return ReadFile(path + "/AppLog.txt"); }

// Counts newline characters, so a last line with no newline is not counted.
int ScratchFolder::LogLines() const {
  std::string text = LogText();
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// Stops the run, because ReadFile makes a missing fixture look like an empty one.
std::string ReadFixture(const std::string& name) {
  std::string bytes = ReadFile(HOOFSTORM_SOURCE_DIR "/tests/sound/fixtures/" + name);
  if (bytes.empty()) std::abort();
  return bytes;
}

// VmSize is in KiB, and the last matching line wins. For example, 100000 KiB with 24 MiB of
// headroom sets 102400000 + 25165824 bytes. Only the soft limit changes, so LiftAddressSpaceCap
// can raise it back. setrlimit refuses a soft limit above the hard limit, and this returns false.
bool CapAddressSpace(std::size_t headroom) {
  std::ifstream status("/proc/self/status");
  long sizeKb = -1;
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, 7, "VmSize:") == 0) sizeKb = std::stol(line.substr(7));
  }
  rlimit limit{};
  if (sizeKb < 0 || getrlimit(RLIMIT_AS, &limit) != 0) return false;
  limit.rlim_cur = (static_cast<rlim_t>(sizeKb) << 10) + headroom;
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

// Raises the soft limit back to the hard limit and ignores any failure.
void LiftAddressSpaceCap() {
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_AS, &limit);
}

std::vector<NamedFile> HostileSoundFiles() {
  std::string fmt = Chunk("fmt ", FmtBody(1, 1, 8000, 16));
  std::string data = Chunk("data", Samples16({100, 200, 300, 400}));
  std::string good = Riff(fmt + data);
  // The RIFF, chunk and fmt sizes are made to contradict one another or their content.
  // zero-channels and twelve-bit-samples pass an explicit blockAlign of 2 so that the derived
  // value cannot hide the fault.
  std::vector<NamedFile> files = {
      {"empty-file", ""},
      {"riff-header-only", "RIFF"},
      {"riff-size-below-four", "RIFF" + Le32(2) + good.substr(8)},
      // Beside a RIFF size that was filled in, a data size of 0 is an empty chunk.
      {"data-size-zero-beside-a-real-riff-size",
       Riff(fmt + "data" + Le32(0) + Samples16({100, 200, 300, 400}))},
      {"streamed-with-no-sample-bytes", "RIFF" + Le32(0) + "WAVE" + fmt + "data" + Le32(0)},
      {"chunk-before-fmt-past-the-file", Riff("LIST" + Le32(1000) + "ab" + fmt + data)},
      {"fmt-shorter-than-16", Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 16).substr(0, 14)) + data)},
      {"block-align-wrong", Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 16, 4)) + data)},
      {"no-data-chunk", Riff(fmt)},
      {"no-fmt-chunk", Riff(data)},
      {"empty-data-chunk", Riff(fmt + Chunk("data", ""))},
      {"less-than-one-frame", Riff(Chunk("fmt ", FmtBody(1, 2, 8000, 16)) + Chunk("data", "abc"))},
      {"zero-channels", Riff(Chunk("fmt ", FmtBody(1, 0, 8000, 16, 2)) + data)},
      {"thousands-of-channels", Riff(Chunk("fmt ", FmtBody(1, 3000, 8000, 16)) + data)},
      {"rate-zero", Riff(Chunk("fmt ", FmtBody(1, 1, 0, 16)) + data)},
      {"rate-absurd", Riff(Chunk("fmt ", FmtBody(1, 1, 0x7FFFFFFF, 16)) + data)},
      {"twelve-bit-samples", Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 12, 2)) + data)},
      {"unknown-codec", Riff(Chunk("fmt ", FmtBody(0x1234, 1, 8000, 16)) + data)},
      {"not-a-sound", "This is a text file, not a sound.\n"},
      {"midi", "MThd" + std::string("\0\0\0\6\0\0\0\1\0\x60", 10)},
  };
  std::string ogg22050 = ReadFixture("tone-22050-mono.ogg");
  std::string ogg44100 = ReadFixture("tone-44100-stereo.ogg");
  std::string mp3 = ReadFixture("tone-44100-mono.mp3");
  // An ID3v2.3 header with a syncsafe size of 10, which the ten digits after it fill exactly.
  std::string id3v2 = "ID3\x03" + std::string("\0\0\0\0\0\x0a", 6) + "0123456789";
  files.insert(files.end(),
               {
                   {"ogg-cut-in-the-middle", ogg22050.substr(0, ogg22050.size() / 2)},
                   {"ogg-cut-to-its-first-page", ogg22050.substr(0, 58)},
                   {"ogg-chain-changes-rate-and-channels", ogg22050 + ogg44100},
                   {"ogg-signature-only", "OggS"},
                   {"mp3-garbage-after-a-valid-frame",
                    mp3.substr(0, mp3.size() / 2) + "garbage, not an MPEG frame at all"},
                   {"mp3-format-changes-mid-stream", mp3 + ReadFixture("tone-22050-mono.mp3")},
                   {"id3v2-tag-without-frames", id3v2 + "no frames here"},
                   {"id3v2-tag-size-past-file", "ID3\x03" + std::string("\0\0\x7f\x7f\x7f\x7f", 6)},
                   {"mp3-single-header", mp3.substr(0, 4)},
               });
  // MP3 frames and GSM blocks inside a WAVE fail where the same bytes would.
  auto mp3Wave = [](const std::string& frames) {
    // Format tag 0x55 is MPEG Layer 3 in a WAVE, here mono at 44100 Hz with blockAlign 1 and a
    // fact chunk of 4410 frames.
    return CompressedWave(0x55, 1, 44100, 1, "", 4410, frames);
  };
  std::string noise;
  // A fixed-seed linear congruential generator that keeps the top byte of each state. The uint32
  // arithmetic wraps modulo 2^32, so the noise is the same on every run.
  for (std::uint32_t x = 12345; noise.size() < 2000;) {
    x = x * 1103515245 + 12345;
    noise += static_cast<char>(x >> 24);
  }
  auto gsmWave = [](unsigned channels, unsigned blockAlign, const std::string& blocks) {
    // Tag 0x31 is GSM 6.10. The extension is cbSize 2 followed by 320 samples per block, and no
    // fact chunk is written.
    return CompressedWave(0x31, channels, 8000, blockAlign, Le16(2) + Le16(320), -1, blocks);
  };
  // The GSM cases give 64 bytes, short of one 65-byte block, then a stereo stream, then blocks
  // aligned at 64.
  files.insert(
      files.end(),
      {
          {"mp3-wave-data-is-noise", mp3Wave(noise)},
          {"mp3-wave-empty-data", mp3Wave("")},
          {"mp3-wave-garbage-after-a-valid-frame",
           mp3Wave(mp3.substr(0, mp3.size() / 2) + "garbage, not an MPEG frame at all")},
          {"mp3-wave-format-changes-mid-stream", mp3Wave(mp3 + ReadFixture("tone-22050-mono.mp3"))},
          {"mp3-wave-id3v2-tag-without-frames", mp3Wave(id3v2 + "no frames here")},
          {"gsm-wave-less-than-one-block", gsmWave(1, 65, noise.substr(0, 64))},
          {"gsm-wave-stereo", gsmWave(2, 65, noise.substr(0, 130))},
          {"gsm-wave-block-align-not-65", gsmWave(1, 64, noise.substr(0, 128))},
      });
  return files;
}
