// Byte builders and helpers for the picture reader tests: tiny fixtures made in code.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "picture.h"
#include "sjis.h"

using Bytes = std::vector<std::uint8_t>;

inline void Put8(Bytes& b, std::uint32_t v) { b.push_back(static_cast<std::uint8_t>(v)); }
inline void Put16(Bytes& b, std::uint32_t v) {
  Put8(b, v);
  Put8(b, v >> 8);
}
inline void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}
inline void PutText(Bytes& b, const char* text) {
  for (const char* c = text; *c != '\0'; ++c) Put8(b, static_cast<std::uint8_t>(*c));
}
inline void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline Bytes Cut(Bytes b, std::size_t size) {
  b.resize(size);
  return b;
}

inline std::string Hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

// What a reader should make of a fixture; accepted false when no reader takes it.
struct Expected {
  bool accepted = true;
  int width = 0;
  int height = 0;
  bool hasAlpha = false;
  std::vector<std::uint32_t> pixels;
};

inline std::string Describe(bool accepted, int width, int height, bool hasAlpha,
                            const std::vector<std::uint32_t>& pixels) {
  if (!accepted) return "refused";
  std::ostringstream out;
  out << width << "x" << height << (hasAlpha ? " alpha" : " opaque") << " [";
  for (std::size_t i = 0; i < pixels.size(); ++i) out << (i ? " " : "") << Hex(pixels[i]);
  out << "]";
  return out.str();
}

inline std::string Describe(const Expected& e) {
  return Describe(e.accepted, e.width, e.height, e.hasAlpha, e.pixels);
}

inline std::string Describe(bool accepted, const Picture& p) {
  return Describe(accepted, p.width, p.height, p.hasAlpha, p.pixels);
}

// Decodes the bytes and compares with what is expected; the message shows both.
inline void ExpectDecodes(const std::string& name, const Bytes& bytes, const Expected& expected) {
  Picture got;
  bool accepted = DecodePicture(bytes.data(), bytes.size(), got);
  std::string want = Describe(expected);
  std::string have = Describe(accepted, got);
  EXPECT_EQ(want, have) << "case: " << name << " (" << bytes.size() << " bytes)";
}

inline Expected Refused() {
  Expected e;
  e.accepted = false;
  return e;
}

inline Expected Pixels(int width, int height, bool hasAlpha, std::vector<std::uint32_t> pixels) {
  return Expected{true, width, height, hasAlpha, std::move(pixels)};
}

// Raw BGRA header; the pixels follow as the caller puts them.
inline Bytes RawBgraHeader(std::uint32_t depth, std::int32_t width, std::int32_t height) {
  Bytes b;
  PutText(b, "BGRA");
  Put32(b, depth);
  Put32(b, static_cast<std::uint32_t>(width));
  Put32(b, static_cast<std::uint32_t>(height));
  return b;
}

// PNG and JPEG made by the libraries themselves. rgba holds 4 bytes a pixel in R, G, B, A order;
// channels picks what is written (1 grey, 2 grey+alpha, 3 RGB, 4 RGBA) from the first channels.
Bytes MakePng(int width, int height, int channels, const std::vector<std::uint8_t>& samples,
              int bitDepth = 8);
Bytes MakePalettePng(int width, int height, const std::vector<std::uint8_t>& paletteRgb,
                     const std::vector<std::uint8_t>& alphas,
                     const std::vector<std::uint8_t>& indices);
Bytes MakeGreyPngWithTrns(int width, int height, const std::vector<std::uint8_t>& levels,
                          int transparentLevel);
// Grey (channels 1) or colour (channels 3) at best quality without subsampling.
Bytes MakeJpeg(int width, int height, int channels, const std::vector<std::uint8_t>& samples);
// The layouts an encoder may choose. TurboJPEG takes arithmetic coding, optimized Huffman tables
// and restart intervals only from its environment variables, which this sets for the one call.
struct JpegLayout {
  int subsampling = -1;  // a TJSAMP_ value; -1 for grey or 4:4:4 as MakeJpeg
  bool progressive = false;
  bool arithmetic = false;
  bool optimized = false;
  int restartRows = 0;  // a restart marker every this many MCU rows; 0 for none
};
Bytes MakeJpeg(int width, int height, int channels, const std::vector<std::uint8_t>& samples,
               const JpegLayout& layout);
// Where a JPEG's frame header (SOF) starts, at its 0xFF; 0 when there is none.
std::size_t JpegFrameAt(const Bytes& jpeg);
// Rewrites the frame header's height and width.
Bytes PatchJpegSize(Bytes jpeg, std::uint32_t width, std::uint32_t height);
Bytes MakeCmykJpeg(int width, int height);

// Decodes each case in a fresh process and checks that every one is refused with the process's
// peak resident memory under 256 MiB: a few bytes claiming a 16384 x 16384 picture (1 GiB) must
// be refused before its pixels are allocated. Under AddressSanitizer only the refusal counts.
void ExpectRefusedBeforeAllocating(const std::vector<std::pair<std::string, Bytes>>& cases);
// The peak resident memory of this process in kilobytes (VmHWM); -1 when unreadable.
long PeakResidentKb();
// Whether this process's peak resident memory stayed under 256 MiB (always, under
// AddressSanitizer); when not, says so on stderr after `what`.
bool PeakMemoryWithinBudget(const std::string& what);

// PNG chunk CRC, for fixtures whose chunks are patched after libpng wrote them.
std::uint32_t PngCrc(const std::uint8_t* data, std::size_t size);
// Rewrites the IHDR width and height of a PNG made above, with a fresh CRC.
Bytes PatchPngSize(Bytes png, std::uint32_t width, std::uint32_t height);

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

// A file of the given size without a block on the disk but for `head` at its start and `tail`
// at its end: zeros when read everywhere else.
void MakeSparse(const std::string& utf8Path, off_t size, const Bytes& head = {},
                const Bytes& tail = {});

// Over 2 GiB yet under the file size cap: what a reader's walk must not read whole.
constexpr off_t GiantFileBytes = 2300000000;

// What a reader's extent makes of a file: the bytes its picture takes, or Refuses.
constexpr std::int64_t Refuses = -1;
struct ExtentCase {
  std::string name;
  Bytes bytes;
  std::int64_t end;
};
// Runs the named reader's extent over each case's bytes; where it gives an end, its decode over
// those first bytes must also make of them what it makes of the whole.
void ExpectExtents(const char* reader, const std::vector<ExtentCase>& cases);

// A giant sparse file of zeros but for `head` and `tail`: the extent's result, and the most
// bytes it may fetch from the file to reach it.
struct GiantCase {
  std::string name;
  Bytes head;
  Bytes tail;
  std::int64_t end;
  std::uint64_t maxFetched;
};
void ExpectGiantExtents(const char* reader, const std::vector<GiantCase>& cases);

// PNG chunk of the given type and data, with its length and CRC.
Bytes PngChunk(const char* type, const Bytes& data);
