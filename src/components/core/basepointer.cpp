// Pointer dispatch: the mouse state the platform reports, turned into event calls on the
// component under it.
#include "components/baselist.h"

namespace ruko {

namespace {

// Sets one bit per value; for example, {0, 2} gives 0b101, which is 5. Each value must be below
// 32.
uint32_t Accept(std::initializer_list<int> values)
{
    uint32_t mask = 0;
    for (int v : values)
        mask |= 1u << v;
    return mask;
}

} // namespace

void TRukoBase::MouseDispatch()
{
    TRukoBaseList& list = *Owner;
    // Latches become this frame's flags and are cleared, so a press reported between frames is
    // seen by exactly one dispatch.
    LClick = LClickLatch;
    RClick = RClickLatch;
    WheelDown = WheelDownLatch;
    WheelUp = WheelUpLatch;
    LClickLatch = RClickLatch = WheelDownLatch = WheelUpLatch = false;

    // A press on a shown text box is the box's alone: no click for the title, no closer.
    if ((LClick || RClick) && Capture == 0) {
        TRukoControl* under =
            HitTest(MouseX, MouseY, Accept({IM_NONE, IM_ALL, IM_CLICK, IM_LCLICK, IM_RCLICK}));
        if (under && under->AsTextInput()) RClick = false;
    }

    // Right-click closers.
    if (RClick) {
        // Copied first, because a handler may change the list. The first closer that takes the
        // right click consumes it.
        for (TComponentHandle h : std::vector<TComponentHandle>(list.RightClickClosers)) {
            TRukoControl* c = list.Resolve(h) ? list.Resolve(h)->AsControl() : nullptr;
            if (c && c->RClickScrap() && c->GetVisible() && c->GetBase() == this && !c->IsPaused() &&
                !c->IsInCabinet() && (c->IgnoreMouse == IM_NONE || c->IgnoreMouse == IM_LCLICK) &&
                c->HandleRightClick()) {
                RClick = false;
                break;
            }
        }
    }

    // A captured press keeps every mouse event on its component.
    TRukoObject* hoverObj = list.Resolve(Hover);
    TRukoControl* hover = hoverObj ? hoverObj->AsControl() : nullptr;
    // While a press is captured, only one release is sent per dispatch. The move and hold calls
    // check the handle again, because any call may destroy the component. Hover stays as it is
    // until the capture ends.
    if (Capture != 0 && hover) {
        if ((Capture & 4) && !LHeld) {
            hover->LButtonUp(MouseX, MouseY);
            Capture &= static_cast<uint8_t>(~4);
        } else if ((Capture & 8) && !RHeld) {
            hover->RButtonUp(MouseX, MouseY);
            Capture &= static_cast<uint8_t>(~8);
        }
        if (Moved && list.Resolve(Hover)) hover->MouseMove(MouseX, MouseY);
        if (list.Resolve(Hover)) hover->MouseHold();
        Moved = false;
        return;
    }

    // On a left click only IM_NONE and IM_RCLICK are accepted, and on a right click only IM_NONE
    // and IM_LCLICK. With no click, every mode but IM_ALL is accepted.
    uint32_t accepted = LClick   ? Accept({IM_NONE, IM_RCLICK})
                        : RClick ? Accept({IM_NONE, IM_LCLICK})
                                 : Accept({IM_NONE, IM_CLICK, IM_LCLICK, IM_RCLICK});
    TRukoControl* found = HitTest(MouseX, MouseY, accepted);
    // The base window itself is never a target.
    if (found == this) found = nullptr;
    Capture = 0;
    TComponentHandle foundHandle = found ? found->Handle : 0;
    // Any event call may destroy found, so its handle is resolved again after each call.
    auto stillThere = [&] { return found && list.Resolve(foundHandle) == found; };

    if (found) {
        const std::string& cursor = found->GetCursorName();
        CursorName = cursor; // the platform shows the cursor file; the name is what we track
        if (LClick) {
            found->LButtonDown(MouseX, MouseY);
            if (!stillThere())
                found = nullptr;
            else if (!found->IsPaused() && found->HandleKey)
                list.SetFocus(found);
        } else if (RClick) {
            found->RButtonDown(MouseX, MouseY);
            if (!stillThere()) found = nullptr;
        } else if (WheelDown || WheelUp) {
            // If both wheel latches were set, the downward turn is the one handled.
            const bool up = !WheelDown;
            const std::string& handler = up ? found->OnWheelUp : found->OnWheelDown;
            const uint8_t code = up ? PR_ONWHEELUP : PR_ONWHEELDOWN;
            if (!handler.empty()) {
                // At most one queued wheel event per component and direction.
                if (!found->IsDisabled() && list.Events().Find(found->Handle, code) < 0)
                    list.Events().Post(found->Handle, handler, {}, code);
            } else if (found->WheelTurned(up)) {
                (up ? WheelUp : WheelDown) = false;
                if (!stillThere()) found = nullptr;
            }
        }
    }
    TRukoObject* previousObj = list.Resolve(Hover);
    TRukoControl* previous = previousObj ? previousObj->AsControl() : nullptr;
    // Leave is sent before enter; leave is told the new target, and enter the previous one.
    if (previous && previous != found) {
        previous->MouseLeave(found);
        if (!stillThere()) found = nullptr;
    }
    if (found && (Moved || found != previous)) {
        if (found != previous) {
            found->MouseEnter(previous);
            if (!stillThere()) found = nullptr;
        }
        if (found) found->MouseMove(MouseX, MouseY);
    }
    // Hover is kept by handle, and is 0 when the target is gone.
    Hover = found && stillThere() ? found->Handle : 0;
    Moved = false;
}

void TRukoBaseList::MouseDown(bool left, int32_t x, int32_t y)
{
    // The press position is applied first. The held flags are set on both windows, so a release
    // after a flip is still seen, but the click is latched only on the shown one.
    MouseMoveTo(x, y);
    for (TRukoBase* b : {base0_.get(), base1_.get()}) {
        b->LHeld = left;
        b->RHeld = !left;
    }
    // left false means a right press.
    GetActiveBase().LClickLatch = left;
    GetActiveBase().RClickLatch = !left;
}

void TRukoBaseList::MouseUp(int32_t x, int32_t y)
{
    MouseMoveTo(x, y);
    for (TRukoBase* b : {base0_.get(), base1_.get()})
        b->LHeld = b->RHeld = false;
}

void TRukoBaseList::MouseMoveTo(int32_t x, int32_t y)
{
    for (TRukoBase* b : {base0_.get(), base1_.get()}) {
        // Moved is set only when the position really changes.
        if (b->MouseX != x || b->MouseY != y) b->Moved = true;
        b->MouseX = x;
        b->MouseY = y;
    }
}

void TRukoBaseList::Wheel(bool up)
{
    // Several turns in one frame collapse into one latched turn.
    if (up)
        GetActiveBase().WheelUpLatch = true;
    else
        GetActiveBase().WheelDownLatch = true;
}

} // namespace ruko
