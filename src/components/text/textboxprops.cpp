// The text boxes' properties and save records.
#include "base/text.h"
#include "components/baselist.h"
#include "components/textbox.h"
#include "io/fields.h"

#include <cstdlib>

namespace ruko {

// Handles reads of the box's own properties. Each handled id fills t and returns true. PR_HALIGN
// is handled only for a multi-line box, and every other case falls through to
// TRukoControl::GetOwn.
bool TRukoTextBox::GetOwn(int id, TCustomParam& t)
{
    switch (id) {
    case PR_FONTNAME:
        return t.SetStr(FontName), true;
    case PR_FONTHEIGHT:
        // FontHeight may be stored negative and is reported as its magnitude. INT32_MIN has no
        // positive int32 counterpart, so it is reported as INT32_MAX rather than passed to
        // std::abs.
        return t.SetInt(FontHeight == INT32_MIN ? INT32_MAX : std::abs(FontHeight)), true;
    case PR_FONTSTYLE:
        return t.SetInt(FontStyle), true;
    case PR_FONTCOLOR:
        return t.SetInt(FontColor), true;
    case PR_PAUSED:
        return t.SetFlag(Paused), true;
    case PR_ONNOTIFY:
        return t.SetStr(NotifyCommand), true;
    case PR_TEXT:
        return t.SetStr(text_), true;
    case PR_HALIGN:
        if (!MultiLine) break;
        return t.SetInt(HAlign), true;
    case PR_READONLY:
        return t.SetFlag(ReadOnly), true;
    case PR_IMEMODE:
        return t.SetInt(ImeMode), true;
    case PR_HANDLEKEY:
        return t.SetFlag(true), true;
    default:
        break;
    }
    return TRukoControl::GetOwn(id, t);
}

// Mirrors GetOwn for writes. Font fields go through FontChanged, which drops the cached widths,
// lays the rows out again and rescrolls. A colour change only needs a repaint.
bool TRukoTextBox::SetOwn(int id, const TCustomParam& v)
{
    switch (id) {
    case PR_FONTNAME:
        FontName = v.GetStr();
        return FontChanged(), true;
    case PR_FONTHEIGHT:
        FontHeight = v.GetInt();
        return FontChanged(), true;
    case PR_FONTSTYLE:
        // Only the low four style bits are kept. LoadBox and the glyph lookups apply the same
        // mask.
        FontStyle = uint8_t(v.GetInt() & 15);
        return FontChanged(), true;
    case PR_FONTCOLOR:
        FontColor = v.GetInt();
        return Invalidate(), true;
    case PR_PAUSED:
        return SetPaused(v.GetFlag()), true;
    case PR_ONNOTIFY:
        return NotifyCommand = v.GetStr(), true;
    case PR_TEXT:
        return SetText(v.GetStr()), true;
    case PR_HALIGN:
        if (!MultiLine) break;
        HAlign = uint8_t(v.GetInt());
        // Alignment moves every row sideways, so the rendered text mask is made again on the next
        // Paint.
        maskDirty_ = true;
        return Invalidate(), true;
    case PR_READONLY:
        return SetReadOnly(v.GetFlag()), true;
    case PR_IMEMODE:
        return ImeMode = v.GetInt(), true;
    case PR_HANDLEKEY:
        // A text box always takes keys.
        return true;
    default:
        break;
    }
    return TRukoControl::SetOwn(id, v);
}

// The write order is the record format, and LoadBox reads fields in exactly this order. The HAlign
// byte is present only for a multi-line box, so the reader must already have MultiLine set to stay
// in step.
void TRukoTextBox::SaveBox(TKwBigStream& s) const
{
    SaveControlPart(s);
    WriteBool(s, Paused);
    WriteStr(s, text_);
    WriteStr(s, FontName);
    WriteInt(s, FontHeight);
    WriteByte(s, FontStyle);
    WriteInt(s, FontColor);
    WriteInt(s, Color);
    WriteBool(s, ReadOnly);
    if (MultiLine) WriteByte(s, HAlign);
    WriteStr(s, NotifyCommand);
    WriteInt(s, ImeMode);
}

// Records from version 141 or older carry no ImeMode and leave the current value in place.
void TRukoTextBox::LoadBox(TKwBigStream& s, int32_t version)
{
    LoadControlPart(s, version);
    SetPaused(ReadBool(s));
    // The text is held back and applied last. SetText then lays it out with the loaded font and a
    // freshly cleared width cache.
    const std::string text = ReadStr(s);
    FontName = ReadStr(s);
    FontHeight = ReadInt(s);
    FontStyle = ReadByte(s) & 15;
    FontColor = ReadInt(s);
    Color = ReadInt(s);
    ReadOnly = ReadBool(s);
    if (MultiLine) HAlign = ReadByte(s);
    NotifyCommand = ReadStr(s);
    if (version > 141) ImeMode = ReadInt(s);
    // Cached widths belong to the previous font.
    widths_.clear();
    SetText(text);
    // Shown again by the first input step that finds it on the active base window.
    shown_ = false;
}

// Edits and memos share the one box record format.
void TRukoEdit::SaveToStream(TKwBigStream& s) const
{
    SaveBox(s);
}

void TRukoEdit::LoadFromStream(TKwBigStream& s, int32_t version)
{
    LoadBox(s, version);
}

void TRukoMemo::SaveToStream(TKwBigStream& s) const
{
    SaveBox(s);
}

void TRukoMemo::LoadFromStream(TKwBigStream& s, int32_t version)
{
    LoadBox(s, version);
}

} // namespace ruko
