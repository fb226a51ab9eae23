// Tiny sound files made in code for the sound tests, and a scratch folder with its own log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::string Le16(unsigned value);
std::string Le32(std::uint32_t value);
// A chunk with its pad byte when the body is odd.
std::string Chunk(const std::string& id, const std::string& body);
// "RIFF", the size of what follows, "WAVE", then the chunks.
std::string Riff(const std::string& chunks);
// A 16-byte PCM fmt body; blockAlign 0 means channels * bits / 8.
std::string FmtBody(unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits,
                    unsigned blockAlign = 0);
// A WAVE of a compressed codec around `data`: the 16-byte fmt body, then `extension` (the
// codec's cbSize and what follows), a fact chunk when `factFrames` is not negative, the data.
std::string CompressedWave(unsigned tag, unsigned channels, std::uint32_t rate, unsigned blockAlign,
                           const std::string& extension, long long factFrames,
                           const std::string& data);
std::string Samples16(const std::vector<std::int16_t>& samples);
// A whole 16-bit PCM WAVE file of the samples.
std::string Wave16(unsigned channels, std::uint32_t rate, const std::vector<std::int16_t>& samples);

std::vector<std::int16_t> Int16Samples(const std::vector<std::uint8_t>& bytes);
std::vector<std::int32_t> Int32Samples(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> Bytes(const std::string& text);

// A file of tests/sound/fixtures, made by make-fixtures.sh there.
std::string ReadFixture(const std::string& name);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// Enters a fresh folder under /tmp with an emptied AppLog.txt; leaves and removes it at the end.
struct ScratchFolder {
  ScratchFolder();
  ~ScratchFolder();
  std::string LogText() const;
  int LogLines() const;
  std::string path;
  std::string previous;
};

// Caps the address space at what the process maps now plus `headroom` bytes, or lifts the cap
// again; for death-test children only. False when the cap cannot be set.
bool CapAddressSpace(std::size_t headroom);
void LiftAddressSpaceCap();

struct NamedFile {
  std::string name;  // says the fault it shows
  std::string bytes;
};
// Files that no reader may take; every one must give -1, one log line and no crash.
std::vector<NamedFile> HostileSoundFiles();
