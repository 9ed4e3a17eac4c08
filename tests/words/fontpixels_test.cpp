/*
 * Tests the glyph cache (TFontPixelManager), the glyph keep that outlives the cache's evictions,
 * and how faces are found among pixel fonts and installed fonts. Pixel fonts are built in memory
 * by the fixtures, written to a stream and loaded into a TPixelFontManager, which is then handed
 * to a TFontPixelManager. Glyphs are fetched by code, face, style and size, with the manager's
 * quality as a further part of the key. Tests that need installed IPA faces skip when no real
 * IPAGothic face is found. The last test checks CP932 code-to-Unicode mapping directly.
 */
#include "font_fixtures.h"

#include "base/text.h"
#include "words/fontfaces.h"
#include "words/fontpixels.h"
#include "words/glyphkeep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace ruko;
using namespace ruko::test;

namespace {

// Face names are held in CP932 because FindInstalled, GetCharset and ListFonts are given and
// return CP932 strings; Cp932ToUtf8 turns them back only for failure messages.
const std::string Gothic = Utf8ToCp932("ＭＳ ゴシック");
const std::string PGothic = Utf8ToCp932("ＭＳ Ｐゴシック");
const std::string Mincho = Utf8ToCp932("ＭＳ 明朝");
const std::string PMincho = Utf8ToCp932("ＭＳ Ｐ明朝");

// A manager without pixel fonts sees only installed faces, and an IPAGothic that resolves only as
// an alias does not count, so a machine without the real face skips the tests that need it.
bool HaveIpaFonts()
{
    TFontPixelManager glyphs(nullptr);
    const TInstalledFont* ipa = glyphs.FindInstalled("IPAGothic");
    return ipa && !ipa->Alias;
}

// A pixel font of `count` one-pixel glyphs, codes 0x8140 on.
TPixelFontData ManyGlyphs(int count)
{
    // SmallFont's header is kept and only its glyphs are replaced, so the face is named "Many";
    // each glyph is 1×1 at full coverage, enough to tell glyphs apart by CharCode.
    TPixelFontData font = SmallFont("Many");
    font.Glyphs.clear();
    for (int i = 0; i < count; ++i)
        font.Glyphs.push_back(MakeGlyph(uint16_t(0x8140 + i), 1, 1, 0, 1, 2, [](int, int) { return 255; }));
    return font;
}

TEST(GlyphCache, TheLeastRecentlyUsedGoesAndAHeldGlyphOutlivesIt)
{
    TPixelFontManager pixels;
    // Its 300 glyphs are more than the 256 the cache holds, as the count check below shows.
    pixels.LoadFontStream("many.rft", StreamOf(WritePixelFont(ManyGlyphs(300))));
    TFontPixelManager glyphs(&pixels);
    const TFontPixelRef first = glyphs.GetGlyph(0x8140, "Many", 0, 8);
    const TFontPixelRef second = glyphs.GetGlyph(0x8141, "Many", 0, 8);
    // Codes 0x8142 to 0x823F fill the cache to exactly 256, leaving first and second as the least
    // recently used.
    for (int i = 2; i < 256; ++i)
        glyphs.GetGlyph(uint16_t(0x8140 + i), "Many", 0, 8);
    EXPECT_EQ(glyphs.CachedCount(), 256u);
    // Using the first moves it to the front; the 257th glyph then evicts the second.
    EXPECT_EQ(glyphs.GetGlyph(0x8140, "Many", 0, 8), first);
    // 0x8140 + 256 = 0x8240 is not yet cached, so one entry must go, and with first just used that
    // is second.
    glyphs.GetGlyph(0x8140 + 256, "Many", 0, 8);
    EXPECT_EQ(glyphs.CachedCount(), 256u);
    EXPECT_EQ(glyphs.GetGlyph(0x8140, "Many", 0, 8), first);
    const TFontPixelRef again = glyphs.GetGlyph(0x8141, "Many", 0, 8);
    // Second was evicted, so asking again renders a new object instead of returning the one still
    // held.
    EXPECT_NE(again, second);
    // The evicted glyph is still whole for whoever holds it.
    EXPECT_EQ(second->CharCode, 0x8141);
    EXPECT_EQ(second->Bitmap.Width(), 1);
    // Quality and style are part of the key.
    glyphs.SetQuality(0);
    // At quality 0 the same code, face, style and size miss the cached entry.
    EXPECT_NE(glyphs.GetGlyph(0x8140, "Many", 0, 8), first);
}

TEST(GlyphKeep, KeepsMoreThanTheCacheUntilAgedAndFollowsItsManager)
{
    TPixelFontManager pixels;
    pixels.LoadFontStream("many.rft", StreamOf(WritePixelFont(ManyGlyphs(300))));
    TFontPixelManager glyphs(&pixels);
    TGlyphKeep keep;
    const std::string face = "Many";
    // Get returns a reference, and its address is the identity compared below.
    const TFontPixel* first = &keep.Get(glyphs, 0x8140, face, 0, 8);
    for (int i = 1; i < 300; ++i)
        keep.Get(glyphs, uint16_t(0x8140 + i), face, 0, 8);
    // The cache has let the first glyph go; the keep still has it, and the key holds every part.
    EXPECT_EQ(&keep.Get(glyphs, 0x8140, face, 0, 8), first);
    EXPECT_NE(&keep.Get(glyphs, 0x8140, face, 4, 8), first);
    // The keep matches face names with case, whereas FindInstalled finds "Title Face" from "title
    // face" further down.
    EXPECT_NE(&keep.Get(glyphs, 0x8140, "MANY", 0, 8), first);
    glyphs.SetQuality(0);
    EXPECT_NE(&keep.Get(glyphs, 0x8140, face, 0, 8), first);
    glyphs.SetQuality(3);
    // 300 glyphs plus the three differing keys from style 4, "MANY" and quality 0 make 303;
    // quality is set back to 3 so later lookups hit the first entries.
    EXPECT_EQ(keep.Count(), 303u);

    // An age keeps what was asked for since the age before.
    keep.Age();
    keep.Get(glyphs, 0x8141, face, 0, 8);
    // Only 0x8141, asked for between the two ages, survives the second one.
    keep.Age();
    EXPECT_EQ(keep.Count(), 1u);
    EXPECT_EQ(keep.Get(glyphs, 0x8141, face, 0, 8).CharCode, 0x8141);

    // Another manager (the same fonts) makes its own glyphs.
    const TFontPixel* kept = &keep.Get(glyphs, 0x8141, face, 0, 8);
    TFontPixelManager other(&pixels);
    // The same key through another manager gives a different glyph, yet Count stays 1, so the keep
    // holds one entry for the key, not one per manager.
    EXPECT_NE(&keep.Get(other, 0x8141, face, 0, 8), kept);
    EXPECT_EQ(keep.Count(), 1u);
}

TEST(GlyphCache, QualityIsClamped)
{
    TFontPixelManager glyphs(nullptr);
    // 7 becomes 3, −1 becomes 0 and 2 is kept, so quality stays within 0 to 3.
    for (auto [set, read] : {std::pair{7, 3}, {-1, 0}, {2, 2}}) {
        glyphs.SetQuality(set);
        EXPECT_EQ(glyphs.Quality(), read);
    }
}

TEST(GlyphCache, PixelGlyphMetricsFollowTheFile)
{
    TPixelFontManager pixels;
    pixels.LoadFontStream("pix.rft", StreamOf(WritePixelFont(SmallFont())));
    TFontPixelManager glyphs(&pixels);
    const TFontPixelRef a = glyphs.GetGlyph('A', "Pix", 4 | 8, 8);
    EXPECT_EQ(a->LeftBearing, 1);
    EXPECT_EQ(a->TopOffset, 0);  // ascent 7 − origin 7
    EXPECT_EQ(a->RightSpace, 1); // 7 − 5 − 1
    EXPECT_EQ(a->UnderlineSize, 1);
    EXPECT_EQ(a->StrikePosition, 4); // ascent 7 − position 3
    EXPECT_EQ(a->StrikeSize, 1);
    // A space has an empty bitmap but still advances by its RightSpace of 4.
    const TFontPixelRef space = glyphs.GetGlyph(' ', "Pix", 0, 8);
    EXPECT_EQ(space->Bitmap.Width(), 0);
    EXPECT_EQ(space->RightSpace, 4);
    const TCharMetrics m = glyphs.GetCharMetrics('m', "Pix", 0, 8);
    EXPECT_EQ(m.LeftBearing, 0);
    EXPECT_EQ(m.Width, 3);
    EXPECT_EQ(m.RightSpace, 1);
}

TEST(GlyphCache, ListsInstalledFacesThenListedPixelFaces)
{
    TPixelFontManager pixels;
    pixels.LoadFontStream("a.rft", StreamOf(WritePixelFont(SmallFont("Listed"))));
    TPixelFontData unlisted = SmallFont("Hidden");
    unlisted.Header.Listed = false;
    pixels.LoadFontStream("b.rft", StreamOf(WritePixelFont(unlisted)));
    TFontPixelManager glyphs(&pixels);
    // The pixel face whose header is listed comes last, after the installed faces; "Hidden" has
    // Listed false and is left out.
    const std::vector<std::string> all = glyphs.ListFonts(false);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), "Listed");
    EXPECT_EQ(std::count(all.begin(), all.end(), "Hidden"), 0);
    // The sort check stops before the last name, because the appended pixel face need not sort
    // after the installed ones.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end() - 1, [](const std::string& a, const std::string& b) {
        return CompareText(a, b) < 0;
    }));
    // Both a pixel face and an unknown name give charset 1, while the installed CP932 aliases
    // below give 128.
    EXPECT_EQ(glyphs.GetCharset("Listed"), 1);
    EXPECT_EQ(glyphs.GetCharset("no such face"), 1);
}

TEST(InstalledFonts, WindowsNamesAreTheIpaFaces)
{
    if (!HaveIpaFonts()) GTEST_SKIP() << "fonts-ipafont-gothic and -mincho are not installed";
    TFontPixelManager glyphs(nullptr);
    const TInstalledFont* gothic = glyphs.FindInstalled(Gothic);
    ASSERT_NE(gothic, nullptr);
    EXPECT_TRUE(gothic->Alias);
    // The lookup here is lowercase, so FindInstalled ignores case; the alias's first style points
    // at IPAGothic's file.
    EXPECT_EQ(gothic->Family.Styles[0].Path, glyphs.FindInstalled("ipagothic")->Family.Styles[0].Path);
    EXPECT_EQ(glyphs.GetCharset(Gothic), 128);
    // Matching is exact: a prefix is not a face.
    EXPECT_EQ(glyphs.FindInstalled("IPAGoth"), nullptr);

    // ListFonts(true) lists only fixed-pitch faces, so the P variants are missing from it.
    const std::vector<std::string> all = glyphs.ListFonts(false), fixed = glyphs.ListFonts(true);
    for (const std::string& name : {Gothic, PGothic, Mincho, PMincho})
        EXPECT_EQ(std::count(all.begin(), all.end(), name), 1) << Cp932ToUtf8(name);
    EXPECT_EQ(std::count(fixed.begin(), fixed.end(), Gothic), 1);
    EXPECT_EQ(std::count(fixed.begin(), fixed.end(), Mincho), 1);
    EXPECT_EQ(std::count(fixed.begin(), fixed.end(), PGothic), 0);

    // Afterwards only the four aliases are listed, and the real IPAGothic name no longer resolves.
    glyphs.KeepDefaultFontsOnly();
    const std::vector<std::string> kept = glyphs.ListFonts(false);
    EXPECT_EQ(std::set<std::string>(kept.begin(), kept.end()),
              (std::set<std::string>{Gothic, PGothic, Mincho, PMincho}));
    EXPECT_EQ(glyphs.FindInstalled("IPAGothic"), nullptr);
}

TEST(InstalledFonts, QualityZeroIsOnlyNoneOrFullAndKeepsTheBlackBox)
{
    if (!HaveIpaFonts()) GTEST_SKIP() << "the IPA fonts are not installed";
    TFontPixelManager glyphs(nullptr);
    const uint16_t code = 0x88A4; // 愛
    glyphs.SetQuality(3);
    const TFontPixelRef smooth = glyphs.GetGlyph(code, Gothic, 0, 24);
    glyphs.SetQuality(0);
    const TFontPixelRef mono = glyphs.GetGlyph(code, Gothic, 0, 24);
    // Quality 0 changes only the pixel levels: size and placement match the smooth render.
    ASSERT_GT(mono->Bitmap.Width(), 0);
    EXPECT_EQ(mono->Bitmap.Width(), smooth->Bitmap.Width());
    EXPECT_EQ(mono->Bitmap.Height(), smooth->Bitmap.Height());
    EXPECT_EQ(mono->LeftBearing, smooth->LeftBearing);
    EXPECT_EQ(mono->TopOffset, smooth->TopOffset);
    std::set<uint32_t> levels, smoothLevels;
    for (int y = 0; y < mono->Bitmap.Height(); ++y)
        for (int x = 0; x < mono->Bitmap.Width(); ++x) {
            levels.insert(mono->Bitmap.GetPixel(x, y));
            smoothLevels.insert(smooth->Bitmap.GetPixel(x, y));
        }
    EXPECT_EQ(levels, (std::set<uint32_t>{0, 255}));
    EXPECT_GT(smoothLevels.size(), 2u);
    // The coverage of every level is one of its table's values.
    const std::array<uint8_t, 256>& five = CoverageTable(1);
    EXPECT_EQ(std::set<uint8_t>(five.begin(), five.end()), (std::set<uint8_t>{0, 79, 127, 207, 255}));
    const std::array<uint8_t, 256>& many = CoverageTable(3);
    EXPECT_EQ(std::set<uint8_t>(many.begin(), many.end()).size(), 65u);
}

TEST(InstalledFonts, AMissingCharacterFallsBackForThatCharacterOnly)
{
    if (!HaveIpaFonts()) GTEST_SKIP() << "the IPA fonts are not installed";
    TPixelFontManager pixels;
    // A size-8 pixel font is loaded under the alias's own name, so both can supply the face.
    pixels.LoadFontStream("g.rft", StreamOf(WritePixelFont(SmallFont(Gothic, 8))));
    TFontPixelManager glyphs(&pixels);
    // The pixel font beats the alias of its name for what it has...
    EXPECT_EQ(glyphs.GetGlyph('i', Gothic, 0, 8)->Bitmap.Width(), 1);
    // ...and a character it lacks comes from the installed face.
    const TFontPixelRef kanji = glyphs.GetGlyph(0x88A4, Gothic, 0, 8);
    EXPECT_GT(kanji->Bitmap.Width(), 1);
    // An unknown face draws with the default face.
    const TFontPixelRef unknown = glyphs.GetGlyph(0x88A4, "No Such Face", 0, 8);
    EXPECT_EQ(unknown->Bitmap.Width(), kanji->Bitmap.Width());
}

TEST(InstalledFonts, AFaceInstalledUnderItsNameBeatsAPixelFont)
{
    if (!HaveIpaFonts()) GTEST_SKIP() << "the IPA fonts are not installed";
    TPixelFontManager pixels;
    pixels.LoadFontStream("ipa.rft", StreamOf(WritePixelFont(SmallFont("IPAGothic", 8))));
    TFontPixelManager glyphs(&pixels);
    // The pixel font's 'm' is 3 × 4 with coverage 40 at (1, 0); the face's own is drawn instead.
    const TFontPixelRef m = glyphs.GetGlyph('m', "IPAGothic", 0, 8);
    // The pixel font's 'm' is recognised by its size and one known pixel, so any other shape shows
    // the installed face was used.
    EXPECT_FALSE(m->Bitmap.Width() == 3 && m->Bitmap.Height() == 4 && m->Bitmap.GetPixel(1, 0) == 40);
    EXPECT_GT(m->Bitmap.Width(), 0);
}

TEST(InstalledFonts, BoldWithoutABoldFaceIsMadeHeavier)
{
    if (!HaveIpaFonts()) GTEST_SKIP() << "the IPA fonts are not installed";
    TFontPixelManager glyphs(nullptr);
    auto ink = [](const TFontPixel& glyph) {
        int64_t sum = 0;
        for (int y = 0; y < glyph.Bitmap.Height(); ++y)
            for (int x = 0; x < glyph.Bitmap.Width(); ++x)
                sum += glyph.Bitmap.GetPixel(x, y);
        return sum;
    };
    const TFontPixelRef regular = glyphs.GetGlyph('H', Gothic, 0, 32);
    const TFontPixelRef bold = glyphs.GetGlyph('H', Gothic, FsBold, 32);
    const TFontPixelRef italic = glyphs.GetGlyph('H', Gothic, FsItalic, 32);
    // Bold must add more than a tenth more ink than regular, and italic must give a wider bitmap.
    EXPECT_GT(ink(*bold), ink(*regular) * 11 / 10);
    EXPECT_GT(italic->Bitmap.Width(), regular->Bitmap.Width());
}

TEST(InstalledFonts, CommandLineFacesAndAliases)
{
    if (!HaveIpaFonts()) GTEST_SKIP() << "the IPA fonts are not installed";
    TFontPixelManager glyphs(nullptr);
    // A real font file is taken from an installed face so that AddFontFile has something it can
    // load.
    const std::string file = glyphs.FindInstalled("IPAMincho")->Family.Styles[0].Path;
    EXPECT_FALSE(glyphs.AddFontFile("/nonexistent/font.ttf"));
    EXPECT_TRUE(glyphs.AddFontFile(file));
    // AddAlias fails when the target face is unknown; once it succeeds, the alias resolves without
    // case and reports charset 128.
    EXPECT_FALSE(glyphs.AddAlias("Title Face", "No Such Face"));
    ASSERT_TRUE(glyphs.AddAlias("Title Face", "IPAMincho"));
    EXPECT_EQ(glyphs.FindInstalled("title face")->Family.Styles[0].Path, file);
    EXPECT_EQ(glyphs.GetCharset("Title Face"), 128);
}

TEST(Cp932Table, CodesMapThroughCp932)
{
    EXPECT_EQ(Cp932CodeToUnicode('A'), U'A');
    EXPECT_EQ(Cp932CodeToUnicode(0x5C), U'\\'); // CP932, not Shift_JIS's yen sign
    EXPECT_EQ(Cp932CodeToUnicode(0x82A0), U'あ');
    EXPECT_EQ(Cp932CodeToUnicode(0x815F), U'＼');
    EXPECT_EQ(Cp932CodeToUnicode(0xB1), U'ｱ');
    // A double-byte code with no mapping gives 0.
    EXPECT_EQ(Cp932CodeToUnicode(0x8200), 0u);
}

} // namespace
