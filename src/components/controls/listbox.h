#pragma once
// The item list core and the selection menu (LT_MENU) built on it: one-line items drawn with the
// caption renderer inside a frame of nine tiled picture pieces, a scroll bar when there are more
// items than rows, a check mark per item, mouse, keys and the wheel. The menu adds an animated
// opening and closing, a colour band under the current item, closing by a right click or Escape,
// and its own destruction once its closing events have run.
#include "components/images.h"
#include "components/labellist.h"
#include "components/slider.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ruko {

class TRukoCustomListBox : public TRukoControl
{
  public:
    static constexpr int PieceCount = 9;
    // Parts of the scroll bar a press holds (HotPart); ItemsPart: the items, -1: none.
    static constexpr int32_t ThumbPart = 0, UpPart = 1, DownPart = 2, PageUpPart = 3, PageDownPart = 4,
                             ItemsPart = 5;

    explicit TRukoCustomListBox(TRukoBaseList* owner);
    bool IsListInput() const override { return true; }

    std::string Text;
    int32_t LineSpace = 0;
    int32_t Alpha = 255;
    bool NeedsLayout = false;
    int32_t MarginX = 0, MarginY = 0;
    int32_t BorderWidth = 0;
    int32_t BorderColor = -1;
    int32_t RowCount = 1;
    std::array<std::string, PieceCount> BorderSources;
    std::array<TRukoImageList, PieceCount> BorderFrames;
    std::array<uint8_t, PieceCount> BorderHAlign{}, BorderVAlign{};
    std::array<TPartSize, PieceCount> PieceSizes{};
    std::string ScrollSource, CheckSource;
    TCachedPicture ScrollImage, CheckImage;
    TPartSize ScrollSize, CheckSize;
    int32_t TopIndex = 0;
    uint8_t HAlign = HA_LEFT;
    int32_t HoverIndex = -1;
    int32_t DragOffset = 0;
    int32_t HotPart = -1;
    int32_t LastTime = 0;
    int32_t RepeatTimer = 0;
    bool ButtonPressed = false, TrackPressed = false;
    std::vector<uint8_t> Checks;
    std::string OnMapIn, OnMapOut, OnSelect;
    bool Paused = false;
    int32_t Index = -1;
    std::string IdleCommand;
    TKwLabelList Items, HoverItems;
    int32_t Phase = 0;

    bool IsPaused() const override { return Paused; }
    const std::string& OnIdle() const override { return IdleCommand; }

    int32_t Count() const { return Items.Count(); }
    // RowCount as drawing and hit testing use it: at least one row.
    int32_t Rows() const { return std::max(RowCount, 1); }
    // The item height of drawing and hit testing (0 without items).
    int32_t ItemHeight() const;
    bool HasScrollBar() const { return Count() > Rows(); }

    void SetText(const std::string& text);
    void SetAlpha(int32_t v);
    void SetPaused(bool b);
    void SetTopIndex(int64_t t);
    void SetHover(int32_t i);
    void SetBorderSource(int k, const std::string& name);
    void SetScrollSource(const std::string& name);
    void SetCheckSource(const std::string& name);
    bool GetCheck(int64_t i) const;
    void SetCheck(int64_t i, bool flag);
    std::string GetItemText(int64_t i) const;
    // The first item whose text is `text`, -1 when none.
    int32_t IndexOfItem(const std::string& text) const;
    // A setting that changes sizes: lay out again at the next step.
    void LayoutChanged();

    // Measures the items and sizes the list to them.
    virtual void Layout();
    // Takes the item under the pointer as the selection.
    virtual void Select();
    // The item at (x, y), -1 when none.
    int32_t ItemAt(int32_t x, int32_t y) const;

    int Step() override;
    void Paint(TCustomDIBX& surface) override;
    void LButtonDown(int32_t x, int32_t y) override;
    void LButtonUp(int32_t x, int32_t y) override;
    void MouseMove(int32_t x, int32_t y) override;
    void MouseHold() override;
    void MouseLeave(TRukoControl* next) override;
    void KeyRepeat(const std::vector<int32_t>& keys) override;
    bool WheelTurned(bool up) override;

    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;

    struct TBands
    {
        int32_t Left = 0, Right = 0, Top = 0, Bottom = 0;
    };
    TBands Bands() const;
    // The drawn rectangle shrunk by the border width.
    TRect InnerRect() const;
    TRect PieceRect(int k) const;
    // The scroll bar's parts: up and down buttons, the thumb, and the track's length.
    struct TScrollParts
    {
        TRect Up, Down, Thumb;
        int64_t TrackLength = 0;
    };
    TScrollParts ScrollParts() const;
    // The first visible item for a thumb dragged to y.
    int64_t TopIndexAt(int32_t y) const;

  protected:
    // The list's width and full height from the measured items.
    void MeasureSize(int32_t& width, int32_t& height);
    // Advances the frame pieces' animations and marks the changed ones dirty.
    void AnimatePieces();
    bool GetOwn(int id, TCustomParam& target) override;
    bool SetOwn(int id, const TCustomParam& source) override;
    void ListBoxLoad(TKwBigStream& s, int32_t version);

    // The hover band under the current item (menus), -1 = none.
    virtual int32_t BandColor() const { return -1; }

  private:
    void PaintPieces(TCustomDIBX& surface);
    void PaintScrollBar(TCustomDIBX& surface);
    void PaintItems(TCustomDIBX& surface);
    void ScrollIntoView();
    // A held scroll part: one repeat step.
    void HoldStep(bool pressed);

    std::array<int32_t, PieceCount> pieceFrame_{};
    std::array<int64_t, PieceCount> pieceRemaining_{};
};

class TRukoMenu : public TRukoCustomListBox
{
  public:
    explicit TRukoMenu(TRukoBaseList* owner) : TRukoCustomListBox(owner) {}

    int32_t FullHeight = 0;
    int32_t StartTime = 0;
    int32_t Delay = 0;
    int32_t HoverColor = -1;
    bool AutoScrapFlag = false;
    bool RClickScrapFlag = false;
    TRunState RunState = TRunState::Stopped;
    std::string OnOpening, OnOpened, OnClosing, OnClosed;
    bool Closing = false;

    uint8_t GetCompoType() const override { return LT_MENU; }
    bool ClosesOnRightClick() const override { return true; }
    bool IsDisabled() const override { return Closing; }
    bool AutoScrap() const override { return AutoScrapFlag; }
    bool RClickScrap() const override { return RClickScrapFlag; }
    bool HandleRightClick() override;
    void SetRunState(TRunState request) override;
    TRunState GetRunState() const override { return RunState; }
    int32_t GetOrigHeight() const
    {
        return RunState == TRunState::Starting || RunState == TRunState::Stopping ? FullHeight : Height;
    }

    void Layout() override;
    void Select() override;
    int Step() override;
    void KeyRepeat(const std::vector<int32_t>& keys) override;
    void RButtonDown(int32_t x, int32_t y) override;

    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;

  protected:
    int32_t BandColor() const override { return HoverColor; }
    bool GetOwn(int id, TCustomParam& target) override;
    bool SetOwn(int id, const TCustomParam& source) override;

  private:
    // Takes the focus when it is shown, not paused and handles keys.
    void TakeFocus();
    void DropFocus();
    int32_t Elapsed() const;
};

} // namespace ruko
