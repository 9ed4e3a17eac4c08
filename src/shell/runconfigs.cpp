/*
 * Models the settings dialog, draws it and runs it to its end. TFormConfig holds all of the
 * dialog's state. HandleEvent turns platform key and mouse events into focus moves, presses,
 * toggles and track-bar steps, and each of these sets changed_. Paint draws that state through
 * TDialogPainter without altering it. RunConfigDialog reads the title's sound options and calls
 * FormCreate. Then, on each virtual frame, it drains events, repaints when TakeChanged reports a
 * change and takes any snapshots that are due, until OK, Cancel, Escape, Quit or a run limit
 * closes the form; only an OK result is written back.
 */
#include "shell/runconfigs.h"

#include <algorithm>
#include <cstdio>

#include "base/fileio.h"
#include "base/text.h"
#include "graphics/dibsfc.h"
#include "platform/hostenv.h"
#include "shell/dialogpaint.h"
#include "shell/framepng.h"
#include "words/fontpixels.h"

namespace ruko {
namespace {

// The dialog's layout, in client coordinates.
constexpr TRect Bevel1 = Bounds(8, 8, 253, 113);
// The check box's hit area covers both the box and its caption, so a click on the text toggles it
// too.
constexpr TRect CheckSound = Bounds(28, 24, 217, 17);
constexpr TRect CheckBox = Bounds(28, 26, 13, 13);
constexpr int CheckTextX = 45, CheckTextY = 26;
constexpr int LabelBuffX = 28, LabelY = 56;
constexpr int LabelBuffInfoRight = 173 + 68; // right-aligned
constexpr TRect TrackBuff = Bounds(28, 72, 221, 25);
constexpr TRect btnOK = Bounds(100, 140, 75, 25);
constexpr TRect btnCancel = Bounds(180, 140, 75, 25);
// A track position counts hundreds of milliseconds: 1 is 100 ms and 5 is 500 ms, as FormCreate,
// TrackBuffChange and btnOKClick convert them.
constexpr int TrackMin = 1, TrackMax = 5;
// Centres of the thumb at the first and last positions.
constexpr int ThumbFirstX = 41, ThumbLastX = 235;
constexpr int FontSize = 12;

// Windows virtual-key numbers. KeyDown also compares keys with AccessKey's result, which uses the
// same numbers for letters and digits.
constexpr int VkTab = 0x09, VkReturn = 0x0D, VkShift = 0x10, VkEscape = 0x1B, VkSpace = 0x20, VkPageUp = 0x21,
              VkPageDown = 0x22, VkEnd = 0x23, VkHome = 0x24, VkLeft = 0x25, VkUp = 0x26, VkRight = 0x27,
              VkDown = 0x28;

// Spreads the positions evenly between the two thumb centres with integer division. The span is
// 194 over 4 steps, so position 2 lies at 41 + 48 = 89, position 3 at 138 and position 5 at 235.
int ThumbX(int position)
{
    return ThumbFirstX + (position - TrackMin) * (ThumbLastX - ThumbFirstX) / (TrackMax - TrackMin);
}

// An 11-pixel-wide box around the thumb's centre, from 2 to 22 pixels below the track's top (rows
// 74 to 94); MouseDown starts a drag only inside it.
TRect ThumbRect(int position)
{
    return TRect(ThumbX(position) - 5, TrackBuff.Top + 2, ThumbX(position) + 6, TrackBuff.Top + 22);
}

// The key of a caption's '&' mark as a virtual-key number (letters and digits), else 0.
int AccessKey(const std::string& caption)
{
    // Steps one whole character at a time with CharLength, so only whole characters are tested for
    // '&'. The loop stops one short of the end because a mark needs a following key. For example,
    // "Use Direct&Sound" gives 'S' (0x53), and "Sound &delay time:" gives 'D' from the lower-case
    // 'd'.
    for (size_t pos = 0; pos + 1 < caption.size(); pos += CharLength(caption, pos)) {
        if (caption[pos] != '&') continue;
        char next = caption[pos + 1];
        // A doubled '&' is a literal ampersand, not a mark: this skips its first half, and the
        // loop step passes over the second.
        if (next == '&') {
            ++pos;
            continue;
        }
        if (next >= 'a' && next <= 'z') return next - 'a' + 'A';
        if ((next >= 'A' && next <= 'Z') || (next >= '0' && next <= '9')) return next;
        return 0;
    }
    return 0;
}

TRect ButtonRect(TFormConfig::TControl control)
{
    return control == TFormConfig::TControl::btnOK ? btnOK : btnCancel;
}

bool IsButton(TFormConfig::TControl control)
{
    return control == TFormConfig::TControl::btnOK || control == TFormConfig::TControl::btnCancel;
}

} // namespace

// Both languages mark the same keys, S on the check box and D on the delay label, so KeyDown's
// access keys behave alike in either language.
TFormConfig::TFormConfig(bool japanese)
{
    if (japanese) {
        caption_ = Utf8ToCp932("動作設定");
        checkText_ = Utf8ToCp932("DirectSoundを使用する(&S)");
        labelText_ = Utf8ToCp932("サウンドの遅延時間(&D)：");
        okText_ = "OK";
        cancelText_ = Utf8ToCp932("キャンセル");
    } else {
        caption_ = "Settings";
        checkText_ = "Use Direct&Sound";
        labelText_ = "Sound &delay time:";
        okText_ = "OK";
        cancelText_ = "Cancel";
    }
}

// Starts a fresh run of the form. It clears any earlier result, then applies the stored values
// through CheckSoundClick and TrackBuffChange so that delayEnabled_ and infoText_ follow them. The
// delay is stored in milliseconds and the track in hundreds: 350 gives position 3 ("300ms"), 0 is
// raised to 1 and 900 is lowered to 5.
void TFormConfig::FormCreate(const TSoundSettings& stored)
{
    open_ = true;
    accepted_.reset();
    checked_ = stored.DirectSound;
    CheckSoundClick();
    // The track bar keeps its position within its range.
    position_ = std::clamp(stored.DelayTime / 100, TrackMin, TrackMax);
    TrackBuffChange();
    focus_ = TControl::CheckSound;
    changed_ = true;
}

// Keeps the delay controls in step with the check box. With DirectSound on, the track bar is
// disabled, and if it had the focus, the focus returns to the check box so it never rests on a
// disabled control.
void TFormConfig::CheckSoundClick()
{
    // The delay applies to the wave-out path only.
    delayEnabled_ = !checked_;
    if (!delayEnabled_ && focus_ == TControl::TrackBuff) focus_ = TControl::CheckSound;
    changed_ = true;
}

// Rebuilds the right-aligned value text from the position; for example, 3 gives "300ms".
void TFormConfig::TrackBuffChange()
{
    char text[32];
    std::snprintf(text, sizeof text, "%dms", position_ * 100);
    infoText_ = text;
    changed_ = true;
}

// Stores the result before FormClose, so Accepted() already holds it once IsOpen turns false; the
// delay is converted back to milliseconds.
void TFormConfig::btnOKClick()
{
    accepted_ = TSoundSettings{checked_, position_ * 100};
    FormClose();
}

void TFormConfig::btnCancelClick()
{
    accepted_.reset();
    FormClose();
}

// Drops any press or drag in progress so that no later event can click or drag, and marks a change
// so the closed state is painted once more.
void TFormConfig::FormClose()
{
    open_ = false;
    pushed_ = TControl::None;
    dragging_ = false;
    changed_ = true;
}

// None never takes the focus, and the track bar takes it only while it is enabled.
bool TFormConfig::CanFocus(TControl control) const
{
    return control != TControl::None && (control != TControl::TrackBuff || delayEnabled_);
}

void TFormConfig::SetFocus(TControl control)
{
    if (!CanFocus(control) || control == focus_) return;
    focus_ = control;
    changed_ = true;
}

// Walks the tab order declared by TControl, wrapping after the four real controls; going backward
// adds Count - 1, which is one step back modulo 4. With the track bar disabled, forward from
// CheckSound (0) skips TrackBuff (1) and lands on btnOK (2), and forward from None (4) starts at
// CheckSound. If no control can take the focus within four steps, the focus stays where it is.
void TFormConfig::MoveFocus(bool forward)
{
    constexpr int Count = 4;
    int index = static_cast<int>(focus_);
    for (int step = 0; step < Count; ++step) {
        index = (index + (forward ? 1 : Count - 1)) % Count;
        if (CanFocus(static_cast<TControl>(index))) {
            SetFocus(static_cast<TControl>(index));
            return;
        }
    }
}

// Clamps to 1..5 and does nothing when the position is unchanged, so a repeated Home key or a drag
// within one step repaints nothing.
void TFormConfig::SetPosition(int position)
{
    position = std::clamp(position, TrackMin, TrackMax);
    if (position == position_) return;
    position_ = position;
    TrackBuffChange();
}

void TFormConfig::ToggleCheck()
{
    checked_ = !checked_;
    CheckSoundClick();
}

// The track bar has no click action and falls to the default branch.
void TFormConfig::Click(TControl control)
{
    switch (control) {
    case TControl::CheckSound:
        ToggleCheck();
        break;
    case TControl::btnOK:
        btnOKClick();
        break;
    case TControl::btnCancel:
        btnCancelClick();
        break;
    default:
        break;
    }
}

TFormConfig::TControl TFormConfig::ActiveButton() const
{
    return IsButton(focus_) ? focus_ : TControl::btnOK;
}

// The inverse of ThumbX, rounded to the nearest position by adding half the span before dividing.
// For x = 100 the offset is 59 and (59 * 4 + 97) / 194 = 1, giving position 2. Any x left of 41
// gives 1, and any x right of 235 gives 5.
int TFormConfig::PositionAt(int x) const
{
    const int span = ThumbLastX - ThumbFirstX, steps = TrackMax - TrackMin;
    const int offset = std::clamp(x - ThumbFirstX, 0, span);
    return TrackMin + (offset * steps + span / 2) / span;
}

// Ignores everything once the form has closed, so events that arrive after OK or Cancel change
// nothing.
void TFormConfig::HandleEvent(const TPlatformEvent& event)
{
    if (!open_) return;
    switch (event.Kind) {
    case TEventKind::KeyDown:
        KeyDown(event.Key);
        break;
    case TEventKind::KeyUp:
        KeyUp(event.Key);
        break;
    case TEventKind::MouseDown:
        if (event.Button == TMouseButton::Left) MouseDown(event.X, event.Y);
        break;
    case TEventKind::MouseMove:
        MouseMove(event.X, event.Y);
        break;
    case TEventKind::MouseUp:
        if (event.Button == TMouseButton::Left) MouseUp(event.X, event.Y);
        break;
    case TEventKind::Deactivate:
        // Keys released elsewhere never come back to us.
        shift_ = false;
        // A press held by the space bar is dropped without a click; a mouse press stays, since its
        // MouseUp still decides the outcome.
        if (pushedByKey_) pushed_ = TControl::None;
        changed_ = true;
        break;
    // Closing the window counts as Cancel.
    case TEventKind::Quit:
        btnCancelClick();
        break;
    default:
        break;
    }
}

// Shift is tracked by hand so that Tab can move backward; the Shift key itself then falls through
// to the checks below and matches none of them.
void TFormConfig::KeyDown(int key)
{
    if (key == VkShift) shift_ = true;
    switch (key) {
    case VkTab:
        MoveFocus(!shift_);
        return;
    case VkReturn:
        Click(ActiveButton());
        return;
    case VkEscape:
        btnCancelClick();
        return;
    // Space only pushes a control; KeyUp clicks it if the focus is still there. Space does not
    // push again while a press is already held, and the track bar ignores it.
    case VkSpace:
        if (focus_ != TControl::TrackBuff && pushed_ == TControl::None) {
            pushed_ = focus_;
            pushedByKey_ = pushedOver_ = true;
            changed_ = true;
        }
        return;
    default:
        break;
    }
    // The range 0x21 to 0x28 covers Page Up, Page Down, End, Home and the four arrows. On the
    // track bar each of these moves the position, clamped by SetPosition. Elsewhere only the
    // arrows move the focus, and Page Up, Page Down, Home and End are swallowed.
    if (key >= VkPageUp && key <= VkDown) {
        if (focus_ == TControl::TrackBuff) {
            if (key == VkHome) SetPosition(TrackMin);
            if (key == VkEnd) SetPosition(TrackMax);
            if (key == VkLeft || key == VkUp || key == VkPageUp) SetPosition(position_ - 1);
            if (key == VkRight || key == VkDown || key == VkPageDown) SetPosition(position_ + 1);
        } else if (key >= VkLeft) {
            // The arrows walk the other controls as Tab does.
            MoveFocus(key == VkRight || key == VkDown);
        }
        return;
    }
    // Access keys, with Alt or without: the dialog has no field that takes typed text.
    if (key == AccessKey(checkText_)) {
        // The check box's key toggles at once, without the press and release that Space needs.
        SetFocus(TControl::CheckSound);
        ToggleCheck();
    } else if (key == AccessKey(labelText_) && delayEnabled_) {
        SetFocus(TControl::TrackBuff);
    }
}

// Releasing Space clicks the pushed control only if it still has the focus, so pressing Tab while
// Space is held cancels the click. pushed_ is cleared before Click because btnOK and btnCancel
// close the form.
void TFormConfig::KeyUp(int key)
{
    if (key == VkShift) shift_ = false;
    if (key == VkSpace && pushedByKey_ && pushed_ != TControl::None) {
        TControl control = pushed_;
        pushed_ = TControl::None;
        pushedByKey_ = false;
        changed_ = true;
        if (control == focus_) Click(control);
    }
}

// A new press is ignored while another is held, whether by mouse or by Space. The track bar is
// tested last but takes priority and returns before any push: a hit on the thumb starts a drag,
// and a hit beside it steps one position toward the pointer.
void TFormConfig::MouseDown(int x, int y)
{
    if (pushed_ != TControl::None) return;
    TControl hit = TControl::None;
    if (CheckSound.Contains(x, y)) hit = TControl::CheckSound;
    if (btnOK.Contains(x, y)) hit = TControl::btnOK;
    if (btnCancel.Contains(x, y)) hit = TControl::btnCancel;
    if (TrackBuff.Contains(x, y) && delayEnabled_) {
        SetFocus(TControl::TrackBuff);
        if (ThumbRect(position_).Contains(x, y))
            dragging_ = true;
        else
            SetPosition(position_ + (x < ThumbX(position_) ? -1 : 1));
        return;
    }
    if (hit == TControl::None) return;
    SetFocus(hit);
    pushed_ = hit;
    pushedByKey_ = false;
    pushedOver_ = true;
    changed_ = true;
}

// While dragging, the position follows the pointer's x alone. For a mouse press, pushedOver_
// tracks whether the pointer is still over the pushed control; this decides both its pushed look
// and whether MouseUp clicks it. A press made with Space ignores the pointer.
void TFormConfig::MouseMove(int x, int y)
{
    if (dragging_) SetPosition(PositionAt(x));
    if (pushed_ == TControl::None || pushedByKey_) return;
    bool over = (pushed_ == TControl::CheckSound ? CheckSound : ButtonRect(pushed_)).Contains(x, y);
    if (over != pushedOver_) {
        pushedOver_ = over;
        changed_ = true;
    }
}

// Ends a drag at the release point without any click. Otherwise, MouseMove first refreshes
// pushedOver_ for the release point, then the press is cleared and the control is clicked only if
// the pointer was over it, so dragging off a button before releasing cancels the click.
void TFormConfig::MouseUp(int x, int y)
{
    if (dragging_) {
        SetPosition(PositionAt(x));
        dragging_ = false;
        return;
    }
    if (pushed_ == TControl::None || pushedByKey_) return;
    MouseMove(x, y);
    TControl control = pushed_;
    bool over = pushedOver_;
    pushed_ = TControl::None;
    changed_ = true;
    if (over) Click(control);
}

void TFormConfig::Paint(TCustomDIBX& surface, TFontPixelManager& glyphs) const
{
    TDialogPainter painter(surface, glyphs, Utf8ToCp932("ＭＳ Ｐゴシック"), FontSize);
    painter.Fill(surface.BoundsRect(), DialogFace);
    painter.Edge(Bevel1, DialogShadow, DialogHighlight);

    // The check box looks pressed only while it is held down and, for a mouse press, only while
    // the pointer is over it.
    bool checkPushed = pushed_ == TControl::CheckSound && pushedOver_;
    painter.CheckBox(CheckBox, checked_, checkPushed, true);
    painter.Text(CheckTextX, CheckTextY, checkText_, true);
    // The focus rectangle surrounds the caption, one pixel outside its text width and the font's
    // height.
    if (focus_ == TControl::CheckSound)
        painter.FocusRect(TRect(CheckTextX - 1, CheckTextY - 1,
                                CheckTextX + painter.TextWidth(checkText_) + 1, CheckTextY + FontSize + 1));

    painter.Text(LabelBuffX, LabelY, labelText_, delayEnabled_);
    // The value is right-aligned at x = 241, so its width can change with the position without
    // moving its right edge.
    painter.Text(LabelBuffInfoRight - painter.TextWidth(infoText_), LabelY, infoText_, delayEnabled_);
    std::vector<int> ticks;
    for (int p = TrackMin; p <= TrackMax; ++p)
        ticks.push_back(ThumbX(p));
    painter.TrackBar(TrackBuff, ticks, ThumbX(position_), delayEnabled_);
    if (focus_ == TControl::TrackBuff) painter.FocusRect(TrackBuff);

    // A pressed look takes priority over the default look. The default look goes to the focused
    // button, or else to OK, which is the same button that Enter presses.
    for (TControl button : {TControl::btnOK, TControl::btnCancel}) {
        TButtonLook look = pushed_ == button && pushedOver_ ? TButtonLook::Pushed
                           : ActiveButton() == button       ? TButtonLook::Default
                                                            : TButtonLook::Normal;
        painter.PushButton(ButtonRect(button), button == TControl::btnOK ? okText_ : cancelText_, look,
                           focus_ == button);
    }
}

// Warns and returns 1 before any window opens when the title folder is missing; the name shown
// loses one trailing '/' unless it is the root "/".
int RunConfigDialog(TPlatform& platform, const TConfigRun& run)
{
    if (!HostFolderExists(run.Folder)) {
        std::string name = run.Folder;
        if (name.size() > 1 && name.back() == '/') name.pop_back();
        platform.WarningBox(Utf8ToCp932("警告"), Utf8ToCp932(name) + Utf8ToCp932(":ファイルがありません"));
        return 1;
    }
    // The form starts from game.ini's current sound options.
    TGameOptions options;
    ReadGameIni(run.Folder, options);
    TFormConfig form(UserLanguageIsJapanese());
    form.FormCreate({options.UseDirectSound, options.SoundDelayTime});

    TWindowSetup setup;
    setup.CaptionCp932 = form.Caption();
    setup.ScreenWidth = ConfigWidth;
    setup.ScreenHeight = ConfigHeight;
    platform.OpenWindow(setup);

    // The dialog's own glyph cache: no title runs, so its fonts are the installed faces alone.
    TFontPixelManager glyphs(nullptr);
    // view takes the picture's pixels through Lock(0, 0) on every call, so both Present and the
    // snapshots see what Paint last drew.
    TDIBX picture(ConfigWidth, ConfigHeight, 32);
    auto view = [&] {
        return TFrameView{reinterpret_cast<const uint32_t*>(picture.Lock(0, 0)), picture.Width(),
                          picture.Height(), picture.Pitch()};
    };
    // Paints and presents only when TakeChanged reports a change; the first call always draws
    // because FormCreate leaves changed_ set.
    auto repaint = [&] {
        if (!form.TakeChanged()) return;
        form.Paint(picture, glyphs);
        platform.Present(view(), {}, 100);
    };
    bool filesOk = true;
    auto snapshot = [&](const std::string& path) {
        std::string why;
        if (WriteFramePng(path, view(), &why)) return;
        std::fprintf(stderr, "rukoplay: cannot write snapshot %s: %s\n", path.c_str(), why.c_str());
        filesOk = false;
    };

    repaint();
    const int64_t start = platform.Now();
    std::vector<bool> taken(run.SnapshotsAt.size(), false);
    int64_t frames = 0;
    // Each pass waits one virtual frame, then polls events only while the form is open, so events
    // after OK or Cancel stay unread.
    while (form.IsOpen()) {
        platform.Wait(VirtualFrameMs);
        TPlatformEvent event;
        while (form.IsOpen() && platform.PollEvent(event))
            form.HandleEvent(event);
        repaint();
        ++frames;
        const int64_t elapsed = platform.Now() - start;
        // Each timed snapshot is taken once, on the first frame at or after its time and after
        // that frame's repaint.
        for (size_t i = 0; i < run.SnapshotsAt.size(); ++i)
            if (!taken[i] && elapsed >= run.SnapshotsAt[i].Time) {
                taken[i] = true;
                snapshot(run.SnapshotsAt[i].Path);
            }
        if (!form.IsOpen()) break;
        // Frames counts loop passes, and Until is compared with the ms since the dialog opened.
        // Reaching either limit, or EndRequested returning true, cancels the dialog and repaints,
        // so the closing state is drawn before the final snapshot.
        bool limit = (run.Frames && frames >= *run.Frames) || (run.Until && elapsed >= *run.Until);
        if (limit || (run.EndRequested && run.EndRequested())) {
            form.btnCancelClick();
            repaint();
        }
    }
    if (!run.Snapshot.empty()) snapshot(run.Snapshot);

    // Only an OK result is written. A failed write warns with the user's game.ini path and returns
    // 1, even when every snapshot succeeded.
    if (const auto& accepted = form.Accepted()) {
        std::vector<std::string> written;
        if (!WriteSoundSettings(run.Folder, *accepted, written)) {
            std::string where = Utf8ToCp932(UserGameIniPath(run.Folder));
            platform.WarningBox(form.Caption(), UserLanguageIsJapanese()
                                                    ? where + Utf8ToCp932(" に設定を保存できません")
                                                    : "Cannot save the settings in " + where);
            return 1;
        }
    }
    // A failed snapshot makes the status 1 but does not stop the settings from being stored.
    return filesOk ? 0 : 1;
}

} // namespace ruko
