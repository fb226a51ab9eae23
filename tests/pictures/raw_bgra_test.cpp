// The kit's raw BGRA reader: both channel depths, and the files it must not take.
#include <climits>

#include "picture_fixtures.h"

namespace {

// Appends the given bytes after an 8-bit header without checking their count against the sides, so
// a case can give too few or too many on purpose.
Bytes Raw8(std::int32_t width, std::int32_t height, const Bytes& pixels) {
  Bytes b = RawBgraHeader(0x08080808, width, height);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// Each word goes in through Put16, two bytes apiece; the header says 16 bits a channel, so a 1 by
// 1 picture needs four words, 8 bytes.
Bytes Raw16(std::int32_t width, std::int32_t height, const std::vector<std::uint16_t>& words) {
  Bytes b = RawBgraHeader(0x10101010, width, height);
  for (std::uint16_t w : words) Put16(b, w);
  return b;
}

}  // namespace

TEST(RawBgraReader, DecodesBothDepths) {
  struct Case {
    const char* name;
    Bytes bytes;
    Expected expected;
  };
  // Worked through the first case: bytes 00 FF 00 80 are blue 0, green 0xFF, red 0 and alpha 0x80,
  // which pack as 0x8000FF00.
  const Case cases[] = {
      {"8-bit pixels in blue, green, red, alpha order",
       Raw8(2, 1, {0x00, 0xFF, 0x00, 0x80, 0x01, 0x02, 0x03, 0xFF}),
       Pixels(2, 1, true, {0x8000FF00, 0xFF030201})},
      {"8-bit rows top-down", Raw8(1, 2, {1, 1, 1, 1, 2, 2, 2, 2}),
       Pixels(1, 2, true, {0x01010101, 0x02020202})},
      {"16-bit words at their largest are opaque white",
       Raw16(1, 1, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}), Pixels(1, 1, true, {0xFFFFFFFF})},
      {"16-bit words keep the high byte, alpha too", Raw16(1, 1, {0x12FF, 0x3400, 0x56AB, 0x7801}),
       Pixels(1, 1, true, {0x78563412})},
      {"16-bit word 0x00FF is zero", Raw16(1, 1, {0x00FF, 0x00FF, 0x00FF, 0x00FF}),
       Pixels(1, 1, true, {0x00000000})},
      {"bytes after the pixels are ignored", Raw8(1, 1, {1, 2, 3, 4, 9, 9}),
       Pixels(1, 1, true, {0x04030201})},
  };
  for (const Case& c : cases) ExpectDecodes(c.name, c.bytes, c.expected);
}

TEST(RawBgraReader, RefusesHostileFiles) {
  // Only the last channel's depth differs, and 8 bytes follow, enough for a 1 by 1 picture at
  // either depth, so the depth alone must refuse it.
  Bytes wrongDepth = RawBgraHeader(0x08080810, 1, 1);
  wrongDepth.insert(wrongDepth.end(), 8, 0xFF);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // 65536 times 65536 is 2^32, which wraps to 0 in 32 bits, and INT_MAX squared wraps to 1. A size
  // worked out in 32 bits would then ask for no data or for one pixel, which the 4 bytes given
  // would fill.
  const Case cases[] = {
      {"empty", {}},
      {"signature only", Cut(Raw8(1, 1, {1, 2, 3, 4}), 4)},
      {"cut inside the header", Cut(Raw8(1, 1, {1, 2, 3, 4}), 15)},
      {"other channel depth", wrongDepth},
      {"8-bit data one byte short", Raw8(2, 1, {1, 2, 3, 4, 5, 6, 7})},
      {"16-bit data one word short", Raw16(1, 1, {1, 2, 3})},
      {"16-bit data sized for 8 bits", Raw16(2, 1, {1, 2, 3, 4})},
      {"width 0", Raw8(0, 1, {})},
      {"height 0", Raw8(1, 0, {})},
      {"negative width", Raw8(-1, 1, {1, 2, 3, 4})},
      {"negative height", Raw8(1, -1, {1, 2, 3, 4})},
      {"both negative", Raw8(-1, -1, {1, 2, 3, 4})},
      {"INT_MIN height", Raw8(1, INT_MIN, {1, 2, 3, 4})},
      {"huge sides, short data", Raw8(INT_MAX, INT_MAX, {1, 2, 3, 4})},
      {"product wraps 32 bits", Raw8(65536, 65536, {1, 2, 3, 4})},
  };
  for (const Case& c : cases) ExpectDecodes(c.name, c.bytes, Refused());
}

TEST(RawBgraReader, ReadsAsFarAsItsPixelsReach) {
  const Bytes good = Raw8(2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
  const Bytes header = RawBgraHeader(0x08080808, 2, 1);
  Bytes junk = good;
  junk.insert(junk.end(), 40, 0x42);
  // The signature followed by 28 zero bytes: the depth word and both sides are 0, so it is
  // refused.
  Bytes zeros = {'B', 'G', 'R', 'A'};
  zeros.resize(32, 0);
  // A file cut at 20 bytes still reports the 20 bytes it has. 16385 by 16384 is refused from its
  // header alone, with no pixel data given.
  ExpectExtents("raw BGRA", {
                                {"exact file", good, 16 + 8},
                                {"bytes after the pixels", junk, 16 + 8},
                                {"16-bit pixels", Raw16(1, 1, {1, 2, 3, 4}), 16 + 8},
                                {"cut inside the pixels", Cut(good, 20), 20},
                                {"signature then zeros", zeros, Refuses},
                                {"over the pixel cap", Raw8(16385, 16384, {}), Refuses},
                            });
  ExpectGiantExtents("raw BGRA",
                     {
                         {"signature then zeros", {'B', 'G', 'R', 'A'}, {}, Refuses, 256 << 10},
                         {"a header then zeros", header, {}, 16 + 8, 256 << 10},
                     });
}
