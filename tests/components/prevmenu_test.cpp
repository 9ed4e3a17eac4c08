// Preview menus: the menu file in both forms (record versions at their thresholds, damaged at
// every cut, XML flags and defaults), building, groups, the pointer and clicks, settle pictures
// that end (or cannot), keys, item states, the property row and the save record.
#include "../archive/fixtures.h"
#include "../graphics/brom_test_support.h"
#include "picture_fixture.h"

#include "archive/vrfiles.h"
#include "base/error.h"
#include "base/text.h"
#include "components/componentkind.h"
#include "components/prevmenu.h"
#include "io/fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace ruko {
namespace {

// Short local name for the fixture's one-colour-per-frame picture builder, so the tests below can
// call it unqualified.
std::vector<uint8_t> Picture(const std::vector<uint32_t>& colours, int32_t delay, int32_t w = 20,
                             int32_t h = 10)
{
    return test::ColourPicture(colours, delay, w, h);
}

// A button at x 10 and row `top` whose only picture is its rest picture "a.brm". The cache looks
// names up upper-cased, so this finds the grey "A.BRM" that SetUp stores.
TContSelButton Button(const std::string& name, int32_t top, int32_t group = 0)
{
    TContSelButton b;
    b.Name = name;
    b.Left = 10;
    b.Top = top;
    b.Group = group;
    b.Files[mfPath] = "a.brm";
    return b;
}

// Copies the text's chars one to one into bytes, so both record text and XML text can be handed to
// ReadMenuFile.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Writes the menu as a binary record of the given version and returns its bytes as a string, so
// the tests can compare it and cut it with substr.
std::string Record(const TContSelList& menu, int version)
{
    TKwBigMemoryStream s;
    WriteMenuRecord(s, menu, version);
    return std::string(s.Bytes().begin(), s.Bytes().end());
}

// Returns the text of the ERukoError that ReadMenuFile throws, converted from CP932 to UTF-8 when
// that works so it can match the UTF-8 literals, else the raw text. A read that succeeds, newer or
// not, gives "".
std::string ErrorOf(const std::string& bytes)
{
    bool newer = false;
    try {
        ReadMenuFile(Bytes(bytes), newer);
    } catch (const ERukoError& error) {
        std::string text;
        return TryCp932ToUtf8(error.what(), text) ? text : error.what();
    }
    return "";
}

// --- the file ---------------------------------------------------------------------------------

TEST(PrevMenuFile, RecordVersionsKeepTheFieldsTheyStoreAndReadTheRestAsDefaults)
{
    TContSelList menu;
    menu.Width = 320;
    menu.Height = 200;
    // Button b sets every field, including group 3 and the mask level and repeat flags that
    // records do not store. The loop checks which of them survive each version.
    TContSelButton b = Button("b", 7, 3);
    b.PrevLeft = 5;
    b.PrevTop = 6;
    b.CapMask = 200;
    b.CapMaskLevel = 9;
    b.DownOnPrevRepeat = b.DownOffPrevRepeat = true;
    // Each file slot gets its own name, "f" plus its key, so a value read into the wrong slot
    // shows up.
    for (size_t f = 0; f < MenuFileCount; ++f)
        b.Files[f] = std::string("f") + MenuFileKeys[f];
    menu.Buttons = {b, Button("c", 20)};
    // The versions cover the low thresholds one by one, plus a middle value and the top record
    // version.
    for (int version : {100, 101, 102, 103, 104, 105, 106, 150, 200}) {
        const std::string bytes = Record(menu, version);
        // Starts true so the check below proves that reading a record clears the flag.
        bool newer = true;
        const TContSelList read = ReadMenuFile(Bytes(bytes), newer);
        EXPECT_FALSE(newer);
        EXPECT_FALSE(read.Xml);
        EXPECT_EQ(read.Version, version);
        EXPECT_EQ(read.Width, 320);
        ASSERT_EQ(read.Buttons.size(), 2u);
        const TContSelButton& r = read.Buttons[0];
        EXPECT_EQ(r.Name, "b");
        EXPECT_EQ(r.Top, 7);
        EXPECT_EQ(r.PrevTop, 6);
        EXPECT_EQ(r.CapMask, 200);
        // Groups exist in records only after version 103; older versions read 0.
        EXPECT_EQ(r.Group, version > 103 ? 3 : 0) << version;
        // The record form has no mask level, repeat flags or background.
        EXPECT_EQ(r.CapMaskLevel, 128);
        EXPECT_FALSE(r.DownOnPrevRepeat || r.DownOffPrevRepeat);
        for (size_t f = 0; f < MenuFileCount; ++f)
            EXPECT_EQ(r.Files[f], version >= MenuFileSince(TMenuFile(f)) ? b.Files[f] : "")
                << version << " " << MenuFileKeys[f];
        // Re-encoding what was read at the same version must give the exact same bytes.
        EXPECT_EQ(Record(read, version), bytes);
        // Cut anywhere, the record is damaged (never half read).
        for (size_t cut = 0; cut < bytes.size(); ++cut)
            EXPECT_THROW(ReadMenuFile(Bytes(bytes.substr(0, cut)), newer), ERukoError)
                << version << " " << cut;
    }
}

TEST(PrevMenuFile, RecordsOfEmptyButtonsRead)
{
    // The smallest button records fill the file exactly: none is taken for damage.
    TContSelList menu;
    // Twenty default buttons written at the oldest version make the smallest possible record for
    // that count.
    menu.Buttons.resize(20);
    bool newer = false;
    EXPECT_EQ(ReadMenuFile(Bytes(Record(menu, 100)), newer).Buttons.size(), 20u);
}

TEST(PrevMenuFile, UnsupportedRecordsAndXmlVersions)
{
    const std::string unsupported = "RukoPreviewMenu:このバージョンのファイル形式には対応していません";
    // Version text below 100, above 200, non-numeric, or blank, each padded with 12 zero bytes,
    // gets the unsupported message, not the damaged one.
    for (const char* version : {"099", "201", "1a0", "   "})
        EXPECT_EQ(ErrorOf(std::string("RukoPrevMenu") + version + std::string(12, '\0')), unsupported)
            << version;
    // A valid version-100 header followed by bytes that cannot make a whole menu is reported as
    // damaged.
    EXPECT_EQ(ErrorOf("RukoPrevMenu100" + std::string(8, '\0') + "\xFF\xFF\xFF\x7F"),
              "ファイルが破壊されています");
    const std::string head = "<?xml version=\"1.0\" encoding=\"Shift_JIS\" ?>\r\n";
    // An XML root with no Version, with 199, or with a non-number is an invalid format.
    for (const char* root : {"<M />", "<M Version=\"199\" />", "<M Version=\"x\" />"})
        EXPECT_EQ(ErrorOf(head + root), "無効なファイル形式です") << root;
    // Text that is in neither form still throws something.
    EXPECT_NE(ErrorOf("not a menu"), "");
    bool newer = false;
    // The root's name is not checked. Version 201 reads with `newer` set, and with no attributes
    // the size defaults to 640 × 480 with no buttons.
    const TContSelList later = ReadMenuFile(Bytes(head + "<Other Version=\"201\" />"), newer);
    EXPECT_TRUE(newer);
    EXPECT_EQ(later.Width, 640);
    EXPECT_EQ(later.Height, 480);
    EXPECT_TRUE(later.Buttons.empty());
}

TEST(PrevMenuFile, XmlItemsTakeTheirAttributesAndDefaults)
{
    // The flags take "-1", "true", "TRUE" and "1" as true, and "yes" and "0" as false. The
    // unparsable Left reads 0 and the oversized Top clamps to INT32_MAX. A missing Name reads ""
    // and a missing CapMaskLevel reads 128. The <Other /> inside Button adds no button.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\" ?>\r\n"
        "<Any Version=\"200\" BGFile=\"bg.brm\" Width=\"100\" Height=\"50\"><Button>"
        "<Item CapMask=\"-1\" DownOnPrevRepeat=\"TRUE\" DownOffPrevRepeat=\"yes\" Left=\"x\" "
        "Top=\"99999999999\" Path=\"p.brm\" />"
        "<Item CapMask=\"true\" DownOnPrevRepeat=\"1\" DownOffPrevRepeat=\"0\" Name=\"n\" "
        "Group=\"-2\" CapMaskLevel=\"7\" /><Other /></Button></Any>";
    bool newer = true;
    const TContSelList menu = ReadMenuFile(Bytes(xml), newer);
    EXPECT_FALSE(newer);
    EXPECT_EQ(menu.BGFile, "bg.brm");
    EXPECT_EQ(menu.Width, 100);
    ASSERT_EQ(menu.Buttons.size(), 2u);
    const TContSelButton &a = menu.Buttons[0], &b = menu.Buttons[1];
    EXPECT_TRUE(a.CapMask && a.DownOnPrevRepeat && b.CapMask && b.DownOnPrevRepeat);
    EXPECT_FALSE(a.DownOffPrevRepeat || b.DownOffPrevRepeat);
    EXPECT_EQ(a.Left, 0);
    EXPECT_EQ(a.Top, INT32_MAX);
    EXPECT_EQ(a.Name, "");
    EXPECT_EQ(a.CapMaskLevel, 128);
    EXPECT_EQ(a.File(mfPath), "p.brm");
    EXPECT_EQ(b.Name, "n");
    EXPECT_EQ(b.Group, -2);
    EXPECT_EQ(b.CapMaskLevel, 7);
    // The writer's form reads back the same.
    const TContSelList again = ReadMenuFile(Bytes(WriteMenuXml(menu)), newer);
    EXPECT_EQ(WriteMenuXml(again), WriteMenuXml(menu));
}

// --- the component ----------------------------------------------------------------------------

constexpr uint32_t Grey = 0x808080, Light = 0xC0C0C0, Green = 0x00C000, Red = 0xFF0000;

// SetUp stores the pictures and starts a 160 × 120 list. It then points the host's file manager at
// a scratch folder, so the menu files that Make writes there are found by SetSource.
class PrevMenus : public test::TPictureListTest
{
  protected:
    test::TScratchFolder folder;
    TVrFileManager files;

    void SetUp() override
    {
        // A is the grey rest picture, IN light, DOWN green. SETTLE runs three 100 ms frames (300
        // ms). SPREV runs two (200 ms) and, like PIN, is 30 × 20.
        files_["A.BRM"] = Picture({Grey}, 100);
        files_["IN.BRM"] = Picture({Light}, 100);
        files_["DOWN.BRM"] = Picture({Green}, 100);
        files_["SETTLE.BRM"] = Picture({Red, Green, Red}, 100);
        files_["SPREV.BRM"] = Picture({Red, Green}, 100, 30, 20);
        files_["PIN.BRM"] = Picture({Light}, 100, 30, 20);
        StartList(160, 120);
        RegisterControlKinds(ComponentKinds());
        files.SetBaseFolder(folder.Path() + "/");
        host_.Files = &files;
    }

    // Make writes the menu as XML into the scratch folder, with backslashes turned to slashes for
    // the host path, but passes the name as given to SetSource. The select and end commands are
    // set so that clicks queue events, which the tests read as codes 72 and 43 with name,index
    // arguments.
    TRukoPrevMenu& Make(const std::vector<TContSelButton>& buttons, const std::string& file = "m.xml")
    {
        TContSelList menu;
        menu.Width = 160;
        menu.Height = 120;
        menu.Buttons = buttons;
        std::string host = file;
        std::replace(host.begin(), host.end(), '\\', '/');
        test::WriteHost(folder / host, WriteMenuXml(menu));
        auto* m = static_cast<TRukoPrevMenu*>(list_->CreateComponent(LT_PREVMENU));
        m->SetName("pm");
        m->OnSelect = "select";
        m->PlayEndCommand = "end";
        m->SetSource(file);
        return *m;
    }
    std::string TakeEvents() { return test::TakeEvents(*list_); }
    // Each mouse step gets its own Frame, so the list handles move, press and release in separate
    // input steps.
    void ClickAt(int32_t x, int32_t y)
    {
        list_->MouseMoveTo(x, y);
        Frame();
        list_->MouseDown(true, x, y);
        Frame();
        list_->MouseUp(x, y);
        Frame();
    }
    // One character per button, '1' where it is selected.
    std::string Selection(const TRukoPrevMenu& m)
    {
        std::string out;
        for (int32_t i = 0; i < m.Count(); ++i)
            out += m.GetSelected(i) ? '1' : '0';
        return out;
    }
};

TEST_F(PrevMenus, ButtonsAreSystemNamedChildrenInTheMenusListAndGroupsStartSelected)
{
    // The groups are 1 (A, B), −1 (T), 2 (C, D) and 0 ("none"). Only the positive groups start
    // with their first button selected, hence "100100".
    TRukoPrevMenu& m = Make({Button("A", 10, 1), Button("B", 25, 1), Button("T", 40, -1), Button("C", 55, 2),
                             Button("D", 70, 2), Button("none", 85)});
    EXPECT_EQ(m.Count(), 6);
    TParamStr names;
    m.GetProperty(PR_TEXT, names);
    EXPECT_EQ(names.GetStr(), "A\r\nB\r\nT\r\nC\r\nD\r\nnone");
    TRukoPrevImages* image = m.ButtonImage(1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Parent, &m);
    EXPECT_EQ(image->Owner, list_.get());
    // Buttons are system-named children: the image's name starts with SOH.
    EXPECT_EQ(image->Name[0], SOH);
    EXPECT_EQ(image->Source, "a.brm");
    EXPECT_TRUE(image->Repeat());
    EXPECT_EQ(Selection(m), "100100");
    // A positive group whose flags are all clear shows its first visible button selected.
    m.SetVisible(3, false);
    EXPECT_EQ(Selection(m), "100010");
    EXPECT_FALSE(m.ButtonImage(3)->Visible);
    m.SetVisible(3, true);
    EXPECT_EQ(Selection(m), "100100");
    // Name lookup is case-sensitive.
    EXPECT_EQ(m.IndexOfName("D"), 4);
    EXPECT_EQ(m.IndexOfName("d"), -1);
    // Outside the buttons: false, 0, "", nothing changes.
    EXPECT_FALSE(m.GetEnabled(6) || m.GetVisible(-1) || m.GetSelected(99));
    EXPECT_EQ(m.GetGroupIndex(6), 0);
    EXPECT_EQ(m.GetItemText(-1), "");
    m.SetEnabled(6, false);
    m.SetSelected(-1, true);
}

TEST_F(PrevMenus, RadioButtonsStayAndTogglesFlip)
{
    // With no end command, a click here posts only the select event.
    TRukoPrevMenu& m = Make({Button("A", 10, 1), Button("B", 25, 1), Button("T", 40, -1)});
    m.PlayEndCommand.clear();
    // y 30 hits B and y 45 hits T, since the pictures are 10 high. Clicking the selected radio B
    // again posts nothing. The toggle T flips and posts on every click.
    struct Case
    {
        int32_t y;
        const char* selection;
        const char* events;
    } cases[] = {
        {30, "010", "72:B,1"}, {30, "010", ""},       {45, "011", "72:T,2"},
        {45, "010", "72:T,2"}, {15, "100", "72:A,0"},
    };
    for (const Case& c : cases) {
        ClickAt(20, c.y);
        EXPECT_EQ(Selection(m), c.selection) << c.y;
        EXPECT_EQ(TakeEvents(), c.events) << c.y;
    }
    // The host keeps the name of the last button chosen.
    EXPECT_EQ(host_.SelStr, "A");
    EXPECT_EQ(m.ButtonImage(0)->Source, "a.brm");
}

TEST_F(PrevMenus, ASettlePicturePostsOnSelectAtOnceAndOnPlayEndWhenItAndItsPreviewEnded)
{
    // The button has an in-preview (pin.brm), a 300 ms settle picture and a 200 ms settle preview.
    // PrevLeft 100 puts the preview where the hit test at x 105 finds it.
    TContSelButton go = Button("go", 10);
    go.Files[mfInPrev] = "pin.brm";
    go.Files[mfSettleImage] = "settle.brm";
    go.Files[mfSettlePrev] = "sprev.brm";
    go.PrevLeft = 100;
    TRukoPrevMenu& m = Make({go});
    list_->MouseMoveTo(15, 15);
    Frame();
    ASSERT_NE(m.PreviewImage(0), nullptr);
    EXPECT_EQ(m.PreviewImage(0)->Source, "pin.brm");
    EXPECT_EQ(list_->GetActiveBase().HitTest(105, 5, 1), m.PreviewImage(0));
    EXPECT_EQ(list_->GetActiveBase().HitTest(15, 15, 1), &m);
    list_->MouseDown(true, 15, 15);
    Frame();
    list_->MouseUp(15, 15);
    Frame();
    // Busy 2 means the settle picture and its preview are both still running. The select event is
    // already queued.
    EXPECT_EQ(m.Busy, 2);
    EXPECT_EQ(TakeEvents(), "72:go,0");
    int frames = 0;
    // The loop is capped at 100 frames, so a settle that never ends fails the test instead of
    // hanging it.
    while (m.Busy > 0 && frames < 100) {
        Frame();
        ++frames;
        if (m.Busy == 1) {
            EXPECT_EQ(m.PreviewImage(0), nullptr); // the preview (200 ms) went first
        }
    }
    // At 15 ms a frame, the 300 ms settle needs about 20 frames. The 270–330 window allows a few
    // frames of slack.
    EXPECT_GE(frames * 15, 270);
    EXPECT_LE(frames * 15, 330);
    EXPECT_EQ(TakeEvents(), "43:go,0");
    EXPECT_EQ(m.ButtonImage(0)->Source, "a.brm"); // back at rest, repeating
    EXPECT_TRUE(m.ButtonImage(0)->Repeat());
}

TEST_F(PrevMenus, ASettlePictureThatCannotEndCountsAsEnded)
{
    // Each way a settle picture or preview would never end; the menu scraps itself after all.
    enum How
    {
        NoFrames,
        PreviewWithoutFrames,
        Hidden,
        Destroyed,
    };
    for (How how : {NoFrames, PreviewWithoutFrames, Hidden, Destroyed}) {
        TContSelButton go = Button("go", 10);
        // NoFrames names a file the cache lacks, and PreviewWithoutFrames has only a missing
        // preview. Hidden and Destroyed start the real settle picture, then hide or free the
        // button's image mid-settle.
        go.Files[mfSettleImage] = how == NoFrames               ? "missing.brm"
                                  : how == PreviewWithoutFrames ? ""
                                                                : "settle.brm";
        if (how == PreviewWithoutFrames) go.Files[mfSettlePrev] = "missing.brm";
        TRukoPrevMenu& m = Make({go});
        // With AutoScrapFlag, ending the settle frees the menu. Resolve returning null one Frame
        // later proves the stuck cases count as ended.
        m.AutoScrapFlag = true;
        // Kept because `m` dangles once the menu is scrapped.
        const TComponentHandle handle = m.Handle;
        ClickAt(15, 15);
        if (how == Hidden || how == Destroyed) {
            ASSERT_EQ(list_->Resolve(handle), &m);
            EXPECT_EQ(m.Busy, 1);
            if (how == Hidden) m.SetVisible(0, false);
            if (how == Destroyed) list_->FreeComponent(m.ButtonImage(0));
        }
        Frame();
        EXPECT_EQ(list_->Resolve(handle), nullptr) << how;
        // Frees a menu left by a failed case and drops its events, so the next case starts clean.
        if (TRukoObject* left = list_->Resolve(handle)) list_->FreeComponent(left);
        list_->Events().Replace({});
    }
}

TEST_F(PrevMenus, APressDuringTheSettleCutsItShort)
{
    TContSelButton go = Button("go", 10);
    go.Files[mfSettleImage] = "settle.brm";
    TRukoPrevMenu& m = Make({go, Button("other", 25)});
    ClickAt(15, 15);
    EXPECT_EQ(m.Busy, 1);
    TakeEvents();
    list_->MouseMoveTo(15, 30);
    Frame();
    // While busy, moving over another button leaves the hover where it was.
    EXPECT_EQ(m.Hover, 0); // no hover changes while busy
    list_->MouseDown(true, 15, 30);
    Frame();
    // Pressing another button ends the settle at once: it posts the end event and the hover moves.
    EXPECT_EQ(m.Busy, 0);
    EXPECT_EQ(m.Hover, 1);
    EXPECT_EQ(TakeEvents(), "43:go,0");
}

TEST_F(PrevMenus, ArrowsMoveOverTheVisibleButtonsAndEnterClicks)
{
    TRukoPrevMenu& m = Make({Button("a", 10), Button("b", 25), Button("c", 40)});
    m.SetVisible(1, false);
    // B is hidden. Right arrow (39) from the first hover goes 0, 2 and wraps to 0. Left arrow (37)
    // from no hover goes 2, 0, 2.
    const int32_t right[] = {0, 2, 0}, left[] = {2, 0, 2};
    for (int32_t want : right) {
        m.KeyRepeat({39});
        EXPECT_EQ(m.Hover, want);
    }
    m.SetHover(-1);
    for (int32_t want : left) {
        m.KeyRepeat({37});
        EXPECT_EQ(m.Hover, want);
    }
    TakeEvents();
    // Enter must be marked pressed and an input step run before KeyRepeat acts on it. C has no
    // settle picture, so select and end post together.
    list_->SetKeyPressed(13, true);
    list_->InputStep(15);
    m.KeyRepeat({13});
    EXPECT_EQ(TakeEvents(), "72:c,2 43:c,2");
}

TEST_F(PrevMenus, SettersChangeThePicturesAndPreviews)
{
    // Both buttons are in group 1, with a down picture, a disabled picture and a repeating down-on
    // preview.
    TContSelButton a = Button("a", 10, 1), b = Button("b", 25, 1);
    for (TContSelButton* x : {&a, &b}) {
        x->Files[mfDownImage] = "down.brm";
        x->Files[mfDisImage] = "in.brm";
        x->Files[mfDownOnPrev] = "pin.brm";
        x->DownOnPrevRepeat = true;
    }
    TRukoPrevMenu& m = Make({a, b});
    // A starts selected, so it shows its down picture and preview until B takes the selection.
    EXPECT_EQ(m.ButtonImage(0)->Source, "down.brm");
    ASSERT_NE(m.PreviewImage(0), nullptr);
    m.SetSelected(1, true);
    EXPECT_EQ(m.ButtonImage(0)->Source, "a.brm");
    EXPECT_EQ(m.PreviewImage(0), nullptr);
    EXPECT_EQ(m.ButtonImage(1)->Source, "down.brm");
    EXPECT_EQ(m.PreviewImage(1)->Source, "pin.brm");
    m.SetEnabled(0, false);
    EXPECT_EQ(m.ButtonImage(0)->Source, "in.brm");
    // Once disabled, the rest picture becomes the disabled one.
    EXPECT_EQ(m.RestImage(0), "in.brm");
    m.SetVisible(0, false);
    // A hidden button shows no picture at all.
    EXPECT_EQ(m.ButtonImage(0)->Source, "");
}

TEST_F(PrevMenus, NamesResolveAgainstTheMenusFolderAndEachFilmIsListedOnce)
{
    std::filesystem::create_directory(folder / "sub");
    std::vector<std::string> listed;
    // Records each film the menu asks for and reports in.brm as its only content.
    host_.FilmLister = [&listed](const std::string& film, std::vector<std::string>& names) {
        listed.push_back(film);
        names.push_back("in.brm");
    };
    TContSelButton x = Button("x", 0);
    // "..\a.brm" resolves against "sub\". "f.rmt" and "F.RMT" differ only in case and are listed
    // once. "A.brm" resolves inside "sub".
    x.Files[mfPath] = "..\\a.brm";
    x.Files[mfInImage] = "f.rmt";
    x.Files[mfOutImage] = "F.RMT";
    x.Files[mfDownImage] = "A.brm";
    TRukoPrevMenu& m = Make({x}, "sub\\m.xml");
    const std::string film = ExpandRelativePath("f.rmt", "sub\\");
    EXPECT_EQ(m.ButtonImage(0)->Source, ExpandRelativePath("..\\a.brm", "sub\\"));
    EXPECT_EQ(m.Items.Data[0].File(mfInImage), film);
    EXPECT_EQ(listed, std::vector<std::string>{film});
    EXPECT_EQ(m.Items.HeldNames.size(), 4u); // a.brm, sub\f.rmt, in.brm, sub\A.brm
    // Clearing the source releases every held name and resets the size.
    m.SetSource("");
    EXPECT_TRUE(m.Items.HeldNames.empty());
    EXPECT_EQ(m.Width, 0);
}

TEST_F(PrevMenus, ANewerXmlFileWarnsAndADamagedOneStopsTheSource)
{
    // new.xml is a version-300 file with width 50 and one item. old.xml's version 100 is below
    // what XML accepts.
    test::WriteHost(folder / "new.xml",
                    "<?xml version=\"1.0\" encoding=\"Shift_JIS\" ?>\r\n"
                    "<M Version=\"300\" Width=\"50\"><Button><Item Name=\"x\" /></Button></M>");
    test::WriteHost(folder / "old.xml",
                    "<?xml version=\"1.0\" encoding=\"Shift_JIS\" ?>\r\n<M Version=\"100\" />");
    auto* m = static_cast<TRukoPrevMenu*>(list_->CreateComponent(LT_PREVMENU));
    m->SetSource("new.xml");
    ASSERT_EQ(host_.Warnings.size(), 1u);
    EXPECT_NE(host_.Warnings[0].find(Utf8ToCp932("正常に読み込めない場合があります")), std::string::npos);
    EXPECT_EQ(m->Count(), 1);
    EXPECT_EQ(m->Width, 50);
    // The message names the file: the command that sets the source knows only its page and line.
    try {
        m->SetSource("old.xml");
        ADD_FAILURE() << "a damaged menu loaded";
    } catch (const ERukoError& e) {
        // The error text is the file's full path, then a colon and the format message.
        EXPECT_EQ(Cp932ToUtf8(e.what()), folder / "old.xml" + ":無効なファイル形式です");
    }
    // A failed load leaves the menu with no buttons.
    EXPECT_EQ(m->Count(), 0);
    // A missing file does not throw; the menu just ends up empty.
    m->SetSource("missing.xml");
    EXPECT_EQ(m->Width, 0);
}

TEST_F(PrevMenus, AnswerTheirPropertyRow)
{
    // The probe opens GetOwn and SetOwn, so every property can be checked against the table's row
    // for this kind.
    test::TProbe<TRukoPrevMenu> probe(list_.get());
    test::ExpectOwnPropertiesOfKind(probe, LT_PREVMENU);
}

TEST_F(PrevMenus, TheSaveRecordKeepsTheFlagsFromTheirVersions)
{
    TRukoPrevMenu& m = Make({Button("A", 10, 1), Button("B", 25, 1), Button("C", 40)});
    m.SetEnabled(2, false);
    m.SetVisible(0, false);
    m.SetSelected(1, true);
    m.AutoScrapFlag = true;
    test::ExpectStableRecord(*list_, m);
    TKwBigMemoryStream saved;
    m.SaveToStream(saved);
    saved.SetPosition(0);
    auto* copy = static_cast<TRukoPrevMenu*>(list_->CreateComponent(LT_PREVMENU));
    // Loads the current save as version 150 to check that the flags survive it.
    copy->LoadFromStream(saved, 150);
    EXPECT_TRUE(copy->AutoScrapFlag);
    EXPECT_EQ(copy->Count(), 3);
    EXPECT_EQ(Selection(*copy), "010");
    EXPECT_FALSE(copy->GetEnabled(2));
    EXPECT_FALSE(copy->GetVisible(0));

    // Older records: the flag arrays each version has (short arrays set the first buttons).
    struct Case
    {
        int32_t version;
        const char* enabled;
    } cases[] = {{126, "111"}, {127, "011"}, {131, "011"}, {135, "011"}};
    for (const Case& c : cases) {
        TKwBigMemoryStream s;
        // The control part, then the menu's source, three flags and five strings, laid out as a
        // record of that version.
        test::WriteControlPart(s, c.version, "old");
        WriteStr(s, "m.xml");
        for (int i = 0; i < 3; ++i)
            WriteBool(s, false);
        for (int i = 0; i < 5; ++i)
            WriteStr(s, "");
        // Each flag array that exists from its version on is written as count 1 with one zero
        // byte, so only the first button's flag clears. Cases 131 and 135 sit just below the next
        // thresholds.
        for (int32_t since : {127, 132, 136})
            if (c.version >= since) {
                WriteInt(s, 1);
                WriteByte(s, 0);
            }
        const std::vector<uint8_t> bytes = s.Bytes();
        s.SetPosition(0);
        auto* old = static_cast<TRukoPrevMenu*>(list_->CreateComponent(LT_PREVMENU));
        old->LoadFromStream(s, c.version);
        // Reading must consume the record exactly, no more and no less.
        EXPECT_EQ(s.GetPosition(), s.GetSize()) << c.version;
        std::string enabled;
        for (int32_t i = 0; i < 3; ++i)
            enabled += old->GetEnabled(i) ? '1' : '0';
        EXPECT_EQ(enabled, c.enabled) << c.version;
        EXPECT_EQ(old->GetVisible(0), c.version < 132) << c.version;
        // Every shorter prefix must throw. Each broken copy is freed so the list does not keep it.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            TKwBigMemoryStream part(std::vector<uint8_t>(bytes.begin(), bytes.begin() + ptrdiff_t(cut)));
            auto* broken = static_cast<TRukoPrevMenu*>(list_->CreateComponent(LT_PREVMENU));
            EXPECT_THROW(broken->LoadFromStream(part, c.version), ERukoError) << c.version << " " << cut;
            list_->FreeComponent(broken);
        }
    }
}

} // namespace
} // namespace ruko
