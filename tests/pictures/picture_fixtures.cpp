// PNG and JPEG fixtures written by libpng and TurboJPEG themselves.
#include "picture_fixtures.h"

#include <fcntl.h>
#include <png.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "byte_window.h"
#include "picture_reader.h"
#include "resident_memory.h"

namespace {

// libpng write callback for WritePng: each block of encoded output is appended to the Bytes vector
// that was registered as the io pointer.
void AppendToBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Writes rows of rowBytes each; the header callback sets IHDR and any chunks before the rows.
template <typename Header>
Bytes WritePng(int height, std::size_t rowBytes, const std::vector<std::uint8_t>& samples,
               Header header) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng long-jumps back here on a write error; the structs are freed, a test failure is
  // recorded and an empty vector is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng could not write the fixture";
    return {};
  }
  // The io pointer is the local `out`, so it has to stay alive until png_write_end has returned.
  png_set_write_fn(png, &out, AppendToBytes, nullptr);
  header(png, info);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // Row y starts at y * rowBytes, so samples must hold at least height * rowBytes bytes.
    png_write_row(png, const_cast<png_bytep>(samples.data() + y * rowBytes));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

Bytes MakePng(int width, int height, int channels, const std::vector<std::uint8_t>& samples,
              int bitDepth) {
  // Indexed by channel count: 1 grey, 2 grey with alpha, 3 RGB, 4 RGBA; entry 0 is unused.
  static const int types[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                              PNG_COLOR_TYPE_RGB_ALPHA};
  // Bytes per row. For example, width 2, 3 channels and bit depth 8 give 2 * 3 * 8 / 8 = 6, the
  // six samples of a two-pixel RGB row; at bit depth 16 the same row takes 12.
  std::size_t rowBytes = static_cast<std::size_t>(width) * channels * bitDepth / 8;
  return WritePng(height, rowBytes, samples, [&](png_structp png, png_infop info) {
    png_set_IHDR(png, info, width, height, bitDepth, types[channels], PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  });
}

// Each pixel is one index byte, so a row is `width` bytes. The palette is built from RGB triples,
// and the alphas become the tRNS entries for the first palette indices.
Bytes MakePalettePng(int width, int height, const std::vector<std::uint8_t>& paletteRgb,
                     const std::vector<std::uint8_t>& alphas,
                     const std::vector<std::uint8_t>& indices) {
  return WritePng(height, width, indices, [&](png_structp png, png_infop info) {
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Only whole triples count: 7 bytes give two entries, and the last byte is dropped.
    for (std::size_t i = 0; i + 2 < paletteRgb.size(); i += 3) {
      palette.push_back({paletteRgb[i], paletteRgb[i + 1], paletteRgb[i + 2]});
    }
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // With no alphas no tRNS chunk is written, so every palette entry stays opaque.
    if (!alphas.empty()) {
      png_set_tRNS(png, info, const_cast<png_bytep>(alphas.data()), static_cast<int>(alphas.size()),
                   nullptr);
    }
  });
}

Bytes MakeGreyPngWithTrns(int width, int height, const std::vector<std::uint8_t>& levels,
                          int transparentLevel) {
  return WritePng(height, width, levels, [&](png_structp png, png_infop info) {
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // For an 8-bit grey picture, tRNS holds one grey level; pixels at exactly that level read as
    // transparent.
    png_color_16 trans = {};
    trans.gray = static_cast<png_uint_16>(transparentLevel);
    png_set_tRNS(png, info, nullptr, 0, &trans);
  });
}

namespace {

Bytes CompressJpeg(int width, int height, int pixelFormat, int subsampling,
                   const std::vector<std::uint8_t>& samples, int flags = 0) {
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long jpegSize = 0;
  // The row pitch is width times the bytes per pixel of the format; for example, a 4096-wide RGB
  // picture has a pitch of 4096 * 3 = 12288. The picture is always compressed at quality 100.
  int pitch = width * tjPixelSize[pixelFormat];
  int result = tjCompress2(tj, samples.data(), width, pitch, height, pixelFormat, &jpeg, &jpegSize,
                           subsampling, 100, flags);
  Bytes out;
  if (result == 0)
    out.assign(jpeg, jpeg + jpegSize);
  else
    ADD_FAILURE() << "TurboJPEG could not write the fixture: " << tjGetErrorStr2(tj);
  tjFree(jpeg);
  tjDestroy(tj);
  return out;
}

}  // namespace

Bytes MakeJpeg(int width, int height, int channels, const std::vector<std::uint8_t>& samples) {
  // Any channel count other than 1 is treated as RGB, and colour is kept at 4:4:4, so chroma is
  // not averaged across pixels.
  return channels == 1 ? CompressJpeg(width, height, TJPF_GRAY, TJSAMP_GRAY, samples)
                       : CompressJpeg(width, height, TJPF_RGB, TJSAMP_444, samples);
}

Bytes MakeJpeg(int width, int height, int channels, const std::vector<std::uint8_t>& samples,
               const JpegLayout& layout) {
  struct Variable {
    const char* name;
    std::string value;
  };
  // The layout is requested through TurboJPEG environment variables. An empty value leaves a
  // variable unset, and all three names are unset after compressing, whether or not this call set
  // them.
  const Variable variables[] = {
      {"TJ_ARITHMETIC", layout.arithmetic ? "1" : ""},
      {"TJ_OPTIMIZE", layout.optimized ? "1" : ""},
      {"TJ_RESTART", layout.restartRows > 0 ? std::to_string(layout.restartRows) : ""},
  };
  for (const Variable& v : variables) {
    if (!v.value.empty()) setenv(v.name, v.value.c_str(), 1);
  }
  // A negative subsampling means the default for the channel count: grey for one channel, 4:4:4
  // otherwise.
  int subsampling = layout.subsampling >= 0 ? layout.subsampling
                    : channels == 1         ? TJSAMP_GRAY
                                            : TJSAMP_444;
  Bytes out = CompressJpeg(width, height, channels == 1 ? TJPF_GRAY : TJPF_RGB, subsampling,
                           samples, layout.progressive ? TJFLAG_PROGRESSIVE : 0);
  for (const Variable& v : variables) unsetenv(v.name);
  // The variables are read only where the library was built to; a fixture without the layout
  // asked for would test nothing.
  std::size_t frame = JpegFrameAt(out);
  // Arithmetic-coded frames use SOF markers 0xC9 to 0xCF; Huffman frames use 0xC0 to 0xC7. A frame
  // offset of 0 means no frame was found, so the picture counts as not arithmetic.
  bool arithmetic = frame != 0 && out[frame + 1] >= 0xC9;
  bool restarts = false;
  // The output counts as having restarts when the DRI marker pair 0xFF 0xDD appears anywhere in
  // it.
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] == 0xFF && out[i + 1] == 0xDD) restarts = true;
  }
  // Only arithmetic coding and the restart interval are verified against the layout.
  if (arithmetic != layout.arithmetic || restarts != (layout.restartRows > 0)) {
    ADD_FAILURE() << "TurboJPEG did not write the layout asked for";
  }
  return out;
}

// Finds the offset of the first frame header (SOFn) by walking the marker segments after SOI,
// which sits at offsets 0–1. Each segment's big-endian length counts its own two bytes: an APP0 at
// offset 2 with length 16 puts the next marker at 2 + 2 + 16 = 20. The walk stops at SOS, at a
// byte other than 0xFF, or when fewer than four bytes remain. It returns 0, which can never be a
// frame offset, when no frame header is found.
std::size_t JpegFrameAt(const Bytes& jpeg) {
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    int marker = jpeg[at + 1];
    // 0xC4 (Huffman tables), 0xC8 and 0xCC (arithmetic conditioning) share the 0xC0–0xCF range but
    // are not frame headers.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      return at;
    }
    if (marker == 0xDA) break;
    at += 2 + (static_cast<std::size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
  }
  return 0;
}

// Writes 16-bit dimensions, so only the low 16 bits of each value are kept: a width of 70000 is
// stored as 4464. Without a frame header the JPEG is returned unchanged and a test failure is
// recorded.
Bytes PatchJpegSize(Bytes jpeg, std::uint32_t width, std::uint32_t height) {
  std::size_t frame = JpegFrameAt(jpeg);
  if (frame == 0) {
    ADD_FAILURE() << "no frame header to patch";
    return jpeg;
  }
  // 0xFF, marker, length 2, precision 1, then height and width big-endian.
  jpeg[frame + 5] = static_cast<std::uint8_t>(height >> 8);
  jpeg[frame + 6] = static_cast<std::uint8_t>(height);
  jpeg[frame + 7] = static_cast<std::uint8_t>(width >> 8);
  jpeg[frame + 8] = static_cast<std::uint8_t>(width);
  return jpeg;
}

// Peak resident memory (VmHWM) in kB, or -1 when the line is missing.
long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, 6, "VmHWM:") == 0) return std::stol(line.substr(6));
  return -1;
}

bool PeakMemoryWithinBudget(const std::string& what) {
  long peak = PeakResidentKb();
  // The budget is 256 MiB (256 * 1024 kB). When memory cannot be measured the check always passes;
  // otherwise an unreadable peak of -1 fails.
  if (!MemoryIsMeasurable || (peak >= 0 && peak <= 256 * 1024)) return true;
  std::fprintf(stderr, "%s: peak resident %ld kB\n", what.c_str(), peak);
  return false;
}

// Each case is first checked in this process through ExpectDecodes. The cases are then decoded
// again in a death-test child, where the peak is checked after each decode, so the budget covers
// every case decoded so far and the exit code carries the verdict.
void ExpectRefusedBeforeAllocating(const std::vector<std::pair<std::string, Bytes>>& cases) {
  for (const auto& c : cases) ExpectDecodes(c.first, c.second, Refused());
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        for (const auto& c : cases) {
          Picture picture;
          if (DecodePicture(c.second.data(), c.second.size(), picture)) {
            std::fprintf(stderr, "%s: accepted\n", c.first.c_str());
            std::_Exit(1);
          }
          if (!PeakMemoryWithinBudget(c.first)) std::_Exit(1);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

Bytes MakeCmykJpeg(int width, int height) {
  // Every sample of all four CMYK channels is 0x40.
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * height * 4, 0x40);
  return CompressJpeg(width, height, TJPF_CMYK, TJSAMP_444, samples);
}

// CRC-32 with the reflected polynomial 0xEDB88320, one bit at a time. 0u - (crc & 1u) is all ones
// when the low bit is set and zero otherwise, which selects whether the polynomial is XORed in.
std::uint32_t PngCrc(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

Bytes PatchPngSize(Bytes png, std::uint32_t width, std::uint32_t height) {
  auto putBig = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  // Signature 8, then IHDR: length 4, type 4, width 4, height 4, 5 more bytes, CRC.
  putBig(16, width);
  putBig(20, height);
  // The CRC is recomputed over 17 bytes from offset 12, the chunk type plus its 13 data bytes, so
  // that it covers the patched values.
  putBig(33, PngCrc(png.data() + 12, 17));
  return png;
}

Bytes PngChunk(const char* type, const Bytes& data) {
  Bytes chunk;
  // The length field is the data size alone, in big-endian order: 13 data bytes give 00 00 00 0D.
  for (int shift = 24; shift >= 0; shift -= 8) Put8(chunk, data.size() >> shift);
  PutText(chunk, type);
  chunk.insert(chunk.end(), data.begin(), data.end());
  // The CRC covers the type and data but not the four length bytes.
  std::uint32_t crc = PngCrc(chunk.data() + 4, chunk.size() - 4);
  for (int shift = 24; shift >= 0; shift -= 8) Put8(chunk, crc >> shift);
  return chunk;
}

void MakeSparse(const std::string& utf8Path, off_t size, const Bytes& head, const Bytes& tail) {
  // O_TRUNC discards any earlier contents, and ftruncate then extends the file to `size` without
  // allocating blocks. The head is written at offset 0 and the tail so that it ends exactly at
  // `size`; an empty tail writes nothing.
  int fd = open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, ftruncate(fd, size));
  ASSERT_EQ(static_cast<ssize_t>(head.size()), pwrite(fd, head.data(), head.size(), 0));
  ASSERT_EQ(static_cast<ssize_t>(tail.size()),
            pwrite(fd, tail.data(), tail.size(), size - static_cast<off_t>(tail.size())));
  close(fd);
}

namespace {

const PictureReader* Reader(const char* name) {
  // The reader table ends at the first entry whose decode is null, and names must match exactly.
  for (const PictureReader* r = PictureReaders; r->decode != nullptr; ++r) {
    if (std::strcmp(r->name, name) == 0) return r;
  }
  ADD_FAILURE() << "no reader " << name;
  return nullptr;
}

std::string DescribeExtent(bool accepted, std::uint64_t end) {
  return accepted ? "end " + std::to_string(end) : "refused";
}

}  // namespace

// For each case the extent is compared with the expected end, where Refuses means the reader
// should refuse. If the extent is accepted and lies within the bytes, decoding only the first
// `end` bytes must give the same result as decoding the whole file, which shows that nothing the
// decoder uses lies beyond the extent.
void ExpectExtents(const char* reader, const std::vector<ExtentCase>& cases) {
  const PictureReader* r = Reader(reader);
  if (r == nullptr) return;
  for (const ExtentCase& c : cases) {
    ByteWindow file(c.bytes.data(), c.bytes.size());
    std::uint64_t end = 0;
    bool accepted = r->extent(file, end);
    EXPECT_EQ(DescribeExtent(c.end != Refuses, c.end), DescribeExtent(accepted, end))
        << reader << " case: " << c.name << " (" << c.bytes.size() << " bytes)";
    if (!accepted || end > c.bytes.size()) continue;
    Picture whole, part;
    bool wholeRead = r->decode(c.bytes.data(), c.bytes.size(), whole);
    bool partRead = r->decode(c.bytes.data(), static_cast<std::size_t>(end), part);
    EXPECT_EQ(Describe(wholeRead, whole), Describe(partRead, part))
        << reader << " case: " << c.name << ": the whole file against its first " << end
        << " bytes";
  }
}

void ExpectGiantExtents(const char* reader, const std::vector<GiantCase>& cases) {
  const PictureReader* r = Reader(reader);
  if (r == nullptr) return;
  // The giant file must stay under the size cap, so that a refusal comes from the reader and not
  // from the cap.
  ASSERT_LT(GiantFileBytes, MaxPictureFileBytes);
  TempFolder folder;
  for (const GiantCase& c : cases) {
    std::string path = folder.Utf8("giant");
    // Every case reuses the file "giant", which MakeSparse truncates and rebuilds from that case's
    // head and tail.
    MakeSparse(path, GiantFileBytes, c.head, c.tail);
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ByteWindow file(fd, GiantFileBytes);
    std::uint64_t end = 0;
    bool accepted = r->extent(file, end);
    close(fd);
    EXPECT_EQ(DescribeExtent(c.end != Refuses, c.end), DescribeExtent(accepted, end))
        << reader << " case: " << c.name;
    // Bounds the bytes the window actually read from the file, so the extent is shown to be found
    // from a few reads and not by reading the whole sparse file.
    EXPECT_LE(file.BytesFetched(), c.maxFetched) << reader << " case: " << c.name;
  }
}
