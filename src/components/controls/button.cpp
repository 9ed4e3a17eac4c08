/*
 * Runs a script button whose picture follows its state, and whose mouse presses, key presses and
 * radio-group selections move it between those states. State 0 draws the image's own frames.
 * States 1 to 3 draw frames from stateFrames_, and the shown state's motion always sits in Motion
 * while the hidden states' motions wait in stateMotions_. A left press sets PressPhase to Pressed,
 * and a release over the button calls Click, which posts the notify command and then either plays
 * the once-only clicked state or toggles the selection inside the group. While the clicked state
 * plays, SetState only queues the request, and PlayEnded applies it when the frames or motion end.
 * The caption is a single label that is measured, rendered and drawn centred over the picture
 * after the picture itself.
 */
#include "components/button.h"

#include "components/baselist.h"
#include "io/fields.h"

#include <algorithm>

namespace ruko {

namespace {

// A left press reaches the button only under these two ignore modes, matching the test in
// LButtonDown, so PointerOver hit-tests with the same mask a real press would use.
constexpr uint32_t LeftPressMask = (1u << IM_NONE) | (1u << IM_RCLICK);
// Enter and Space both click the button in KeyRepeat.
constexpr int32_t KeyEnter = 13, KeySpace = 32;

} // namespace

// captionItem_ is the one label added to Caption here, and every caption text change and draw goes
// through it.
TRukoButton::TRukoButton(TRukoBaseList* owner) : TRukoImages(owner), captionItem_(&Caption.Add()) {}

// States 1 to 3 use stateFrames_[State - 1], so State 2 reads stateFrames_[1], while state 0 and
// the State -1 that PlayEnded sets briefly both read the image's frames_.
TRukoImageList& TRukoButton::GetFrameList()
{
    if (State >= 1 && State < StateCount) return stateFrames_[size_t(State - 1)];
    return frames_;
}

// Index 0 and any index outside 1 to 3 name Source, so a caller that writes through the result
// must check the range first, as SetStateSource does.
const std::string& TRukoButton::StateSource(int32_t i) const
{
    switch (i) {
    case 1:
        return HoverSource;
    case 2:
        return PressedSource;
    case 3:
        return ClickedSource;
    default:
        return Source;
    }
}

bool TRukoButton::HasStatePicture(int32_t i) const
{
    if (i < 0 || i >= StateCount) return false;
    const TRukoImageList& frames = i == 0 ? frames_ : stateFrames_[size_t(i - 1)];
    // The shown state's motion has been moved out of its stateMotions_ slot into Motion, so for i
    // == State the test looks at Motion.
    const bool motion = i == State ? Motion != nullptr : stateMotions_[size_t(i)] != nullptr;
    return frames.Count() > 0 || motion;
}

void TRukoButton::SetStateSource(int32_t i, const std::string& name)
{
    // Giving the same name again does nothing, and the const_cast writes the new name into
    // whichever of the four members StateSource names.
    if (i < 0 || i >= StateCount || name == StateSource(i)) return;
    const_cast<std::string&>(StateSource(i)) = name;
    TRukoImageList& frames = i == 0 ? frames_ : stateFrames_[size_t(i - 1)];
    const bool shown = i == State;
    // For the shown state the current frame is hidden before its frames are cleared.
    if (shown) HideFrame();
    frames.Clear();
    // slot names the place this state's motion lives, which is Motion for the shown state and its
    // stateMotions_ entry for any other.
    std::unique_ptr<TRukoMotion>& slot = shown ? Motion : stateMotions_[size_t(i)];
    slot.reset();
    // A .brm name loads frames and a .rmt name loads a motion, while any other name leaves the
    // state with neither, so SetState will refuse it for states above 0.
    if (HasExtension(name, ".brm")) {
        frames.Load(Host().Pictures(), name);
    } else if (HasExtension(name, ".rmt")) {
        // LoadMotion fills the control's motion: keep the shown state's while making this one.
        std::unique_ptr<TRukoMotion> keep = shown ? nullptr : std::move(Motion);
        LoadMotion(name);
        // For the shown state keep is null, so Motion is emptied here and then refilled through
        // slot, which refers to Motion itself.
        std::unique_ptr<TRukoMotion> made = std::move(Motion);
        Motion = std::move(keep);
        if (made) {
            // The new motion is stepped once with zero time against this button and then restarted
            // before it is stored.
            made->Step(*this, 0);
            made->Restart();
        }
        slot = std::move(made);
    }
    // Only a change to the shown state needs a new layout, a restart at frame 0 and a redraw.
    if (!shown) return;
    NeedsLayout = true;
    Remaining = 0;
    if (frames.Count() > 0) SetIndex(0);
    Invalidate();
}

void TRukoButton::SetState(int32_t i)
{
    // While the clicked state plays, any request, such as a hover from MouseMove, is only queued
    // for PlayEnded, so the click animation is never cut short.
    if (State == ClickedState) {
        StateAfterClick = i;
        return;
    }
    // Below 0 only the transient state after a click exists: a request for it shows state 0.
    i = std::clamp(i, 0, StateCount - 1);
    // Requests are first clamped to 0 to 3, so -1 shows state 0 and 7 shows state 3, and a state
    // above 0 with no frames or motion is refused, leaving the current picture.
    if (i == State || (i > 0 && !HasStatePicture(i))) return;
    Invalidate();
    // The leaving state's motion is parked in its own slot and the new state's motion is taken out
    // of its slot, so each motion keeps its place between visits.
    if (State >= 0) stateMotions_[size_t(State)] = std::move(Motion);
    Motion = std::move(stateMotions_[size_t(i)]);
    State = i;
    // Entering the clicked state resets the queued follower to 0, so the button returns to normal
    // unless something asks for another state during the animation.
    if (i == ClickedState) StateAfterClick = 0;
    HideFrame();
    Remaining = 0;
    // Frame 0 is entered only when the new state has frames, and its motion starts again from its
    // beginning.
    if (GetCount() > 0) EnterFrame(0);
    if (Motion) Motion->Restart();
    NeedsLayout = true;
    Invalidate();
}

int TRukoButton::PlayEnded()
{
    // With AutoScrapFlag set, nothing is posted and the state does not change, and 1 is returned
    // instead.
    if (AutoScrapFlag) return 1;
    Post(PlayEndCommand, PR_ONPLAYEND);
    // Dropping State to -1 moves it off ClickedState, so the SetState call below applies the
    // queued state instead of queuing it again.
    State = -1;
    SetState(StateAfterClick);
    // A state without pictures is refused: the button falls back to its normal picture.
    if (State < 0) SetState(0);
    return 0;
}

int TRukoButton::AnimationEnded()
{
    // Only the end of the clicked state's frames counts, since every other state repeats and keeps
    // playing.
    return State == ClickedState ? PlayEnded() : 0;
}

int TRukoButton::MotionEnded()
{
    // The end of a motion counts as a play end in any state.
    return PlayEnded();
}

int TRukoButton::Step()
{
    // Click sets Destroy when a clicked state without a picture meets AutoScrapFlag, and the next
    // step returns 1 before the image steps.
    if (PressPhase == TPressPhase::Destroy) return 1;
    return TRukoImages::Step();
}

// --- groups -------------------------------------------------------------------------------------

std::vector<TRukoButton*> TRukoButton::GroupMembers() const
{
    std::vector<TRukoButton*> members;
    // GroupIndex 0 means no group, and a button with no parent has no siblings to search.
    if (GroupIndex == 0 || !Parent) return members;
    for (const auto& child : Parent->Children)
        if (auto* b = dynamic_cast<TRukoButton*>(child.get()); b && b->GroupIndex == GroupIndex)
            members.push_back(b);
    return members;
}

void TRukoButton::SetDown(bool b)
{
    // The selection and the picture change together, with no effect on the other members;
    // UpdateGroup decides which member calls this.
    Selected = b;
    SetState(b ? 2 : 0);
}

void TRukoButton::UpdateGroup()
{
    std::vector<TRukoButton*> members = GroupMembers();
    if (members.empty()) return;
    // The winner is this button if it is selected, otherwise the first selected member in Children
    // order, otherwise the first member when AllowAllUp is false, and otherwise no button at all.
    // For example, with members A, B and C, only B selected and this button C unselected, B stays
    // down.
    TRukoButton* winner = Selected ? this : nullptr;
    for (TRukoButton* m : members)
        if (!winner && m->Selected) winner = m;
    if (!winner && !AllowAllUp) winner = members.front();
    for (TRukoButton* m : members)
        if (m->Selected != (m == winner)) m->SetDown(m == winner);
}

void TRukoButton::SetSelected(bool b)
{
    // Selecting needs a group, so SetSelected(true) is ignored when GroupIndex is 0, while
    // deselecting works either way.
    if (b == Selected || (b && GroupIndex == 0)) return;
    // When the only selected member of a group without AllowAllUp is deselected, UpdateGroup falls
    // back to the group's first member, which may be this button again.
    SetDown(b);
    UpdateGroup();
}

void TRukoButton::SetGroupIndex(int32_t g)
{
    // The group's rule applies as soon as the button joins, so joining a group that already has a
    // selected member can release this button.
    GroupIndex = g;
    UpdateGroup();
}

void TRukoButton::SetAllowAllUp(bool b)
{
    AllowAllUp = b;
    // AllowAllUp is copied to every member, so the whole group keeps one rule whichever member it
    // was set on.
    for (TRukoButton* m : GroupMembers())
        m->AllowAllUp = b;
    UpdateGroup();
}

// --- input --------------------------------------------------------------------------------------

bool TRukoButton::PointerOver() const
{
    // GetBase is called through a const_cast, and the hit test uses the base's last known mouse
    // position, not a position passed in.
    TRukoBase* base = const_cast<TRukoButton*>(this)->GetBase();
    return base && base->HitTest(base->MouseX, base->MouseY, LeftPressMask) == this;
}

void TRukoButton::Click()
{
    // The clicked animation runs to its end first: a click meanwhile (by key) does nothing.
    if (State == ClickedState) return;
    // The notify command is posted for every click that gets past the check above, before any
    // state change.
    Post(NotifyCommand, PR_ONNOTIFY);
    if (GroupIndex == 0) {
        const int32_t before = State;
        SetState(ClickedState);
        // If the clicked state has no picture, SetState refuses it and State stays as it was, so
        // no end of play will ever arrive, and with AutoScrapFlag the button is marked for Destroy
        // at its next step instead.
        if (State == before && AutoScrapFlag) PressPhase = TPressPhase::Destroy;
    } else if (AllowAllUp || !Selected) {
        // Inside a group a selected button stays selected unless AllowAllUp is set, and an
        // unselected one becomes selected while UpdateGroup releases the others.
        SetSelected(!Selected);
    }
}

void TRukoButton::MouseMove(int32_t x, int32_t y)
{
    if (PressPhase == TPressPhase::Idle) {
        // When idle the button shows the selected picture 2, the normal picture 0 when paused, or
        // otherwise the hover picture 1. While pressed it shows 2 only when the pointer is over
        // the button or it is selected, so dragging off before release shows that no click will
        // follow.
        SetState(Selected ? 2 : IsPaused() ? 0 : 1);
        TRukoImages::MouseMove(x, y);
    } else if (PressPhase == TPressPhase::Pressed) {
        SetState(PointerOver() || Selected ? 2 : 0);
    }
}

void TRukoButton::MouseLeave(TRukoControl* next)
{
    // Leaving during the clicked animation keeps it running, and for other states a selected
    // button keeps its pressed picture.
    if (State != ClickedState) SetState(Selected ? 2 : 0);
    TRukoImages::MouseLeave(next);
}

void TRukoButton::LButtonDown(int32_t x, int32_t y)
{
    // Under any other ignore mode the press goes to the image untouched, and no press phase
    // starts.
    if (IgnoreMouse != IM_NONE && IgnoreMouse != IM_RCLICK) {
        TRukoImages::LButtonDown(x, y);
        return;
    }
    TRukoBase* base = GetBase();
    // A paused button or one still playing its click does not start a press, but LClick is still
    // cleared below.
    if (!IsPaused() && State != ClickedState) {
        if (base) base->Capture |= 4;
        SetState(2);
        PressPhase = TPressPhase::Pressed;
    }
    if (base) base->LClick = false;
}

void TRukoButton::LButtonUp(int32_t, int32_t)
{
    // Only a release over the button, after a press that started here, clicks it, and Destroy
    // returns at once so that the next Step can see it.
    if (PressPhase == TPressPhase::Pressed && PointerOver()) {
        Click();
        if (PressPhase == TPressPhase::Destroy) return;
    }
    PressPhase = TPressPhase::Idle;
    // A button outside a group drops back to normal unless the clicked animation took over, while
    // a grouped button keeps the picture of its selection.
    if (GroupIndex == 0 && State != ClickedState) SetState(0);
}

void TRukoButton::KeyRepeat(const std::vector<int32_t>& keys)
{
    // Enter and Space click the button, and the keys still go on to the image afterwards.
    if (HasKey(keys, KeyEnter) || HasKey(keys, KeySpace)) Click();
    TRukoImages::KeyRepeat(keys);
}

// --- caption ------------------------------------------------------------------------------------

void TRukoButton::SetCaptionText(const std::string& text)
{
    CaptionText = text;
    captionItem_->SetText(text);
    // Dirty makes PaintAfter measure and render the label again before its next draw.
    captionItem_->Dirty = true;
    Invalidate();
}

void TRukoButton::CaptionChanged()
{
    // With no caption text nothing is drawn, so a font change only marks the label dirty and
    // redraws when there is text.
    if (CaptionText.empty()) return;
    Caption.MarkDirty();
    Invalidate();
}

void TRukoButton::PaintAfter(TCustomDIBX& surface)
{
    if (CaptionText.empty()) return;
    // The surface and glyphs are set on every paint, because measuring and rendering use them.
    Caption.Surface = &surface;
    Caption.Glyphs = Host().Glyphs();
    if (captionItem_->Dirty) {
        Caption.Measure();
        captionItem_->Render();
    }
    // Centred within the button and moved 1 pixel down and right while pressed or clicked. For
    // example, width 100 and caption width 40 give a left of 30, or 31 when pressed.
    const int32_t shift = State == 2 || State == ClickedState ? 1 : 0;
    captionItem_->Draw(GetDrawLeft() + (Width - captionItem_->Width) / 2 + shift,
                       GetDrawTop() + (Height - captionItem_->Height) / 2 + shift);
}

// --- properties ---------------------------------------------------------------------------------

bool TRukoButton::GetOwn(int id, TCustomParam& t)
{
    switch (id) {
    case PR_HOVERSOURCE:
        return t.SetStr(HoverSource), true;
    case PR_PRESSEDSOURCE:
        return t.SetStr(PressedSource), true;
    case PR_CLICKEDSOURCE:
        return t.SetStr(ClickedSource), true;
    case PR_GROUPINDEX:
        return t.SetInt(GroupIndex), true;
    case PR_ALLOWALLUP:
        return t.SetFlag(AllowAllUp), true;
    case PR_SELECTED:
        return t.SetFlag(Selected), true;
    case PR_ONNOTIFY:
        return t.SetStr(NotifyCommand), true;
    case PR_REPEAT:
        // PR_REPEAT is read from the state, and SetOwn does not handle it, so writes go to the
        // image.
        return t.SetFlag(Repeat()), true;
    case PR_TEXT:
        return t.SetStr(CaptionText), true;
    case PR_FONTNAME:
        return t.SetStr(Caption.FontName), true;
    case PR_FONTHEIGHT:
        return t.SetInt(Caption.FontHeight), true;
    case PR_FONTSTYLE:
        return t.SetInt(Caption.FontStyle), true;
    case PR_FONTCOLOR:
        return t.SetInt(Caption.FontColor), true;
    case PR_ANTIALIAS:
        // Any quality above 0 reads as antialiased, and writing the flag stores 3 or 0.
        return t.SetFlag(Caption.Quality > 0), true;
    default:
        return TRukoImages::GetOwn(id, t);
    }
}

bool TRukoButton::SetOwn(int id, const TCustomParam& v)
{
    switch (id) {
    case PR_SOURCE:
        // PR_SOURCE is handled here rather than by the image, so state 0's frames and motion
        // follow the button's own swapping.
        return SetStateSource(0, v.GetStr()), true;
    case PR_HOVERSOURCE:
        return SetStateSource(1, v.GetStr()), true;
    case PR_PRESSEDSOURCE:
        return SetStateSource(2, v.GetStr()), true;
    case PR_CLICKEDSOURCE:
        return SetStateSource(3, v.GetStr()), true;
    case PR_GROUPINDEX:
        return SetGroupIndex(v.GetInt()), true;
    case PR_ALLOWALLUP:
        return SetAllowAllUp(v.GetFlag()), true;
    case PR_SELECTED:
        return SetSelected(v.GetFlag()), true;
    case PR_ONNOTIFY:
        return NotifyCommand = v.GetStr(), true;
    case PR_TEXT:
        return SetCaptionText(v.GetStr()), true;
    case PR_FONTNAME:
        if (v.GetStr() != Caption.FontName) {
            Caption.FontName = v.GetStr();
            CaptionChanged();
        }
        return true;
    case PR_FONTHEIGHT:
        if (v.GetInt() != Caption.FontHeight) {
            Caption.SetFontHeight(v.GetInt());
            CaptionChanged();
        }
        return true;
    case PR_FONTSTYLE:
        // The style is compared after truncation to uint8_t, so 256 counts as 0 and 257 is stored
        // as 1.
        if (uint8_t(v.GetInt()) != Caption.FontStyle) {
            Caption.FontStyle = uint8_t(v.GetInt());
            CaptionChanged();
        }
        return true;
    case PR_FONTCOLOR:
        if (v.GetInt() != Caption.FontColor) {
            Caption.FontColor = v.GetInt();
            CaptionChanged();
        }
        return true;
    case PR_ANTIALIAS:
        if (const int32_t quality = v.GetFlag() ? 3 : 0; quality != Caption.Quality) {
            Caption.Quality = quality;
            CaptionChanged();
        }
        return true;
    default:
        return TRukoImages::SetOwn(id, v);
    }
}

// --- save record --------------------------------------------------------------------------------

void TRukoButton::SaveToStream(TKwBigStream& s) const
{
    // The field order must match ButtonLoad, and ClickedSource comes after IdleCommand because
    // both are read under the same version test.
    TRukoImages::SaveToStream(s);
    WriteStr(s, HoverSource);
    WriteStr(s, PressedSource);
    WriteInt(s, GroupIndex);
    WriteBool(s, Selected);
    WriteBool(s, AllowAllUp);
    WriteStr(s, NotifyCommand);
    WriteStr(s, IdleCommand);
    WriteStr(s, ClickedSource);
    // The record has no field for the caption's text: it goes where other readers skip it.
    Caption.SaveToStream(s, CaptionText);
}

void TRukoButton::LoadFromStream(TKwBigStream& s, int32_t version)
{
    TRukoImages::LoadFromStream(s, version);
    ButtonLoad(s, version);
}

void TRukoButton::ButtonLoad(TKwBigStream& s, int32_t version)
{
    // The state pictures are loaded through SetStateSource, while state 0's Source comes with the
    // image's own record.
    SetStateSource(1, ReadStr(s));
    SetStateSource(2, ReadStr(s));
    GroupIndex = ReadInt(s);
    const bool selected = ReadBool(s);
    AllowAllUp = ReadBool(s);
    NotifyCommand = ReadStr(s);
    // Records above version 103 add the idle command and the clicked picture, and records above
    // 136 add the caption.
    if (version > 103) {
        IdleCommand = ReadStr(s);
        SetStateSource(3, ReadStr(s));
    }
    if (version > 136) {
        Caption.LoadFromStream(s, version);
        // Records that keep no caption text leave the caption as it is.
        if (std::optional<std::string> text = Caption.KeptText()) SetCaptionText(*text);
    }
    // The saved selection without touching the group: its other members load their own.
    Selected = selected;
    // The press phase is reset, and the frame index and remaining time kept by the image's load
    // are restored, because SetState entered frame 0.
    SetState(selected ? 2 : 0);
    PressPhase = TPressPhase::Idle;
    RestoreFrame(loadedIndex_, loadedRemaining_);
}

} // namespace ruko
