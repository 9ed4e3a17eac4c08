#pragma once
// The settings dialog of "rukoplay /config": a 270 × 179 window that edits the sound options of
// a title's game.ini ([Sound] DirectSound and DelayTime) and ends. We draw it ourselves in the
// classic grey look; keyboard and mouse work as in a Windows dialog.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/rect.h"
#include "platform/platform.h"
#include "shell/cmdline.h"
#include "shell/options.h"

namespace ruko {

class TCustomDIBX;
class TFontPixelManager;

constexpr int ConfigWidth = 270;
constexpr int ConfigHeight = 179;

class TFormConfig
{
  public:
    // The controls that take the focus, in tab order.
    enum class TControl
    {
        CheckSound,
        TrackBuff,
        btnOK,
        btnCancel,
        None
    };

    // Japanese texts, else English ones.
    explicit TFormConfig(bool japanese);

    const std::string& Caption() const { return caption_; } // CP932

    // Opens the dialog on the stored settings.
    void FormCreate(const TSoundSettings& stored);
    void CheckSoundClick();
    void TrackBuffChange();
    void btnOKClick();
    void btnCancelClick();
    void FormClose();

    void HandleEvent(const TPlatformEvent& event);
    // True once after anything shown changed.
    bool TakeChanged() { return std::exchange(changed_, false); }
    void Paint(TCustomDIBX& surface, TFontPixelManager& glyphs) const;

    bool IsOpen() const { return open_; }
    // What OK accepted; empty after Cancel.
    const std::optional<TSoundSettings>& Accepted() const { return accepted_; }

    bool Checked() const { return checked_; }
    int Position() const { return position_; }
    bool DelayEnabled() const { return delayEnabled_; }       // LabelBuff, TrackBuff, LabelBuffInfo
    const std::string& InfoText() const { return infoText_; } // LabelBuffInfo's caption
    TControl Focus() const { return focus_; }

  private:
    bool CanFocus(TControl control) const;
    void SetFocus(TControl control);
    void MoveFocus(bool forward);
    void SetPosition(int position);
    void ToggleCheck();
    void Click(TControl control);
    void KeyDown(int key);
    void KeyUp(int key);
    void MouseDown(int x, int y);
    void MouseMove(int x, int y);
    void MouseUp(int x, int y);
    // The button Enter presses: the focused one, else OK.
    TControl ActiveButton() const;
    int PositionAt(int x) const;

    std::string caption_, checkText_, labelText_, okText_, cancelText_;
    bool open_ = false;
    bool changed_ = true;
    bool checked_ = true;
    int position_ = 5;
    bool delayEnabled_ = false;
    std::string infoText_;
    TControl focus_ = TControl::CheckSound;
    // The control held down by the mouse or the space bar, and whether the pointer is over it.
    TControl pushed_ = TControl::None;
    bool pushedByKey_ = false;
    bool pushedOver_ = false;
    bool dragging_ = false;
    bool shift_ = false;
    std::optional<TSoundSettings> accepted_;
};

// One run of the dialog on the platform (a window, or headless on the virtual clock).
struct TConfigRun
{
    std::string Folder; // the title folder whose game.ini is edited (host path, trailing '/')
    std::optional<int64_t> Frames;
    std::optional<int64_t> Until;       // ms since the dialog opened
    std::function<bool()> EndRequested; // asked between frames: true cancels
    std::string Snapshot;               // PNG of the dialog as it closed
    std::vector<TSnapshotAt> SnapshotsAt;
};

// Shows the dialog until it closes, then stores what OK accepted. Status 0, or 1 when the folder
// is missing, the settings could not be stored or a snapshot could not be written.
int RunConfigDialog(TPlatform& platform, const TConfigRun& run);

} // namespace ruko
