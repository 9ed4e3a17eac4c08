// The save record of a control: its fields and its children, each child after its type code.
#include "components/baselist.h"
#include "components/component.h"
#include "io/fields.h"

namespace ruko {

namespace {

// A name is a system name when its first character is SOH; an empty name is not, so the save
// filter checks emptiness separately.
bool IsSystemName(const std::string& name)
{
    return !name.empty() && name[0] == SOH;
}

// Writes Left, Top, Right, Bottom in that order, which is the order LoadControlPart reads AuxRect
// back.
void WriteRect(TKwBigStream& s, const TRect& r)
{
    WriteInt(s, r.Left);
    WriteInt(s, r.Top);
    WriteInt(s, r.Right);
    WriteInt(s, r.Bottom);
}

} // namespace

// Writes the fields in exactly the order LoadControlPart reads them for the newest version, so a
// field added here needs a matching read there; subclasses call this first and then append their
// own fields.
void TRukoControl::SaveControlPart(TKwBigStream& s) const
{
    TRukoObject::SaveToStream(s);
    for (int32_t v : {Left, Top, Width, Height, OffsetX, OffsetY})
        WriteInt(s, v);
    WriteBool(s, PosZoomed);
    for (int32_t v : {MotionX, MotionY, PlusX, PlusY, ClipLeft, ClipTop, ClipWidth, ClipHeight})
        WriteInt(s, v);
    WriteBool(s, AniPaused);
    WriteBool(s, Visible);
    WriteInt(s, Color);
    WriteRect(s, AuxRect);
    WriteByte(s, IgnoreMouse);
    for (const std::string* text : {&Cursor, &OnMouseMove, &OnMouseIn, &OnMouseOut, &OnLBtnDown, &OnLBtnUp,
                                    &OnRBtnDown, &OnRBtnUp, &OnWheelDown, &OnWheelUp})
        WriteStr(s, *text);
    WriteBool(s, HandleKey);
    for (const std::string* text : {&OnKeyDown, &OnKeyUp, &OnKeyRepeat, &OnFocusIn, &OnFocusOut})
        WriteStr(s, *text);
    // Children: deleted ones, system-named ones, kinds without a type code and after-images are
    // not written (an after-image would come back as a permanent ghost).
    std::vector<const TRukoControl*> saved;
    for (const auto& child : Children)
        if (!child->IsPendingDeleteSelf() && child->GetCompoType() != LT_NONE && !IsSystemName(child->Name) &&
            !child->IsAfterImage() && !child->Name.empty())
            saved.push_back(child.get());
    // The count is taken after filtering, so it equals the number of code-and-record pairs that
    // follow.
    WriteInt(s, static_cast<int32_t>(saved.size()));
    for (const TRukoControl* child : saved) {
        // The type code comes before each child record so the loader can create the right class
        // before reading its fields.
        WriteByte(s, child->GetCompoType());
        child->SaveToStream(s);
    }
}

void TRukoControl::SaveToStream(TKwBigStream& s) const
{
    SaveControlPart(s);
}

// Counts ancestors by walking Parent links, so a control without a parent has depth 0 and a child
// of it has depth 1.
int32_t TRukoControl::Depth() const
{
    int32_t d = 0;
    for (const TRukoControl* c = Parent; c; c = c->Parent)
        ++d;
    return d;
}

// Fields missing from older versions keep their current values; for example a version-110 save
// reads the clip rectangle and AniPaused but not MotionX, MotionY, PlusX or PlusY.
void TRukoControl::LoadControlPart(TKwBigStream& s, int32_t version)
{
    TRukoObject::LoadFromStream(s, version);
    Left = ReadInt(s);
    Top = ReadInt(s);
    Width = ReadInt(s);
    Height = ReadInt(s);
    OffsetX = ReadInt(s);
    OffsetY = ReadInt(s);
    // The size check runs only after all six integers are read, so the stream position stays in
    // step even when the record is rejected.
    if (Width < 0 || Height < 0 || Width > MaxComponentSize || Height > MaxComponentSize) RaiseDamaged();
    PosZoomed = ReadBool(s);
    if (version >= 130) {
        MotionX = ReadInt(s);
        MotionY = ReadInt(s);
        PlusX = ReadInt(s);
        PlusY = ReadInt(s);
    }
    if (version > 103) {
        ClipLeft = ReadInt(s);
        ClipTop = ReadInt(s);
        ClipWidth = ReadInt(s);
        ClipHeight = ReadInt(s);
        AniPaused = ReadBool(s);
    }
    Visible = ReadBool(s);
    Color = ReadInt(s);
    AuxRect.Left = ReadInt(s);
    AuxRect.Top = ReadInt(s);
    AuxRect.Right = ReadInt(s);
    AuxRect.Bottom = ReadInt(s);
    IgnoreMouse = ReadByte(s);
    if (IgnoreMouse > IM_RCLICK) RaiseDamaged();
    Cursor = ReadStr(s);
    OnMouseMove = ReadStr(s);
    if (version > 101) OnMouseIn = ReadStr(s);
    for (std::string* text :
         {&OnMouseOut, &OnLBtnDown, &OnLBtnUp, &OnRBtnDown, &OnRBtnUp, &OnWheelDown, &OnWheelUp})
        *text = ReadStr(s);
    if (version > 117) {
        HandleKey = ReadBool(s);
        for (std::string* text : {&OnKeyDown, &OnKeyUp, &OnKeyRepeat, &OnFocusIn, &OnFocusOut})
            *text = ReadStr(s);
    }
    int32_t count = ReadInt(s);
    // A count above MaxLoadedItems is treated as damage before anything is created.
    if (count > TRukoBaseList::MaxLoadedItems) RaiseDamaged();
    CheckCount(s, count, 1);
    // The nesting limit is tested only when there are children, so a leaf at the maximum depth
    // still loads.
    if (count > 0 && Depth() >= TRukoBaseList::MaxNesting) RaiseDamaged();
    for (int32_t i = 0; i < count; ++i) {
        uint8_t code = ReadByte(s);
        // Without an Owner there is no way to create the child, so obj stays null and the record
        // counts as damaged.
        TRukoObject* obj = Owner ? Owner->CreateComponent(code) : nullptr;
        TRukoControl* child = obj ? obj->AsControl() : nullptr;
        if (!child) {
            // A non-visual kind or a code without a class cannot be a child.
            if (obj) Owner->FreeComponent(obj);
            RaiseDamaged();
        }
        // Creation placed the child under some parent; when that is not this control, the child is
        // detached and moved here before its own record is read.
        if (child->Parent != this) {
            std::unique_ptr<TRukoControl> owned = child->Parent->DetachChild(child);
            owned->Parent = this;
            Children.push_back(std::move(owned));
        }
        child->LoadFromStream(s, version);
    }
    // Children are sorted once, after every record is loaded, not after each insertion.
    SortChildren();
}

void TRukoControl::LoadFromStream(TKwBigStream& s, int32_t version)
{
    LoadControlPart(s, version);
}

} // namespace ruko
