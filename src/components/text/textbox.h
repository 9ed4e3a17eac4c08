#pragma once
// The text boxes of scripts, drawn by us into the picture: the one-line edit (LT_EDIT) and the
// memo (LT_MEMO), which wraps its lines and has a scroll bar. Typed text comes from the platform's
// text input (with the input method's composition shown inline at the caret), keys go to the
// focused box alone, and the clipboard is the platform's.
//
// The text is CP932 as scripts see it; the caret, the selection's anchor and every row boundary
// lie on character starts (a CR LF pair counts as one character). Typed and pasted text never
// makes the text longer than MaxLength, though a script's PR_TEXT is kept whole.
//
// A box is shown (drawn, hit, able to take keys) only while it is visible on the active base
// window and a hit test at its centre finds it, so a component lying over it hides it.
#include "components/component.h"
#include "components/textinput.h"
#include "graphics/dibsfc.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ruko {

class TRukoTextBox : public TRukoControl, public TTextInput
{
  public:
    static constexpr int32_t EdgeWidth = 2;
    static constexpr int32_t ScrollBarWidth = 16;
    static constexpr int32_t CaretBlinkMs = 500;
    static constexpr int32_t KeyRepeatDelay = 300, KeyRepeatInterval = 50;
    // The selection band (RGB 0,120,215) and the text on it, as colour values.
    static constexpr int32_t SelectionColor = 0xD77800, SelectedTextColor = 0xFFFFFF;
    static constexpr int32_t DisabledTextColor = 0x808080;
    static constexpr int32_t MaxFontSize = 256;

    TRukoTextBox(TRukoBaseList* owner, bool multiLine);
    ~TRukoTextBox() override;

    const bool MultiLine;
    const size_t MaxLength;
    std::string FontName;
    int32_t FontHeight = 16; // as set; drawn at its absolute value
    uint8_t FontStyle = 0;
    int32_t FontColor = 0;
    bool ReadOnly = false;
    bool Paused = false; // not enabled
    int32_t ImeMode = 3; // kept and saved only
    uint8_t HAlign = HA_LEFT;
    std::string NotifyCommand;

    TRukoTextBox* AsTextBox() override { return this; }
    TTextInput* AsTextInput() override { return this; }
    bool IsPaused() const override { return Paused; }

    // --- text, caret and selection ---------------------------------------------------------------
    const std::string& Text() const { return text_; }
    // A script's text: kept as given; the edit selects all of it, the memo puts the caret first.
    void SetText(const std::string& text);
    size_t Caret() const { return caret_; }
    size_t Anchor() const { return anchor_; }
    void SetSelection(size_t anchor, size_t caret);
    std::string SelectedText() const;
    void SetPaused(bool paused);
    void SetReadOnly(bool readOnly) { ReadOnly = readOnly; }

    // --- input from the list ---------------------------------------------------------------------
    // Shown, enabled and focused: the keys and typed text are this box's.
    bool TakesKeys() const override;
    // TakesKeys and writable: the platform's text input is wanted, at CaretRect.
    bool WantsTextInput() const override;
    // The caret in base coordinates (the composition's caret while one shows).
    TRect CaretRect() const override;
    void Key(int code, bool down, bool shift, bool ctrl) override;
    // The held key's repeats, on the frame's milliseconds.
    void KeyTime(int32_t elapsedMs, bool shift, bool ctrl) override;
    // Typed text (CP932, converted by the caller): replaces the selection, ends a composition.
    void TypeText(const std::string& cp932) override;
    // The input method's composition (CP932); cursor and length count its characters.
    void SetComposition(const std::string& cp932, int32_t cursor, int32_t length) override;
    const std::string& Composition() const { return composition_; }
    void Paste();
    void Copy() const;
    void Undo();

    // --- shown state -------------------------------------------------------------------------------
    bool Shown() const { return shown_; }
    // Decides whether the box is shown; one that becomes shown takes the focus (an edit only when
    // no other shown box has it).
    void SyncBox() override;
    void SetVisible(bool v) override;
    void GotFocus() override;

    // --- control -----------------------------------------------------------------------------------
    void Paint(TCustomDIBX& surface) override;
    TRukoControl* HitTest(int32_t x, int32_t y, uint32_t acceptedMask) override;
    void LButtonDown(int32_t x, int32_t y) override;
    void LButtonUp(int32_t x, int32_t y) override;
    void RButtonDown(int32_t, int32_t) override {}
    void RButtonUp(int32_t, int32_t) override {}
    void MouseMove(int32_t x, int32_t y) override;
    void MouseHold() override;
    bool WheelTurned(bool up) override;
    int Step() override;

    // The rows as laid out (byte ranges of the shown text, composition included).
    struct TRow
    {
        size_t Start = 0, End = 0; // End before the row's line break
        size_t Next = 0;           // where the next row starts
        std::vector<int32_t> X;    // x of every character boundary, from the row's left
    };
    const std::vector<TRow>& Rows() const { return rows_; }
    int32_t TopRow() const { return topRow_; }
    int32_t ScrollX() const { return scrollX_; }
    // The box's text area in base coordinates.
    TRect TextArea() const;
    int32_t LineHeight() const;
    int32_t VisibleRows() const;
    void ScrollTo(int32_t topRow);

  protected:
    bool GetOwn(int id, TCustomParam& target) override;
    bool SetOwn(int id, const TCustomParam& source) override;
    void SaveBox(TKwBigStream& s) const;
    void LoadBox(TKwBigStream& s, int32_t version);

  private:
    struct TUndoState
    {
        std::string Text;
        size_t Caret = 0, Anchor = 0;
        bool Valid = false;
    };

    // Editing.
    void EditKey(int code, bool shift, bool ctrl);
    void MoveCaret(size_t to, bool extend);
    void Replace(size_t from, size_t to, const std::string& with, bool typing);
    void DeleteSelection();
    std::string Accepted(const std::string& cp932) const;
    size_t PrevChar(size_t pos) const;
    size_t NextChar(size_t pos) const;
    size_t PrevWord(size_t pos) const;
    size_t NextWord(size_t pos) const;
    void Notify(int code);
    void CaretMoved();

    // Layout (textlayout.cpp).
    const std::string& ShownText() const;
    void Relayout();
    // After text_[from, oldTo) became text_[from, newTo).
    void RelayoutEdit(size_t from, size_t oldTo, size_t newTo);
    void RenderMask();
    TRect MaskRect() const;
    size_t CaretShownPos() const;
    size_t RowOfShown(size_t shownPos) const;
    int32_t XInRowShown(const TRow& row, size_t shownPos) const;
    void LayoutRows(size_t from, size_t to, std::vector<TRow>& rows);
    int32_t CharWidth(uint16_t code);
    int32_t WrapWidth() const;
    size_t ShownPos(size_t textPos) const;
    size_t RowOf(size_t shownPos) const;
    int32_t RowLeft(const TRow& row) const;
    int32_t XInRow(const TRow& row, size_t shownPos) const;
    size_t PosInRow(const TRow& row, int32_t x) const;
    size_t PosAt(int32_t x, int32_t y) const;
    void ScrollCaretIntoView();
    std::string FaceName() const;
    void FontChanged();
    bool CaretShown() const;

    // Scroll bar (memo).
    TRect ScrollBarRect() const;
    bool ScrollBarPress(int32_t x, int32_t y);
    TRect ThumbRect() const;

    std::string text_;
    size_t caret_ = 0, anchor_ = 0;
    std::string composition_, composed_;
    int32_t compCursor_ = 0, compLength_ = -1;
    TUndoState undo_;
    bool typingUnit_ = false;
    int heldKey_ = 0;
    int32_t repeatTimer_ = 0;
    bool shown_ = false;
    bool dragging_ = false;
    int32_t scrollPart_ = 0; // while the scroll bar is held: 1 up, 2 down, 3 page up, 4 page down, 5 thumb
    int32_t scrollTimer_ = 0, thumbGrab_ = 0;
    int32_t lastClickTime_ = -100000, lastClickX_ = 0, lastClickY_ = 0;
    int32_t caretTime_ = 0;
    bool blinkOn_ = true;
    bool focusShown_ = false;
    int32_t goalX_ = -1;
    std::vector<TRow> rows_;
    int32_t topRow_ = 0, scrollX_ = 0;
    int32_t layoutWidth_ = 0;     // the wrap width the rows were laid out for
    std::vector<int32_t> widths_; // advance per character code, -1 unknown
    TDIBX mask_, ink_;            // the text area's glyphs, as drawn last
    bool maskDirty_ = true;
    TRect maskOffset_; // where the mask lies in the text area (Left, Top)
};

class TRukoEdit : public TRukoTextBox
{
  public:
    static constexpr size_t MaxTyped = 64 * 1024;
    explicit TRukoEdit(TRukoBaseList* owner);
    uint8_t GetCompoType() const override { return LT_EDIT; }
    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;
};

class TRukoMemo : public TRukoTextBox
{
  public:
    static constexpr size_t MaxTyped = 1024 * 1024;
    explicit TRukoMemo(TRukoBaseList* owner);
    uint8_t GetCompoType() const override { return LT_MEMO; }
    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;
};

} // namespace ruko
