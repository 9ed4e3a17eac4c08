/*
 * Tests the shell's message box. It covers the one-line text printed for a caption and message,
 * and the TMessageBox dialog's buttons, keyboard focus, mouse clicks and word wrapping. It also
 * covers the headless platform answering boxes from an input script. Helpers build key and mouse
 * platform events and turn UTF-8 literals into CP932 for the code under test. Every box gets the
 * fixture's font manager and a width in pixels. The mouse test calls Place before clicking,
 * because events carry picture coordinates.
 */
#include "shell/messagebox.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "graphics/dibsfc.h"
#include "shell/messages.h"
#include "words/fontpixels.h"

using namespace ruko;

namespace {

// Builds a key-down event with only Kind and Key set; every other field stays as a
// default-constructed TPlatformEvent has it.
TPlatformEvent Key(int key)
{
    TPlatformEvent e;
    e.Kind = TEventKind::KeyDown;
    e.Key = key;
    return e;
}

// The caller picks the kind (down, move or up); X and Y are in picture coordinates, not relative
// to the box.
TPlatformEvent Mouse(TEventKind kind, int x, int y)
{
    TPlatformEvent e;
    e.Kind = kind;
    e.X = x;
    e.Y = y;
    return e;
}

// Lets the tests write Japanese readably as UTF-8 literals while the code under test receives
// CP932 bytes.
std::string Sjis(const char* utf8)
{
    return Utf8ToCp932(utf8);
}

class MessageBoxTest : public testing::Test
{
  protected:
    // One font manager, built from nullptr, is passed to every box a fixture test creates.
    TFontPixelManager glyphs{nullptr};
};

} // namespace

// Each case pairs a caption and text with the exact line expected: "rukoplay: caption: text", plus
// an English gloss in parentheses when the text holds a known message. The empty case shows that
// the prefix and both separators appear even with nothing to print.
TEST(MessageLine, OneLineWithTheEnglishOfThePlayersOwnTexts)
{
    struct TCase
    {
        const char* Caption;
        const char* Text;
        const char* Line;
    } cases[] = {
        {"警告", "scene.rsb:ファイルが破壊されています",
         "rukoplay: 警告: scene.rsb:ファイルが破壊されています (the file is damaged)\n"},
        // The longer text wins over the one inside it.
        {"警告", "a.rft:フォントファイルが破壊されています",
         "rukoplay: 警告: a.rft:フォントファイルが破壊されています (the font file is damaged)\n"},
        // Line breaks become spaces; several texts are rendered in their order.
        {"警告", "このセーブデータは使用できません\r\n終了してください",
         "rukoplay: 警告: このセーブデータは使用できません 終了してください (this save cannot be used; "
         "please "
         "quit)\n"},
        // A number in the text comes along.
        {"情報", "ディスク2を入れてから[OK]をクリックしてください",
         "rukoplay: 情報: ディスク2を入れてから[OK]をクリックしてください (insert disc 2, then click OK)\n"},
        // A title's own text has no English.
        {"My Title", "Saved!\n", "rukoplay: My Title: Saved!\n"},
        {"", "", "rukoplay: : \n"},
    };
    // The text is streamed on failure so the failing case can be told apart from the others.
    for (const TCase& c : cases)
        EXPECT_EQ(MessageLine(Sjis(c.Caption), Sjis(c.Text)), c.Line) << c.Text;
}

// Escape maps to the box's negative button: No for YesNo, Cancel for OkCancel, and Ok when Ok is
// the only button.
TEST_F(MessageBoxTest, ButtonsFollowTheLanguageAndTheKind)
{
    TMessageBox yesNo(TBoxButtons::YesNo, "t", "q", false, glyphs, 300);
    EXPECT_EQ(yesNo.ButtonCount(), 2);
    EXPECT_EQ(yesNo.EscapeAnswer(), TBoxAnswer::No);
    TMessageBox okCancel(TBoxButtons::OkCancel, "t", "q", true, glyphs, 300);
    EXPECT_EQ(okCancel.EscapeAnswer(), TBoxAnswer::Cancel);
    TMessageBox ok(TBoxButtons::Ok, "t", "q", true, glyphs, 300);
    EXPECT_EQ(ok.ButtonCount(), 1);
    EXPECT_EQ(ok.EscapeAnswer(), TBoxAnswer::Ok);
}

// Each case starts from a fresh YesNo box, so the focus begins on Yes. Only key-down events are
// sent, so a press answers without any key-up. In the Shift case Shift is never released, so the
// Tab that follows moves backwards from Yes and wraps to No.
TEST_F(MessageBoxTest, KeyboardMovesTheFocusAndAnswers)
{
    struct TCase
    {
        std::vector<int> Keys;
        TBoxAnswer Answer;
    } cases[] = {
        {{0x0D}, TBoxAnswer::Yes},             // Enter: the first button has the focus
        {{0x1B}, TBoxAnswer::No},              // Esc
        {{0x09, 0x0D}, TBoxAnswer::No},        // Tab
        {{0x09, 0x09, 0x20}, TBoxAnswer::Yes}, // Tab wraps; Space presses too
        {{0x27, 0x0D}, TBoxAnswer::No},        // Right
        {{0x27, 0x25, 0x0D}, TBoxAnswer::Yes}, // Right, Left
        {{0x10, 0x09, 0x0D}, TBoxAnswer::No},  // Shift+Tab wraps back
    };
    for (const TCase& c : cases) {
        TMessageBox box(TBoxButtons::YesNo, "t", "q", false, glyphs, 300);
        for (int key : c.Keys)
            box.HandleEvent(Key(key));
        // ASSERT ends the case before an empty optional would be dereferenced.
        ASSERT_TRUE(box.Answer().has_value());
        EXPECT_EQ(*box.Answer(), c.Answer);
    }
}

// An answer needs the press and the release on the same button. Place sets the box's origin inside
// the picture that events are measured against.
TEST_F(MessageBoxTest, AClickAnswersWhereItIsLetGo)
{
    TMessageBox box(TBoxButtons::OkCancel, "t", "q", false, glyphs, 300);
    box.Place(100, 50);
    // ButtonRect is relative to the box. Adding the placed origin (100, 50) and a 5-pixel inset
    // gives a point inside Cancel in picture coordinates.
    const TRect cancel = box.ButtonRect(1);
    const int x = 100 + cancel.Left + 5, y = 50 + cancel.Top + 5;
    // Pressed on Cancel and let go outside: nothing.
    box.HandleEvent(Mouse(TEventKind::MouseDown, x, y));
    box.HandleEvent(Mouse(TEventKind::MouseMove, 0, 0));
    box.HandleEvent(Mouse(TEventKind::MouseUp, 0, 0));
    EXPECT_FALSE(box.Answer().has_value());
    // Coordinates are the picture's: the box's own would miss.
    box.HandleEvent(Mouse(TEventKind::MouseDown, cancel.Left + 5, cancel.Top + 5));
    box.HandleEvent(Mouse(TEventKind::MouseUp, cancel.Left + 5, cancel.Top + 5));
    EXPECT_FALSE(box.Answer().has_value());
    box.HandleEvent(Mouse(TEventKind::MouseDown, x, y));
    box.HandleEvent(Mouse(TEventKind::MouseUp, x, y));
    ASSERT_TRUE(box.Answer().has_value());
    EXPECT_EQ(*box.Answer(), TBoxAnswer::Cancel);
}

// A width of 120 forces wrapping. No line may start or end with a space, so the space at each
// break is dropped. A path with no spaces is cut anywhere, and joining its lines must rebuild it
// byte for byte.
TEST_F(MessageBoxTest, TextWrapsToTheWidthAtSpacesElseAnywhere)
{
    TMessageBox words(TBoxButtons::Ok, "t", "alpha beta gamma delta epsilon zeta eta theta", false, glyphs,
                      120);
    ASSERT_GT(words.Lines().size(), 1u);
    for (const std::string& line : words.Lines()) {
        EXPECT_NE(line.front(), ' ') << line;
        EXPECT_NE(line.back(), ' ') << line;
    }
    const std::string path = "/a/very/long/path/without/any/space/in/it/save.dat";
    TMessageBox long_(TBoxButtons::Ok, "t", path, false, glyphs, 120);
    std::string joined;
    for (const std::string& line : long_.Lines())
        joined += line;
    EXPECT_GT(long_.Lines().size(), 1u);
    EXPECT_EQ(joined, path); // nothing lost where it was cut
    // CRLF and LF each end one line here, and CRLF does not add an empty line: three lines, not
    // four.
    TMessageBox breaks(TBoxButtons::Ok, "t", Sjis("一行目\r\n二行目\n三行目"), true, glyphs, 300);
    EXPECT_EQ(breaks.Lines().size(), 3u);
}

// The "answer yes" line answers the first box directly. The second box consumes the two keydown
// lines: Tab moves to Cancel and Enter presses it. The third box finds the script empty and gets
// Esc at once, which is No. Stderr is captured to check that each box also prints its MessageLine.
TEST_F(MessageBoxTest, HeadlessBoxesAnswerFromTheScriptsAnswersAndKeys)
{
    // An answer line, then keys (Tab, Enter), then nothing left: Esc at once.
    auto boxed = std::make_unique<TBoxedPlatform>(
        CreateHeadlessPlatform(ParseInputScript("0 answer yes\n15 keydown 9\n30 keydown 13\n")));
    TWindowSetup setup;
    setup.ScreenWidth = 320;
    setup.ScreenHeight = 240;
    boxed->OpenWindow(setup);
    // A one-colour 320×240 picture is presented before any box is asked; 320 * 4 is the row stride
    // in bytes for 32-bit pixels.
    std::vector<uint32_t> picture(320 * 240, 0x123456);
    boxed->Present({picture.data(), 320, 240, 320 * 4}, {}, 100);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(boxed->AskYesNo("t", "q"));
    EXPECT_EQ(boxed->AskOkCancel("t", "q"), TBoxAnswer::Cancel); // Tab to Cancel, Enter
    EXPECT_FALSE(boxed->AskYesNo("t", "q"));
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "rukoplay: t: q\nrukoplay: t: q\nrukoplay: t: q\n");
    // The keys went to the box: none is left for the title.
    TPlatformEvent event;
    // No event is left, showing the scripted keys were consumed by the boxes and not queued for
    // the title.
    EXPECT_FALSE(boxed->PollEvent(event));
}
