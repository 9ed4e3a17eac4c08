// The interface pieces: translucent night-blue glass with warm light borders, and the logo.
#include "art.h"

#include "words/fontfaces.h"

#include <algorithm>

namespace demoart {

namespace {

const Col Border = Hex(0xf0e2c4);
const Col Gold = Hex(0xffd88a);

// Glass: darker towards the bottom, a sheen along the top.
void Glass(Canvas& c, const Poly& shape, float top, float bottom, Col high, Col low)
{
    c.Draw(c.Fill(shape), [=](float, float y) {
        const float t = Smooth(top, bottom, y);
        Col col = Mix(high, low, t);
        const float sheen = 0.07f * (1 - Smooth(top, top + (bottom - top) * 0.35f, y));
        col.r += sheen, col.g += sheen, col.b += sheen;
        return col;
    });
}

void Diamond(Canvas& c, float x, float y, float r, Col col)
{
    c.Draw(c.Fill(Poly{{x, y - r}, {x + r, y}, {x, y + r}, {x - r, y}}), col);
}

// A bevelled button face in a state: 0 normal, 1 under the pointer, 2 pressed.
void Bevel(Canvas& c, float w, float h, float r, int state)
{
    // The face is inset by 1 pixel on every side. The bevel crescents and the hover rim below
    // reuse the same radius `r`, so they follow its corners.
    const Poly face = RoundRect(1, 1, w - 2, h - 2, r);
    // Both colour tables are indexed by `state`, so it must be 0, 1 or 2.
    const Col tops[] = {Hex(0x46568e, 0.92f), Hex(0x6474b8, 0.95f), Hex(0x1e2648, 0.95f)};
    const Col bottoms[] = {Hex(0x242c56, 0.92f), Hex(0x36428a, 0.95f), Hex(0x303c6c, 0.95f)};
    Glass(c, face, 1, h - 1, tops[state], bottoms[state]);
    const Mask inside = c.Fill(face);
    // The bevel: light along the top edge, shade along the bottom; the other way round pressed.
    Mask upper = c.Fill(RoundRect(1, 1, w - 2, h - 2, r));
    // Subtracting a copy shifted 2 pixels down leaves a crescent about 2 pixels thick along the
    // top edge. `lower` below does the same with a copy shifted up, for the bottom edge.
    upper.Cut(c.Fill(RoundRect(1, 3, w - 2, h - 2, r)));
    Mask lower = c.Fill(RoundRect(1, 1, w - 2, h - 2, r));
    lower.Cut(c.Fill(RoundRect(1, -1, w - 2, h - 2, r)));
    // Normally the top crescent is lit and the bottom one shaded. Pressed (state 2) swaps them, so
    // the face looks pushed in.
    c.Draw(state == 2 ? lower : upper, Hex(0xffffff, 0.35f));
    c.Draw(state == 2 ? upper : lower, Hex(0x000000, 0.35f));
    if (state == 1) {
        // Warm light inside the rim.
        Mask glow = c.Stroke(RoundRect(3, 3, w - 6, h - 6, r - 2), 4, true);
        // Clipping the stroke to the face keeps the warm glow from spilling past the rim.
        glow.Keep(inside);
        c.Draw(glow, WithAlpha(Gold, 0.25f));
    }
    // The outline is drawn last so it covers the crescents' outer edges. It turns gold only under
    // the pointer.
    c.Draw(c.Stroke(face, 1.6f, true), state == 1 ? WithAlpha(Gold, 0.95f) : WithAlpha(Border, 0.8f));
}

struct TGlyphRun
{
    std::vector<ruko::TRenderedGlyph> glyphs;
    float width = 0; // pixels of the picture
};

// Each glyph is rendered at `size * samples`, so its coverage rows match the canvas's sample grid.
// Advances are therefore divided by `samples` to get picture pixels. A glyph that fails to render
// is replaced by a default one but still adds `spacing`. One trailing spacing is removed
// afterwards: two glyphs of 240-sample advance at 4 samples with spacing 4 give 60 + 4 + 60 + 4 −
// 4 = 128 pixels. For empty text the width comes out as −spacing.
TGlyphRun Glyphs(ruko::TFontFaces& faces, const ruko::TFaceFile& file, std::u32string_view text, int size,
                 float spacing, int samples)
{
    TGlyphRun run;
    for (char32_t ch : text) {
        ruko::TRenderedGlyph g;
        if (faces.RenderFile(file, false, false, ch, size * samples, 3, g) != ruko::TRenderResult::Rendered)
            g = {};
        run.width += float(g.Advance) / samples + spacing;
        run.glyphs.push_back(std::move(g));
    }
    run.width -= spacing;
    return run;
}

// `spacing` must be the value given to `Glyphs`, or the letters won't fill the width the caller
// centred on.
Mask Place(Canvas& c, const TGlyphRun& run, float x, float baseline, float spacing)
{
    const float s = float(c.Samples());
    // A zero-sized rectangle yields an empty mask of the canvas's size, which the glyph coverages
    // are added into.
    Mask all = c.Fill(Rect(0, 0, 0, 0));
    for (const ruko::TRenderedGlyph& g : run.glyphs) {
        if (g.Width > 0 && g.Height > 0)
            all.Add(c.Coverage(g.Coverage, g.Width, g.Height, x + float(g.Left) / s,
                               baseline - float(g.Top) / s));
        // Glyphs with no pixels, such as spaces, still move the pen on.
        x += float(g.Advance) / s + spacing;
    }
    return all;
}

} // namespace

void DrawWindow(Canvas& c)
{
    // These sizes match the 620×150 picture that ui_window is drawn into.
    const float w = 620, h = 150;
    Glass(c, RoundRect(1, 1, w - 2, h - 2, 14), 0, h, Hex(0x1c2448, 0.80f), Hex(0x0e1230, 0.88f));
    c.Draw(c.Stroke(RoundRect(1.5f, 1.5f, w - 3, h - 3, 14), 2, true), WithAlpha(Border, 0.9f));
    c.Draw(c.Stroke(RoundRect(6, 6, w - 12, h - 12, 10), 1, true), WithAlpha(Border, 0.28f));
    // The two diamonds sit on the middle of the top and bottom border lines.
    Diamond(c, w / 2, 1.5f, 4, WithAlpha(Gold, 0.95f));
    Diamond(c, w / 2, h - 1.5f, 4, WithAlpha(Gold, 0.95f));
}

void DrawNamePlate(Canvas& c)
{
    const Poly plate = RoundRect(1, 1, 158, 30, 15);
    Glass(c, plate, 0, 32, Hex(0xc4607c, 0.95f), Hex(0x8e3458, 0.95f));
    c.Draw(c.Stroke(plate, 1.6f, true), WithAlpha(Border, 0.95f));
    Diamond(c, 14, 16, 3.5f, WithAlpha(Gold, 0.9f));
    Diamond(c, 146, 16, 3.5f, WithAlpha(Gold, 0.9f));
}

void DrawButton(Canvas& c, int state)
{
    const float w = float(c.Width()), h = float(c.Height());
    // Corner radius depends on height: 11 for the 40-pixel buttons, 6 for the 22-pixel small ones.
    Bevel(c, w, h, h > 30 ? 11 : 6, state);
}

void DrawPanel(Canvas& c)
{
    const float w = 600, h = 420;
    Glass(c, RoundRect(1, 1, w - 2, h - 2, 18), 0, h, Hex(0x18204a, 0.88f), Hex(0x0c1030, 0.92f));
    c.Draw(c.Stroke(RoundRect(1.5f, 1.5f, w - 3, h - 3, 18), 2, true), WithAlpha(Border, 0.85f));
    c.Draw(c.Stroke(RoundRect(8, 8, w - 16, h - 16, 12), 1, true), WithAlpha(Border, 0.25f));
    // A rule under the heading with a diamond in its middle.
    c.Draw(c.Fill(Rect(40, 52, w - 80, 1.2f)), [&](float x, float) {
        // Alpha falls linearly from 0.55 at the centre to 0 at both ends, x = 40 and x = 560. At x
        // = 170: |170 − 300| / 260 = 0.5, giving 0.275.
        return WithAlpha(Border, 0.55f * (1 - std::abs(x - w / 2) / (w / 2 - 40)));
    });
    // y = 52.6 is the rule's middle (52 + 1.2 / 2).
    Diamond(c, w / 2, 52.6f, 4.5f, WithAlpha(Gold, 0.9f));
}

void DrawSlot(Canvas& c)
{
    const float w = 280, h = 84;
    Glass(c, RoundRect(1, 1, w - 2, h - 2, 8), 0, h, Hex(0x283468, 0.86f), Hex(0x161c44, 0.9f));
    // The thumbnail's place on the left.
    c.Draw(c.Fill(Rect(0, 0, 112, 84)), Hex(0x070a1c, 0.92f));
    c.Draw(c.Stroke(Rect(0.5f, 0.5f, 111, 83), 1, true), WithAlpha(Border, 0.5f));
    c.Draw(c.Fill(Rect(124, 46, 144, 1)), WithAlpha(Border, 0.3f));
    c.Draw(c.Stroke(RoundRect(1, 1, w - 2, h - 2, 8), 1.5f, true), WithAlpha(Border, 0.8f));
}

void DrawSliderBar(Canvas& c, bool filled)
{
    const Poly groove = RoundRect(1, 2, 238, 8, 4);
    if (filled)
        c.Draw(c.Fill(groove), [](float, float y) {
            return Mix(Hex(0xfff0c8, 0.95f), Hex(0xe0a850, 0.95f), Smooth(2, 10, y));
        });
    else
        c.Draw(c.Fill(groove), [](float, float y) {
            return Mix(Hex(0x05081a, 0.9f), Hex(0x1c2450, 0.9f), Smooth(2, 10, y));
        });
    c.Draw(c.Stroke(groove, 1, true), WithAlpha(Border, 0.7f));
    // Nine ticks at multiples of 23.8 split the 238-pixel groove into ten equal parts. Each tick
    // is 0.8 wide and centred on its mark.
    for (int i = 1; i < 10; ++i)
        c.Draw(c.Fill(Rect(1 + i * 23.8f - 0.4f, 4, 0.8f, 4)),
               filled ? Hex(0x8a5a20, 0.3f) : WithAlpha(Border, 0.25f));
}

void DrawSliderKnob(Canvas& c, int state)
{
    const Poly knob = RoundRect(1.5f, 1.5f, 13, 21, 5);
    const Col tops[] = {Hex(0xfffaf0), Hex(0xffffff), Hex(0xd8c49c)};
    const Col bottoms[] = {Hex(0xd8c49c), Hex(0xffd88a), Hex(0xb8a07a)};
    c.Draw(c.Fill(knob), [&](float, float y) { return Mix(tops[state], bottoms[state], Smooth(2, 22, y)); });
    c.Draw(c.Stroke(knob, 1.2f, true), state == 1 ? Hex(0x8a5a10) : Hex(0x5a4a30));
    for (int i = 0; i < 3; ++i)
        c.Draw(c.Fill(Rect(5, 8.5f + i * 3 + (state == 2 ? 0.5f : 0), 6, 1)), Hex(0x8a7450, 0.8f));
}

void DrawWaitMark(Canvas& c, int frame, int frames)
{
    // A small arrow bobbing down and back, glowing.
    const float phase = float(frame) / float(frames) * 6.2831853f;
    const float dy = 2.2f * std::sin(phase);
    // The glow's alpha falls off quadratically: 0.35 at the centre, 0.0875 at d = 4, 0 at d = 8.
    c.Spot(
        8, 8 + dy, 8, [](float d) { return Hex(0xffe6a8, 0.35f * (1 - d / 8) * (1 - d / 8)); }, false);
    const Poly arrow{{3.5f, 5 + dy}, {12.5f, 5 + dy}, {8, 11 + dy}};
    c.Draw(c.Fill(arrow),
           [&](float, float y) { return Mix(Hex(0xffffff), Gold, Smooth(5 + dy, 11 + dy, y)); });
    c.Draw(c.Stroke(arrow, 0.8f, true), Hex(0x8a6a30, 0.8f));
}

void DrawParticle(Canvas& c)
{
    c.Spot(
        8, 8, 8,
        [](float d) {
            const float t = 1 - d / 8;
            // t runs from 1 at the centre to 0 at the rim. Past t = 0.9 (within 0.8 pixel of the
            // centre) the colour is fully white. Between t = 0.6 and 0.9 it blends from the warm
            // glow, whose alpha is 0.7·t².
            return Mix(Hex(0xffe4a8, t * t * 0.7f), Hex(0xffffff, 1), Smooth(0.6f, 0.9f, t));
        },
        false);
}

bool DrawLogo(Canvas& c)
{
    ruko::TFontFaces faces;
    const ruko::TFaceFamily serif = faces.BestJapanese("serif");
    // Without a serif face nothing is drawn; the caller reports the logo as not drawn.
    if (serif.Styles[0].Empty()) return false;
    const ruko::TFaceFile& file = serif.Styles[0];
    const int s = c.Samples();
    const float w = float(c.Width());

    const std::u32string title = U"ひかりの坂道";
    const float titleSpacing = 4;
    const TGlyphRun big = Glyphs(faces, file, title, 62, titleSpacing, s);
    const Mask text = Place(c, big, (w - big.width) / 2, 70, titleSpacing);
    // A soft warm glow, a dark rim, then the letters lit from above.
    const Mask halo = c.Grow(text, 10);
    c.Draw(halo, Hex(0x2a1e4a, 0.18f));
    c.Draw(c.Grow(text, 5), Hex(0x2a1e4a, 0.3f));
    c.Draw(c.Grow(text, 2.4f), Hex(0x2a1e4a, 0.95f));
    c.Draw(text, [](float, float y) { return Mix(Hex(0xffffff), Hex(0xffd89a), Smooth(16, 72, y)); });

    // The English line in the proportional face of the same family when it is there.
    ruko::TFaceFile latin = file;
    // If several families list that face, the last one found wins. If none does, the title's face
    // is kept.
    for (const ruko::TFaceFamily& family : faces.EnumerateJapanese())
        if (std::find(family.Families.begin(), family.Families.end(), "IPAPMincho") !=
                family.Families.end() &&
            !family.Styles[0].Empty())
            latin = family.Styles[0];
    const std::u32string english = U"The Slope of Light";
    const float spacing = 1.5f;
    const TGlyphRun small = Glyphs(faces, latin, english, 20, spacing, s);
    const float x = (w - small.width) / 2;
    const Mask sub = Place(c, small, x, 106, spacing);
    c.Draw(c.Grow(sub, 1.8f), Hex(0x2a1e4a, 0.85f));
    c.Draw(sub, Hex(0xfff1d6));
    // Fine rules either side of the English line.
    for (int side : {-1, 1}) {
        // Each rule is 56 pixels long. The left one ends 20 pixels before the text; the right one
        // starts 20 pixels after it. Alpha ramps up towards the text.
        const float from = side < 0 ? x - 76 : x + small.width + 20, to = from + 56;
        c.Draw(c.Fill(Rect(from, 99.4f, to - from, 1.2f)), [&](float px, float) {
            const float t = side < 0 ? Smooth(from, to, px) : 1 - Smooth(from, to, px);
            return Hex(0xffe4b0, 0.85f * t);
        });
        // Each diamond sits 4 pixels past a rule's inner end, 16 pixels from the text.
        Diamond(c, side < 0 ? to + 4 : from - 4, 100, 2.6f, Hex(0xffe4b0));
    }
    return true;
}

} // namespace demoart
