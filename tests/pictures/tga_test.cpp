// The TGA reader over files built byte by byte: both kinds, plain and run-length, hostile files.
#include "picture_fixtures.h"

namespace {

// Every field of a TGA header plus what follows it; the defaults give a 1 by 1 true-colour file of
// type 2 at 24 bits, with no map, no image ID and a footer.
struct TgaSpec {
  int type = 2;
  int width = 1;
  int height = 1;
  int pixelBits = 24;
  // Bit 0x20 stores rows top-down; without it rows are bottom-up. The low bits count alpha bits,
  // as 8 does for 32-bit pixels below.
  int descriptor = 0;
  int mapType = 0;
  int mapFirst = 0;
  int mapLength = 0;
  int mapBits = 0;
  Bytes map;
  Bytes data;
  int idLength = 0;
  int xOrigin = 0;
  int yOrigin = 0;
  // Written into the footer; the reader refuses a file whose footer names an extension area, as 18
  // does below.
  std::uint32_t extensionOffset = 0;
  bool footer = true;
};

// Lays out the 18-byte header, the image ID, the map, the data and the 26-byte footer in that
// order. Fields are written as given, so a spec can hold values a real file must not.
Bytes MakeTga(const TgaSpec& s) {
  Bytes b;
  Put8(b, s.idLength);
  Put8(b, s.mapType);
  Put8(b, s.type);
  Put16(b, s.mapFirst);
  Put16(b, s.mapLength);
  Put8(b, s.mapBits);
  Put16(b, s.xOrigin);
  Put16(b, s.yOrigin);
  Put16(b, s.width);
  Put16(b, s.height);
  Put8(b, s.pixelBits);
  Put8(b, s.descriptor);
  // The ID bytes are really there, so a file with an ID is refused for the ID and not for being
  // short.
  b.insert(b.end(), s.idLength, 'i');
  b.insert(b.end(), s.map.begin(), s.map.end());
  b.insert(b.end(), s.data.begin(), s.data.end());
  // Eight bytes of offsets and the 18-byte signature, 26 bytes in all, which the tests take off
  // the end of a file as good.end() - 26.
  if (s.footer) {
    Put32(b, s.extensionOffset);
    Put32(b, 0);
    PutText(b, "TRUEVISION-XFILE.");
    Put8(b, 0);
  }
  return b;
}

TgaSpec True(int width, int height, int bits, Bytes data, int descriptor = 0) {
  TgaSpec s;
  s.width = width;
  s.height = height;
  s.pixelBits = bits;
  s.data = std::move(data);
  s.descriptor = descriptor;
  return s;
}

// Colour-mapped: map entries green, red, blue at 24 bits unless given.
TgaSpec Mapped(int width, int height, int indexBits, Bytes data, int first = 0) {
  TgaSpec s;
  s.type = 1;
  s.mapType = 1;
  s.width = width;
  s.height = height;
  s.pixelBits = indexBits;
  s.mapFirst = first;
  s.mapLength = 3;
  s.mapBits = 24;
  // Each entry is stored blue, green, red, so 00 00 FF is red.
  s.map = {0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};
  s.data = std::move(data);
  return s;
}

// Takes the spec by value and changes only the type, turning 2 into run-length 10 or 1 into
// run-length 9.
TgaSpec Type(TgaSpec s, int type) {
  s.type = type;
  return s;
}

const std::uint32_t Green = 0xFF00FF00, Red = 0xFFFF0000, Blue = 0xFF0000FF, White = 0xFFFFFFFF;

// 2 by 2 at 24 bits, stored rows: green, red; blue, white.
const Bytes Rgb2x2 = {0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF};

}  // namespace

TEST(TgaReader, DecodesBothKindsPlainAndRunLength) {
  // True colour that still carries a map of two 16-bit entries, 4 bytes the reader must step over
  // to reach the pixel.
  TgaSpec withMap = True(1, 1, 24, {0x00, 0xFF, 0x00});
  withMap.mapType = 1;
  withMap.mapLength = 2;
  withMap.mapBits = 16;
  withMap.map = {1, 2, 3, 4};
  // Two 32-bit entries stored blue, green, red, alpha, with alphas 0x40 and 0xC0; descriptor 8
  // says the alpha bits are there.
  TgaSpec map32 = Mapped(2, 1, 8, {0, 1}, 0);
  map32.mapBits = 32;
  map32.mapLength = 2;
  map32.map = {0x00, 0xFF, 0x00, 0x40, 0x00, 0x00, 0xFF, 0xC0};
  map32.descriptor = 8;
  struct Case {
    const char* name;
    TgaSpec spec;
    Expected expected;
  };
  // Bottom-up, the stored rows green, red then blue, white come out with blue, white on top.
  // Run-length 0x83 is a run of 4, three in the first stored row and one in the next, and 0x01 is
  // a raw packet of 2, so the stored rows are green, green, green and green, red, blue, then
  // flipped. With 16-bit indices from entry 0x100, bytes 01 01 are index 0x101, entry 1, red.
  const Case cases[] = {
      {"24-bit bottom-up", True(2, 2, 24, Rgb2x2), Pixels(2, 2, false, {Blue, White, Green, Red})},
      {"24-bit top-down bit", True(2, 2, 24, Rgb2x2, 0x20),
       Pixels(2, 2, false, {Green, Red, Blue, White})},
      {"32-bit with alpha bits", True(1, 1, 32, {0x00, 0xFF, 0x00, 0x80}, 8),
       Pixels(1, 1, true, {0x8000FF00})},
      {"32-bit without alpha bits is opaque", True(1, 1, 32, {0x00, 0xFF, 0x00, 0x80}),
       Pixels(1, 1, false, {Green})},
      // 5-bit fields widen as (v * 255 + 15) / 31: 1 gives 8; the top bit is no alpha.
      {"16-bit 5-5-5", True(3, 1, 16, {0x00, 0x7C, 0xE0, 0x03, 0x01, 0x80}),
       Pixels(3, 1, false, {Red, Green, 0xFF000008})},
      {"15-bit", True(1, 1, 15, {0xE0, 0x03}), Pixels(1, 1, false, {Green})},
      {"true colour skips a colour map it carries", withMap, Pixels(1, 1, false, {Green})},
      {"colour-mapped 8-bit indices", Mapped(3, 1, 8, {1, 0, 2}),
       Pixels(3, 1, false, {Red, Green, Blue})},
      {"colour map starting at entry 2", Mapped(2, 1, 8, {3, 2}, 2),
       Pixels(2, 1, false, {Red, Green})},
      {"colour-mapped 16-bit indices", Mapped(2, 1, 16, {0x01, 0x01, 0x02, 0x01}, 0x100),
       Pixels(2, 1, false, {Red, Blue})},
      {"32-bit colour map with alpha", map32, Pixels(2, 1, true, {0x4000FF00, 0xC0FF0000})},
      {"run-length packets crossing rows",
       Type(True(3, 2, 24, {0x83, 0x00, 0xFF, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}), 10),
       Pixels(3, 2, false, {Green, Red, Blue, Green, Green, Green})},
      {"run-length run past the image end is cut",
       Type(True(2, 1, 24, {0x84, 0x00, 0x00, 0xFF}), 10), Pixels(2, 1, false, {Red, Red})},
      {"run-length raw packet past the image end is cut",
       Type(True(1, 1, 24, {0x01, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00}), 10),
       Pixels(1, 1, false, {Red})},
      {"colour-mapped run-length", Type(Mapped(3, 1, 8, {0x81, 2, 0x00, 1}), 9),
       Pixels(3, 1, false, {Blue, Blue, Red})},
  };
  for (const Case& c : cases) ExpectDecodes(c.name, MakeTga(c.spec), c.expected);
}

TEST(TgaReader, RefusesHostileFiles) {
  // Copies the spec, lets one case edit the copy and builds its bytes, so each refused file
  // differs from a good one in a single place.
  auto change = [](TgaSpec s, auto edit) {
    edit(s);
    return MakeTga(s);
  };
  const TgaSpec plain = True(2, 1, 24, {0, 0, 0, 0, 0, 0});
  const TgaSpec mapped = Mapped(2, 1, 8, {0, 1});
  const Bytes good = MakeTga(plain);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Worked numbers: a header needs 18 bytes, so 17 is short. A map of 40 entries of 24 bits needs
  // 120 bytes, but only 9 map bytes, 2 data bytes and the 26-byte footer follow. With 3 entries
  // index 3 is past the end, and with the first entry at 1 index 0 is below it. Run-length 0x01
  // asks for two raw pixels, 6 bytes, where 5 come before the footer.
  const Case cases[] = {
      {"empty", {}},
      {"footer only", Bytes(good.end() - 26, good.end())},
      {"header cut short", Cut(good, 17)},
      {"no footer", change(plain, [](TgaSpec& s) { s.footer = false; })},
      {"extension area", change(plain, [](TgaSpec& s) { s.extensionOffset = 18; })},
      {"image ID", change(plain, [](TgaSpec& s) { s.idLength = 1; })},
      {"x origin", change(plain, [](TgaSpec& s) { s.xOrigin = 1; })},
      {"y origin", change(plain, [](TgaSpec& s) { s.yOrigin = 1; })},
      {"grey type 3", change(plain, [](TgaSpec& s) { s.type = 3; })},
      {"type 11", change(plain, [](TgaSpec& s) { s.type = 11; })},
      {"width 0", change(plain, [](TgaSpec& s) { s.width = 0; })},
      {"height 0", change(plain, [](TgaSpec& s) { s.height = 0; })},
      {"width 4096", change(plain, [](TgaSpec& s) { s.width = 4096; })},
      {"height 4096", change(plain, [](TgaSpec& s) { s.height = 4096; })},
      {"8-bit true colour", change(plain, [](TgaSpec& s) { s.pixelBits = 8; })},
      {"plain data one byte short", change(plain, [](TgaSpec& s) { s.data.pop_back(); })},
      {"colour-mapped without a map", change(mapped, [](TgaSpec& s) { s.mapType = 0; })},
      {"colour map of length 0", change(mapped, [](TgaSpec& s) { s.mapLength = 0; })},
      {"colour map entries of 8 bits", change(mapped, [](TgaSpec& s) { s.mapBits = 8; })},
      {"colour map entries of 17 bits", change(mapped, [](TgaSpec& s) { s.mapBits = 17; })},
      {"colour map cut off", change(mapped, [](TgaSpec& s) { s.mapLength = 40; })},
      {"index size 24", change(mapped, [](TgaSpec& s) { s.pixelBits = 24; })},
      {"index beyond the map", change(mapped,
                                      [](TgaSpec& s) {
                                        s.data = {0, 3};
                                      })},
      {"index below the first entry", change(mapped,
                                             [](TgaSpec& s) {
                                               s.mapFirst = 1;
                                               s.data = {0, 1};
                                             })},
      {"16-bit index beyond the map", change(mapped,
                                             [](TgaSpec& s) {
                                               s.pixelBits = 16;
                                               s.data = {0, 0, 0xFF, 0xFF};
                                             })},
      {"run-length index beyond the map", change(Type(mapped, 9),
                                                 [](TgaSpec& s) {
                                                   s.data = {0x81, 7};
                                                 })},
      {"run-length raw packet cut short",
       MakeTga(Type(True(2, 1, 24, {0x01, 0x00, 0x00, 0xFF, 0x00, 0xFF}), 10))},
      {"run-length run packet without its pixel",
       MakeTga(Type(True(4, 1, 24, {0x81, 0, 0, 0, 0x81}), 10))},
      {"run-length packets missing", MakeTga(Type(True(4, 1, 24, {0x81, 0, 0, 0}), 10))},
  };
  for (const Case& c : cases) ExpectDecodes(c.name, c.bytes, Refused());
}

// The footer sits at the file's end, so a TGA takes the whole file; its header and footer are
// looked at before it is read.
TEST(TgaReader, TakesTheWholeFileOnceItsHeaderAndFooterHold) {
  // 18 header bytes, 12 pixel bytes and a 26-byte footer, 56 in all.
  const Bytes good = MakeTga(True(2, 2, 24, Rgb2x2));
  const std::int64_t size = static_cast<std::int64_t>(good.size());
  TgaSpec gapSpec = True(2, 2, 24, Rgb2x2);
  // The 1000 bytes between the pixels and the footer are stepped over, so this file's extent is
  // its whole size.
  gapSpec.data.insert(gapSpec.data.end(), 1000, 0x42);
  const Bytes gap = MakeTga(gapSpec);
  // Ten bytes after the footer leave no footer at the file's end.
  Bytes junk = good;
  junk.insert(junk.end(), 10, 0x42);
  const Bytes footer(good.end() - 26, good.end());
  // 18 zero header bytes give image type 0 and sides of 0, which are refused even with a good
  // footer.
  Bytes zeros(18, 0);
  zeros.insert(zeros.end(), footer.begin(), footer.end());
  ExpectExtents("TGA", {
                           {"exact file", good, size},
                           {"bytes between the pixels and the footer", gap, size + 1000},
                           {"bytes after the footer", junk, Refuses},
                           {"cut", Cut(good, good.size() - 1), Refuses},
                           {"zeros then the footer", zeros, Refuses},
                       });
  // Such bytes are no fault, up to the size of the largest TGA: 18 header bytes, 65535 colours
  // of 4 bytes, 4095 x 4095 pixels of 5 bytes each (one-pixel run-length packets), the footer.
  ExpectDecodes("bytes between the pixels and the footer", gap,
                Pixels(2, 2, false, {Blue, White, Green, Red}));
  // 18 + 262140 + 83845125 + 26 = 84107309 bytes; every term fits in an int.
  const std::int64_t largest = 18 + 65535 * 4 + 4095 * 4095 * 5 + 26;
  // The 18 header bytes of good, for the giant file that puts zeros between them and the footer.
  const Bytes header(good.begin(), good.begin() + 18);
  ExpectGiantExtents("TGA", {
                                {"zeros then the footer", {}, footer, Refuses, 128 << 10},
                                {"a header, zeros, the footer", header, footer, Refuses, 0},
                            });
  // The largest size still decodes, reading only the pixels it needs; one byte more is refused.
  for (std::int64_t size : {largest, largest + 1}) {
    TgaSpec spec = True(2, 2, 24, Rgb2x2);
    // Pads the data after the 12 pixel bytes with 0x42 so that header, data and footer total
    // exactly size.
    spec.data.resize(static_cast<std::size_t>(size) - 18 - 26, 0x42);
    ExpectDecodes("a file of " + std::to_string(size) + " bytes", MakeTga(spec),
                  size == largest ? Pixels(2, 2, false, {Blue, White, Green, Red}) : Refused());
  }
}
