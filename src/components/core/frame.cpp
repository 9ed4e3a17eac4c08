#include "components/frame.h"

#include "components/baselist.h"

#include <algorithm>

namespace ruko {

void ComponentsSetScreenSize(int32_t width, int32_t height)
{
    if (Bases) Bases->SetSize(width, height);
}

void ComponentsInputStep(int32_t frameDeltaMs)
{
    if (Bases) Bases->InputStep(frameDeltaMs);
}

TInputFlags ComponentsInputFlags()
{
    TInputFlags flags;
    if (!Bases) return flags;
    const TRukoBase& base = Bases->GetActiveBase();
    flags.LClick = base.LClick;
    flags.RClick = base.RClick;
    // A press captured by a component is not a press of the screen.
    flags.LPush = base.LHeld && (base.Capture & (1 | 4)) == 0;
    flags.RPush = base.RHeld && (base.Capture & (2 | 8)) == 0;
    flags.WheelDown = base.WheelDown;
    flags.WheelUp = base.WheelUp;
    // Copies the held, pressed and repeat states of each of the 256 key codes from the list.
    for (int code = 0; code < 256; ++code) {
        flags.KeyPush[code] = Bases->IsKeyHeld(code);
        flags.KeyClick[code] = Bases->WasKeyPressed(code);
        flags.KeyRepeat[code] = Bases->IsKeyRepeat(code);
    }
    return flags;
}

std::string ComponentsCursorName()
{
    return Bases ? Bases->GetActiveBase().CursorName : std::string();
}

void ComponentsUpdateStep()
{
    if (Bases) Bases->Step();
}

// Paints first, then gathers the dirty areas together with the areas the overlays covered, so
// those areas get the painted picture back before the overlays are drawn again.
std::vector<TRect> ComponentsDrawInto(uint32_t* pixels, int32_t width, int32_t height)
{
    std::vector<TRect> copied;
    if (!Bases || !pixels) return copied;
    Bases->Paint();
    TDIBX& surface = Bases->Surface();
    // Movies shown as overlays lie over the finished picture: where they were, the picture
    // comes back before they are drawn again.
    std::vector<TRect> areas = Bases->TakeDirty();
    TComponentHost& host = Bases->Host();
    const std::vector<TRect> overlays = host.OverlaysDrawn();
    areas.insert(areas.end(), overlays.begin(), overlays.end());
    for (const TRect& dirty : areas) {
        // Each area is clipped to the smaller of the picture and the surface; with a 640-wide
        // picture over an 800-wide surface, nothing past x = 640 is copied.
        TRect r = IntersectRect(
            dirty, TRect(0, 0, std::min(width, surface.Width()), std::min(height, surface.Height())));
        // Only a 32-bit surface is copied; with any other format no area is copied and only the
        // overlay rectangles are returned.
        if (r.IsEmpty() || surface.PixelFormat() != 32) continue;
        for (int32_t y = r.Top; y < r.Bottom; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(surface.ScanLine(y));
            std::copy(row + r.Left, row + r.Right,
                      pixels + static_cast<size_t>(y) * static_cast<size_t>(width) + r.Left);
        }
        copied.push_back(r);
    }
    const std::vector<TRect> drawn = host.DrawOverlays(pixels, width, height);
    copied.insert(copied.end(), drawn.begin(), drawn.end());
    return copied;
}

void ComponentsMouseDown(bool left, int32_t x, int32_t y)
{
    if (Bases) Bases->MouseDown(left, x, y);
}

void ComponentsMouseUp(int32_t x, int32_t y)
{
    if (Bases) Bases->MouseUp(x, y);
}

void ComponentsMouseMove(int32_t x, int32_t y)
{
    if (Bases) Bases->MouseMoveTo(x, y);
}

void ComponentsWheel(bool up)
{
    if (Bases) Bases->Wheel(up);
}

void ComponentsKey(int code, bool down)
{
    if (Bases) Bases->Key(code, down);
}

void ComponentsTextInput(const std::string& utf8)
{
    if (Bases) Bases->TypeText(utf8);
}

void ComponentsTextEditing(const std::string& utf8, int32_t cursor, int32_t length)
{
    if (Bases) Bases->Compose(utf8, cursor, length);
}

bool ComponentsTextInputWanted(TRect& caret)
{
    return Bases && Bases->TextInputWanted(caret);
}

bool ComponentsListHasFocus()
{
    const TRukoControl* focused = Bases ? Bases->Focused() : nullptr;
    return focused && focused->IsListInput();
}

void ComponentsReleaseInput()
{
    if (!Bases) return;
    Bases->ClearKeys();
    // Clears the keys and then sends a mouse-up at the last pointer position, so no button stays
    // held once input is released.
    Bases->MouseUp(Bases->GetActiveBase().MouseX, Bases->GetActiveBase().MouseY);
}

} // namespace ruko
