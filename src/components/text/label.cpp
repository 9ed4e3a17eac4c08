/*
 * Renders a multi-line caption once into a colour picture and an 8-bit mask, then paints the
 * result at natural size, stretched or rotated. Layout measures every line through the host's
 * glyph cache and sizes TextWidth and TextHeight within the pixel limits. It then draws the
 * glyphs, records each line's inked rectangle in LineRects and sets the control's bounds from the
 * zoom. Changes to layout inputs go through SetText or Relayout, so Picture, Mask and LineRects
 * stay matched to Lines, while zoom, angle, flip and alpha only redraw. Painting, bounds and hit
 * testing share one pivot for rotated labels, and old records convert integer angles and zooms.
 */
#include "components/label.h"

#include "base/error.h"
#include "base/numbers.h"
#include "base/text.h"
#include "components/baselist.h"
#include "components/cglabel.h"
#include "components/images.h"
#include "components/labellist.h"
#include "io/fields.h"
#include "words/fontpixels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace ruko {

namespace {

// Converts between radians and the integer angles of properties and old records, which count 1/255
// of a turn.
constexpr Extended FullTurn = 2 * std::numbers::pi_v<Extended>;

int32_t NearestSize(Extended v)
{
    // Rounds to the nearest integer and keeps the result within 1..MaxComponentSize, so no side is
    // ever zero. A text width of 37 at zoom 1.5 gives 55.5, which rounds to 56 under the default
    // rounding mode.
    return SaturateToInt32(std::nearbyint(v), 1, MaxComponentSize);
}

// A glyph cache without any usable face raises; the label then shows no text, and the run is told
// once rather than at every layout.
void NoteLayoutFailure(const ERukoError& error)
{
    static bool told = false;
    if (told) return;
    told = true;
    // The message is converted from CP932 to UTF-8 before it is written to stderr.
    std::fprintf(stderr, "%s (labels are not drawn)\n", Cp932ToUtf8(error.what()).c_str());
}

// The smallest rectangle of rows [top, bottom) of the mask holding non-zero pixels; empty when none.
TRect InkBounds(const TCustomDIBX& mask, int32_t top, int32_t bottom)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, mask.Height());
    // left starts past the right edge and first starts at or after last. A range with no ink
    // therefore keeps first ≥ last and gives an empty rectangle.
    int32_t left = mask.Width(), right = 0, first = bottom, last = top;
    for (int32_t y = top; y < bottom; ++y) {
        const uint8_t* row = mask.ScanLine(y);
        int32_t x = 0;
        while (x < mask.Width() && row[x] == 0)
            ++x;
        if (x == mask.Width()) continue;
        int32_t end = mask.Width();
        // The row has a non-zero pixel at x, so this scan from the right stops at that pixel or
        // before it.
        while (row[end - 1] == 0)
            --end;
        left = std::min(left, x);
        right = std::max(right, end);
        first = std::min(first, y);
        // last is exclusive, one row past the lowest inked row found so far.
        last = y + 1;
    }
    return first < last ? TRect(left, first, right, last) : TRect();
}

// A label drops one last empty line: "a" CR LF CR LF holds the single line "a".
std::vector<std::string> LabelLines(const std::string& text)
{
    std::vector<std::string> lines = SplitLines(text);
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

} // namespace

TRukoLabel::TRukoLabel(TRukoBaseList* owner) : TRukoControl(owner), FontName(Utf8ToCp932("ＭＳ Ｐゴシック"))
{
    // Both surfaces start empty, the mask with 8 bits and the picture with 32. Layout gives them
    // the text's size.
    Mask.SetSize(0, 0, 8);
    Picture.SetSize(0, 0, 32);
}

// --- text and layout ----------------------------------------------------------------------------

std::string TRukoLabel::Text() const
{
    std::string text;
    for (size_t i = 0; i < Lines.size(); ++i) {
        // CR LF goes only between lines, so a single line comes back without a break.
        if (i) text += "\r\n";
        text += Lines[i];
    }
    return text;
}

void TRukoLabel::SetText(const std::string& text)
{
    // When the text equals the joined Lines, the layout is not redone.
    if (text == Text()) return;
    Lines = LabelLines(text);
    Layout();
}

bool TRukoLabel::HasTextPicture() const
{
    // True only after a Layout that had something to render: a positive text size to which the
    // picture has been sized.
    return TextWidth > 0 && TextHeight > 0 && Picture.Width() == TextWidth && Picture.Height() == TextHeight;
}

void TRukoLabel::Layout()
{
    const std::string face = FontName.empty() ? Utf8ToCp932("ＭＳ ゴシック") : FontName;
    // The glyph cache draws at most this size; the line pitch keeps the height asked for.
    const int32_t glyphSize = std::min(FontHeight, TKwLabelList::MaxFontHeight);
    TFontPixelManager* glyphs = Host().Glyphs();
    std::vector<std::vector<uint16_t>> codes(Lines.size());
    std::vector<std::vector<int32_t>> advances(Lines.size());
    std::vector<int64_t> widths(Lines.size(), 0);
    int64_t widest = 0;
    // Without a glyph cache, or with a font height of zero or less, every line measures 0 wide.
    if (glyphs && glyphSize > 0) {
        // AntiAlias selects glyph quality 3; without it the quality is 0.
        glyphs->SetQuality(AntiAlias ? 3 : 0);
        try {
            for (size_t i = 0; i < Lines.size(); ++i) {
                codes[i] = CaptionCodes(Lines[i]);
                for (uint16_t code : codes[i]) {
                    const TCharMetrics m = glyphs->GetCharMetrics(code, face, FontStyle, glyphSize);
                    // A character's advance is its left bearing plus its width plus its right
                    // space, clamped to 0..MaxComponentSize.
                    const int32_t advance = int32_t(std::clamp<int64_t>(
                        int64_t{m.LeftBearing} + m.Width + m.RightSpace, 0, MaxComponentSize));
                    advances[i].push_back(advance);
                    // Each line width is capped at MaxComponentSize. When the loop breaks, the
                    // advances are fewer than the codes, and drawing counts the advances, so the
                    // remaining characters are never drawn.
                    widths[i] = std::min<int64_t>(widths[i] + advance, MaxComponentSize);
                    // The rest of the line lies beyond any width a label may have.
                    if (widths[i] == MaxComponentSize) break;
                }
                widest = std::max(widest, widths[i]);
            }
        } catch (const ERukoError& error) {
            // After a failure every line has no advances and zero width, so TextWidth is 0 and no
            // picture is rendered.
            NoteLayoutFailure(error);
            for (auto& line : advances)
                line.clear();
            std::fill(widths.begin(), widths.end(), 0);
            widest = 0;
        }
    }
    TextWidth = int32_t(widest);
    // The line pitch uses the requested FontHeight, not the capped glyph size.
    const int64_t pitch = int64_t{FontHeight} + LineSpace;
    TextHeight = int32_t(std::clamp<int64_t>(pitch * int64_t(Lines.size()), 0, MaxComponentSize));
    if (TextWidth > 0 && int64_t{TextWidth} * TextHeight > MaxTextPixels)
        TextHeight = int32_t(MaxTextPixels / TextWidth);
    // The control's size is the text size times each zoom, rounded and kept at 1 or more on each
    // side.
    SetBounds(Left, Top, NearestSize(ZoomX * TextWidth), NearestSize(ZoomY * TextHeight));

    LineRects.clear();
    if (TextWidth > 0 && TextHeight > 0) {
        // The picture takes the pixel format of the active base's draw surface, or 32 bits without
        // an owner. It is reallocated only when its size or format differs.
        const int32_t format = Owner ? Owner->GetActiveBase().GetDrawSurface().PixelFormat() : 32;
        if (Picture.Width() != TextWidth || Picture.Height() != TextHeight ||
            Picture.PixelFormat() != format) {
            Picture.SetSize(TextWidth, TextHeight, format);
            Mask.SetSize(TextWidth, TextHeight, 8);
        }
        // Both surfaces are cleared on every layout, so glyphs from the previous text never
        // remain.
        Mask.Fill(0);
        Picture.Fill(0);
        // The font colour is converted to a pixel once and baked into the picture for every glyph.
        const uint32_t ink = uint32_t(Picture.ColorToPixel(FontColor));
        try {
            int64_t y = 0;
            // Lines start one pitch apart and stop at TextHeight, which skips lines cut off by the
            // pixel limit.
            for (size_t i = 0; i < Lines.size() && y < TextHeight; ++i, y += pitch) {
                int64_t x = 0;
                if (HAlign == HA_CENTER) x = (TextWidth - widths[i]) / 2;
                if (HAlign == HA_RIGHT) x = TextWidth - widths[i];
                const size_t count = advances[i].size();
                for (size_t j = 0; j < count; ++j) {
                    const TFontPixelRef glyph = glyphs->GetGlyph(codes[i][j], face, FontStyle, glyphSize);
                    const TRect cell(int32_t(x), int32_t(y), int32_t(x + advances[i][j]),
                                     int32_t(y + glyphSize));
                    // DrawGlyph is told whether each glyph is the first or the last of its line.
                    TFontPixelManager::DrawGlyph(*glyph, Picture, Mask, false, cell, ink, 0, 0, 0, 0, j == 0,
                                                 j + 1 == count);
                    x += advances[i][j];
                }
                // The inked part of the line's glyph rows, clipped to TextHeight, becomes its
                // LineRect. A line with no ink adds none.
                const TRect drawn =
                    InkBounds(Mask, int32_t(y), int32_t(std::min<int64_t>(y + glyphSize, TextHeight)));
                if (!drawn.IsEmpty()) LineRects.push_back(drawn);
            }
        } catch (const ERukoError& error) {
            NoteLayoutFailure(error);
            // A failed draw clears the mask and LineRects, so the natural-size path draws nothing.
            Mask.Fill(0);
            LineRects.clear();
        }
    }
    Invalidate();
}

template <typename T> void TRukoLabel::Relayout(T& field, T value)
{
    if (field == value) return;
    field = value;
    Layout();
}

// --- geometry -----------------------------------------------------------------------------------

bool TRukoLabel::IsRotated() const
{
    return IsTurnedAngle(Angle);
}

bool TRukoLabel::ZoomValid() const
{
    return ValidZoomFactors(ZoomX, ZoomY);
}

int32_t TRukoLabel::GetZoomX() const
{
    // The zoom is fixed-point with 256 as 1, so a zoom of 1.5 reads as 384.
    return SaturateToInt32(ZoomX * 256);
}

int32_t TRukoLabel::GetZoomY() const
{
    return SaturateToInt32(ZoomY * 256);
}

void TRukoLabel::SetZoomAxis(Extended& zoom, int32_t& size, int32_t textSize, Extended value)
{
    // An unchanged zoom does nothing. Otherwise the label is invalidated at its old and its new
    // size, and only this axis is resized from the text size.
    if (value == zoom) return;
    Invalidate();
    zoom = value;
    size = NearestSize(textSize * value);
    Invalidate();
}

void TRukoLabel::SetFloatZoomX(Extended zoom)
{
    SetZoomAxis(ZoomX, Width, TextWidth, zoom);
}

void TRukoLabel::SetFloatZoomY(Extended zoom)
{
    SetZoomAxis(ZoomY, Height, TextHeight, zoom);
}

void TRukoLabel::SetFloatAngle(Extended radians)
{
    ChangeShown(Angle, radians);
}

void TRukoLabel::SetFlip(bool h, bool v)
{
    ChangeShown(FlipH, h);
    ChangeShown(FlipV, v);
}

void TRukoLabel::SetAlpha(int32_t v)
{
    if (v == Alpha) return;
    Alpha = v;
    Invalidate();
}

void TRukoLabel::SetSource(const std::string& name)
{
    Source = name;
    // Any motion is dropped first, so a name without ".rmt" leaves the label with none.
    Motion.reset();
    if (HasExtension(name, ".rmt")) LoadMotion(name);
}

void TRukoLabel::PlaceRotated(int32_t& x, int32_t& y) const
{
    // The pivot is the motion position while a motion is loaded. Otherwise it is (Left, Top),
    // multiplied by the zoom when PosZoomed and saturated to ±64·MaxComponentCoord.
    int64_t px = Left, py = Top;
    if (HasMotion())
        px = MotionX, py = MotionY;
    else if (PosZoomed)
        px = SaturateToInt32(std::nearbyint(ZoomX * Left), -MaxComponentCoord * 64, MaxComponentCoord * 64),
        py = SaturateToInt32(std::nearbyint(ZoomY * Top), -MaxComponentCoord * 64, MaxComponentCoord * 64);
    PlaceInParent(px, py, x, y);
}

void TRukoLabel::GetOriginPoint(int32_t& x, int32_t& y) const
{
    // This is the same point as in PlaceRotated, but uses the 1/256 fixed-point zoom and
    // truncating division. Left 10 at zoom 1.5 gives 384·10/256 = 15.
    const int64_t px = HasMotion() ? MotionX : (PosZoomed ? int64_t{GetZoomX()} * Left / 256 : Left);
    const int64_t py = HasMotion() ? MotionY : (PosZoomed ? int64_t{GetZoomY()} * Top / 256 : Top);
    PlaceInParent(px, py, x, y);
}

TRect TRukoLabel::GetBoundsRect() const
{
    // Unrotated labels and labels without a rendered picture report their plain draw rectangle. A
    // rotated label whose zoom fails ZoomValid reports an empty one.
    if (!HasTextPicture() || !IsRotated()) return GetDrawRect();
    if (!ZoomValid()) return TRect();
    int32_t x, y;
    PlaceRotated(x, y);
    return RotatedBounds(x, y, double(ZoomX), double(ZoomY), Picture.BoundsRect(), OffsetX, OffsetY,
                         double(Angle), FlipH, FlipV);
}

// --- drawing and input --------------------------------------------------------------------------

void TRukoLabel::Paint(TCustomDIBX& surface)
{
    if (!GetVisible()) return;
    // Alpha is capped at 511. Up to 255 it blends; above 255 the stretched path adds at strength a
    // − 256.
    const int32_t a = std::min(Alpha, 511);
    if (!Lines.empty() && a > 0 && HasTextPicture()) {
        const TRect whole = Picture.BoundsRect();
        if (IsRotated()) {
            if (ZoomValid()) {
                int32_t x, y;
                PlaceRotated(x, y);
                surface.RotateDrawMask(x, y, double(ZoomX), double(ZoomY), Picture, whole, OffsetX, OffsetY,
                                       double(Angle), Mask, FlipH, FlipV, a);
            }
        } else if (Width == TextWidth && Height == TextHeight) {
            // At the natural size the text is its colour through the mask: mirroring shows nothing.
            const uint32_t ink = uint32_t(surface.ColorToPixel(FontColor));
            const int64_t left = GetDrawLeft(), top = GetDrawTop();
            // Only the inked rectangles of the mask are drawn, in FontColor, with alpha capped at
            // 255.
            for (const TRect& r : LineRects)
                surface.DrawMaskColor(ClampToInt32(left + r.Left), ClampToInt32(top + r.Top), Mask, r, false,
                                      false, ink, std::min(a, 255));
        } else if (Width > 0 && Height > 0) {
            if (a > 255)
                surface.StretchDrawAddMask(GetDrawRect(), Picture, whole, Mask, FlipH, FlipV, a - 256);
            else
                surface.StretchDrawMask(GetDrawRect(), Picture, whole, Mask, FlipH, FlipV, a);
        }
    }
    PaintChildren(surface);
}

TRukoControl* TRukoLabel::HitTest(int32_t x, int32_t y, uint32_t acceptedMask)
{
    if (HasTextPicture() && IsRotated()) {
        // Turned back about the pivot, the point must fall on the unrotated text.
        int32_t ox, oy;
        GetOriginPoint(ox, oy);
        const double c = std::cos(double(Angle)), s = std::sin(double(Angle));
        const double dx = double(x) - ox, dy = double(y) - oy;
        // The point is turned back by Angle about the origin point and rounded. At a quarter turn
        // (c 0, s 1), a point 10 pixels right of the origin maps to (ox, oy − 10).
        const double qx = std::nearbyint(ox + c * dx + s * dy), qy = std::nearbyint(oy - s * dx + c * dy);
        const TRect drawn = GetDrawRect();
        if (qx < drawn.Left || qx >= drawn.Right || qy < drawn.Top || qy >= drawn.Bottom) return nullptr;
    }
    // Visibility, the turned bounds, the clip, then the children over the label.
    return TRukoControl::HitTest(x, y, acceptedMask);
}

// --- properties and records ---------------------------------------------------------------------

bool TRukoLabel::GetOwn(int id, TCustomParam& t)
{
    switch (id) {
    case PR_SOURCE:
        return t.SetStr(Source), true;
    case PR_ZOOMX:
        return t.SetInt(GetZoomX()), true;
    case PR_ZOOMY:
        return t.SetInt(GetZoomY()), true;
    case PR_ALPHA:
        return t.SetInt(Alpha), true;
    case PR_FONTNAME:
        return t.SetStr(FontName), true;
    case PR_FONTHEIGHT:
        return t.SetInt(FontHeight), true;
    case PR_FONTSTYLE:
        return t.SetInt(FontStyle), true;
    case PR_LINESPACE:
        return t.SetInt(LineSpace), true;
    case PR_FONTCOLOR:
        return t.SetInt(FontColor), true;
    case PR_ANTIALIAS:
        return t.SetFlag(AntiAlias), true;
    case PR_PAUSED:
        return t.SetFlag(Paused), true;
    case PR_REPEAT:
        return t.SetFlag(RepeatFlag), true;
    case PR_ANGLE:
        // Angle is returned in 1/255 of a turn, the scale that SetOwn and old records also use.
        return t.SetInt(SaturateToInt32(Angle / FullTurn * 255)), true;
    case PR_ONPLAYEND:
        return t.SetStr(PlayEndCommand), true;
    case PR_TEXT:
        return t.SetStr(Text()), true;
    case PR_HALIGN:
        return t.SetInt(HAlign), true;
    case PR_AUTOSCRAP:
        return t.SetFlag(AutoScrapFlag), true;
    case PR_FLIPH:
        return t.SetFlag(FlipH), true;
    case PR_FLIPV:
        return t.SetFlag(FlipV), true;
    case PR_ONIDLE:
        return t.SetStr(IdleCommand), true;
    case PR_FLOATANGLE:
        return t.SetFloat(Angle), true;
    case PR_FLOATZOOMX:
        return t.SetFloat(ZoomX), true;
    case PR_FLOATZOOMY:
        return t.SetFloat(ZoomY), true;
    default:
        return TRukoControl::GetOwn(id, t);
    }
}

bool TRukoLabel::SetOwn(int id, const TCustomParam& v)
{
    switch (id) {
    case PR_SOURCE:
        return SetSource(v.GetStr()), true;
    case PR_ZOOMX:
        return SetFloatZoomX(Extended(v.GetInt()) / 256), true;
    case PR_ZOOMY:
        return SetFloatZoomY(Extended(v.GetInt()) / 256), true;
    case PR_ALPHA:
        return SetAlpha(v.GetInt()), true;
    case PR_FONTNAME:
        return Relayout(FontName, v.GetStr()), true;
    case PR_FONTHEIGHT:
        return Relayout(FontHeight, v.GetInt()), true;
    case PR_FONTSTYLE:
        // Only the low four bits of the style are kept, as LoadFromStream also does.
        return Relayout(FontStyle, uint8_t(v.GetInt() & 15)), true;
    case PR_LINESPACE:
        return Relayout(LineSpace, v.GetInt()), true;
    case PR_FONTCOLOR:
        // Colour and alignment trigger a new layout, because the ink colour and each line's offset
        // are baked into the rendered picture.
        return Relayout(FontColor, v.GetInt()), true;
    case PR_ANTIALIAS:
        return Relayout(AntiAlias, v.GetFlag()), true;
    case PR_PAUSED:
        return Paused = v.GetFlag(), true;
    case PR_REPEAT:
        RepeatFlag = v.GetFlag();
        // Turning repeat on restarts a motion that has already ended.
        if (RepeatFlag && Motion && Motion->Ended()) Motion->Restart();
        return true;
    case PR_ANGLE:
        // Stored like the real angle, and redrawn: a turned label must not leave its old place.
        return SetFloatAngle(Extended(v.GetInt()) / 255 * FullTurn), true;
    case PR_ONPLAYEND:
        return PlayEndCommand = v.GetStr(), true;
    case PR_TEXT:
        return SetText(v.GetStr()), true;
    case PR_HALIGN:
        return Relayout(HAlign, uint8_t(v.GetInt())), true;
    case PR_AUTOSCRAP:
        return AutoScrapFlag = v.GetFlag(), true;
    case PR_FLIPH:
        return SetFlip(v.GetFlag(), FlipV), true;
    case PR_FLIPV:
        return SetFlip(FlipH, v.GetFlag()), true;
    case PR_ONIDLE:
        return IdleCommand = v.GetStr(), true;
    case PR_FLOATANGLE:
        return SetFloatAngle(v.GetFloat()), true;
    case PR_FLOATZOOMX:
        return SetFloatZoomX(v.GetFloat()), true;
    case PR_FLOATZOOMY:
        return SetFloatZoomY(v.GetFloat()), true;
    default:
        return TRukoControl::SetOwn(id, v);
    }
}

void TRukoLabel::SaveToStream(TKwBigStream& s) const
{
    // The fields are written in the order LoadFromStream reads them. ZoomY comes last, after the
    // fields that version 103 records lack.
    SaveControlPart(s);
    WriteStr(s, FontName);
    WriteInt(s, FontHeight);
    WriteInt(s, LineSpace);
    WriteByte(s, FontStyle);
    WriteInt(s, Alpha);
    WriteInt(s, FontColor);
    WriteByte(s, HAlign);
    WriteBool(s, AntiAlias);
    WriteBool(s, FlipH);
    WriteBool(s, FlipV);
    WriteExtended(s, Angle);
    WriteExtended(s, ZoomX);
    WriteStr(s, Text());
    WriteStr(s, IdleCommand);
    WriteStr(s, Source);
    WriteBool(s, RepeatFlag);
    WriteBool(s, AutoScrapFlag);
    WriteStr(s, PlayEndCommand);
    WriteBool(s, Paused);
    WriteExtended(s, ZoomY);
}

void TRukoLabel::LoadFromStream(TKwBigStream& s, int32_t version)
{
    LoadControlPart(s, version);
    // Reals of records before 143 are integers: 1/255 turns and 1/256 zoom steps.
    auto readAngle = [&] { return version >= 143 ? ReadExtended(s) : Extended(ReadInt(s)) / 255 * FullTurn; };
    auto readZoom = [&] { return version >= 143 ? ReadExtended(s) : Extended(ReadInt(s)) / 256; };
    // The fields are assigned directly and laid out once at the end, not through the setters.
    FontName = ReadStr(s);
    FontHeight = ReadInt(s);
    LineSpace = ReadInt(s);
    FontStyle = ReadByte(s) & 15;
    Alpha = ReadInt(s);
    FontColor = ReadInt(s);
    HAlign = ReadByte(s);
    AntiAlias = ReadBool(s);
    FlipH = ReadBool(s);
    FlipV = ReadBool(s);
    const Extended angle = readAngle();
    const Extended zoomX = readZoom();
    const std::string text = ReadStr(s);
    Extended zoomY = zoomX;
    // Records of version 103 and earlier end after the text. ZoomY then copies ZoomX, and the
    // later fields keep their current values.
    if (version > 103) {
        IdleCommand = ReadStr(s);
        SetSource(ReadStr(s));
        RepeatFlag = ReadBool(s);
        AutoScrapFlag = ReadBool(s);
        PlayEndCommand = ReadStr(s);
        Paused = ReadBool(s);
        zoomY = readZoom();
    }
    // A damaged real would poison every later computation with it.
    Angle = std::isfinite(angle) ? angle : 0;
    ZoomX = std::isfinite(zoomX) ? zoomX : 1;
    ZoomY = std::isfinite(zoomY) ? zoomY : 1;
    // The text is split as SetText splits it but without the equality check, so Layout always
    // runs.
    Lines = LabelLines(text);
    Layout();
}

} // namespace ruko
