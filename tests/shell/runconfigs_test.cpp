/*
 * Tests the sound settings dialog TFormConfig and RunConfigDialog, which runs it on a headless
 * platform and saves the result to game.ini. FormCreate opens the form with a stored DirectSound
 * flag and delay. The delay appears on a track bar of positions 1 to 5, each worth 100 ms. Events
 * then move the focus, toggle the check box and move the thumb. OK closes the form with its values
 * in Accepted, while Cancel, Esc or Quit close it with none. ConfigRunTest keeps the title folder
 * and XDG_CONFIG_HOME inside a temporary folder and replays scripts such as "time keydown code" or
 * "time click x y".
 */
#include "shell/runconfigs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/fileio.h"
#include "graphics/dibsfc.h"
#include "platform/hostenv.h"
#include "scopedenv.h"
#include "words/fontpixels.h"

using namespace ruko;
using TControl = TFormConfig::TControl;

namespace {

// Only Kind and Key are set; the kind lets tests send key-up and Quit events as well as key-down.
TPlatformEvent Key(TEventKind kind, int key)
{
    TPlatformEvent e;
    e.Kind = kind;
    e.Key = key;
    return e;
}

TPlatformEvent Mouse(TEventKind kind, int x, int y)
{
    TPlatformEvent e;
    e.Kind = kind;
    e.X = x;
    e.Y = y;
    return e;
}

// A key pressed and released.
std::vector<TPlatformEvent> Press(int key)
{
    return {Key(TEventKind::KeyDown, key), Key(TEventKind::KeyUp, key)};
}

// Moves, then presses and releases at the same point, so the press and the release land on one
// control.
std::vector<TPlatformEvent> Click(int x, int y)
{
    return {Mouse(TEventKind::MouseMove, x, y), Mouse(TEventKind::MouseDown, x, y),
            Mouse(TEventKind::MouseUp, x, y)};
}

// Groups let a case mix Press and Click sequences with single events such as a modifier's key-down
// held across later keys.
void Send(TFormConfig& form, const std::vector<std::vector<TPlatformEvent>>& groups)
{
    for (const auto& group : groups)
        for (const TPlatformEvent& e : group)
            form.HandleEvent(e);
}

// Windows virtual-key codes, the values the form's HandleEvent is given in these tests.
constexpr int VkTab = 0x09, VkReturn = 0x0D, VkShift = 0x10, VkAlt = 0x12, VkEscape = 0x1B, VkSpace = 0x20,
              VkEnd = 0x23, VkHome = 0x24, VkLeft = 0x25, VkRight = 0x27, VkDown = 0x28;

} // namespace

// The stored delay gets the same clamp and becomes a position: 250 gives 2, 50 gives 1, 900 gives
// 5 and -300 gives 1. The label and OK's result are both position × 100, so a stored 250 comes
// back as 200.
TEST(FormConfig, StoredDelayShowsWholeHundredsAndOkWritesThem)
{
    const struct
    {
        int stored, position;
        const char* shown;
    } cases[] = {
        {250, 2, "200ms"}, {500, 5, "500ms"}, {50, 1, "100ms"}, {900, 5, "500ms"}, {-300, 1, "100ms"}};
    for (const auto& c : cases) {
        TFormConfig form(false);
        form.FormCreate({false, c.stored});
        EXPECT_TRUE(form.IsOpen());
        EXPECT_EQ(form.Position(), c.position) << c.stored;
        EXPECT_EQ(form.InfoText(), c.shown) << c.stored;
        form.btnOKClick();
        EXPECT_FALSE(form.IsOpen());
        ASSERT_TRUE(form.Accepted());
        EXPECT_EQ(form.Accepted()->DelayTime, c.position * 100);
        EXPECT_FALSE(form.Accepted()->DirectSound);
    }
}

// With DirectSound on, the delay track bar is disabled and skipped by Tab and by its 'D' access
// key. The focus order is check box, track bar, OK, Cancel, wrapping around. From OK, two presses
// of Right pass Cancel and reach the check box. Space unchecks it, which enables the delay. Alt+S
// checks it again, and since the focused track bar is disabled, the focus returns to the check
// box.
TEST(FormConfig, DirectSoundDisablesTheDelayControls)
{
    TFormConfig form(true);
    form.FormCreate({true, 300});
    EXPECT_FALSE(form.DelayEnabled());
    // Disabled controls take no focus: Tab goes on to OK, the access key does nothing.
    Send(form, {Press(VkTab)});
    EXPECT_EQ(form.Focus(), TControl::btnOK);
    Send(form, {Press('D')});
    EXPECT_EQ(form.Focus(), TControl::btnOK);
    Send(form, {Press(VkRight), Press(VkRight)}); // arrows walk the controls as Tab does
    EXPECT_EQ(form.Focus(), TControl::CheckSound);
    Send(form, {Press(VkSpace)});
    EXPECT_FALSE(form.Checked());
    EXPECT_TRUE(form.DelayEnabled());
    Send(form, {Press(VkTab)});
    EXPECT_EQ(form.Focus(), TControl::TrackBuff);
    // Turning DirectSound on again takes the focus away from the track bar.
    Send(form, {{Key(TEventKind::KeyDown, VkAlt)}, Press('S'), {Key(TEventKind::KeyUp, VkAlt)}});
    EXPECT_TRUE(form.Checked());
    EXPECT_EQ(form.Focus(), TControl::CheckSound);
}

// The form is painted with DirectSound on and then off into two 32-bit DIBs of the form's size,
// and the differing pixels are counted. Over 100 differ inside the delay area and at most 49
// outside it. Outside both the delay area and the check box, none differ.
TEST(FormConfig, DisabledDelayIsDrawnGreyAndNothingElseChanges)
{
    TFontPixelManager glyphs(nullptr);
    TDIBX on(ConfigWidth, ConfigHeight, 32), off(ConfigWidth, ConfigHeight, 32);
    TFormConfig form(false);
    form.FormCreate({true, 300});
    form.Paint(on, glyphs);
    form.FormCreate({false, 300});
    form.Paint(off, glyphs);
    // Form-pixel rectangles around the delay label and track bar, and around the check box.
    const TRect delay(28, 56, 249, 97), check(28, 26, 41, 39);
    int inside = 0, outside = 0;
    for (int y = 0; y < ConfigHeight; ++y)
        for (int x = 0; x < ConfigWidth; ++x)
            if (on.GetPixel(x, y) != off.GetPixel(x, y)) ++(delay.Contains(x, y) ? inside : outside);
    EXPECT_GT(inside, 100);
    // Outside the delay controls only the check mark differs (7 × 7 at most).
    EXPECT_LE(outside, 49);
    for (int y = 0; y < ConfigHeight; ++y)
        for (int x = 0; x < ConfigWidth; ++x)
            if (!delay.Contains(x, y) && !check.Contains(x, y)) {
                ASSERT_EQ(on.GetPixel(x, y), off.GetPixel(x, y)) << x << "," << y;
            }
}

// Every case starts from DirectSound off and a delay of 300, so the position is 3 and the focus is
// on the check box. Space clicks only on key-up, so a held Space leaves the form open. On the
// track bar, Right and Down step up and Left steps down, stopping at 1 and 5. Home and End jump to
// the ends.
TEST(FormConfig, KeyboardWorksAsInADialog)
{
    const struct
    {
        const char* what;
        std::vector<std::vector<TPlatformEvent>> events;
        bool open;
        bool accepted;
        int position;
        TControl focus;
    } cases[] = {
        {"Enter is OK", {Press(VkReturn)}, false, true, 3, TControl::CheckSound},
        {"Esc is Cancel", {Press(VkEscape)}, false, false, 3, TControl::CheckSound},
        {"Enter on Cancel cancels",
         {{Key(TEventKind::KeyDown, VkShift)},
          Press(VkTab),
          {Key(TEventKind::KeyUp, VkShift)},
          Press(VkReturn)},
         false,
         false,
         3,
         TControl::btnCancel},
        {"Space on OK", {Press(VkTab), Press(VkTab), Press(VkSpace)}, false, true, 3, TControl::btnOK},
        {"Space held is not a click yet",
         {Press(VkTab), Press(VkTab), {Key(TEventKind::KeyDown, VkSpace)}},
         true,
         false,
         3,
         TControl::btnOK},
        {"arrows move the thumb",
         {Press('D'), Press(VkRight), Press(VkDown), Press(VkRight)},
         true,
         false,
         5,
         TControl::TrackBuff},
        {"and stop at its ends",
         {Press('D'), Press(VkLeft), Press(VkLeft), Press(VkLeft)},
         true,
         false,
         1,
         TControl::TrackBuff},
        {"Home and End", {Press('D'), Press(VkHome)}, true, false, 1, TControl::TrackBuff},
        {"End", {Press('D'), Press(VkEnd)}, true, false, 5, TControl::TrackBuff},
        {"closing the window cancels", {{Key(TEventKind::Quit, 0)}}, false, false, 3, TControl::CheckSound},
    };
    // A fresh form per case, so no focus or position carries over.
    for (const auto& c : cases) {
        TFormConfig form(false);
        form.FormCreate({false, 300});
        Send(form, c.events);
        EXPECT_EQ(form.IsOpen(), c.open) << c.what;
        EXPECT_EQ(form.Accepted().has_value(), c.accepted) << c.what;
        EXPECT_EQ(form.Position(), c.position) << c.what;
        EXPECT_EQ(form.Focus(), c.focus) << c.what;
    }
}

// Clicking the check box's text toggles it as the box does. A click in the channel left of the
// thumb pages down from 3 to 2 and focuses the track bar. The drag follows the pointer even when
// it is released off the channel's row. A press on OK released elsewhere gives OK the focus
// without clicking it, and a full click on Cancel closes with no result.
TEST(FormConfig, MouseClicksDragsAndLetsGoOutside)
{
    TFormConfig form(false);
    form.FormCreate({true, 300});
    Send(form, {Click(60, 32)}); // the check box's text
    EXPECT_FALSE(form.Checked());
    Send(form, {Click(40, 80)}); // the channel left of the thumb: a page down
    EXPECT_EQ(form.Position(), 2);
    EXPECT_EQ(form.Focus(), TControl::TrackBuff);
    // The thumb (now at x 89) dragged to the last position.
    Send(form, {{Mouse(TEventKind::MouseDown, 89, 80), Mouse(TEventKind::MouseMove, 180, 80),
                 Mouse(TEventKind::MouseUp, 240, 85)}});
    EXPECT_EQ(form.Position(), 5);
    EXPECT_EQ(form.InfoText(), "500ms");
    // A button pressed and released elsewhere does nothing.
    Send(form, {{Mouse(TEventKind::MouseDown, 130, 150), Mouse(TEventKind::MouseMove, 10, 10),
                 Mouse(TEventKind::MouseUp, 10, 10)}});
    EXPECT_TRUE(form.IsOpen());
    EXPECT_EQ(form.Focus(), TControl::btnOK);
    Send(form, {Click(210, 150)});
    EXPECT_FALSE(form.IsOpen());
    EXPECT_FALSE(form.Accepted());
}

namespace {

class ConfigRunTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The folder ends in '/' and exists before any run, since RunConfigDialog fails for a
        // missing folder.
        run.Folder = temp.Path() + "title/";
        std::filesystem::create_directories(run.Folder);
    }

    // Each call builds a fresh headless platform from the script and returns RunConfigDialog's
    // exit code, which is 0 for both OK and cancel.
    int Run(const std::string& script)
    {
        std::unique_ptr<TPlatform> platform = CreateHeadlessPlatform(ParseInputScript(script));
        return RunConfigDialog(*platform, run);
    }

    // Returns "<missing>" when the title's game.ini cannot be read, so absence is checked in one
    // comparison.
    std::string Ini() const
    {
        std::string text;
        return ReadHostFile(run.Folder + "game.ini", text) ? text : "<missing>";
    }

    TTempFolder temp;
    // Keeps any per-user file the dialog writes inside the test's temporary folder.
    test::TScopedEnv configHome{"XDG_CONFIG_HOME", temp.Path() + "config"};
    TConfigRun run;
};

} // namespace

TEST_F(ConfigRunTest, OkRewritesOnlyTheSoundLinesAndCancelNothing)
{
    const std::string stored = "; tuned by hand\r\n[Sound]\r\nDirectSound=0\r\nDelayTime=250\r\n\r\n"
                               "[Video]\r\nUseWMP=1 ; keep\r\n";
    ASSERT_TRUE(WriteHostFileAtomic(run.Folder + "game.ini", stored));
    // With an empty script, nothing answers and the run ends at Until, which counts as a cancel.
    run.Until = 1000;
    // Esc, a click on Cancel and an empty script all leave game.ini byte for byte as stored.
    for (const char* cancel : {"100 keydown 27\n", "100 click 217 152\n", ""}) {
        EXPECT_EQ(Run(cancel), 0) << cancel;
        EXPECT_EQ(Ini(), stored) << cancel;
    }
    // OK saves position 2, so DelayTime 250 becomes 200. The comment, the CRLF ends and the
    // [Video] line are kept, and no per-user file is made.
    EXPECT_EQ(Run("100 click 137 152\n"), 0);
    EXPECT_EQ(Ini(), "; tuned by hand\r\n[Sound]\r\nDirectSound=0\r\nDelayTime=200\r\n\r\n"
                     "[Video]\r\nUseWMP=1 ; keep\r\n");
    EXPECT_FALSE(HostFileExists(UserGameIniPath(run.Folder)));
}

// A cancel creates neither game.ini nor the per-user folder. Enter on a form with nothing stored
// saves the defaults, DirectSound 1 and delay 500, into a new file with LF line ends.
TEST_F(ConfigRunTest, CancelLeavesAMissingFileMissingAndOkMakesIt)
{
    run.Until = 1000;
    EXPECT_EQ(Run("100 keydown 27\n"), 0);
    EXPECT_EQ(Ini(), "<missing>");
    EXPECT_FALSE(HostFolderExists(temp.Path() + "config/rukoplayer/"));
    EXPECT_EQ(Run("100 keydown 13\n"), 0);
    EXPECT_EQ(Ini(), "[Sound]\nDirectSound=1\nDelayTime=500\n");
}

TEST_F(ConfigRunTest, SnapshotsShowTheSameDialogForEqualPositions)
{
    // Until ends each run early. Snapshot names the PNG the run writes, whose bytes are compared
    // across stored delays.
    run.Until = 100;
    std::string shots[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(
            WriteHostFileAtomic(run.Folder + "game.ini", "[Sound]\nDirectSound=0\nDelayTime=" +
                                                             std::to_string(i == 2 ? 300 : 200 + 50 * i)));
        run.Snapshot = temp.Path() + "shot" + std::to_string(i) + ".png";
        ASSERT_EQ(Run(""), 0);
        ASSERT_TRUE(ReadHostFile(run.Snapshot, shots[i]));
    }
    EXPECT_EQ(shots[0], shots[1]); // 200 and 250
    EXPECT_NE(shots[0], shots[2]); // 300
}

TEST_F(ConfigRunTest, AMissingFolderIsAnError)
{
    run.Folder = temp.Path() + "missing/";
    // With no title folder the dialog never runs and the exit code is 1.
    EXPECT_EQ(Run(""), 1);
}
