// Text in the default font on bare targets: fixed cells by Shift-JIS byte class, solid glyphs.
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "canvas.h"
#include "drawing_internal.h"
#include "log_folder.h"
#include "sjis.h"

namespace {

// Opaque colours with alpha in the top byte; the tests compare canvas pixels to these exact
// values, so any blended pixel shows up as a third value.
constexpr std::uint32_t Black = 0xFF000000;
constexpr std::uint32_t White = 0xFFFFFFFF;

// PaintTextOnTarget takes Shift-JIS bytes, so each UTF-8 literal in these tests goes through
// Utf8ToSjis first.
std::string Sjis(const char* utf8) { return Utf8ToSjis(utf8); }

// The bounding box of every pixel that is not the background; empty when nothing was drawn.
PixelRect InkBox(const Canvas& canvas, std::uint32_t background) {
  // The box starts inverted, left at the width and right at 0, so with no ink right <= left and
  // Describe reports nothing; a lone ink pixel at (3, 4) gives left 3, right 4, top 4, bottom 5.
  PixelRect box{canvas.width, canvas.height, 0, 0};
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      if (canvas.At(x, y) == background) continue;
      box.left = std::min<std::int64_t>(box.left, x);
      box.top = std::min<std::int64_t>(box.top, y);
      box.right = std::max<std::int64_t>(box.right, x + 1);
      box.bottom = std::max<std::int64_t>(box.bottom, y + 1);
    }
  }
  return box;
}

std::string Describe(const PixelRect& r) {
  if (r.right <= r.left) return "nothing";
  return "x " + std::to_string(r.left) + ".." + std::to_string(r.right - 1) + ", y " +
         std::to_string(r.top) + ".." + std::to_string(r.bottom - 1);
}

// An empty inner box counts as inside anything, so a test that needs ink checks for it separately,
// as the half-width letter test does.
bool Inside(const PixelRect& inner, const PixelRect& outer) {
  return inner.right <= inner.left || (inner.left >= outer.left && inner.top >= outer.top &&
                                       inner.right <= outer.right && inner.bottom <= outer.bottom);
}

TEST(DefaultFont, EmptyTextDrawsNothingAndSucceeds) {
  Canvas canvas(16, 16, Black);
  EXPECT_EQ(PaintTextOnTarget(canvas.Target(), 0, 0, "", White), 0);
  EXPECT_EQ(Describe(InkBox(canvas, Black)), "nothing");
}

TEST(DefaultFont, HalfWidthLetterIsSolidWithinItsCell) {
  Canvas canvas(32, 32, Black);
  ASSERT_EQ(PaintTextOnTarget(canvas.Target(), 5, 7, "A", White), 0);
  // Every pixel must be exactly white or black: the glyph is drawn solid, with no edge pixels of a
  // colour in between.
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      std::uint32_t p = canvas.At(x, y);
      ASSERT_TRUE(p == White || p == Black)
          << "(" << x << ", " << y << ") is " << std::hex << p << ": anti-aliased";
    }
  }
  PixelRect ink = InkBox(canvas, Black);
  EXPECT_TRUE(ink.right > ink.left) << "nothing drawn";
  // At (5, 7) a half-width cell of 8 by 16 covers x 5..12, y 7..22; the ink may fill less of it
  // but nothing outside it.
  EXPECT_TRUE(Inside(ink, RectAt(5, 7, 8, 16)))
      << "expected within x 5..12, y 7..22, got " << Describe(ink);
}

TEST(DefaultFont, OnlyGlyphPixelsAreWrittenInTheColour) {
  constexpr std::uint32_t Grey = 0xFF808080, Yellow = 0xFFFFFF00;
  Canvas canvas(24, 16, Grey);
  ASSERT_EQ(PaintTextOnTarget(canvas.Target(), 0, 0, Sjis("豚").c_str(), Yellow), 0);
  // Counting ink against the box area shows the glyph is strokes on the untouched grey rather than
  // a filled cell: more than 20 yellow pixels, but fewer than the box holds.
  int ink = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) {
      std::uint32_t p = canvas.At(x, y);
      ASSERT_TRUE(p == Grey || p == Yellow) << "(" << x << ", " << y << ")";
      ink += p == Yellow;
    }
  }
  PixelRect box = InkBox(canvas, Grey);
  EXPECT_GT(ink, 20);
  EXPECT_LT(ink, (box.right - box.left) * (box.bottom - box.top))
      << "the background between the strokes must show";
}

// Drawing a text must equal drawing its characters one by one at the expected cell offsets.
TEST(DefaultFont, CellsFollowTheShiftJisByteClasses) {
  struct Piece {
    const char* utf8;
    int x;
  };
  struct Case {
    const char* name;
    const char* utf8;
    std::vector<Piece> pieces;
    int width;  // total advance; emboldening may add one column past the last cell
  } cases[] = {
      {"two-byte then half-width", "豚A", {{"豚", 0}, {"A", 16}}, 24},
      {"half-width then two-byte", "A豚B", {{"A", 0}, {"豚", 8}, {"B", 24}}, 32},
      {"ideographic space is two bytes wide", "　A", {{"A", 16}}, 24},
      {"half-width katakana is one byte", "ｶﾅ", {{"ｶ", 0}, {"ﾅ", 8}}, 16},
      {"status line",
       " 狩った豚0　突破した豚 0",
       {{"狩", 8},
        {"っ", 24},
        {"た", 40},
        {"豚", 56},
        {"0", 72},
        {"突", 96},
        {"破", 112},
        {"し", 128},
        {"た", 144},
        {"豚", 160},
        {"0", 184}},
       192},  // 4 half-width (8) and 10 two-byte (16) characters
  };
  // Each case draws the whole string on one canvas and each piece alone at its expected x on
  // another, and identical pixels prove each character landed in the cell its byte class gives. In
  // the status line the leading space takes x 0..7, and the ideographic space after the 0 at
  // 72..79 fills 80..95, putting the next character at 96.
  for (const Case& c : cases) {
    Canvas whole(240, 24, Black), byPieces(240, 24, Black);
    ASSERT_EQ(PaintTextOnTarget(whole.Target(), 0, 0, Sjis(c.utf8).c_str(), White), 0) << c.name;
    for (const Piece& p : c.pieces) {
      PaintTextOnTarget(byPieces.Target(), p.x, 0, Sjis(p.utf8).c_str(), White);
    }
    EXPECT_TRUE(whole.pixels == byPieces.pixels) << c.name << ": cells not where expected";
    PixelRect ink = InkBox(whole, Black);
    EXPECT_TRUE(Inside(ink, RectAt(0, 0, c.width + 1, 16)))
        << c.name << ": expected within x 0.." << c.width << ", y 0..15, got " << Describe(ink);
  }
}

TEST(DefaultFont, ALeadByteCutOffByTheEndIsNoCharacter) {
  Canvas a(32, 16, Black), cut(32, 16, Black);
  PaintTextOnTarget(a.Target(), 0, 0, "A", White);
  // The trailing byte has no partner before the terminator, so it must add no ink and both
  // canvases must match pixel for pixel.
  PaintTextOnTarget(cut.Target(), 0, 0, "A\x93", White);
  EXPECT_TRUE(a.pixels == cut.pixels);
}

TEST(DefaultFont, ClipsAtTheDrawAreaAndTheTargetEdges) {
  std::string text = Sjis("豚豚AB");
  Canvas full(48, 20, Black);
  // The reference is drawn unclipped on a 48-wide canvas at y 2; each clipped case must match it
  // inside both the clip and the target, and stay black elsewhere.
  PaintTextOnTarget(full.Target(), 0, 2, text.c_str(), White);
  struct Case {
    const char* name;
    int canvasWidth;
    PixelRect clip;
  } cases[] = {
      {"right edge of the target", 20, {0, 0, 20, 20}},
      {"draw area narrower than the target", 48, {3, 5, 21, 12}},
      {"draw area wider than the target", 20, {-50, -50, 500, 500}},
  };
  // The second clip, left 3, top 5, right 21, bottom 12, keeps x 3..20 and y 5..11 of cells
  // spanning y 2..17; the third reaches past the 20-wide target on every side, so only the
  // target's own edges cut.
  for (const Case& c : cases) {
    Canvas canvas(c.canvasWidth, 20, Black);
    EXPECT_EQ(PaintTextOnTarget(canvas.Target(c.clip), 0, 2, text.c_str(), White), 0) << c.name;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < c.canvasWidth; ++x) {
        bool inClip = x >= c.clip.left && x < c.clip.right && y >= c.clip.top && y < c.clip.bottom;
        ASSERT_EQ(canvas.At(x, y), inClip ? full.At(x, y) : Black)
            << c.name << ": (" << x << ", " << y << ")";
      }
    }
    EXPECT_TRUE(canvas.SlackUntouched()) << c.name;
  }
}

TEST(DefaultFont, FarOffPositionsDrawNothing) {
  struct Case {
    int x, y;
  } cases[] = {{-100000, 0}, {0, -17}, {1000, 0}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}};
  // {0, -17} puts the 16-high cell at y -17..-2, just above the target, and {1000, 0} lies right
  // of it; every such draw must leave no ink and still return 0, including at the int limits.
  for (const Case& c : cases) {
    Canvas canvas(32, 16, Black);
    EXPECT_EQ(PaintTextOnTarget(canvas.Target(), c.x, c.y, Sjis("豚AB豚").c_str(), White), 0);
    EXPECT_EQ(Describe(InkBox(canvas, Black)), "nothing") << "at (" << c.x << ", " << c.y << ")";
  }
}

constexpr const char* DebianUnifont = "/usr/share/fonts/opentype/unifont/unifont.otf";

// The family the font file itself names, read through FreeType, not fontconfig.
std::string FamilyOfFontFile(const std::string& path) {
  // SDL_ttf is started and stopped around the lookup and the font is closed before TTF_Quit; a
  // failed start or open leaves the name empty, which the family check then reports as a mismatch.
  if (TTF_Init() != 0) return "";
  std::string name;
  if (TTF_Font* opened = TTF_OpenFont(path.c_str(), 16)) {
    const char* family = TTF_FontFaceFamilyName(opened);
    name = family != nullptr ? family : "";
    TTF_CloseFont(opened);
  }
  TTF_Quit();
  return name;
}

TEST(DefaultFont, IsUnifontAsFontconfigFindsIt) {
  std::string path = FindDefaultFontFile();
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
  EXPECT_EQ(FamilyOfFontFile(path), "Unifont") << path;
}

// fontconfig reads the configuration FONTCONFIG_FILE names, here one that sees a single folder.
class FontconfigFolderTest : public LogFolderTest {
 protected:
  void UseFontFolderWith(const char* fontFile) {
    // create_directory leaves an existing folder as it is; a null font file leaves the folder
    // empty, so fontconfig finds no font at all.
    std::filesystem::create_directory(folder_ / "fonts");
    if (fontFile != nullptr) {
      std::filesystem::copy_file(fontFile,
                                 folder_ / "fonts" / std::filesystem::path(fontFile).filename());
    }
    // The configuration names only this folder, so fontconfig sees none of the system's fonts
    // while FONTCONFIG_FILE points here.
    WriteFile("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" +
                                (folder_ / "fonts").string() + "</dir></fontconfig>\n");
    setenv("FONTCONFIG_FILE", (folder_ / "fonts.conf").c_str(), 1);
  }
  void TearDown() override {
    // The variable is process-wide, so it is removed before the base teardown to let later tests
    // see the system's configuration again.
    unsetenv("FONTCONFIG_FILE");
    LogFolderTest::TearDown();
  }
};

TEST_F(FontconfigFolderTest, UnifontIsTakenFromWhereFontconfigFindsIt) {
  if (!std::filesystem::exists(DebianUnifont)) GTEST_SKIP() << "fonts-unifont is not installed";
  UseFontFolderWith(DebianUnifont);
  // The copy in the test folder is expected rather than Debian's path, which shows the path comes
  // from fontconfig's answer.
  EXPECT_EQ(FindDefaultFontFile(), (folder_ / "fonts" / "unifont.otf").string());
}

TEST_F(FontconfigFolderTest, ANearestFontThatIsNotUnifontFallsBackToDebiansPath) {
  struct Case {
    const char* what;
    const char* fontFile;
  } cases[] = {
      {"Unifont's Japanese forms, a family of its own",
       "/usr/share/fonts/opentype/unifont/unifont_jp.otf"},
      {"no font at all", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.fontFile != nullptr && !std::filesystem::exists(c.fontFile)) continue;
    // The folder is cleared first because copy_file fails by default when the destination already
    // exists, and the no-font case needs it empty.
    std::filesystem::remove_all(folder_ / "fonts");
    UseFontFolderWith(c.fontFile);
    EXPECT_EQ(FindDefaultFontFile(), DebianUnifont);
  }
}

using MissingFontTest = LogFolderTest;

TEST_F(MissingFontTest, FailsWithoutDrawingAndLogsOnce) {
  SetDefaultFontPathForTesting("/nonexistent/hoofstorm-font.otf");
  Canvas canvas(32, 16, Black);
  // Both failing draws return -1 and draw nothing, yet the log must end up with a single line: the
  // failure is logged only once.
  EXPECT_EQ(PaintTextOnTarget(canvas.Target(), 0, 0, "A", White), -1);
  EXPECT_EQ(PaintTextOnTarget(canvas.Target(), 0, 0, "B", White), -1);
  EXPECT_EQ(PaintTextOnTarget(canvas.Target(), 0, 0, "", White), 0) << "empty text";
  EXPECT_EQ(Describe(InkBox(canvas, Black)), "nothing");
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  // rfind from position 0 is a prefix test: the line must start with the message followed by the
  // failing path.
  EXPECT_EQ(
      lines[0].rfind("デフォルトフォントの作成に失敗しました：/nonexistent/hoofstorm-font.otf", 0),
      0u)
      << lines[0];
  // Clearing the override with nullptr brings the default font back, and the next draw must
  // succeed, so the earlier failure is not kept.
  SetDefaultFontPathForTesting(nullptr);
  EXPECT_EQ(PaintTextOnTarget(canvas.Target(), 0, 0, "A", White), 0) << "Unifont again";
}

}  // namespace
