#pragma once
// The process-wide component list as the frame loop drives it.
#include "base/rect.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ruko {

// Input seen by the system variables, taken from the active base window after each
// input step.
struct TInputFlags
{
    bool LClick = false, RClick = false, LPush = false, RPush = false;
    bool WheelDown = false, WheelUp = false;
    // Windows virtual-key numbers 0..255.
    std::array<bool, 256> KeyPush{}, KeyClick{}, KeyRepeat{};
};

// The input flags of the frame just stepped (all clear while there is no component list).
TInputFlags ComponentsInputFlags();

// The cursor file named by the component last under the pointer ("" for none).
std::string ComponentsCursorName();

// Sizes the screen of `Bases` (the project's screen size).
void ComponentsSetScreenSize(int32_t width, int32_t height);

// The frame's steps on `Bases` (nothing while it does not exist).
void ComponentsInputStep(int32_t frameDeltaMs);
void ComponentsUpdateStep();
// Paints the changed areas and copies them into a 0x00RRGGBB picture of `width` x `height`
// (rows packed). Answers the copied rectangles.
std::vector<TRect> ComponentsDrawInto(uint32_t* pixels, int32_t width, int32_t height);

// Input from the window, in picture coordinates.
void ComponentsMouseDown(bool left, int32_t x, int32_t y);
void ComponentsMouseUp(int32_t x, int32_t y);
void ComponentsMouseMove(int32_t x, int32_t y);
void ComponentsWheel(bool up);
// A key goes to the focused text box alone while one takes keys.
void ComponentsKey(int code, bool down);
// Typed text and the input method's composition (UTF-8; cursor and length count scalars,
// length -1 when none) for the focused text box.
void ComponentsTextInput(const std::string& utf8);
void ComponentsTextEditing(const std::string& utf8, int32_t cursor, int32_t length);
// True while a shown, enabled, writable text box has the focus; `caret` is then its caret in
// picture coordinates.
bool ComponentsTextInputWanted(TRect& caret);
void ComponentsReleaseInput();
// True while a list box or menu has the focus (a controller's A then means Enter).
bool ComponentsListHasFocus();

} // namespace ruko
