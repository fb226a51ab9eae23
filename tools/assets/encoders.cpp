// Writers of the picture and sound formats the kit reads; each returns false on failure.
#include "encoders.h"

#include <png.h>
#include <turbojpeg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian: the low byte comes first.
void PutU16(Bytes& out, std::uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}

void PutU32(Bytes& out, std::uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

// strlen stops at the terminator, so no NUL is written; the TGA footer appends its own.
void PutText(Bytes& out, const char* text) {
  out.insert(out.end(), text, text + std::strlen(text));
}

// Bytes go out blue, green, red, then an alpha of 255, since the canvas carries no transparency.
void PutBgra(Bytes& out, Rgb colour) {
  out.push_back(colour & 0xFF);
  out.push_back((colour >> 8) & 0xFF);
  out.push_back((colour >> 16) & 0xFF);
  out.push_back(0xFF);
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // The stream state after the write is the result, so a failure to open or to write returns
  // false.
  return static_cast<bool>(out);
}

// There is no bounds check here; every caller loops within the width and height.
Rgb PixelAt(const Canvas& c, int x, int y) {
  return c.pixels[static_cast<std::size_t>(y) * c.width + x];
}

}  // namespace

bool WritePng(const std::string& path, const Canvas& picture) {
  png_image image;
  // The simplified libpng API requires a zeroed png_image with only the version and the fields
  // below set.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  Bytes rgb;
  rgb.reserve(picture.pixels.size() * 3);
  for (Rgb colour : picture.pixels) {
    rgb.push_back((colour >> 16) & 0xFF);
    rgb.push_back((colour >> 8) & 0xFF);
    rgb.push_back(colour & 0xFF);
  }
  // A row stride of 0 lets libpng compute it from the width and format.
  bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

bool WriteJpeg(const std::string& path, const Canvas& picture, int quality) {
  Bytes bgrx;
  bgrx.reserve(picture.pixels.size() * 4);
  for (Rgb colour : picture.pixels) PutBgra(bgrx, colour);
  tjhandle handle = tjInitCompress();
  if (!handle) return false;
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // A pitch of 0 means width times 4. TJPF_BGRX ignores the fourth byte, and TJSAMP_444 keeps
  // colour at full resolution.
  int failed = tjCompress2(handle, bgrx.data(), picture.width, 0, picture.height, TJPF_BGRX, &jpeg,
                           &size, TJSAMP_444, quality, TJFLAG_ACCURATEDCT);
  bool ok = failed == 0 && WriteBytes(path, Bytes(jpeg, jpeg + size));
  tjFree(jpeg);
  tjDestroy(handle);
  return ok;
}

bool WriteBmp24(const std::string& path, const Canvas& picture) {
  // Rows are padded to a multiple of 4 bytes, e.g. width 5 gives 15 + 3 = 18, masked down to 16.
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(picture.width) * 3 + 3) & ~3u;
  const std::uint32_t dataBytes = rowBytes * static_cast<std::uint32_t>(picture.height);
  Bytes out;
  PutText(out, "BM");
  // File size: the 14-byte file header, the 40-byte info header and the pixel data.
  PutU32(out, 14 + 40 + dataBytes);
  PutU32(out, 0);
  PutU32(out, 14 + 40);
  PutU32(out, 40);  // BITMAPINFOHEADER
  PutU32(out, static_cast<std::uint32_t>(picture.width));
  PutU32(out, static_cast<std::uint32_t>(picture.height));  // positive: rows bottom-up
  PutU16(out, 1);
  PutU16(out, 24);
  PutU32(out, 0);  // BI_RGB
  PutU32(out, dataBytes);
  PutU32(out, 2835);  // 72 dpi
  PutU32(out, 2835);
  PutU32(out, 0);
  PutU32(out, 0);
  // Rows are written from the bottom up to match the positive height.
  for (int y = picture.height - 1; y >= 0; --y) {
    std::size_t rowStart = out.size();
    for (int x = 0; x < picture.width; ++x) {
      Rgb colour = PixelAt(picture, x, y);
      out.push_back(colour & 0xFF);
      out.push_back((colour >> 8) & 0xFF);
      out.push_back((colour >> 16) & 0xFF);
    }
    // resize fills the row's padding bytes with zeros.
    out.resize(rowStart + rowBytes, 0);
  }
  return WriteBytes(path, out);
}

bool WriteRawBgra8(const std::string& path, const Canvas& picture) {
  Bytes out;
  // A tag, a fixed word, then width and height precede the pixels, which stay in the canvas's
  // top-down order.
  PutText(out, "BGRA");
  PutU32(out, 0x08080808);
  PutU32(out, static_cast<std::uint32_t>(picture.width));
  PutU32(out, static_cast<std::uint32_t>(picture.height));
  for (Rgb colour : picture.pixels) PutBgra(out, colour);
  return WriteBytes(path, out);
}

// Type 10 (run-length true colour), 32 bits, rows bottom-up as TGA has them by default.
bool WriteTga32Rle(const std::string& path, const Canvas& picture) {
  Bytes out;
  out.push_back(0);  // no image ID
  out.push_back(0);  // no colour map
  out.push_back(10);
  for (int i = 0; i < 5; ++i) out.push_back(0);  // colour map: first entry, length, entry size
  PutU16(out, 0);                                // x origin
  PutU16(out, 0);                                // y origin
  PutU16(out, static_cast<std::uint32_t>(picture.width));
  PutU16(out, static_cast<std::uint32_t>(picture.height));
  out.push_back(32);
  out.push_back(8);  // 8 alpha bits, bottom-left first
  for (int y = picture.height - 1; y >= 0; --y) {
    // Packets never cross a row, as readers of the format expect.
    int x = 0;
    while (x < picture.width) {
      // Counts how many following pixels equal the one at x, capped at 128 because the count is
      // stored as count − 1 in 7 bits.
      int run = 1;
      while (x + run < picture.width && run < 128 &&
             PixelAt(picture, x + run, y) == PixelAt(picture, x, y))
        ++run;
      if (run > 1) {
        // The high bit marks a run packet: one pixel, repeated run times.
        out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
        PutBgra(out, PixelAt(picture, x, y));
        x += run;
        continue;
      }
      int literal = 1;
      // A literal stretch grows while each pixel differs from the one before it. E.g. at B in B C
      // C it reaches 2, then is trimmed to 1 below, so C C becomes a run.
      while (x + literal < picture.width && literal < 128 &&
             PixelAt(picture, x + literal, y) != PixelAt(picture, x + literal - 1, y))
        ++literal;
      // Leave the last pixel of a changing stretch to start the run that follows it.
      if (x + literal < picture.width && literal > 1) --literal;
      // A raw packet has its high bit clear, with count − 1 in the low 7 bits.
      out.push_back(static_cast<std::uint8_t>(literal - 1));
      for (int i = 0; i < literal; ++i) PutBgra(out, PixelAt(picture, x + i, y));
      x += literal;
    }
  }
  // The trailing footer marks the file as TGA 2.0; zero offsets say neither optional area is
  // present.
  PutU32(out, 0);  // no extension area
  PutU32(out, 0);  // no developer directory
  PutText(out, "TRUEVISION-XFILE.");
  out.push_back(0);
  return WriteBytes(path, out);
}

bool WriteDds32(const std::string& path, const Canvas& picture) {
  const std::uint32_t caps = 0x1, height = 0x2, width = 0x4, pitch = 0x8, pixelFormat = 0x1000;
  const std::uint32_t alphaPixels = 0x1, rgb = 0x40, texture = 0x1000;
  Bytes out;
  PutText(out, "DDS ");
  // The header size field is 124, the length of the header after the "DDS " tag.
  PutU32(out, 124);
  // These flags declare that caps, height, width, pitch and pixel format are filled in.
  PutU32(out, caps | height | width | pitch | pixelFormat);
  PutU32(out, static_cast<std::uint32_t>(picture.height));
  PutU32(out, static_cast<std::uint32_t>(picture.width));
  PutU32(out, static_cast<std::uint32_t>(picture.width) * 4);
  PutU32(out, 0);                               // depth
  PutU32(out, 0);                               // mipmap count
  for (int i = 0; i < 11; ++i) PutU32(out, 0);  // reserved
  PutU32(out, 32);                              // pixel format size
  PutU32(out, rgb | alphaPixels);
  PutU32(out, 0);  // no four-character code
  PutU32(out, 32);
  // The masks pick red, green, blue and alpha out of a little-endian word, matching the
  // blue-green-red-alpha bytes PutBgra writes.
  PutU32(out, 0x00FF0000);
  PutU32(out, 0x0000FF00);
  PutU32(out, 0x000000FF);
  PutU32(out, 0xFF000000);
  PutU32(out, texture);
  for (int i = 0; i < 4; ++i) PutU32(out, 0);  // caps2, caps3, caps4, reserved
  for (Rgb colour : picture.pixels) PutBgra(out, colour);
  return WriteBytes(path, out);
}

bool WriteWav(const std::string& path, const Sound& sound) {
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(sound.samples.size() * 2);
  const std::uint32_t channels = static_cast<std::uint32_t>(sound.channels);
  Bytes out;
  PutText(out, "RIFF");
  // The RIFF size counts "WAVE" (4), the 24-byte fmt chunk and the 8-byte data header, hence 36
  // plus the data.
  PutU32(out, 36 + dataBytes);
  PutText(out, "WAVE");
  PutText(out, "fmt ");
  PutU32(out, 16);
  PutU16(out, 1);  // PCM
  PutU16(out, channels);
  PutU32(out, SampleRate);
  // Byte rate is rate times channels times 2 bytes; the block align below is one frame, channels
  // times 2.
  PutU32(out, SampleRate * channels * 2);
  PutU16(out, channels * 2);
  PutU16(out, 16);
  PutText(out, "data");
  PutU32(out, dataBytes);
  // The cast keeps each sample's two's-complement bit pattern, so negative values round-trip.
  for (std::int16_t s : sound.samples) PutU16(out, static_cast<std::uint16_t>(s));
  return WriteBytes(path, out);
}

namespace {

// Ties the libvorbis and libogg state to scope. started guards clearing the dsp, block and stream,
// which are only set up once vorbis_encode_init_vbr has succeeded.
struct VorbisEncoder {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  ogg_stream_state stream;
  VorbisEncoder() {
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  ~VorbisEncoder() {
    if (started) {
      ogg_stream_clear(&stream);
      vorbis_block_clear(&block);
      vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
  bool started = false;
};

void PutPage(Bytes& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

bool WriteOggVorbis(const std::string& path, const Sound& sound, float quality) {
  auto enc = std::make_unique<VorbisEncoder>();
  // Returning here leaves started false, so the destructor clears only the info and comment.
  if (vorbis_encode_init_vbr(&enc->info, sound.channels, SampleRate, quality) != 0) return false;
  vorbis_comment_add_tag(&enc->comment, "TITLE", "HOOFSTORM! theme");
  vorbis_analysis_init(&enc->dsp, &enc->info);
  vorbis_block_init(&enc->dsp, &enc->block);
  ogg_stream_init(&enc->stream, 0x486F6F66);  // fixed serial number: the same bytes every build
  enc->started = true;

  Bytes out;
  ogg_packet header, commentHeader, codeHeader;
  vorbis_analysis_headerout(&enc->dsp, &enc->comment, &header, &commentHeader, &codeHeader);
  ogg_stream_packetin(&enc->stream, &header);
  ogg_stream_packetin(&enc->stream, &commentHeader);
  ogg_stream_packetin(&enc->stream, &codeHeader);
  ogg_page page;
  while (ogg_stream_flush(&enc->stream, &page) != 0) PutPage(out, page);

  // Integer division drops a trailing partial frame.
  const std::size_t frames = sound.samples.size() / static_cast<std::size_t>(sound.channels);
  const std::size_t chunk = 4096;
  std::size_t done = 0;
  bool ended = false;
  while (!ended) {
    // At most 4096 frames go in per pass. A count of 0 after the last frame calls
    // vorbis_analysis_wrote with 0, which tells libvorbis the stream has ended.
    std::size_t count = std::min(chunk, frames - done);
    if (count == 0) {
      vorbis_analysis_wrote(&enc->dsp, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&enc->dsp, static_cast<int>(count));
      for (std::size_t i = 0; i < count; ++i)
        for (int ch = 0; ch < sound.channels; ++ch)
          buffer[ch][i] = sound.samples[(done + i) * sound.channels + ch] / 32768.0f;
      vorbis_analysis_wrote(&enc->dsp, static_cast<int>(count));
      done += count;
    }
    // Each finished block is analysed, passed through bitrate management, then packed into pages
    // as pages fill.
    while (vorbis_analysis_blockout(&enc->dsp, &enc->block) == 1) {
      vorbis_analysis(&enc->block, nullptr);
      vorbis_bitrate_addblock(&enc->block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&enc->dsp, &packet) == 1) {
        ogg_stream_packetin(&enc->stream, &packet);
        while (ogg_stream_pageout(&enc->stream, &page) != 0) {
          PutPage(out, page);
          // The page carrying the end-of-stream flag is the last one, which ends the outer loop.
          if (ogg_page_eos(&page)) ended = true;
        }
      }
    }
    // If end of stream was signalled but no final page appeared, the loop stops, and the false
    // ended makes the write fail.
    if (count == 0 && !ended) break;
  }
  return ended && WriteBytes(path, out);
}
