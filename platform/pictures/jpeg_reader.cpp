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
  if (!StartPicture(width, height, grey, picture)) return false;
  if (tjDecompress2(tj.handle, bytes, static_cast<unsigned long>(size),
                    reinterpret_cast<unsigned char*>(picture.pixels.data()), width, 0, height,
                    TJPF_BGRA, TJFLAG_LIMITSCANS | TJFLAG_STOPONWARNING) != 0) {
    return false;
  }
  for (std::uint32_t& p : picture.pixels) {
    // A grey picture's level is its alpha as well; the decoder writes 0xFF into the fourth byte.
    p = grey ? ((p & 0x00FFFFFFu) | (p & 0xFF) << 24) : (p | 0xFF000000u);
  }
  return true;
}
