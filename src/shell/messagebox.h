#pragma once
// Message boxes drawn by the player: the caption, the text wrapped to the box and the buttons in
// the classic grey look of the settings dialog, over the frozen picture of the window (or in a
// small window of their own before the title has one). Keyboard (Enter, Esc, Tab, arrows) and
// mouse answer them; headless runs answer from the input script. Each box is also one line on
// stderr (shell/messages.h).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/rect.h"
#include "platform/platform.h"

namespace ruko {

class TCustomDIBX;
class TFontPixelManager;

enum class TBoxButtons
{
    Ok,
    OkCancel,
    YesNo
};

class TMessageBox
{
  public:
    // Japanese button labels (はい, いいえ, キャンセル), else English ones. The text is wrapped to
    // at most `maxTextWidth` pixels.
    TMessageBox(TBoxButtons buttons, std::string captionCp932, std::string textCp932, bool japanese,
                TFontPixelManager& glyphs, int maxTextWidth);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // The box's top-left corner in the picture; events come in picture coordinates.
    void Place(int x, int y)
    {
        originX_ = x;
        originY_ = y;
    }
    int X() const { return originX_; }
    int Y() const { return originY_; }

    const std::vector<std::string>& Lines() const { return lines_; } // the wrapped text, CP932
    int ButtonCount() const { return static_cast<int>(answers_.size()); }
    TRect ButtonRect(int index) const; // in the box
    int Focus() const { return focus_; }

    void HandleEvent(const TPlatformEvent& event);
    // The answer once given.
    const std::optional<TBoxAnswer>& Answer() const { return answer_; }
    // What Esc and closing the window answer: Cancel or No, else OK.
    TBoxAnswer EscapeAnswer() const { return answers_.back(); }
    void Choose(TBoxAnswer answer) { answer_ = answer; }
    bool TakeChanged() { return std::exchange(changed_, false); }

    // Draws the box onto `surface` (the box's size) at its top-left corner.
    void Paint(TCustomDIBX& surface) const;

  private:
    int ButtonAt(int x, int y) const;

    std::string caption_, text_;
    std::vector<std::string> lines_;
    std::vector<TBoxAnswer> answers_;
    std::vector<std::string> labels_;
    TFontPixelManager* glyphs_;
    int width_ = 0, height_ = 0;
    int originX_ = 0, originY_ = 0;
    int textTop_ = 0, buttonsTop_ = 0, buttonsLeft_ = 0;
    int focus_ = 0;
    int pushed_ = -1; // the button held down by the mouse
    bool pushedOver_ = false;
    bool shift_ = false;
    bool changed_ = true;
    std::optional<TBoxAnswer> answer_;
};

// Wraps a back end so that its message boxes are drawn by the player (the rest is passed on).
// It keeps a copy of the picture last presented, which the boxes cover while they are open.
class TBoxedPlatform final : public TPlatform
{
  public:
    explicit TBoxedPlatform(std::unique_ptr<TPlatform> inner);
    ~TBoxedPlatform() override;

    // Each box, as the window shows it when it is answered, is written to `path` as PNG.
    void SetBoxSnapshot(std::string path) { boxSnapshot_ = std::move(path); }
    // False when a box snapshot could not be written.
    bool BoxSnapshotsOk() const { return boxSnapshotsOk_; }

    bool IsHeadless() const override { return inner_->IsHeadless(); }
    int64_t Now() override { return inner_->Now(); }
    void Wait(int ms) override { inner_->Wait(ms); }
    void OpenWindow(const TWindowSetup& setup) override;
    void SetCaption(const std::string& captionCp932) override { inner_->SetCaption(captionCp932); }
    void Present(const TFrameView& frame, const std::vector<TRect>& dirty, int zoomPercent) override;
    bool SetFullScreen(bool full) override { return inner_->SetFullScreen(full); }
    bool IsFullScreen() const override { return inner_->IsFullScreen(); }
    std::optional<TWindowPlace> WindowPlace() const override { return inner_->WindowPlace(); }
    std::vector<TDisplayMode> DisplayModes() override { return inner_->DisplayModes(); }
    int DesktopBits() override { return inner_->DesktopBits(); }
    bool PollEvent(TPlatformEvent& event) override;
    void GetMouse(int& x, int& y) override { inner_->GetMouse(x, y); }
    void WarpMouse(int x, int y) override { inner_->WarpMouse(x, y); }
    void SetCursorImage(const TCursorImage* image) override { inner_->SetCursorImage(image); }
    void SetGamepadFocus(TGamepadFocus focus) override { inner_->SetGamepadFocus(focus); }
    void SetTextInput(bool on, const TRect& caret) override { inner_->SetTextInput(on, caret); }
    bool TextInputOn() const override { return inner_->TextInputOn(); }
    TRect TextInputPlace() const override { return inner_->TextInputPlace(); }
    std::string GetClipboardText() override { return inner_->GetClipboardText(); }
    void SetClipboardText(const std::string& utf8) override { inner_->SetClipboardText(utf8); }
    void WarningBox(const std::string& captionCp932, const std::string& textCp932) override;
    bool AskYesNo(const std::string& captionCp932, const std::string& textCp932) override;
    TBoxAnswer AskOkCancel(const std::string& captionCp932, const std::string& textCp932) override;
    std::optional<TBoxAnswer> TakeScriptedAnswer() override { return inner_->TakeScriptedAnswer(); }
    bool ScriptedInputLeft() override { return inner_->ScriptedInputLeft(); }
    bool OpenUrl(const std::string& urlUtf8) override { return inner_->OpenUrl(urlUtf8); }
    std::optional<std::string> ChooseFile(TFileDialogKind kind, const std::string& filterUtf8) override
    {
        return inner_->ChooseFile(kind, filterUtf8);
    }
    bool CaptureWindow(std::vector<uint32_t>& pixels, int& width, int& height) override
    {
        return inner_->CaptureWindow(pixels, width, height);
    }
    TAudioOutput& Audio() override { return inner_->Audio(); }
    void OnDisplayLost(std::function<void()> fileWork) override
    {
        inner_->OnDisplayLost(std::move(fileWork));
    }

  private:
    TBoxAnswer Show(TBoxButtons buttons, const std::string& captionCp932, const std::string& textCp932);

    std::unique_ptr<TPlatform> inner_;
    std::unique_ptr<TFontPixelManager> glyphs_; // made for the first box
    bool windowOpen_ = false;
    TWindowSetup setup_;
    std::vector<uint32_t> picture_; // the picture last presented, XRGB rows
    int pictureWidth_ = 0, pictureHeight_ = 0, zoom_ = 100;
    bool quitPending_ = false; // the window was closed while a box was open
    std::string boxSnapshot_;
    bool boxSnapshotsOk_ = true;
};

} // namespace ruko
