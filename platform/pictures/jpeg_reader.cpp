// JPEG, grey or three-channel colour, through TurboJPEG.
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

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

struct Component {
  int id = 0;
  int h = 1, v = 1;      // sampling factors
  std::int8_t bits[64];  // the lowest bit each coefficient is known to; -1 before its first scan
  Component() { std::memset(bits, -1, sizeof bits); }
};

// The byte at `at`, or -1 past the end (or where the file cannot be read).
int ByteAt(ByteWindow& file, std::uint64_t at) {
  const std::uint8_t* byte = file.At(at, 1);
  return byte != nullptr ? *byte : -1;
}

// The first byte at or after `from` that is not 0xFF; Size() when there is none.
std::uint64_t PastFill(ByteWindow& file, std::uint64_t from) {
  while (from < file.Size()) {
    std::size_t span =
        static_cast<std::size_t>(std::min<std::uint64_t>(ByteWindow::MaxSpan, file.Size() - from));
    const std::uint8_t* bytes = file.At(from, span);
    if (bytes == nullptr) return file.Size();
    for (std::size_t i = 0; i < span; ++i) {
      if (bytes[i] != 0xFF) return from + i;
    }
    from += span;
  }
  return file.Size();
}

// A Huffman-coded block takes at most 2048 bits in any kind of scan: at most 64 codes of at most
// 17 bits (the decoder gives up on a longer one), each followed by at most 15 bits, or in a
// progressive refinement by a sign bit or an end-of-band run and a bit for each coefficient
// refined. Each restart interval, an MCU at least, adds a partial byte and the few bytes the
// decoder reads ahead. Coded bytes the decoder leaves unread before the next marker it reports
// as extraneous data, a warning it stops on; so a scan with more coded bytes than twice that per
// block cannot decode. Runs of 0xFF before a 0x00 count as one byte, as the decoder reads them,
// so only coded bytes are bounded, not the file.
const std::uint64_t MaxHuffmanBytesPerBlock = 512;
const std::uint64_t HuffmanScanSlack = 64;

// Walks the markers from SOI to EOI the way the decoder reads them, without decoding: every
// segment within the data, one frame header before the first scan, each scan's components in
// the frame, the entropy-coded data after each scan header up to the next marker (0xFF00 is a
// stuffed 0xFF, 0xFFD0 to 0xFFD7 restart markers, 0xFF fill bytes may precede a marker); `end`
// just past EOI. The decoder is asked to stop on warnings, and it warns about data that ends
// before EOI, bytes between segments that are no marker, scan parameters that do not fit the
// frame's kind and progressive scans out of order; such files, and those past its scan limit,
// fail only after the output buffer is allocated and filled, so they are refused here before it
// is, and before a file is read whole.
//
// Huffman-coded scans get a floor as well: every 8 by 8 block of a sequential scan's components
// takes a DC code and at least one AC code (an end-of-block if nothing else), each at least one
// bit long; every block of a progressive DC scan takes a code of at least one bit, or exactly
// one bit when refining. When the decoder needs more bits than the scan's data holds it warns,
// so a scan shorter than its floor cannot decode. Blocks are counted without the padding to
// whole MCUs, which only lowers the floor. Progressive AC scans code runs of up to 32767 empty
// blocks in one code, and arithmetic coding can take a fraction of a bit for a block and ends
// with zeros the decoder makes up, so those scans get no floor. A well-formed arithmetic-coded
// file claiming a huge frame is therefore decoded; the pixel cap and the decode cache bound it.
// Huffman-coded scans get a ceiling too (above), counted with the padding, which only raises it.
bool WalkJpeg(ByteWindow& file, std::uint64_t& end) {
  const std::uint8_t* start = file.At(0, 3);
  if (start == nullptr || start[0] != 0xFF || start[1] != 0xD8 || start[2] != 0xFF) return false;
  auto length = [](const std::uint8_t* p) { return static_cast<std::size_t>(p[0]) << 8 | p[1]; };
  bool frameSeen = false, progressive = false, arithmetic = false;
  int scans = 0;
  bool firstScanWhole = false;
  std::uint64_t width = 0, height = 0;
  int maxH = 1, maxV = 1;
  std::vector<Component> frame;
  auto blocks = [&](const Component& c) {
    std::uint64_t w = (width * c.h + maxH - 1) / maxH, h = (height * c.v + maxV - 1) / maxV;
    return ((w + 7) / 8) * ((h + 7) / 8);
  };
  auto paddedBlocks = [&](const Component& c) {
    std::uint64_t columns = (width + 8 * maxH - 1) / (8 * maxH);
    std::uint64_t rows = (height + 8 * maxV - 1) / (8 * maxV);
    return columns * c.h * rows * c.v;
  };

  std::uint64_t at = 2;
  for (;;) {
    if (ByteAt(file, at) != 0xFF) return false;
    at = PastFill(file, at);
    const int marker = ByteAt(file, at++);
    if (marker < 0) return false;
    if (marker == 0xD9) {
      end = at;
      return scans > 0;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (marker < 0xC0 || marker == 0xD8) return false;
    const std::uint8_t* lengthBytes = file.At(at, 2);
    if (lengthBytes == nullptr) return false;
    const std::size_t segment = length(lengthBytes);
    const std::uint8_t* s = segment < 2 ? nullptr : file.At(at, segment);
    if (s == nullptr) return false;
    const bool sof =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      if (frameSeen || segment < 8) return false;
      frameSeen = true;
      progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      arithmetic = marker >= 0xC9;
      height = length(s + 3);
      width = length(s + 5);
      const int count = s[7];
      if (count == 0 || segment != 8 + 3u * count) return false;
      for (int i = 0; i < count; ++i) {
        Component c;
        c.id = s[8 + 3 * i];
        c.h = s[9 + 3 * i] >> 4;
        c.v = s[9 + 3 * i] & 0xF;
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) return false;
        if (c.h > maxH) maxH = c.h;
        if (c.v > maxV) maxV = c.v;
        frame.push_back(c);
      }
    }
    at += segment;
    if (marker != 0xDA) continue;

    if (!frameSeen || segment < 6) return false;
    const int count = s[2];
    if (count < 1 || count > 4 || segment != 6 + 2u * count) return false;
    const int ss = s[3 + 2 * count], se = s[4 + 2 * count];
    const int ah = s[5 + 2 * count] >> 4, al = s[5 + 2 * count] & 0xF;
    if (progressive) {
      // The decoder's own checks of a progressive scan: the band, one component for an AC
      // band, a refinement one bit below the last, and each coefficient refined from the bit
      // its last scan left (an error or a warning there, after the output is allocated).
      bool bad = ss == 0 ? se != 0 : se < ss || se > 63 || count != 1;
      if (bad || (ah != 0 && al != ah - 1) || al > 13) return false;
    } else if (ss != 0 || ah != 0 || al != 0 || (arithmetic ? se < 63 : se != 63)) {
      return false;  // the decoder warns that the scan is not sequential
    }
    std::uint64_t floorBits = 0, ceilingBytes = HuffmanScanSlack;
    for (int i = 0; i < count; ++i) {
      Component* found = nullptr;
      for (Component& c : frame) {
        if (c.id == s[3 + 2 * i]) found = &c;
      }
      if (found == nullptr) return false;
      if (progressive) {
        if (ss > 0 && found->bits[0] < 0) return false;  // AC before the DC
        for (int k = ss; k <= se; ++k) {
          if (ah != (found->bits[k] < 0 ? 0 : found->bits[k])) return false;
          found->bits[k] = static_cast<std::int8_t>(al);
        }
      }
      if (!arithmetic && !progressive) floorBits += 2 * blocks(*found);
      if (!arithmetic && progressive && ss == 0) floorBits += blocks(*found);
      ceilingBytes += MaxHuffmanBytesPerBlock * paddedBlocks(*found);
    }
    // A sequential file whose first scan holds every component is read as one scan, and the
    // decoder fails on any scan after it; past 500 scans it gives up (TJFLAG_LIMITSCANS).
    if (scans == 1 && !progressive && firstScanWhole) return false;
    if (scans == 0) firstScanWhole = count == static_cast<int>(frame.size());
    if (++scans > 500) return false;

    std::uint64_t entropyBytes = 0;
    for (;;) {
      if (!arithmetic && entropyBytes > ceilingBytes) return false;
      if (at >= file.Size()) return false;
      std::size_t span =
          static_cast<std::size_t>(std::min<std::uint64_t>(ByteWindow::MaxSpan, file.Size() - at));
      const std::uint8_t* bytes = file.At(at, span);
      if (bytes == nullptr) return false;
      const void* stop = std::memchr(bytes, 0xFF, span);
      std::size_t plain = stop == nullptr ? span : static_cast<const std::uint8_t*>(stop) - bytes;
      entropyBytes += plain;
      at += plain;
      if (stop == nullptr) continue;
      const std::uint64_t next = PastFill(file, at + 1);
      const int after = ByteAt(file, next);
      if (after < 0) return false;
      if (after == 0x00) {
        ++entropyBytes;
        at = next + 1;
      } else if (after >= 0xD0 && after <= 0xD7) {
        at = next + 1;
      } else {
        at = next - 1;  // the marker's own 0xFF
        break;
      }
    }
    if (entropyBytes * 8 < floorBits) return false;
  }
}

// TurboJPEG's messages when an allocation fails: libjpeg's own and TurboJPEG's.
void ThrowIfOutOfMemory(tjhandle handle) {
  if (SaysOutOfMemory(tjGetErrorStr2(handle))) throw std::bad_alloc();
}

}  // namespace

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, Picture& picture) {
  // The decoder is given the bytes up to EOI only, so that it reads a file the same whatever
  // follows it: how much data lies ahead decides between its fast and its careful Huffman
  // decoding, and only the careful one warns of a bad code.
  ByteWindow bytes(data, size);
  std::uint64_t end = 0;
  if (!WalkJpeg(bytes, end) || end > 0xFFFFFFFFu) return false;
  TjDecompressor tj;
  if (tj.handle == nullptr) {
    ThrowIfOutOfMemory(nullptr);
    return false;
  }
  int width = 0, height = 0, subsampling = 0, colourSpace = 0;
  unsigned char* jpeg = const_cast<unsigned char*>(data);
  const auto jpegSize = static_cast<unsigned long>(end);
  if (tjDecompressHeader3(tj.handle, jpeg, jpegSize, &width, &height, &subsampling, &colourSpace) !=
      0) {
    ThrowIfOutOfMemory(tj.handle);
    return false;
  }
  bool grey = colourSpace == TJCS_GRAY;
  if (!grey && colourSpace != TJCS_YCbCr && colourSpace != TJCS_RGB) return false;
  if (!StartPicture(width, height, grey, picture)) return false;
  if (tjDecompress2(tj.handle, jpeg, jpegSize,
                    reinterpret_cast<unsigned char*>(picture.pixels.data()), width, 0, height,
                    TJPF_BGRA, TJFLAG_LIMITSCANS | TJFLAG_STOPONWARNING) != 0) {
    ThrowIfOutOfMemory(tj.handle);
    return false;
  }
  // TurboJPEG writes 0xFF into the alpha byte of BGRA, so a colour picture is done; a grey
  // picture's level is its alpha as well.
  if (grey) {
    for (std::uint32_t& p : picture.pixels) p = (p & 0x00FFFFFFu) | (p & 0xFF) << 24;
  }
  return true;
}

bool ExtentJpeg(ByteWindow& file, std::uint64_t& end) { return WalkJpeg(file, end); }
