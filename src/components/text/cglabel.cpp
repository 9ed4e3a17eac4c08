/*
 * Draws a caption by cutting glyph cells out of an animated picture. MapGlyphs turns Text into
 * rows of cell numbers, using the first position of each character in MapText. Resize sizes the
 * control from those rows, and Paint copies each cell from the current frame with the blend that
 * Alpha selects. Step advances FrameIndex by the owner's elapsed time against each frame's delay,
 * and ShowFrame keeps FrameIndex within Frames. Property access and stream records use the same
 * fields; loading assigns them directly and maps once at the end.
 */
#include "components/cglabel.h"

#include "base/numbers.h"
#include "base/text.h"
#include "components/baselist.h"
#include "components/label.h"
#include "components/labellist.h"
#include "graphics/bromcache.h"
#include "io/fields.h"

#include <algorithm>
#include <unordered_map>

namespace ruko {

TRukoCGLabel::TRukoCGLabel(TRukoBaseList* owner) : TRukoControl(owner) {}

void TRukoCGLabel::ShowFrame(int32_t i)
{
    // An index out of range, which includes any index when Frames is empty, leaves no frame shown
    // (−1) and no time left. Otherwise the chosen frame's own delay starts counting down.
    FrameIndex = i >= 0 && i < Frames.Count() ? i : -1;
    Remaining = FrameIndex >= 0 ? Frames.Frame(FrameIndex).Delay : 0;
}

void TRukoCGLabel::SetSource(const std::string& name)
{
    // The label is invalidated both before the old frames go and after the new ones are in place.
    Invalidate();
    Source = name;
    // Frames come from the host's picture store under `name`. The animation then restarts at frame
    // 0, or shows nothing when no frame loaded.
    Frames.Load(Host().Pictures(), name);
    ShowFrame(0);
    Invalidate();
}

void TRukoCGLabel::PicturesReloaded()
{
    // A reload may leave fewer frames than the shown index. The animation then restarts, and
    // ShowFrame gives −1 when no frame remains.
    if (FrameIndex >= Frames.Count()) ShowFrame(0);
    Invalidate();
}

void TRukoCGLabel::SetText(const std::string& text)
{
    Text = text;
    MapGlyphs();
    // The text decides the line count and line lengths, so the size is computed again. SetMapText
    // only redraws, because its cells never change the size.
    Resize();
}

void TRukoCGLabel::SetMapText(const std::string& text)
{
    MapText = text;
    MapGlyphs();
    Invalidate();
}

void TRukoCGLabel::SetGlyphSize(int32_t width, int32_t height)
{
    // Paint divides the frame's size by both glyph sizes, so each size is kept at 1 or more.
    GlyphWidth = std::max(width, 1);
    GlyphHeight = std::max(height, 1);
    Resize();
}

void TRukoCGLabel::SetLineSpace(int32_t v)
{
    LineSpace = v;
    Resize();
}

void TRukoCGLabel::MapGlyphs()
{
    // Whole characters: the trail byte of one character never matches a character of its own.
    std::unordered_map<uint16_t, int32_t> cells;
    const std::vector<uint16_t> map = CaptionCodes(MapText);
    // try_emplace keeps the first position of a repeated character. With MapText "ABA", the
    // character A maps to cell 0, not cell 2.
    for (size_t i = 0; i < map.size(); ++i)
        cells.try_emplace(map[i], int32_t(i));
    GlyphLines.clear();
    for (const std::string& line : SplitLines(Text)) {
        std::vector<int32_t>& cellsOfLine = GlyphLines.emplace_back();
        for (uint16_t code : CaptionCodes(line)) {
            const auto at = cells.find(code);
            // A character missing from MapText stores −1. Paint skips that cell but still advances
            // x by one glyph width.
            cellsOfLine.push_back(at == cells.end() ? -1 : at->second);
        }
    }
}

void TRukoCGLabel::Resize()
{
    int64_t longest = 0;
    for (const std::vector<int32_t>& line : GlyphLines)
        longest = std::max<int64_t>(longest, int64_t(line.size()));
    const int64_t lines = int64_t(GlyphLines.size());
    // Example: 3 lines with GlyphHeight 16 and LineSpace 4 give 16·3 + 4·2 = 56. The sums are done
    // in 64 bits and clamped to 0..MaxComponentSize, so a negative LineSpace or very long text
    // cannot give a negative or overflowing size.
    const int64_t height = int64_t{GlyphHeight} * lines + (lines > 1 ? int64_t{LineSpace} * (lines - 1) : 0);
    SetBounds(Left, Top, int32_t(std::clamp<int64_t>(longest * GlyphWidth, 0, MaxComponentSize)),
              int32_t(std::clamp<int64_t>(height, 0, MaxComponentSize)));
    Invalidate();
}

void TRukoCGLabel::DrawCell(TCustomDIBX& surface, const TBromItemFrame& frame, int32_t x, int32_t y,
                            const TRect& part) const
{
    const TDIBX& picture = *frame.Surface;
    // Alpha up to 254 blends and 255 draws opaque. Above 255 it draws additively with strength
    // Alpha − 256, capped at 255, so Alpha 300 adds at strength 44.
    const int32_t strength = std::min(Alpha - 256, 255);
    if (frame.Mask) {
        if (Alpha <= 254)
            surface.DrawAlphaMask(x, y, picture, part, false, false, *frame.Mask, Alpha);
        else if (Alpha == 255)
            surface.DrawMask(x, y, picture, part, false, false, *frame.Mask);
        else
            surface.DrawAddMask(x, y, picture, part, false, false, *frame.Mask, strength);
        return;
    }
    // Without a mask, a non-negative TransparentColor makes that colour see-through for the
    // blended and plain draws. The additive draw passes no key.
    const bool key = picture.TransparentColor >= 0;
    if (Alpha <= 254)
        surface.DrawAlpha(x, y, picture, part, key, false, false, Alpha);
    else if (Alpha == 255)
        surface.Draw(x, y, picture, part, key, false, false);
    else
        surface.DrawAdd(x, y, picture, part, false, false, strength);
}

void TRukoCGLabel::Paint(TCustomDIBX& surface)
{
    // The early return also skips PaintChildren, so children are not drawn either.
    if (!GetVisible() || Width == 0 || Height == 0 || FrameIndex < 0 || FrameIndex >= Frames.Count()) return;
    if (Alpha > 0) {
        const TBromItemFrame& frame = Frames.Frame(FrameIndex);
        // The frame is read as a grid of glyph cells. A frame 64 pixels wide with GlyphWidth 16
        // has 4 columns, so cell 6 starts at x 32 in the second row.
        const int32_t columns = frame.Surface->Width() / GlyphWidth;
        if (columns < 1) return;
        // Cells from a partial last row or partial last column fall outside this count, and the
        // check below skips them.
        const int64_t cells = int64_t(frame.Surface->Height() / GlyphHeight) * columns;
        const TRect clip = surface.EffectiveClip();
        const int64_t pitch = int64_t{GlyphHeight} + LineSpace;
        const int64_t left = GetDrawLeft();
        int64_t y = GetDrawTop();
        for (const std::vector<int32_t>& line : GlyphLines) {
            // Lines stop below the clip only while pitch is positive. A LineSpace of −GlyphHeight
            // or less keeps later lines at or above earlier ones, so every line is checked.
            if (pitch > 0 && y >= clip.Bottom) break;
            const int64_t n = int64_t(line.size()) * GlyphWidth;
            int64_t x = left;
            // The offset is the label width minus the line's own width. With Width 100 and a
            // 5-glyph line of width 12 (60 pixels), a centred line starts 20 pixels in and a
            // right-aligned line starts 40 pixels in.
            if (HAlign == HA_CENTER) x += (Width - n) / 2;
            if (HAlign == HA_RIGHT) x += Width - n;
            if (y + GlyphHeight > clip.Top && y < clip.Bottom)
                for (int32_t c : line) {
                    // A glyph past the clip's right edge ends the line. Glyphs left of the clip
                    // are skipped but still move x.
                    if (x >= clip.Right) break;
                    if (c >= 0 && c < cells && x + GlyphWidth > clip.Left) {
                        const int32_t cx = c % columns * GlyphWidth, cy = c / columns * GlyphHeight;
                        DrawCell(surface, frame, int32_t(x), int32_t(y),
                                 TRect(cx, cy, cx + GlyphWidth, cy + GlyphHeight));
                    }
                    x += GlyphWidth;
                }
            y += pitch;
        }
    }
    // Children are painted even when Alpha is 0.
    PaintChildren(surface);
}

int TRukoCGLabel::Step()
{
    // A non-zero result from the base step is returned at once, and the animation does not
    // advance.
    if (int result = TRukoControl::Step()) return result;
    const int32_t count = Frames.Count();
    // Only a label that is not AniPaused, has an owner, has two or more frames and shows a frame
    // animates.
    if (AniPaused || !Owner || count < 2 || FrameIndex < 0) return 0;
    const int32_t before = FrameIndex;
    // Example: delays 100, 100, 100, Remaining 30 and FrameDelta 150 give −120. The next frame
    // brings this to −20 and the one after to 80, so two frames pass in one step.
    Remaining -= Owner->FrameDelta;
    // A frame's delay is at least 1 ms; one step passes each frame at most once.
    for (int32_t passed = 0; Remaining <= 0 && passed < count; ++passed) {
        FrameIndex = (FrameIndex + 1) % count;
        Remaining += Frames.Frame(FrameIndex).Delay;
    }
    // If a whole cycle still leaves no time, the current frame restarts with its full delay rather
    // than carrying the remaining debt.
    if (Remaining <= 0) Remaining = Frames.Frame(FrameIndex).Delay;
    if (FrameIndex != before) Invalidate();
    return 0;
}

bool TRukoCGLabel::GetOwn(int id, TCustomParam& t)
{
    const bool shown = FrameIndex >= 0 && FrameIndex < Frames.Count();
    switch (id) {
    case PR_SOURCE:
        return t.SetStr(Source), true;
    case PR_ALPHA:
        return t.SetInt(Alpha), true;
    case PR_LINESPACE:
        return t.SetInt(LineSpace), true;
    case PR_PAUSED:
        return t.SetFlag(Paused), true;
    case PR_TEXT:
        return t.SetStr(Text), true;
    case PR_HALIGN:
        return t.SetInt(HAlign), true;
    case PR_ORIGWIDTH:
        return t.SetInt(shown ? Frames.Frame(FrameIndex).Surface->Width() : 0), true;
    case PR_ORIGHEIGHT:
        return t.SetInt(shown ? Frames.Frame(FrameIndex).Surface->Height() : 0), true;
    case PR_ONIDLE:
        return t.SetStr(IdleCommand), true;
    case PR_MAPTEXT:
        return t.SetStr(MapText), true;
    case PR_GLYPHWIDTH:
        return t.SetInt(GlyphWidth), true;
    case PR_GLYPHHEIGHT:
        return t.SetInt(GlyphHeight), true;
    case PR_PLAYING:
        // The label counts as playing only when neither Paused nor AniPaused is set.
        return t.SetFlag(!Paused && !AniPaused), true;
    default:
        return TRukoControl::GetOwn(id, t);
    }
}

bool TRukoCGLabel::SetOwn(int id, const TCustomParam& v)
{
    switch (id) {
    case PR_SOURCE:
        return SetSource(v.GetStr()), true;
    case PR_ALPHA:
        // Alpha is stored and redrawn only when it changes.
        if (v.GetInt() != Alpha) {
            Alpha = v.GetInt();
            Invalidate();
        }
        return true;
    case PR_LINESPACE:
        return SetLineSpace(v.GetInt()), true;
    case PR_PAUSED:
        return Paused = v.GetFlag(), true;
    case PR_TEXT:
        return SetText(v.GetStr()), true;
    case PR_HALIGN:
        HAlign = uint8_t(v.GetInt());
        return Invalidate(), true;
    case PR_ONIDLE:
        return IdleCommand = v.GetStr(), true;
    case PR_MAPTEXT:
        return SetMapText(v.GetStr()), true;
    case PR_GLYPHWIDTH:
        // Each glyph-size property keeps the other dimension as it is. Both go through
        // SetGlyphSize, which raises values below 1 to 1.
        return SetGlyphSize(v.GetInt(), GlyphHeight), true;
    case PR_GLYPHHEIGHT:
        return SetGlyphSize(GlyphWidth, v.GetInt()), true;
    default:
        return TRukoControl::SetOwn(id, v);
    }
}

void TRukoCGLabel::SaveToStream(TKwBigStream& s) const
{
    // The fields are written in the order LoadFromStream reads them.
    SaveControlPart(s);
    WriteStr(s, Source);
    WriteStr(s, Text);
    WriteStr(s, MapText);
    WriteInt(s, GlyphWidth);
    WriteInt(s, GlyphHeight);
    WriteInt(s, LineSpace);
    WriteBool(s, Paused);
    WriteByte(s, HAlign);
    WriteInt(s, Alpha);
    WriteStr(s, IdleCommand);
}

void TRukoCGLabel::LoadFromStream(TKwBigStream& s, int32_t version)
{
    LoadControlPart(s, version);
    // SetSource loads the frames at once. The remaining fields are assigned directly, and the
    // glyphs are mapped and sized once at the end.
    SetSource(ReadStr(s));
    Text = ReadStr(s);
    MapText = ReadStr(s);
    // Glyph sizes get the same floor of 1 as SetGlyphSize, because Paint divides by them.
    GlyphWidth = std::max(ReadInt(s), 1);
    GlyphHeight = std::max(ReadInt(s), 1);
    LineSpace = ReadInt(s);
    Paused = ReadBool(s);
    HAlign = ReadByte(s);
    Alpha = ReadInt(s);
    // Records of version 124 and earlier end before IdleCommand, which then keeps its current
    // value.
    if (version > 124) IdleCommand = ReadStr(s);
    MapGlyphs();
    Resize();
}

} // namespace ruko
