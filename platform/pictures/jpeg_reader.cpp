// JPEG, grey or three-channel colour, through TurboJPEG.
#include <turbojpeg.h>

#include "picture_reader.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "BGRA bytes are decoded straight into 0xAARRGGBB words");

namespace {

struct TjDecompressor {
  tjhandle handle = tjInitDecompress();
  ~TjDecompressor() {
    if (handle != nullptr) tjDestroy(handle);
  }
};

// Huffman-coded data spends at least one bit on every 8 by 8 block of the full-resolution
// component, so a file shorter than pixels / 512 bytes cannot hold its picture: refusing it early
// keeps a few hostile bytes from making the decoder allocate for a huge one. Arithmetic coding
// has no such floor, so those files are left to the pixel cap alone.
bool TooShortForItsSize(const std::uint8_t* data, std::size_t size, std::int64_t pixels) {
  std::size_t at = 2;
  while (at + 4 <= size && data[at] == 0xFF) {
    int marker = data[at + 1];
    bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      bool arithmetic = marker >= 0xC9;
      return !arithmetic && static_cast<std::uint64_t>(pixels) / 512 > size;
    }
    if (marker == 0xDA) break;
    at += 2 + ((static_cast<std::size_t>(data[at + 2]) << 8) | data[at + 3]);
  }
  return false;
}

}  // namespace

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, Picture& picture) {
  if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return false;
  if (size > 0xFFFFFFFFu) return false;
  TjDecompressor tj;
  if (tj.handle == nullptr) return false;
  int width = 0, height = 0, subsampling = 0, colourSpace = 0;
  unsigned char* bytes = const_cast<unsigned char*>(data);
  if (tjDecompressHeader3(tj.handle, bytes, static_cast<unsigned long>(size), &width, &height,
                          &subsampling, &colourSpace) != 0) {
    return false;
  }
  bool grey = colourSpace == TJCS_GRAY;
  if (!grey && colourSpace != TJCS_YCbCr && colourSpace != TJCS_RGB) return false;
  if (TooShortForItsSize(data, size, static_cast<std::int64_t>(width) * height)) return false;
  if (!StartPicture(width, height, grey, picture)) return false;
  if (tjDecompress2(tj.handle, bytes, static_cast<unsigned long>(size),
                    reinterpret_cast<unsigned char*>(picture.pixels.data()), width, 0, height,
                    TJPF_BGRA, TJFLAG_LIMITSCANS | TJFLAG_STOPONWARNING) != 0) {
    return false;
  }
  // TurboJPEG writes 0xFF into the alpha byte of BGRA, so a colour picture is done; a grey
  // picture's level is its alpha as well.
  if (grey) {
    for (std::uint32_t& p : picture.pixels) p = (p & 0x00FFFFFFu) | (p & 0xFF) << 24;
  }
  return true;
}
