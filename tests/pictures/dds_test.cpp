// The DDS reader over files built byte by byte: channel masks, row pitch, hostile headers.
#include "picture_fixtures.h"

namespace {

// Describes one DDS file for MakeDds. The defaults are a 1 by 1, 32-bit picture with alpha and
// red, green, blue and alpha masks.
struct DdsSpec {
  std::uint32_t headerSize = 124;
  // WithPitch adds 0x8 to these flags when the pitch is meant to count.
  std::uint32_t flags = 0x1007;  // caps, height, width, pixel format
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint32_t pitch = 0;
  // The refusal cases expect both bits: 0x40 alone ("no alpha") and 0x1 alone ("no RGB") are each
  // refused.
  std::uint32_t formatFlags = 0x41;  // RGB with alpha
  std::uint32_t fourCc = 0;
  std::uint32_t bits = 32;
  // Written in order red, green, blue, alpha at offsets 92, 96, 100 and 104.
  std::vector<std::uint32_t> masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  Bytes data;
  // Only the first four characters are written. One decode case changes the fourth and still
  // expects the picture.
  const char* magic = "DDS ";
};

// Height comes before width in the header. Each field after the magic is a little-endian 32-bit
// word at offset 4, 8, 12 and so on.
Bytes MakeDds(const DdsSpec& s) {
  Bytes b;
  PutText(b, s.magic);
  Put32(b, s.headerSize);
  Put32(b, s.flags);
  Put32(b, s.height);
  Put32(b, s.width);
  Put32(b, s.pitch);
  Put32(b, 0);  // depth
  Put32(b, 0);  // mipmaps
  // Zero-fills the reserved words, so the pixel-format block starts at offset 76 and begins with
  // its own size, 32.
  b.resize(76, 0);
  Put32(b, 32);
  Put32(b, s.formatFlags);
  Put32(b, s.fourCc);
  Put32(b, s.bits);
  for (std::uint32_t m : s.masks) Put32(b, m);
  Put32(b, 0x1000);  // caps: texture
  // Pads to 128 bytes, the 4-byte magic plus the 124-byte header, so the pixel data always starts
  // at offset 128.
  b.resize(128, 0);
  b.insert(b.end(), s.data.begin(), s.data.end());
  return b;
}

DdsSpec Dds(std::uint32_t width, std::uint32_t height, std::uint32_t bits,
            std::vector<std::uint32_t> masks, Bytes data) {
  DdsSpec s;
  s.width = width;
  s.height = height;
  s.bits = bits;
  s.masks = std::move(masks);
  s.data = std::move(data);
  return s;
}

// With flagged set to false the pitch is still written but bit 0x8 is not, and the decode case
// then expects rows packed one after another.
DdsSpec WithPitch(DdsSpec s, std::uint32_t pitch, bool flagged = true) {
  s.pitch = pitch;
  if (flagged) s.flags |= 0x8;
  return s;
}

const std::vector<std::uint32_t> Argb32 = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
const std::vector<std::uint32_t> Argb1555 = {0x7C00, 0x03E0, 0x001F, 0x8000};
const std::vector<std::uint32_t> Argb4444 = {0x0F00, 0x00F0, 0x000F, 0xF000};
// A 24-bit layout with 6 bits per channel, red highest and alpha lowest. The bytes C0 0F 00 read
// as 0x000FC0, which is full blue and zero alpha.
const std::vector<std::uint32_t> Rgba6666 = {0xFC0000, 0x03F000, 0x000FC0, 0x00003F};

}  // namespace

// For A1R5G5B5, the bytes E0 83 form 0x83E0: the alpha bit is set, red is 0 and green is 31, which
// widens to 255, giving 0xFF00FF00. A pitch of 8 puts the second row at offset 136, so the 9s are
// skipped. A pitch of 4 is less than an 8-byte row, so rows are read 8 apart.
TEST(DdsReader, DecodesByMasksAndPitch) {
  DdsSpec otherMagic = Dds(1, 1, 32, Argb32, {0x00, 0xFF, 0x00, 0x80});
  otherMagic.magic = "DDSx";
  struct Case {
    const char* name;
    DdsSpec spec;
    Expected expected;
  };
  const Case cases[] = {
      {"32-bit A8R8G8B8", Dds(2, 1, 32, Argb32, {0x00, 0xFF, 0x00, 0x80, 1, 2, 3, 0xFF}),
       Pixels(2, 1, true, {0x8000FF00, 0xFF030201})},
      {"32-bit A8B8G8R8", Dds(1, 1, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, {1, 2, 3, 4}),
       Pixels(1, 1, true, {0x04010203})},
      // 1-bit alpha widens to 255, 5-bit fields as (v * 255 + 15) / 31: 1 gives 8.
      {"16-bit A1R5G5B5", Dds(2, 1, 16, Argb1555, {0xE0, 0x83, 0x01, 0x00}),
       Pixels(2, 1, true, {0xFF00FF00, 0x00000008})},
      // 4-bit fields widen as (v * 255 + 7) / 15: 1, 2, 3, 4 give 0x11, 0x22, 0x33, 0x44.
      {"16-bit A4R4G4B4", Dds(2, 1, 16, Argb4444, {0xF0, 0xF0, 0x34, 0x12}),
       Pixels(2, 1, true, {0xFF00FF00, 0x11223344})},
      {"24-bit 6-6-6-6 read without going past the data",
       Dds(2, 1, 24, Rgba6666, {0xFF, 0xFF, 0xFF, 0xC0, 0x0F, 0x00}),
       Pixels(2, 1, true, {0xFFFFFFFF, 0x000000FF})},
      {"row pitch from the header",
       WithPitch(Dds(1, 2, 32, Argb32, {0x00, 0xFF, 0x00, 0xFF, 9, 9, 9, 9, 0xFF, 0, 0, 0xFF}), 8),
       Pixels(1, 2, true, {0xFF00FF00, 0xFF0000FF})},
      {"pitch shorter than a row is not believed",
       WithPitch(Dds(2, 2, 32, Argb32, Bytes(16, 0xFF)), 4),
       Pixels(2, 2, true, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF})},
      {"pitch without its flag is ignored",
       WithPitch(Dds(1, 2, 32, Argb32, {0x00, 0xFF, 0x00, 0xFF, 0xFF, 0, 0, 0xFF}), 8, false),
       Pixels(1, 2, true, {0xFF00FF00, 0xFF0000FF})},
      {"fourth magic byte not looked at", otherMagic, Pixels(1, 1, true, {0x8000FF00})},
  };
  for (const Case& c : cases) ExpectDecodes(c.name, MakeDds(c.spec), c.expected);
}

TEST(DdsReader, RefusesHostileFiles) {
  // Takes the spec by value, applies the edit to that copy and builds the bytes, so good and
  // good24 stay unchanged for the other cases.
  auto change = [](DdsSpec s, auto edit) {
    edit(s);
    return MakeDds(s);
  };
  // Exactly 16 bytes, the data for 2 by 2 pixels at 4 bytes each, so cutting off one byte makes it
  // short.
  const DdsSpec good = Dds(2, 2, 32, Argb32, Bytes(16, 0x7F));
  const DdsSpec good24 = Dds(2, 1, 24, Rgba6666, Bytes(6, 0x7F));
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"magic only", Cut(MakeDds(good), 4)},
      {"cut inside the header", Cut(MakeDds(good), 100)},
      {"cut after the header", Cut(MakeDds(good), 128)},
      {"data one byte short", Cut(MakeDds(good), 128 + 15)},
      {"24-bit data one byte short", Cut(MakeDds(good24), 128 + 5)},
      {"header size 123", change(good, [](DdsSpec& s) { s.headerSize = 123; })},
      {"four-character code", change(good,
                                     [](DdsSpec& s) {
                                       s.formatFlags |= 0x4;
                                       s.fourCc = 0x31545844;  // DXT1
                                     })},
      {"no alpha", change(good, [](DdsSpec& s) { s.formatFlags = 0x40; })},
      {"no RGB", change(good, [](DdsSpec& s) { s.formatFlags = 0x1; })},
      {"8 bits a pixel", change(good, [](DdsSpec& s) { s.bits = 8; })},
      {"zero alpha mask", change(good, [](DdsSpec& s) { s.masks[3] = 0; })},
      {"zero red mask", change(good, [](DdsSpec& s) { s.masks[0] = 0; })},
      {"overlapping masks", change(good, [](DdsSpec& s) { s.masks[1] = 0x1FF00; })},
      {"gap inside a mask", change(good, [](DdsSpec& s) { s.masks[2] = 0xF7; })},
      {"24-bit mask beyond 24 bits", change(good24, [](DdsSpec& s) { s.masks[3] = 0x0100003F; })},
      {"16-bit mask beyond 16 bits",
       change(Dds(1, 1, 16, Argb1555, {0, 0}), [](DdsSpec& s) { s.masks[3] = 0x18000; })},
      {"lying pitch past the data", MakeDds(WithPitch(good, 0xFFFFFFFF))},
      {"width 0", change(good, [](DdsSpec& s) { s.width = 0; })},
      {"height 0", change(good, [](DdsSpec& s) { s.height = 0; })},
      {"huge sides", change(good, [](DdsSpec& s) { s.width = s.height = 0xFFFFFFFF; })},
      {"over the pixel cap", change(good,
                                    [](DdsSpec& s) {
                                      // 16385 × 16384 = 268451840 pixels, 16384 more than 16384
                                      // squared.
                                      s.width = 16385;
                                      s.height = 16384;
                                    })},
  };
  for (const Case& c : cases) ExpectDecodes(c.name, c.bytes, Refused());
}

// The header gives the bytes the pixels take: rows a pitch apart, the last one without its
// padding.
TEST(DdsReader, ReadsAsFarAsItsPixelsReach) {
  // 128 header bytes plus 16 pixel bytes, 144 in all.
  const Bytes good = MakeDds(Dds(2, 2, 32, Argb32, Bytes(16, 0x7F)));
  Bytes junk = good;
  junk.insert(junk.end(), 40, 0x42);
  // Two rows 8 apart where each row is 4 bytes. The extent stops at 128 + 8 + 4 = 140, not at the
  // 144 bytes supplied, because the last row's padding is not counted.
  const Bytes pitched = MakeDds(WithPitch(Dds(1, 2, 32, Argb32, Bytes(16, 0x7F)), 8));
  // Only the header. In the giant case the zeros that follow it serve as the 16 pixel bytes, so
  // the extent ends at 144.
  const Bytes header = Cut(good, 128);
  // After the magic, the header size reads as 0, not 124, so the extent refuses it.
  Bytes zeros = {'D', 'D', 'S', ' '};
  zeros.resize(200, 0);
  ExpectExtents("DDS",
                {
                    {"exact file", good, 128 + 16},
                    {"bytes after the pixels", junk, 128 + 16},
                    {"pitch of 8 for 4-byte rows", pitched, 128 + 8 + 4},
                    {"cut inside the pixels", Cut(good, 130), 130},
                    {"magic then zeros", zeros, Refuses},
                    {"over the pixel cap", MakeDds(Dds(16385, 16384, 32, Argb32, {})), Refuses},
                });
  // The last value in each case, 256 << 10, is 262144, the same number the BMP giant-file test
  // uses as its bound on bytes fetched.
  ExpectGiantExtents("DDS", {
                                {"magic then zeros", {'D', 'D', 'S', ' '}, {}, Refuses, 256 << 10},
                                {"a header then zeros", header, {}, 128 + 16, 256 << 10},
                            });
}
