// Stored text documents: the glyph stream, the settings record and the page state.
#include "base/error.h"
#include "base/globals.h"
#include "base/text.h"
#include "io/fields.h"
#include "words/kwword.h"

#include <gtest/gtest.h>

using namespace ruko;

namespace {

// Copies the whole stream from its start and leaves the position at the end.
std::vector<uint8_t> Bytes(TKwBigMemoryStream& s)
{
    std::vector<uint8_t> out(size_t(s.GetSize()));
    s.SetPosition(0);
    ReadExact(s, out.data(), int64_t(out.size()));
    return out;
}

// Builds one space-separated entry per glyph: its kind, text and link, then the fields its class
// carries. Two documents are equal under it when their glyph streams hold the same content,
// without comparing pointers.
std::string Summary(const TKwWord& word)
{
    std::string out;
    for (const auto& g : word.Glyphs) {
        out += std::to_string(g->GetKind()) + ":" + g->GetText() + g->GetLink();
        if (auto* c = dynamic_cast<const TWdChar*>(g.get()))
            out += "/" + std::to_string(c->Decoration->Size) + c->Decoration->Ruby + std::to_string(c->Wait);
        if (auto* e = dynamic_cast<const TWdOpeEvent*>(g.get())) out += e->Value + (e->EndFlag ? "!" : "");
        if (auto* v = dynamic_cast<const TWdOpeVar*>(g.get())) out += v->Expression;
        if (auto* i = dynamic_cast<const TWdImg*>(g.get())) out += i->Source + std::to_string(i->ImgAlign);
        out += " ";
    }
    return out;
}

// Covers a link, a size change, ruby, a clearing break, alignment, indent and undent, an end
// event, a variable, a history character and an image.
const char* Rich =
    "<A HREF=l>a<FONT SIZE=20><RUBY VALUE=r>b</RUBY></FONT></A><BR CLEAR><DIV ALIGN=RIGHT>"
    "<INDENT>c<UNDENT><EVENT VALUE=e END><VAR NAME=\"x\"><HISTCHAR VALUE=h><IMG SRC=p ALIGN=TOP>";

TEST(WordRecord, GlyphStreamRoundTripsEveryKind)
{
    TKwWord word;
    word.SetText({Rich});
    word.VarValues.push_back("x=12");
    word.EvaluateRange(0, word.GetGlyphCount() - 1, false); // inserts "1", "2": never stored
    TKwBigMemoryStream s;
    word.SaveGlyphs(s);
    s.SetPosition(0);
    TKwWord again;
    again.LoadGlyphs(s);
    // Loading consumes exactly the bytes that were saved.
    EXPECT_EQ(s.GetPosition(), s.GetSize());
    // The expansion glyphs are removed from the original before comparing, because the stream
    // never holds them.
    word.RemoveExpansionRange(0, word.GetGlyphCount() - 1);
    EXPECT_EQ(Summary(again), Summary(word));
    EXPECT_EQ(again.Decorations.Count(), word.Decorations.Count());
}

TEST(WordRecord, AppendCopyCopiesEveryStoredKindButNotExpressionOutput)
{
    TKwWord source;
    source.SetText({Rich});
    source.VarValues.push_back("x=12");
    source.EvaluateRange(0, source.GetGlyphCount() - 1, false);
    TKwWord target;
    target.SetText({"z"});
    // The copy spans the whole source, so the target should read as "z" followed by the rich text.
    target.AppendCopy(source, 0, source.GetGlyphCount() - 1);
    source.RemoveExpansionRange(0, source.GetGlyphCount() - 1);
    TKwWord expected;
    expected.SetText({std::string("z") + Rich});
    EXPECT_EQ(Summary(target), Summary(expected));
    // Decorations are interned in the target: "z" and "a" share the plain one.
    EXPECT_EQ(static_cast<const TWdChar&>(*target.GetGlyph(0)).Decoration->RefCount,
              static_cast<const TWdChar&>(*expected.GetGlyph(0)).Decoration->RefCount);
}

TEST(WordRecord, StoredReferenceCountsAreRecountedFromTheGlyphs)
{
    // Version 0 (no "KwWord" head): one decoration with a stored count of 1, used by two glyphs;
    // a border byte instead of an integer, no shadow fields. Kind 8 has no class and no record.
    TKwBigMemoryStream s;
    // One decoration record follows.
    WriteInt(s, 1);
    WriteInt(s, 1); // RefCount
    WriteInt(s, -1);
    WriteInt(s, -1);
    // Size 14, checked after loading.
    WriteInt(s, 14);
    WriteByte(s, 0);
    WriteByte(s, 0);
    WriteByte(s, 5); // border: on
    WriteStr(s, "");
    WriteStr(s, "");
    // Three glyph records: 'a', a record of unknown kind 8, then 'b'. Only two glyphs survive.
    WriteInt(s, 3);
    for (char c : {'a', 'b'}) {
        WriteByte(s, gkChar);
        WriteStr(s, "");
        WriteInt(s, 50);
        // The character code is written as a 16-bit value.
        WriteU16(s, uint8_t(c));
        WriteInt(s, 0);
        if (c == 'a') WriteByte(s, 8);
    }
    s.SetPosition(0);
    TKwWord word;
    word.LoadGlyphs(s);
    ASSERT_EQ(word.GetGlyphCount(), 2);
    const TDecorate* d = static_cast<const TWdChar&>(*word.GetGlyph(0)).Decoration;
    // The stored count of 1 is replaced by the two glyphs that use the decoration.
    EXPECT_EQ(d->RefCount, 2);
    EXPECT_EQ(d->Border, 1);
    EXPECT_EQ(d->Size, 14);
    // Deleting one user leaves a count of 1. With the stored count kept, this delete would have
    // dropped it to zero.
    word.DeleteGlyph(0);
    EXPECT_EQ(static_cast<const TWdChar&>(*word.GetGlyph(0)).Decoration->Size, 14); // still alive
}

TEST(WordRecord, ADamagedGlyphStreamChangesNothing)
{
    TKwWord source;
    source.SetText({Rich});
    TKwBigMemoryStream s;
    source.SaveGlyphs(s);
    const std::vector<uint8_t> whole = Bytes(s);
    // Every truncation, from empty to one byte short, must throw and leave the previous glyphs and
    // their single shared decoration untouched.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        TKwBigMemoryStream part(std::vector<uint8_t>(whole.begin(), whole.begin() + int64_t(cut)));
        TKwWord word;
        word.SetText({"xy"});
        const std::string before = Summary(word);
        EXPECT_THROW(word.LoadGlyphs(part), ERukoError) << cut;
        EXPECT_EQ(Summary(word), before) << cut;
        EXPECT_EQ(word.Decorations.Count(), 1u);
    }
    // A decoration number outside the list.
    std::vector<uint8_t> bad = whole;
    TKwBigMemoryStream probe(whole);
    TKwWord word;
    // Shifts the stored decoration numbers past the end of the list.
    word.DecorationBase = 1000;
    EXPECT_THROW(word.LoadGlyphs(probe), ERukoError);
    // The failed load leaves the empty word empty.
    EXPECT_EQ(word.GetGlyphCount(), 0);
}

TEST(WordRecord, SettingsAtEachVersion)
{
    TKwWord word;
    word.OriginX = 3;
    word.DefaultFont = "F";
    word.FadeTime = 7;
    word.ShadowColor = 0x123456;
    word.DefaultBorder = 2;
    word.DefaultShadow = 4;
    word.FontChangeable = 0;
    TKwBigMemoryStream s;
    word.SaveSettings(s);
    const std::vector<uint8_t> bytes = Bytes(s);
    struct TCase
    {
        int32_t Version;
        int64_t Read;
        int32_t ShadowColor, Border;
        uint8_t Changeable;
    };
    const int64_t all = int64_t(bytes.size());
    // Version 150 reads the whole record. Versions 140 and below lack the last byte,
    // FontChangeable, which stays 1. Version 110 also lacks the 8 bytes before it, so the default
    // border stays 0. Version 109 also lacks 4 more bytes, so the shadow colour stays 0. Each
    // later version appends its fields to the tail.
    for (const TCase& c : {TCase{150, all, 0x123456, 2, 0}, TCase{140, all - 1, 0x123456, 2, 1},
                           TCase{110, all - 9, 0x123456, 0, 1}, TCase{109, all - 13, 0, 0, 1}}) {
        TKwBigMemoryStream in(bytes);
        TKwWord loaded;
        loaded.LoadSettings(in, c.Version);
        EXPECT_EQ(in.GetPosition(), c.Read) << c.Version;
        EXPECT_EQ(loaded.OriginX, 3);
        EXPECT_EQ(loaded.DefaultFont, "F");
        EXPECT_EQ(loaded.FadeTime, 7);
        EXPECT_EQ(loaded.ShadowColor, c.ShadowColor) << c.Version;
        EXPECT_EQ(loaded.DefaultBorder, c.Border) << c.Version;
        EXPECT_EQ(loaded.FontChangeable, c.Changeable) << c.Version;
    }
    // A record one byte short throws and leaves the defaults, OriginX 0 and FadeTime 1, so nothing
    // is applied in part.
    TKwBigMemoryStream shortRecord(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
    TKwWord untouched;
    EXPECT_THROW(untouched.LoadSettings(shortRecord, 150), ERukoError);
    EXPECT_EQ(untouched.OriginX, 0);
    EXPECT_EQ(untouched.FadeTime, 1);
}

// The tests below use pages[1], so this layout must yield at least two pages.
struct TTwoPages
{
    TKwWord word;
    TWdPageList pages;
    TDIBX display{50, 50, 32};
    TTwoPages()
    {
        word.DisplaySurface = &display;
        word.DefaultSize = 10;
        word.Width = 100;
        word.PageHeight = 100;
        word.SetText({"abcdef<BR CLEAR>gh"});
        word.Layout(pages);
    }
};

TEST(WordRecord, PageStateRestoresTypingMidway)
{
    const int32_t saved = FrameDelta;
    // Fixes the frame at 15 ms so both pages advance identically; restored at the end.
    FrameDelta = 15;
    TTwoPages a;
    a.pages[0]->Prepare(true);
    bool finished = false;
    std::string typed;
    // Six frames stop typing partway through the first page.
    for (int i = 0; i < 6; ++i)
        a.pages[0]->Type(finished, typed);
    TKwBigMemoryStream s;
    a.pages[0]->SaveState(s);
    a.pages[1]->SaveState(s);
    // The states are saved first, then the timings. They are loaded back in the same order, and
    // the final position check proves each read consumes exactly what was written.
    a.pages[0]->SaveTiming(s);
    a.pages[1]->SaveTiming(s);
    s.SetPosition(0);

    TTwoPages b;
    // The restored page is prepared without starting to type, and its progress comes from the
    // loaded state.
    b.pages[0]->Prepare(false);
    b.pages[0]->LoadState(s);
    b.pages[1]->LoadState(s);
    b.pages[0]->LoadTiming(s);
    b.pages[1]->LoadTiming(s);
    EXPECT_EQ(s.GetPosition(), s.GetSize());
    // The next frames match the uninterrupted page's (a glyph still fading is stored shown).
    for (int i = 0; i < 20; ++i) {
        bool fa = false, fb = false;
        std::string ta, tb;
        a.pages[0]->Type(fa, ta);
        b.pages[0]->Type(fb, tb);
        EXPECT_EQ(ta, tb) << i;
        EXPECT_EQ(fa, fb) << i;
        EXPECT_EQ(a.pages[0]->CurrentGlyph, b.pages[0]->CurrentGlyph) << i;
    }
    FrameDelta = saved;
}

TEST(WordRecord, APageStateThatNoLongerFitsShowsAFinishedPageOrRestarts)
{
    for (const bool finished : {true, false}) {
        TKwBigMemoryStream s;
        // A hand-built state whose row number points past the page's rows. The finished byte
        // decides the outcome: a finished page loads fully shown at alpha 255, while an unfinished
        // one restarts with the glyph hidden.
        WriteInt(s, 0);
        WriteInt(s, 5); // no such row
        WriteInt(s, 0);
        WriteByte(s, finished);
        WriteStr(s, "");
        for (int i = 0; i < 7; ++i)
            WriteInt(s, 255);
        s.SetPosition(0);
        TTwoPages b;
        b.pages[0]->LoadState(s);
        EXPECT_EQ(b.pages[0]->HasMoreToType(), !finished);
        EXPECT_EQ(b.word.GetGlyph(0)->GetAlpha(), finished ? 255 : 0);
    }
}

} // namespace
