// A canvas owing the colours of glyphs without outline shows what drawing every colour at once
// shows: on random overlapping glyphs against DrawGlyph itself, and on a whole page of outlined,
// shadowed, plain, ruby, coloured and linked characters whose glyphs reach into their neighbours.
#include "base/globals.h"
#include "words/glyphcanvas.h"
#include "words/kwword.h"
#include "words/packfonts.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

using namespace ruko;

namespace {

TEST(GlyphCanvas, ColoursWhereTheyAreReadAreThoseOfDrawingEveryGlyphAtOnce)
{
    std::mt19937 random(20261213);
    auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    size_t owedSeen = 0;
    for (int round = 0; round < 400; ++round) {
        const int format = std::array{15, 16, 32}[size_t(pick(0, 2))];
        // Wider and taller than one tile of the canvas's index, some than a run of glyphs indexed
        // together.
        const int sw = pick(20, 200), sh = pick(10, 100);
        TDIBX colour(sw, sh, format), reference(sw, sh, format), mask(sw, sh, 8), referenceMask(sw, sh, 8);
        colour.Fill(0);
        reference.Fill(0);
        mask.Fill(0);
        referenceMask.Fill(0);
        if (pick(0, 3) == 0) colour.ClipRect = reference.ClipRect = TRect(2, 1, sw - 3, sh - 2);
        const uint32_t palette[] = {uint32_t(random()) & 0xFFFFFF, uint32_t(random()) & 0xFFFFFF,
                                    uint32_t(random()) & 0xFFFFFF};
        auto colourAt = [&] { return uint32_t(colour.ColorToPixel(palette[pick(0, 2)])); };
        TGlyphCanvas canvas;
        // Colours are compared where the mask holds coverage: elsewhere no reader ever sees them.
        auto expectSame = [&](const TRect& area, int step) {
            for (int y = std::max(area.Top, 0); y < std::min(area.Bottom, sh); ++y)
                for (int x = std::max(area.Left, 0); x < std::min(area.Right, sw); ++x) {
                    ASSERT_EQ(mask.GetPixel(x, y), referenceMask.GetPixel(x, y))
                        << "round " << round << " step " << step << " at " << x << "," << y;
                    if (mask.GetPixel(x, y) == 0) continue;
                    ASSERT_EQ(colour.GetPixel(x, y), reference.GetPixel(x, y))
                        << "round " << round << " step " << step << " at " << x << "," << y;
                }
        };
        for (int step = 0; step < 40; ++step) {
            const int roll = pick(0, 19);
            if (roll == 0) {
                // The document's surfaces cleared for a new render.
                mask.Fill(0);
                referenceMask.Fill(0);
                canvas.Forget();
                continue;
            }
            if (roll < 3) {
                const int l = pick(-4, sw), t = pick(-4, sh);
                const TRect area(l, t, l + pick(1, 30), t + pick(1, 30));
                canvas.Settle(colour, mask, area);
                expectSame(area, step);
                continue;
            }
            auto glyph = std::make_shared<TFontPixel>();
            const int w = pick(1, 14), h = pick(1, 14);
            glyph->Size = pick(6, 16);
            glyph->Bitmap.SetSize(w, h, 8);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int c = pick(0, 4);
                    glyph->Bitmap.SetPixel(x, y, c == 0 ? 0 : c == 1 ? 255 : pick(1, 254));
                }
            glyph->LeftBearing = pick(0, 2);
            glyph->TopOffset = pick(0, 2);
            glyph->CharB = w;
            if (pick(0, 4) == 0) glyph->UnderlineSize = 1;
            if (pick(0, 6) == 0) {
                glyph->StrikePosition = pick(0, 8);
                glyph->StrikeSize = pick(1, 2);
            }
            const int cx = pick(-6, sw), cy = pick(-6, sh);
            const TRect cell(cx, cy, cx + pick(4, 18), cy + pick(4, 18));
            const bool outlined = pick(0, 2) == 0;
            const int b = outlined ? pick(0, 2) : 0, s = outlined && (b == 0 || pick(0, 1)) ? pick(1, 2) : 0;
            const uint32_t text = colourAt(), border = colourAt(), shadow = colourAt();
            const bool leftOpen = pick(0, 1), rightOpen = pick(0, 1);
            const TRect drawn =
                canvas.Draw(glyph, colour, mask, cell, text, border, shadow, b, s, leftOpen, rightOpen);
            const TRect expected =
                TFontPixelManager::DrawGlyph(*glyph, reference, referenceMask, false, cell, text, border,
                                             shadow, b, s, leftOpen, rightOpen);
            ASSERT_EQ(drawn, expected) << "round " << round << " step " << step;
            owedSeen = std::max(owedSeen, canvas.OwedCount());
            // An outlined glyph has read the colours under it: what it left must be the same.
            if (b > 0 || s > 0) expectSame(drawn, step);
        }
        canvas.Settle(colour, mask, TRect(0, 0, sw, sh));
        EXPECT_EQ(canvas.OwedCount(), 0u);
        expectSame(TRect(0, 0, sw, sh), 40);
    }
    EXPECT_GT(owedSeen, 3u); // colours were owed, not all written at once
}

// "Wide": double-byte glyphs 4 pixels wider and 2 taller than their 16- or 8-pixel cells, so each
// reaches into the next character and the row below.
TPixelFontManager& WideFonts()
{
    static TPixelFontManager* fonts = [] {
        auto* made = new TPixelFontManager;
        for (int size : {16, 8}) {
            TPixelFontData font;
            font.Header.FaceName = "Wide";
            font.Header.CharSize = size;
            font.Header.Ascent = size - 2;
            for (uint16_t code = 0x8890; code < 0x88A0; ++code) {
                TPixelFontGlyph glyph;
                glyph.Code = code;
                const uint16_t w = uint16_t(size + 4), h = uint16_t(size + 2);
                glyph.Record = {w, h, 0, int16_t(size), int16_t(size), 0, 0};
                for (int i = 0; i < w * h; ++i)
                    glyph.Coverage.push_back(
                        uint8_t((i * 7 + code) % 3 ? (i * 37 + code) % 5 ? 255 : 90 : 0));
                font.Glyphs.push_back(glyph);
            }
            made->LoadFontStream("wide" + std::to_string(size) + ".rft",
                                 TRangeStream::OverBytes(WritePixelFont(font)));
        }
        return made;
    }();
    return *fonts;
}

std::string Chars(std::initializer_list<int> indexes)
{
    std::string text;
    for (int i : indexes)
        text += {char(0x88), char(0x90 + i)};
    return text;
}

TEST(GlyphCanvas, APageOfOutlinedPlainRubyAndLinkedCharactersShowsAsDrawnAtOnce)
{
    TFontPixelManager glyphs(&WideFonts(), false);
    TFontPixelManager* saved = FontPixelMan;
    FontPixelMan = &glyphs;
    // Plain characters before and after outlined and shadowed ones, ruby wider than its base
    // reaching over an outlined neighbour, ruby over outlined characters, colours and links,
    // over three rows that reach into each other.
    const std::string text =
        Chars({0, 1}) + "<FONT BORDER=1 COLOR=#FF8000>" + Chars({2, 3}) + "</FONT>" + "<RUBY VALUE=\"" +
        Chars({4, 5, 6, 7}) + "\">" + Chars({8}) + "</RUBY>" + "<A HREF=go>" + Chars({9, 10}) + "</A>" +
        "<FONT SHADOW=2 SCOLOR=#0000FF>" + Chars({11}) + "</FONT>" + Chars({12}) + "<BR>" +
        "<FONT COLOR=#00FF00>" + Chars({13, 14}) + "</FONT><FONT BORDER=2 SHADOW=1 BCOLOR=#FFFFFF>" +
        "<RUBY VALUE=\"" + Chars({1, 2}) + "\">" + Chars({3, 4, 5}) + "</RUBY></FONT>" + Chars({6, 7}) +
        "<BR><A HREF=more>" + Chars({8, 9}) + "</A><FONT BORDER=1>" + Chars({10}) + "</FONT>" + Chars({11});

    auto show = [&](bool defers, size_t& owed) {
        TKwWord word;
        word.Canvas.Defers = defers;
        word.DefaultFont = "Wide";
        word.DefaultSize = 16;
        word.Width = 240;
        word.PageHeight = 90;
        word.TextColor = 0xE0E0E0;
        word.OriginX = 3;
        word.OriginY = 2;
        TDIBX display(250, 96, 32);
        display.Fill(uint32_t(display.ColorToPixel(0x402020)));
        word.DisplaySurface = &display;
        word.SetText({text});
        TWdPageList pages;
        word.Layout(pages);
        TWdPage& page = *pages.at(0);
        page.Prepare(true);
        owed = word.Canvas.OwedCount();
        std::vector<uint32_t> shots;
        auto shoot = [&] {
            page.Draw();
            for (int y = 0; y < display.Height(); ++y)
                for (int x = 0; x < display.Width(); ++x)
                    shots.push_back(display.GetPixel(x, y));
        };
        for (const auto& g : word.Glyphs)
            g->SetAlpha(100); // through the colours with the glyph's opacity
        shoot();
        page.ShowAll();
        shoot();
        // Hovering the first link renders it again, over its outlined neighbours' colours.
        for (const auto& g : word.Glyphs)
            if (g->GetLink() == "go") {
                page.UpdateHover(word.OriginX + g->PageX() + 2, word.OriginY + g->PageY() + g->Height - 2);
                break;
            }
        shoot();
        return shots;
    };
    size_t owed = 0, none = 0;
    const std::vector<uint32_t> owing = show(true, owed), atOnce = show(false, none);
    FontPixelMan = saved;
    EXPECT_GT(owed, 0u);
    EXPECT_EQ(none, 0u);
    ASSERT_EQ(owing.size(), atOnce.size());
    size_t differing = 0, drawn = 0;
    for (size_t i = 0; i < owing.size(); ++i) {
        differing += owing[i] != atOnce[i];
        drawn += atOnce[i] != atOnce[0];
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(drawn, 3000u);
}

} // namespace
