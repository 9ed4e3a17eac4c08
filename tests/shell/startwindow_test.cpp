/*
 * Tests the start window by feeding it made-up platform events and then reading its Choice and
 * Selected, and also tests the free functions TitleFolderOf, InstalledDemoFolder and
 * RunStartWindow. Small helpers build key and mouse events and lists of fake recent titles. Click
 * aims at rectangles the window reports itself (RowRect, ButtonRect), so the tests follow its
 * layout rather than fixed coordinates. Each window is built from its titles, one found flag per
 * title, whether a demo exists, and one more flag. The filesystem tests work in a scratch tree
 * under the temp directory, named by the process id, and remove it at the start and the end.
 */
#include "shell/startwindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "graphics/dibsfc.h"
#include "words/fontpixels.h"

using namespace ruko;

namespace {

// Key values as the window receives them in TPlatformEvent::Key; letter keys are sent as their
// upper-case characters, such as 'C' and 'D'.
constexpr int VkTab = 0x09, VkReturn = 0x0D, VkShift = 0x10, VkEscape = 0x1B, VkSpace = 0x20, VkEnd = 0x23,
              VkHome = 0x24, VkUp = 0x26, VkDown = 0x28;

// Only Kind and Key are set; every other field keeps TPlatformEvent's default. The key table sends
// presses only and never a KeyDown/KeyUp pair.
TPlatformEvent Key(int key, TEventKind kind = TEventKind::KeyDown)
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

// Builds count distinct titles. For example, Titles(2) gives {"Title 0", "/titles/t0", 1000} and
// {"Title 1", "/titles/t1", 1001}, and Titles(0) gives an empty list. The folders do not exist on
// disk.
std::vector<TRecentTitle> Titles(int count)
{
    std::vector<TRecentTitle> titles;
    for (int i = 0; i < count; ++i)
        titles.push_back({"Title " + std::to_string(i), "/titles/t" + std::to_string(i), 1000 + i});
    return titles;
}

// Presses and releases at the integer centre of r. For Left 10 and Right 21 that is x = 15.
// Because both events land on the same point, the row or button sees a press that is released over
// itself.
void Click(TStartWindow& form, const TRect& r)
{
    const int x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2;
    form.HandleEvent(Mouse(TEventKind::MouseDown, x, y));
    form.HandleEvent(Mouse(TEventKind::MouseUp, x, y));
}

// One row of the key table: how many titles to build, whether a demo exists, the keys to press in
// order, and the expected Choice and Selected afterwards.
struct TKeyCase
{
    const char* what;
    int titles;
    bool demo;
    std::vector<int> keys;
    TStartChoice choice;
    int selected;
};

} // namespace

TEST(StartWindow, KeysChooseAsTheirLabelsSay)
{
    // Selected starts at 0 when there are titles and at -1 when there are none, which is why every
    // no-title row expects -1. "End, Up" on five titles goes to 4 and then to 3 without Enter, so
    // no choice is made. In the Shift+Tab row, Shift is sent as a lone KeyDown with no KeyUp, and
    // the Tab that follows must still count as a backward Tab.
    const TKeyCase cases[] = {
        {"Enter plays the latest title", 3, false, {VkReturn}, TStartChoice::Play, 0},
        {"Down, Down, Enter plays the third", 3, false, {VkDown, VkDown, VkReturn}, TStartChoice::Play, 2},
        {"Down stops at the last", 2, false, {VkDown, VkDown, VkDown, VkReturn}, TStartChoice::Play, 1},
        {"End, Up, Home", 5, false, {VkEnd, VkUp}, TStartChoice::None, 3},
        {"Home", 5, false, {VkEnd, VkHome, VkReturn}, TStartChoice::Play, 0},
        {"with no titles Enter opens the chooser", 0, true, {VkReturn}, TStartChoice::Choose, -1},
        {"C opens the chooser", 2, false, {'C'}, TStartChoice::Choose, 0},
        {"D plays the demo", 2, true, {'D'}, TStartChoice::Demo, 0},
        {"D without a demo does nothing", 2, false, {'D'}, TStartChoice::None, 0},
        {"P without titles does nothing", 0, true, {'P'}, TStartChoice::None, -1},
        {"Esc quits", 2, true, {VkEscape}, TStartChoice::Quit, 0},
        {"Q quits", 0, false, {'Q'}, TStartChoice::Quit, -1},
        // Tab order: list, chooser, demo, play, quit.
        {"Tab to the chooser", 2, true, {VkTab, VkReturn}, TStartChoice::Choose, 0},
        {"Tab twice to the demo", 2, true, {VkTab, VkTab, VkSpace}, TStartChoice::Demo, 0},
        {"Tab three times to play", 2, true, {VkTab, VkTab, VkTab, VkReturn}, TStartChoice::Play, 0},
        {"Shift+Tab from the list to quit", 2, true, {VkShift, VkTab, VkReturn}, TStartChoice::Quit, 0},
        {"Tab skips what is not shown", 0, false, {VkTab, VkReturn}, TStartChoice::Quit, -1},
        {"Space on the list does not play", 2, false, {VkSpace}, TStartChoice::None, 0},
    };
    // Each case gets a new window, so no focus or selection carries over from the case before;
    // every title is marked as found.
    for (const TKeyCase& c : cases) {
        TStartWindow form(Titles(c.titles), std::vector<bool>(c.titles, true), c.demo, false);
        for (int key : c.keys)
            form.HandleEvent(Key(key));
        EXPECT_EQ(form.Choice(), c.choice) << c.what;
        EXPECT_EQ(form.Selected(), c.selected) << c.what;
    }
}

TEST(StartWindow, AClickSelectsAndASecondClickOnTheSelectedTitlePlaysIt)
{
    // The first click on row 2 only moves the selection. Only a click on the title that is already
    // selected plays it.
    TStartWindow form(Titles(3), {true, true, true}, true, true);
    Click(form, form.RowRect(2));
    EXPECT_EQ(form.Selected(), 2);
    EXPECT_EQ(form.Choice(), TStartChoice::None);
    Click(form, form.RowRect(2));
    EXPECT_EQ(form.Choice(), TStartChoice::Play);
    EXPECT_EQ(form.Selected(), 2);

    // Rows past the end of the list and the space between them answer nothing.
    TStartWindow few(Titles(1), {true}, false, false);
    // On a one-title list, row 3 lies inside the list's area but holds no title, so the click
    // changes neither the selection nor the choice.
    Click(few, few.RowRect(3));
    EXPECT_EQ(few.Selected(), 0);
    EXPECT_EQ(few.Choice(), TStartChoice::None);
}

TEST(StartWindow, AButtonAnswersWhenReleasedOverIt)
{
    for (TStartChoice button :
         {TStartChoice::Choose, TStartChoice::Demo, TStartChoice::Play, TStartChoice::Quit}) {
        // Two titles and a demo, so all four buttons are shown; the ASSERT stops the test if any
        // of them has no rectangle. The press is inside the button, and the release is 40 pixels
        // past its right edge.
        TStartWindow form(Titles(2), {true, true}, true, false);
        const TRect r = form.ButtonRect(button);
        ASSERT_FALSE(r.IsEmpty());
        form.HandleEvent(Mouse(TEventKind::MouseDown, r.Left + 2, r.Top + 2));
        form.HandleEvent(Mouse(TEventKind::MouseMove, r.Right + 40, r.Top + 2));
        form.HandleEvent(Mouse(TEventKind::MouseUp, r.Right + 40, r.Top + 2));
        EXPECT_EQ(form.Choice(), TStartChoice::None) << "released away";
        Click(form, r);
        EXPECT_EQ(form.Choice(), button);
    }
    // Buttons for what is not there are not shown.
    TStartWindow bare(Titles(0), {}, false, false);
    // With no titles and no demo, the Demo and Play buttons have empty rectangles.
    EXPECT_TRUE(bare.ButtonRect(TStartChoice::Demo).IsEmpty());
    EXPECT_TRUE(bare.ButtonRect(TStartChoice::Play).IsEmpty());
}

TEST(StartWindow, ClosingTheWindowQuitsAndAClearedChoiceListensAgain)
{
    TStartWindow form(Titles(2), {true, true}, false, false);
    TPlatformEvent quit;
    quit.Kind = TEventKind::Quit;
    // A Quit event answers at once. After that, Down is ignored until ClearChoice, which lets the
    // same window take keys again; then Down and Enter play title 1.
    form.HandleEvent(quit);
    EXPECT_EQ(form.Choice(), TStartChoice::Quit);
    form.HandleEvent(Key(VkDown)); // ignored once answered
    EXPECT_EQ(form.Selected(), 0);
    form.ClearChoice();
    form.HandleEvent(Key(VkDown));
    form.HandleEvent(Key(VkReturn));
    EXPECT_EQ(form.Choice(), TStartChoice::Play);
    EXPECT_EQ(form.Selected(), 1);
}

TEST(StartWindow, TheListScrollsToKeepTheSelectionShown)
{
    // Four more titles than fit, so selecting the last one has to scroll. After End, the bottom
    // row shown (VisibleRows - 1) holds the last title, which is already selected, so a single
    // click plays it.
    const int count = TStartWindow::VisibleRows + 4;
    TStartWindow form(Titles(count), std::vector<bool>(count, true), false, false);
    form.HandleEvent(Key(VkEnd));
    EXPECT_EQ(form.Selected(), count - 1);
    // The last title is in the last row shown: a click there plays it at the second click.
    Click(form, form.RowRect(TStartWindow::VisibleRows - 1));
    EXPECT_EQ(form.Choice(), TStartChoice::Play);
    EXPECT_EQ(form.Selected(), count - 1);
}

TEST(StartWindow, PaintsEveryStateWithoutLeavingTheSurface)
{
    TFontPixelManager glyphs(nullptr);
    // A surface exactly the window's size, reused for every state.
    TDIBX surface(TStartWindow::Width, TStartWindow::Height, 32);
    const auto when = [](int64_t seconds) {
        return seconds ? std::string("2026-12-14 07:00") : std::string();
    };
    std::vector<TRecentTitle> titles = Titles(TStartWindow::VisibleRows + 2);
    titles[0].Name = std::string(300, 'W') + " & more";
    titles[1].Folder = "/" + std::string(400, 'f');
    titles[2].Name = "";
    for (bool japanese : {false, true})
        for (size_t count : {size_t(0), size_t(1), titles.size()}) {
            std::vector<TRecentTitle> shown(titles.begin(), titles.begin() + static_cast<ptrdiff_t>(count));
            std::vector<bool> found(count, true);
            if (count > 1) found[1] = false;
            // Covers both settings of the last flag, with zero, one and all titles. One title
            // comes with no demo; with more titles, the second is marked not found. The list
            // includes an overlong name, an overlong folder and an empty name, and `when` gives
            // empty text for zero seconds.
            TStartWindow form(shown, found, count != 1, japanese);
            form.Paint(surface, glyphs, when);
            // The list's background is white inside its frame; the window's face around it.
            EXPECT_EQ(surface.GetPixel(TStartWindow::Width - 4, TStartWindow::Height - 4), 0xD4D0C8u);
        }
}

TEST(StartWindow, TitleFolderOfFindsTitlesAndTheirGameDat)
{
    namespace fs = std::filesystem;
    // The process id keeps parallel test runs apart, and the first remove_all clears anything left
    // by an earlier run. The expected paths are built from the canonical root, so a symbolic link
    // in the temp path does not break the comparisons.
    const fs::path root = fs::temp_directory_path() / ("startwindow_test_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "loose");
    fs::create_directories(root / "packed");
    fs::create_directories(root / "empty");
    std::ofstream(root / "loose" / "INSTALL.DAT") << "x";
    std::ofstream(root / "packed" / "game.dat") << "x";
    std::ofstream(root / "empty" / "other.dat") << "x";
    const std::string r = fs::canonical(root).string();
    // A folder counts as a title when it holds INSTALL.DAT or game.dat; a trailing slash is
    // dropped, and naming game.dat itself gives its folder. other.dat does not count, and a folder
    // that does not exist gives an empty string.
    EXPECT_EQ(TitleFolderOf(r + "/loose"), r + "/loose");
    EXPECT_EQ(TitleFolderOf(r + "/loose/"), r + "/loose");
    EXPECT_EQ(TitleFolderOf(r + "/packed"), r + "/packed");
    EXPECT_EQ(TitleFolderOf(r + "/packed/game.dat"), r + "/packed");
    EXPECT_EQ(TitleFolderOf(r + "/empty"), "");
    EXPECT_EQ(TitleFolderOf(r + "/empty/other.dat"), "");
    EXPECT_EQ(TitleFolderOf(r + "/missing"), "");

    // The demo beside an installed player's bin/ folder.
    fs::create_directories(root / "prefix" / "bin");
    // From bin/, the answer is ../share/rukoplayer/demo, but only once install.dat is present
    // (written in lower case here, unlike INSTALL.DAT above). A missing folder and an empty folder
    // both give an empty string.
    EXPECT_EQ(InstalledDemoFolder(r + "/prefix/bin/"), "");
    fs::create_directories(root / "prefix" / "share" / "rukoplayer" / "demo");
    EXPECT_EQ(InstalledDemoFolder(r + "/prefix/bin/"), "");
    std::ofstream(root / "prefix" / "share" / "rukoplayer" / "demo" / "install.dat") << "x";
    EXPECT_EQ(InstalledDemoFolder(r + "/prefix/bin/"), r + "/prefix/share/rukoplayer/demo");
    fs::remove_all(root);
}

TEST(StartWindow, HeadlessRunsAnswerFromTheScriptAndCloseWhenItEnds)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("startwindow_run_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "title");
    fs::create_directories(root / "notitle");
    std::ofstream(root / "title" / "install.dat") << "x";
    const std::string title = fs::canonical(root / "title").string();
    const std::string notitle = fs::canonical(root / "notitle").string();
    struct TCase
    {
        const char* what;
        std::string script;
        std::vector<TRecentTitle> titles;
        std::optional<std::string> folder;
    };
    // Each "choose" line queues the chooser's next answer, and each keydown 67 ('C') opens the
    // chooser once. So in the fifth case, the folder without a title brings up a box, "answer ok"
    // closes it, and the second 'C' takes the folder with a title. With no script left, the window
    // is closed and the result is nullopt.
    const TCase cases[] = {
        {"no input: closed", "", Titles(2), std::nullopt},
        {"Enter on a recent title", "0 keydown 13\n", {{"t", title, 1}}, title},
        {"a recent title gone: a box, then closed", "0 keydown 13\n", {{"t", notitle, 1}}, std::nullopt},
        {"the chooser", "0 choose " + title + "\n0 keydown 67\n", {}, title},
        {"the chooser cancelled, then Esc",
         "0 choose cancel\n0 keydown 67\n50 keydown 27\n",
         {},
         std::nullopt},
        {"a folder without a title, then one with",
         "0 choose " + notitle + "\n0 choose " + title + "\n0 keydown 67\n50 answer ok\n100 keydown 67\n",
         {},
         title},
        {"the demo", "0 keydown 68\n", {}, "/demo"},
    };
    for (const TCase& c : cases) {
        // The demo case expects "/demo" back exactly as given, even though that folder does not
        // exist on disk. FilesOk is expected to be true in every case.
        std::unique_ptr<TPlatform> platform = CreateHeadlessPlatform(ParseInputScript(c.script));
        TStartRun run;
        run.Titles = c.titles;
        run.DemoFolder = "/demo";
        TStartResult result = RunStartWindow(*platform, run);
        EXPECT_EQ(result.Folder, c.folder) << c.what;
        EXPECT_TRUE(result.FilesOk) << c.what;
    }
    fs::remove_all(root);
}
