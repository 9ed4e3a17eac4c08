/*
 * Tests the markup layer in stages: TokenizeMarkup splits the source into tokens, TTag parses tag
 * names and attributes, helpers read colours, alignments and escapes, and TKwWord::SetText turns
 * tokens into glyphs with their decorations, links, ruby and waits. Join and Describe flatten
 * token and glyph lists into one "|"-joined string, so each table case is checked with a single
 * comparison that reports its source. One test swaps the global ParamMan for a local store around
 * SetText, because the default wait comes from that store.
 */
#include "base/error.h"
#include "base/text.h"
#include "params/paramcollection.h"
#include "words/kwword.h"
#include "words/markup.h"

#include <gtest/gtest.h>

using namespace ruko;

namespace {

std::string Join(const std::vector<std::string>& parts)
{
    // An empty list gives "", which the tag cases with no attributes rely on.
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? "|" : "") + parts[i];
    return out;
}

// One line per glyph kind, enough to tell the glyph lists apart.
std::string Describe(const TKwWord& word)
{
    std::vector<std::string> parts;
    for (const auto& g : word.Glyphs) {
        switch (g->GetKind()) {
        case gkChar:
            parts.push_back(g->GetText());
            break;
        case gkReturn:
            // <BR CLEAR> and <CLEAR> both give a return glyph with Clear set, so both print "[BR
            // clear]".
            parts.push_back(static_cast<const TWdOpeReturn&>(*g).Clear ? "[BR clear]" : "[BR]");
            break;
        case gkAlign:
            parts.push_back("[ALIGN " + std::to_string(g->GetAlign()) + "]");
            break;
        case gkIndent:
            parts.push_back("[INDENT]");
            break;
        case gkUndent:
            parts.push_back("[UNDENT]");
            break;
        case gkEvent: {
            const auto& e = static_cast<const TWdOpeEvent&>(*g);
            // An event and its END counterpart share one glyph kind and are told apart only by
            // EndFlag.
            parts.push_back(std::string(e.EndFlag ? "[END " : "[EVENT ") + e.Value + "]");
            break;
        }
        case gkVar:
            parts.push_back("[VAR " + static_cast<const TWdOpeVar&>(*g).Expression + "]");
            break;
        case gkHistChar:
            // A HISTCHAR glyph is read through TWdOpeVar, and its VALUE ends up in Expression,
            // e.g. "<HISTCHAR VALUE=h>" prints "[HIST h]".
            parts.push_back("[HIST " + static_cast<const TWdOpeVar&>(*g).Expression + "]");
            break;
        case gkImg: {
            const auto& i = static_cast<const TWdImg&>(*g);
            // ImgAlign prints as its number, e.g. ALIGN=LEFT gives 5 and ALIGN=top gives 4 in the
            // glyph cases.
            parts.push_back("[IMG " + i.Source + " " + std::to_string(i.ImgAlign) + "]");
            break;
        }
        default:
            // An unexpected kind shows up as "?" and fails the comparison instead of disappearing
            // from it.
            parts.push_back("?");
        }
    }
    return Join(parts);
}

std::string Sjis(const char* utf8)
{
    // SetText and the expected glyph texts work in CP932 bytes, so UTF-8 literals are converted
    // first.
    return Utf8ToCp932(utf8);
}

TEST(Markup, TokenizerCutsEveryState)
{
    struct TCase
    {
        std::string Source, Tokens;
    };
    // "<PRE>\ra\rb\r</PRE>" traces as: the line end straight after <PRE> is skipped, the middle
    // one ends "a" and adds a "<BR>" token, and the one before </PRE> is dropped. The result is
    // "<PRE>|a|<BR>|b|</PRE>". Outside PRE and TEXTAREA, a line end is one blank and runs of
    // blanks collapse. Quoted text keeps its blanks and tags, and a tab is dropped.
    const std::vector<TCase> cases = {
        {"a\rb", "a b"},
        {"a \rb", "a b"},
        {"\ra", "a"},
        {"a   b", "a b"},
        {" a", " a"},
        {"\"a   b\"c", "\"a   b\"c"},
        {"\"<B>\"", "\"<B>\""},
        {"\"a\\\"b\"", "\"a\\\"b\""},
        {"<PRE>\ra\rb\r</PRE>", "<PRE>|a|<BR>|b|</PRE>"},
        {"<PRE>a  b\tc</PRE>", "<PRE>|a  b        c|</PRE>"},
        {"<TEXTAREA>\ra\rb</TEXTAREA>", "<TEXTAREA>|a|b|</TEXTAREA>"},
        {"a\tb", "ab"},
        {"a\x14\x14"
         "b",
         "a b"},
        {"a\\<b>", "a<|b>"},
        {"\\>x", ">|x"},
        {"\\\"\\%\\\\\\{\\}", "\"%\\{}"},
        {"a\\", "a\\"},
        {"a\\q", "a\\q"},
        {"a\x83", "a\x83"},
        {"\x83\\<B>", "\x83\\|<B>"},
        {"\x83<B>x", "\x83<B>x"},
        {"<!-- x\r y -->a", "<!-- x\r\n y -->|a"},
        {"a<script>x<b></SCRIPT>y", "a|<script>x<b></SCRIPT>|y"},
        {"<STYLE>p{}</STYLE>", "<STYLE>p{}</STYLE>"},
        {"a-->b", "a-->b"},
        {"a</SCRIPT>", "a|</SCRIPT>"},
        {"<!-- open", "<!-- open"},
        {"<a<b>>c", "<a<b>>|c"},
        {"<FONT\rSIZE=3>", "<FONT SIZE=3>"},
        {"x<B>y</B>z", "x|<B>|y|</B>|z"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Join(TokenizeMarkup(c.Source)), c.Tokens) << c.Source;
}

TEST(Markup, TagParseReadsNamesAndAttributes)
{
    struct TCase
    {
        std::string Token;
        int32_t Code;
        std::string Name, Items;
    };
    // An attribute with a value is one item, "name\rvalue", and one without is its bare name. "A =
    // B" gives two items because blanks split words. An unclosed quote gives a value that runs to
    // the next blank. Names match without regard to case but in full, so "<HISTCHARS>" is unknown,
    // and "<a" without its closing bracket is plain text.
    const std::vector<TCase> cases = {
        {"<FONT SIZE=3 COLOR=\"#FF0000\">", tcFont, "<FONT>", "SIZE\r3|COLOR\r#FF0000"},
        {"<a href='x y'>", tcA, "<a>", "href\rx y"},
        {"<BR CLEAR>", tcBr, "<BR>", "CLEAR"},
        {"<X A = B>", tcUnknown, "<X>", "A|B"},
        {"<X A=>", tcUnknown, "<X>", "A"},
        {"<X A=\"open b>", tcUnknown, "<X>", "A\ropen|b"},
        {"< img  src=a.png  >", tcImg, "<img>", "src\ra.png"},
        {"<histchar>", tcHistChar, "<histchar>", ""},
        {"<hIsTcHaR x=1>", tcHistChar, "<hIsTcHaR>", "x\r1"},
        {"<HISTCHARS>", tcUnknown, "<HISTCHARS>", ""},
        {"<bRa>", tcUnknown, "<bRa>", ""},
        {"<{>", tcUnknown, "<{>", ""},
        {"<nobr\x81\x40>", tcUnknown, "<nobr\x81\x40>", ""},
        {"</wait>", tcEndWait, "</wait>", ""},
        {"<>", tcText, "<>", ""},
        {"ab", tcText, "ab", ""},
        {"<a", tcText, "<a", ""},
        {"<ZZZ>", tcUnknown, "<ZZZ>", ""},
        {"<!-- c -->", tcUnknown, "<!-- c -->", ""},
        {"<X V=\"\x83\"\">", tcUnknown, "<X>", "V\r\x83\""},
    };
    for (const TCase& c : cases) {
        TTag tag;
        tag.Parse(c.Token);
        EXPECT_EQ(tag.Code(), c.Code) << c.Token;
        EXPECT_EQ(tag.Name(), c.Name) << c.Token;
        EXPECT_EQ(Join(tag.Items()), c.Items) << c.Token;
    }
    TTag tag;
    // Value looks names up without regard to case. An attribute that is present without a value
    // returns "" rather than the default, and only an absent one returns the default.
    tag.Parse("<X Name=v Flag>");
    EXPECT_EQ(tag.Value("NAME"), "v");
    EXPECT_EQ(tag.Value("flag", "d"), "");
    EXPECT_EQ(tag.Value("other", "d"), "d");
}

TEST(Markup, ColoursAlignmentsAndUnescaping)
{
    // The digits after "#" are read as one hexadecimal number whose low and high bytes trade
    // places: 0x123456 becomes 0x563412, and "#12" is 0x12, which becomes 0x120000. A missing "#",
    // a bad digit or no digits returns the fallback, 7 here.
    EXPECT_EQ(ParseMarkupColor("#FF0000", 7), 0x0000FF);
    EXPECT_EQ(ParseMarkupColor("#123456", 7), 0x563412);
    EXPECT_EQ(ParseMarkupColor("#12", 7), 0x120000);
    EXPECT_EQ(ParseMarkupColor("FF0000", 7), 7);
    EXPECT_EQ(ParseMarkupColor("#GG0000", 7), 7);
    EXPECT_EQ(ParseMarkupColor("#", 7), 7);

    // Names match without regard to case, and an empty name returns the last argument, 5 here.
    EXPECT_EQ(ParseAlignName("center", 1, 3, 1), 3);
    EXPECT_EQ(ParseAlignName("TOP", 1, 3, 1), 1);
    EXPECT_EQ(ParseAlignName("LEFT", 3, 5, 5), 5);
    EXPECT_EQ(ParseAlignName("", 3, 5, 5), 5);

    EXPECT_EQ(UnescapeMarkupValue("a\\\"b\\\\c\\nd"), "a\"b\\c\r\nd");
    EXPECT_EQ(UnescapeMarkupValue("\x83\\n"), "\x83\\n"); // a trail byte is no escape
    EXPECT_EQ(UnescapeMarkupValue("a\\"), "a\\");
    EXPECT_EQ(UnescapeMarkupValue("\\x"), "\\x");
}

TEST(Markup, EveryTagMakesItsGlyph)
{
    struct TCase
    {
        std::string Source, Glyphs;
    };
    // Each DIV pushes its alignment and each </DIV> pops one. RIGHT gives 2 and CENTER gives 3,
    // the first </DIV> goes back to 2, and the next two both give 1, even on an empty stack. An
    // IMG without SRC, a VAR with an empty NAME, a HISTCHAR without VALUE and unknown tags make no
    // glyph.
    const std::vector<TCase> cases = {
        {"a\rb", "a| |b"},
        {"a \rb", "a| |b"},
        {"<!-- one\rtwo -->a", "a"},
        {"\\<B>", "<|B|>"},
        {"<>", "<|>"},
        {"<PRE>a\rb\r</PRE>", "a|[BR]|b"},
        {"<DIV ALIGN=CENTER>a</DIV>", "[ALIGN 3]|a|[ALIGN 1]"},
        {"<DIV ALIGN=TOP>", "[ALIGN 1]"},
        {"<DIV ALIGN=RIGHT><DIV ALIGN=CENTER></DIV></DIV></DIV>",
         "[ALIGN 2]|[ALIGN 3]|[ALIGN 2]|[ALIGN 1]|[ALIGN 1]"},
        {"<IMG SRC=p.png ALIGN=LEFT><IMG SRC=q ALIGN=top><IMG>", "[IMG p.png 5]|[IMG q 4]"},
        {"<INDENT>a<UNDENT>", "[INDENT]|a|[UNDENT]"},
        {"<BR><BR CLEAR><CLEAR>", "[BR]|[BR clear]|[BR clear]"},
        {"<EVENT VALUE=\"a\\\"b\\nc\"><EVENT VALUE=x END>", "[EVENT a\"b\r\nc]|[END x]"},
        {"<VAR NAME=\"@TickCount\"><VAR NAME=\"\"><HISTCHAR VALUE=h><HISTCHAR>", "[VAR @TickCount]|[HIST h]"},
        {"<ZZZ>a<TEXTAREA>b</TEXTAREA>", "a|b"},
    };
    for (const TCase& c : cases) {
        TKwWord word;
        word.SetText(SplitLines(c.Source));
        EXPECT_EQ(Describe(word), c.Glyphs) << c.Source;
    }
}

TEST(Markup, NestedTagsGiveEachCharacterItsDecoration)
{
    TKwWord word;
    word.SetText({"<B><I>a</B>b</I><U><S>c</U></S>"
                  "<FONT SIZE=20 COLOR=#FF0000 BCOLOR=#00FF00 SCOLOR=\"#0000FF\" NAME=F BORDER SHADOW=-3>d"
                  "<FONT SIZE=x COLOR=red BORDER=99 SHADOW=2>e</FONT>f</FONT></FONT>g"
                  "<FONT SIZE=9999 SIZE=1>h</FONT><FONT SIZE=-4>i</FONT>"});
    ASSERT_EQ(word.GetGlyphCount(), 9);
    auto d = [&](int i) { return *static_cast<const TWdChar&>(*word.GetGlyph(i)).Decoration; };
    EXPECT_EQ(d(0).Style, 3);
    EXPECT_EQ(d(1).Style, 2);
    EXPECT_EQ(d(2).Style, 12);
    const TDecorate big = d(3);
    EXPECT_EQ(big.Size, 20);
    EXPECT_EQ(big.Color, 0x0000FF);
    EXPECT_EQ(big.BorderColor, 0x00FF00);
    EXPECT_EQ(big.ShadowColor, 0xFF0000);
    EXPECT_EQ(big.FontName, "F");
    EXPECT_EQ(big.Border, 1);
    EXPECT_EQ(big.Shadow, 0);
    const TDecorate inner = d(4);
    EXPECT_EQ(inner.Size, 20);
    EXPECT_EQ(inner.Color, 0x0000FF);
    EXPECT_EQ(inner.Border, MaxOutline);
    EXPECT_EQ(inner.Shadow, 2);
    EXPECT_TRUE(d(5).SameLook(big));
    EXPECT_TRUE(d(6).SameLook(TDecorate()));
    // With SIZE given twice, 9999 is the one that counts, capped at MaxGlyphSize, and a negative
    // size gives 0.
    EXPECT_EQ(d(7).Size, MaxGlyphSize);
    EXPECT_EQ(d(8).Size, 0);
    // Interning: equal looks share one decoration.
    EXPECT_EQ(static_cast<const TWdChar&>(*word.GetGlyph(3)).Decoration,
              static_cast<const TWdChar&>(*word.GetGlyph(5)).Decoration);
    // Only d and f have this look, so the shared decoration counts exactly two users.
    EXPECT_EQ(static_cast<const TWdChar&>(*word.GetGlyph(3)).Decoration->RefCount, 2);
}

TEST(Markup, LinksRubyNoBreakAndWaits)
{
    TParamCollection store;
    // Default waits come from ParamMan->TextDelay, so SetText here sees 40.
    TParamCollection* saved = ParamMan;
    ParamMan = &store;
    store.TextDelay = 40;
    TKwWord word;
    word.SetText({Sjis("<A HREF=\"go\\\"x\"><RUBY VALUE=かん>漢</RUBY></A><NOBR>b<WAIT VALUE=-5>c</NOBR>"
                       "<WAIT VALUE=z>d</WAIT></WAIT></WAIT>e<IMG SRC=i>")});
    // Restored before the first ASSERT, so a failing assertion cannot leave the global pointing at
    // this local store.
    ParamMan = saved;
    // The ruby run becomes a single glyph carrying the ruby text, which gives six glyphs: 漢, b, c,
    // d, e and the image.
    ASSERT_EQ(word.GetGlyphCount(), 6);
    const auto& kan = static_cast<const TWdChar&>(*word.GetGlyph(0));
    EXPECT_EQ(kan.CharCode, 0x8ABF);
    EXPECT_EQ(kan.Link, "go\"x");
    EXPECT_EQ(kan.GetRuby(), Sjis("かん"));
    EXPECT_EQ(kan.Wait, 40);
    const auto& b = static_cast<const TWdChar&>(*word.GetGlyph(1));
    EXPECT_TRUE(b.GetNoBreak());
    EXPECT_TRUE(b.Link.empty());
    EXPECT_EQ(static_cast<const TWdReal&>(*word.GetGlyph(2)).Wait, -5);
    // WAIT VALUE=z is not a number, so d keeps -5. The surplus </WAIT> tags only bring e and the
    // image back to the default 40, and NOBR has already ended before d.
    EXPECT_EQ(static_cast<const TWdReal&>(*word.GetGlyph(3)).Wait, -5);
    EXPECT_FALSE(word.GetGlyph(3)->GetNoBreak());
    EXPECT_EQ(static_cast<const TWdReal&>(*word.GetGlyph(4)).Wait, 40);
    EXPECT_EQ(static_cast<const TWdReal&>(*word.GetGlyph(5)).Wait, 40);
}

TEST(Markup, ALinkWithoutHrefStopsTheConversionKeepingTheGlyphsMade)
{
    TKwWord word;
    try {
        // An A tag without HREF throws ERukoError partway through SetText.
        word.SetText({"ab<A NAME=x>c"});
        FAIL() << "no error";
    } catch (const ERukoError& e) {
        EXPECT_EQ(std::string(e.what()), Sjis("<A>タグにHREF値がありません"));
    }
    // Glyphs made before the bad tag stay in the document, and c is never made.
    EXPECT_EQ(Describe(word), "a|b");
}

} // namespace
