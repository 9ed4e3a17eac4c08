#pragma once
// What the component list asks of a control that takes typed text (the text boxes): keys while it
// has the focus, typed and composed text, and where the platform's text input goes. The list
// reaches it through TRukoControl::AsTextInput, as it reaches controls through AsControl.
#include "base/rect.h"

#include <cstdint>
#include <string>

namespace ruko {

class TTextInput
{
  public:
    // Has the focus, is shown and enabled: keys go to it alone.
    virtual bool TakesKeys() const = 0;
    // TakesKeys and writable: the platform's text input is wanted, at CaretRect.
    virtual bool WantsTextInput() const = 0;
    virtual TRect CaretRect() const = 0;
    virtual void Key(int code, bool down, bool shift, bool ctrl) = 0;
    // Key repeat and caret timing over the frame's milliseconds.
    virtual void KeyTime(int32_t elapsedMs, bool shift, bool ctrl) = 0;
    virtual void TypeText(const std::string& cp932) = 0;
    virtual void SetComposition(const std::string& cp932, int32_t cursor, int32_t length) = 0;
    // Once a frame: the box follows what scripts changed.
    virtual void SyncBox() = 0;

  protected:
    ~TTextInput() = default;
};

} // namespace ruko
