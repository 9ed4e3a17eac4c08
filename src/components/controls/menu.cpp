// The selection menu: opening and closing by run-state requests, its phases, right click and
// Escape, and its record.
#include "base/globals.h"
#include "components/baselist.h"
#include "components/listbox.h"
#include "io/fields.h"
#include "params/paramcollection.h"

#include <algorithm>

namespace ruko {

namespace {

// Key codes matched against the keys listed for a step and against the owner's pressed state.
constexpr int32_t KeyEnter = 13, KeyEscape = 27, KeySpace = 32;

// Accepts just the phases Step handles: 0 at rest, 10 a pending close, 100 to 102 opening, 200 and
// 201 an animated close, 300 and 301 a close after a selection, and 302 waiting for the closing
// events.
bool ValidPhase(int32_t phase)
{
    switch (phase) {
    case 0:
    case 10:
    case 100:
    case 101:
    case 102:
    case 200:
    case 201:
    case 300:
    case 301:
    case 302:
        return true;
    default:
        return false;
    }
}

} // namespace

// Game time since StartTime, floored at 0 when StartTime is ahead of GameTime and clamped into
// int32 range, so Step's height arithmetic never sees a negative value.
int32_t TRukoMenu::Elapsed() const
{
    return ClampToInt32(std::max<int64_t>(int64_t(GameTime) - StartTime, 0));
}

void TRukoMenu::Layout()
{
    int32_t width = 0, height = 0;
    MeasureSize(width, height);
    SetWidth(width);
    // The full height is always known; a collapsed menu stays collapsed and an animation keeps
    // the height it is drawing.
    FullHeight = height;
    if (RunState == TRunState::Stopped)
        SetHeight(0);
    else if (Phase == 0 || Phase == 10)
        SetHeight(height);
    // Once this is cleared, phases 0 and 10 in Step skip the relayout until something sets
    // NeedsLayout again.
    NeedsLayout = false;
    Invalidate();
}

void TRukoMenu::TakeFocus()
{
    if (Owner && GetVisible() && !Paused && HandleKey) Owner->SetFocus(this);
}

void TRukoMenu::DropFocus()
{
    if (Owner && Owner->Focused() == this) Owner->DropFocusWithin(this);
}

// Requests past Stopping are ignored. A request is compared by the state it settles to: Starting
// counts as Running and Stopping as Stopped. Asking to start an open menu or stop a closed one
// does nothing, but a Running request during an opening animation opens the menu at once. Running
// and Stopped act immediately and post both events; Starting and Stopping only set a phase for
// Step to animate.
void TRukoMenu::SetRunState(TRunState request)
{
    if (request > TRunState::Stopping) return;
    const TRunState settled = request == TRunState::Starting   ? TRunState::Running
                              : request == TRunState::Stopping ? TRunState::Stopped
                                                               : request;
    // A closing menu is not closed again: that would restart it and post its events twice.
    if (settled == RunState || (request == TRunState::Stopping && RunState == TRunState::Stopping)) return;
    // A menu already on its way out after a selection is not closed a second time.
    if (request >= TRunState::Stopped && Phase >= 300) return;
    RunState = request;
    switch (request) {
    case TRunState::Running:
        Closing = false;
        Phase = 0;
        Layout();
        TakeFocus();
        // Both events are posted together because no animation runs.
        Post(OnOpening, PR_ONOPENING);
        Post(OnOpened, PR_ONOPENED);
        break;
    case TRunState::Starting:
        Closing = false;
        // At phase 100 the next Step collapses the menu to height 0 and then grows it back.
        Phase = 100;
        Layout(); // the full height is known from the request on
        TakeFocus();
        break;
    case TRunState::Stopped:
        // Immediate close: the height drops now and both closing events are posted in this call.
        SetHeight(0);
        Phase = 0;
        DropFocus();
        Post(OnClosing, PR_ONCLOSING);
        Post(OnClosed, PR_ONCLOSED);
        break;
    case TRunState::Stopping:
        // Step at phase 200 posts OnClosing and starts the shrink; focus is dropped now, so keys
        // stop reaching the menu during the animation.
        Phase = 200;
        DropFocus();
        break;
    }
}

bool TRukoMenu::HandleRightClick()
{
    // Only an open menu closes; a closing or collapsed one leaves the click to others.
    if (IsDisabled() || (IgnoreMouse != IM_NONE && IgnoreMouse != IM_LCLICK) ||
        RunState >= TRunState::Stopped)
        return false;
    // Nothing closes here: phase 10 makes the next Step call SetRunState(Stopping), which begins
    // the animated close. The true result claims the click.
    Closing = true;
    Phase = 10;
    return true;
}

void TRukoMenu::RButtonDown(int32_t x, int32_t y)
{
    if (Paused || !RClickScrapFlag || RunState >= TRunState::Stopped) {
        TRukoControl::RButtonDown(x, y);
        return;
    }
    // Clears the host selection (empty name, index -1) before the animated close starts.
    Host().SetSelection("", -1);
    SetRunState(TRunState::Stopping);
    if (TRukoBase* base = GetBase()) base->RClick = false;
}

void TRukoMenu::Select()
{
    TRukoCustomListBox::Select();
    // Without AutoScrap the menu stays open after a selection; with it, phase 300 posts both
    // closing events on the next Step, without animation.
    if (!AutoScrapFlag) return;
    Closing = true;
    Phase = 300;
}

void TRukoMenu::KeyRepeat(const std::vector<int32_t>& keys)
{
    if (RunState >= TRunState::Stopped) return;
    // A key counts only if it is in this step's list and the owner reports it pressed; with no
    // owner, no key counts.
    auto pressed = [&](int32_t key) { return HasKey(keys, key) && Owner && Owner->WasKeyPressed(key); };
    if ((pressed(KeyEnter) || pressed(KeySpace)) && HoverIndex >= 0 && !Closing)
        Select();
    else if (pressed(KeyEscape) && RClickScrapFlag)
        Phase = 10;
    // The base list box still receives every key after the menu's own handling.
    TRukoCustomListBox::KeyRepeat(keys);
}

// Advances one update. It returns 1 only at phase 302 once neither closing event is pending, and 0
// otherwise.
int TRukoMenu::Step()
{
    AnimatePieces();
    switch (Phase) {
    case 0:
        if (NeedsLayout) Layout();
        break;
    case 10:
        if (NeedsLayout) Layout();
        SetRunState(TRunState::Stopping);
        break;
    case 100:
        // Measuring first fixes FullHeight before the height is zeroed; the start time is taken
        // one step later, at phase 101.
        Layout();
        Post(OnOpening, PR_ONOPENING);
        SetHeight(0);
        Phase = 101;
        break;
    case 101:
        StartTime = GameTime;
        Phase = 102;
        break;
    case 102:
        // Height grows linearly: with Delay 200, FullHeight 120 and e 50 it is 50*120/200 = 30. A
        // Delay of zero or less skips straight to full height because e is never negative, so no
        // division by zero happens.
        if (const int32_t e = Elapsed(); e < Delay) {
            SetHeight(int32_t(int64_t(e) * FullHeight / Delay));
        } else {
            SetHeight(FullHeight);
            Post(OnOpened, PR_ONOPENED);
            Phase = 0;
        }
        break;
    case 200:
        Closing = true;
        StartTime = GameTime;
        Phase = 201;
        Post(OnClosing, PR_ONCLOSING);
        break;
    case 201:
        Closing = true;
        if (const int32_t e = Elapsed(); e < Delay) {
            // Shrinks by the same ratio: in the example above, 120 - 30 = 90.
            SetHeight(int32_t(FullHeight - int64_t(e) * FullHeight / Delay));
        } else {
            Post(OnClosed, PR_ONCLOSED);
            // The height is left at the last drawn value; phase 302 then waits for the posted
            // events to run.
            Phase = 302;
        }
        break;
    case 300:
        Closing = true;
        Post(OnClosing, PR_ONCLOSING);
        Post(OnClosed, PR_ONCLOSED);
        Phase = 301;
        break;
    case 301:
        // One step passes between posting the events and starting to wait for them.
        Phase = 302;
        break;
    case 302:
        // Gone once its closing events have run.
        if (!EventPending(PR_ONCLOSING) && !EventPending(PR_ONCLOSED)) return 1;
        break;
    default:
        break;
    }
    return 0;
}

bool TRukoMenu::GetOwn(int id, TCustomParam& t)
{
    switch (id) {
    case PR_DELAY:
        return t.SetInt(Delay), true;
    case PR_HOVERCOLOR:
        return t.SetInt(HoverColor), true;
    case PR_AUTOSCRAP:
        return t.SetFlag(AutoScrapFlag), true;
    case PR_RCLICKSCRAP:
        return t.SetFlag(RClickScrapFlag), true;
    case PR_ONOPENING:
        return t.SetStr(OnOpening), true;
    case PR_ONOPENED:
        return t.SetStr(OnOpened), true;
    case PR_ONCLOSING:
        return t.SetStr(OnClosing), true;
    case PR_ONCLOSED:
        return t.SetStr(OnClosed), true;
    // Read-only here: SetOwn has no case for it, so writes fall through to the base list box.
    case PR_ORIGHEIGHT:
        return t.SetInt(GetOrigHeight()), true;
    default:
        return TRukoCustomListBox::GetOwn(id, t);
    }
}

bool TRukoMenu::SetOwn(int id, const TCustomParam& v)
{
    switch (id) {
    case PR_DELAY:
        return Delay = v.GetInt(), true;
    case PR_HOVERCOLOR:
        // Only a changed colour causes a redraw.
        if (v.GetInt() != HoverColor) {
            HoverColor = v.GetInt();
            Invalidate();
        }
        return true;
    case PR_AUTOSCRAP:
        return AutoScrapFlag = v.GetFlag(), true;
    case PR_RCLICKSCRAP:
        return RClickScrapFlag = v.GetFlag(), true;
    case PR_ONOPENING:
        return OnOpening = v.GetStr(), true;
    case PR_ONOPENED:
        return OnOpened = v.GetStr(), true;
    case PR_ONCLOSING:
        return OnClosing = v.GetStr(), true;
    case PR_ONCLOSED:
        return OnClosed = v.GetStr(), true;
    default:
        return TRukoCustomListBox::SetOwn(id, v);
    }
}

void TRukoMenu::SaveToStream(TKwBigStream& s) const
{
    TRukoCustomListBox::SaveToStream(s);
    WriteInt(s, Delay);
    WriteInt(s, HoverColor);
    WriteBool(s, AutoScrapFlag);
    WriteBool(s, RClickScrapFlag);
    // Field order must match LoadFromStream; the run state is stored as a single byte.
    WriteByte(s, static_cast<uint8_t>(RunState));
    for (const std::string* text : {&OnOpening, &OnOpened, &OnClosing, &OnClosed})
        WriteStr(s, *text);
}

void TRukoMenu::LoadFromStream(TKwBigStream& s, int32_t version)
{
    LoadControlPart(s, version);
    ListBoxLoad(s, version);
    Delay = ReadInt(s);
    HoverColor = ReadInt(s);
    AutoScrapFlag = ReadBool(s);
    RClickScrapFlag = ReadBool(s);
    // Values past Stopping are caught by the check below.
    RunState = static_cast<TRunState>(ReadByte(s));
    for (std::string* text : {&OnOpening, &OnOpened, &OnClosing, &OnClosed})
        *text = ReadStr(s);
    // Phase is not part of the record, so this checks the phase the object already holds.
    if (RunState > TRunState::Stopping || !ValidPhase(Phase)) RaiseDamaged();
    // Closing and the start time are rebuilt rather than read, so a running animation restarts its
    // timing from the current game time.
    Closing = Phase >= 200;
    Layout();
    StartTime = GameTime;
}

} // namespace ruko
