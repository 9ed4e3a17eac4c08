/*
 * Checks how project settings are stored and how a project starts and stops. Encode and Decode
 * round-trip TProjectSetting through a memory stream, with Decode also requiring that every byte
 * is consumed; a hand-built version 103 file and a table over versions show which fields each
 * version reads and which defaults the rest get. The fixture installs an in-memory archive as
 * FileManager and a TProjectHost whose callbacks append to a log, so TProject::Create and Destroy
 * are judged by the order of log lines and by the global TerminateRequested. Further tests cover
 * damaged and oversized files, a missing project or start page, the folder-to-disc table, disc
 * prompts and globals in ParamMan.
 */
#include "allocation_watch.h"
#include "archive/vrfiles.h"
#include "base/error.h"
#include "base/globals.h"
#include "base/processobject.h"
#include "base/text.h"
#include "engine/project.h"
#include "graphics/wipe.h"
#include "params/paramcollection.h"

#include <gtest/gtest.h>

namespace ruko {
namespace {

std::vector<uint8_t> Encode(const TProjectSetting& setting)
{
    TKwBigMemoryStream s;
    setting.SaveToStream(s);
    return s.TakeBytes();
}

TProjectSetting Decode(std::vector<uint8_t> bytes)
{
    TKwBigMemoryStream s(std::move(bytes));
    TProjectSetting setting;
    setting.LoadFromStream(s);
    // Nothing may be left over: a reader that takes fewer fields than the writer wrote for the
    // same version fails here.
    EXPECT_EQ(s.Remaining(), 0);
    return setting;
}

// Every field that some versions lack gets a non-default value, so a field that is not read shows
// up as its default.
TProjectSetting Sample(uint32_t version)
{
    TProjectSetting setting;
    setting.Version = version;
    setting.Title = "Sample";
    setting.ScreenWidth = 800;
    setting.ScreenHeight = 600;
    setting.StartPage = "start.rsb";
    setting.ExitPage = "exit.rsb";
    setting.SaveStatus = true;
    setting.MediaExtensions = ".ogg";
    setting.PauseWhenInactive = true;
    setting.ShowToolbar = false;
    // Integer, float, flag and string variables, plus odd, which the ParamMan test expects Create
    // not to declare.
    setting.Variables = {{1, "count", 7, 0, false, ""},
                         {2, "ratio", 0, 0.5L, false, ""},
                         {3, "seen", 0, 0, true, ""},
                         {4, "name", 0, 0, false, "x"},
                         {9, "odd", 0, 0, false, ""}};
    setting.FolderDisks.Add("movie", 2);
    return setting;
}

std::vector<uint8_t> U32(uint32_t v)
{
    // Little-endian, as the stream reads it: 103 gives {103, 0, 0, 0}.
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

TEST(ProjectSettingTest, AVersion103FileHasNoLaterFields)
{
    // Written by hand: version, title, sizes, start page, registry key, ident code, prompts,
    // no variables, no folder table.
    std::vector<uint8_t> bytes;
    auto add = [&](std::vector<uint8_t> part) { bytes.insert(bytes.end(), part.begin(), part.end()); };
    // A string is its byte length as a U32 followed by the bytes, with no terminator.
    auto str = [&](const std::string& text) {
        add(U32(static_cast<uint32_t>(text.size())));
        bytes.insert(bytes.end(), text.begin(), text.end());
    };
    add(U32(103));
    str("Old");
    add(U32(640));
    add(U32(480));
    add(U32(0));
    add(U32(0));
    str("start.rsb");
    str("Software\\Old");
    add(U32(42));
    str("");
    str("");
    add(U32(0));
    add(U32(0));
    TProjectSetting setting = Decode(bytes);
    EXPECT_EQ(setting.Title, "Old");
    EXPECT_EQ(setting.IdentCode, 42);
    // Fields newer than 103 take their defaults: no exit page, no status saving, the built-in
    // media list and a visible toolbar.
    EXPECT_EQ(setting.ExitPage, "");
    EXPECT_FALSE(setting.SaveStatus);
    EXPECT_EQ(setting.MediaExtensions, ".wav.wma.ogg.mid");
    EXPECT_TRUE(setting.ShowToolbar);
}

TEST(ProjectSettingTest, EachVersionReadsExactlyTheFieldsItHas)
{
    struct Case
    {
        uint32_t version;
        // Each flag says whether that version reads the field; ShowToolbar is stored false, so
        // reading it gives false, while the default is true.
        bool exitPage, saveStatus, media, pause, toolbarFromFile;
    };
    const Case cases[] = {
        {103, false, false, false, false, false}, {104, false, true, false, false, false},
        {109, false, true, true, false, false},   {110, true, true, true, false, false},
        {113, true, true, true, true, false},     {115, true, true, true, true, false},
        {116, true, true, true, true, true},      {117, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        TProjectSetting setting = Decode(Encode(Sample(c.version)));
        EXPECT_EQ(setting.ExitPage, c.exitPage ? "exit.rsb" : "");
        EXPECT_EQ(setting.SaveStatus, c.saveStatus);
        EXPECT_EQ(setting.MediaExtensions, c.media ? ".ogg" : ".wav.wma.ogg.mid");
        EXPECT_EQ(setting.PauseWhenInactive, c.pause);
        EXPECT_EQ(setting.ShowToolbar, !c.toolbarFromFile);
        // Variables and the folder table come back at every version, 103 included.
        EXPECT_EQ(setting.Variables, Sample(c.version).Variables);
        EXPECT_EQ(setting.FolderDisks.DiskOf("movie\\op.mpg"), 2);
    }
}

TEST(ProjectSettingTest, UnsupportedOrDamagedFilesRaiseClearErrors)
{
    // Returns the error text converted from CP932, or "accepted" when decoding succeeds.
    auto message = [](std::vector<uint8_t> bytes) {
        try {
            Decode(std::move(bytes));
        } catch (const ERukoError& error) {
            return Cp932ToUtf8(error.what());
        }
        return std::string("accepted");
    };
    EXPECT_EQ(message(Encode(Sample(118))), "このバージョンには対応していません");
    std::vector<uint8_t> truncated = Encode(Sample(117));
    // Dropping three bytes must read as a damaged file, not as an older format.
    truncated.resize(truncated.size() - 3);
    EXPECT_EQ(message(truncated), "ruko.rpb:ファイルが破壊されています");
    // A declaration count the bytes allow, over bytes that are no declarations.
    TProjectSetting bare = Sample(117);
    bare.Variables.clear();
    bare.FolderDisks = TFolderDiskList();
    std::vector<uint8_t> counted = Encode(bare);
    // The last eight bytes become a count of 100000 and one of 0x7FFFFFFF, followed by 500000 zero
    // bytes, five per declared entry.
    counted.resize(counted.size() - 8);
    for (uint32_t v : {100000u, 0x7FFFFFFFu})
        for (uint8_t byte : U32(v))
            counted.push_back(byte);
    counted.resize(counted.size() + 5 * 100000);
    {
        TKwBigMemoryStream s(counted);
        TProjectSetting setting;
        test::TAllocationWatch watch;
        EXPECT_THROW(setting.LoadFromStream(s), ERukoError);
        // A total allocation below the input size means the reader grows with the data instead of
        // reserving from the count.
        EXPECT_LT(watch.Total(), counted.size());
    }
    std::vector<uint8_t> hugeTitle = Encode(Sample(117));
    // Bytes 4 to 7 are the title length; setting the low three to 0xFF turns the length 6 into
    // 0x00FFFFFF, 16777215, far past the end.
    hugeTitle[4] = hugeTitle[5] = hugeTitle[6] = 0xFF;
    EXPECT_EQ(message(hugeTitle), "ruko.rpb:ファイルが破壊されています");

    struct Size
    {
        int32_t width, height;
        bool accepted;
    };
    // Each side must be 1 to 4096: 0, 4097, 8192 and a negative width are refused.
    for (Size size : {Size{1, 1, true}, Size{4096, 4096, true}, Size{0, 480, false}, Size{640, 4097, false},
                      Size{8192, 480, false}, Size{-640, 480, false}}) {
        TProjectSetting setting = Sample(117);
        setting.ScreenWidth = size.width;
        setting.ScreenHeight = size.height;
        EXPECT_EQ(message(Encode(setting)) == "accepted", size.accepted) << size.width << "x" << size.height;
    }
    // The refusal names the size and the limit.
    TProjectSetting wide = Sample(117);
    wide.ScreenWidth = 5000;
    EXPECT_EQ(message(Encode(wide)), "ruko.rpb:画面サイズ5000×600は扱えません（最大4096×4096）");
}

class ProjectTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // One archive with an empty name receives every file AddFile makes; TearDown resets the
        // manager so tests share no files.
        files.Create().AddArchive("");
        // Global flag the project sets when it stops; cleared so each test sees only its own.
        TerminateRequested = false;
        host.StartPage = [this](const std::string& page) { log.push_back("start " + page); };
        host.RunExitPage = [this](const std::string& page) {
            // Logs whether termination was already requested when the exit page runs, so tests can
            // check the order of the two.
            log.push_back("exit " + page + (TerminateRequested ? " stopped" : " running"));
        };
        host.SaveStatus = [this] { log.push_back("save"); };
        host.DeclareGlobal = [this](const TGlobalVarDecl& decl) { log.push_back("declare " + decl.Name); };
        host.ShowWarning = [this](const std::string& text, const std::string&) {
            log.push_back("warn " + Cp932ToUtf8(text));
        };
    }
    void TearDown() override { files.Reset(); }

    TProcessObject<TVrFileManager> files{FileManager};

    void AddFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // Adds to the fixture's single archive, where the project looks for ruko.rpb and its
        // pages.
        TVrFile& file = FileManager->Archive(0).AddMemoryFile(name);
        file.Data->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    }

    TProjectHost host;
    std::vector<std::string> log;
};

TEST_F(ProjectTest, CreateDeclaresVariablesAndStartsTheStartPage)
{
    TProjectSetting setting = Sample(117);
    // Only count and ratio stay, so two declarations come before the start.
    setting.Variables.resize(2);
    AddFile("ruko.rpb", Encode(setting));
    AddFile("start.rsb", {1});
    TProject project(host);
    project.Create();
    EXPECT_FALSE(TerminateRequested);
    EXPECT_EQ(project.Title, "Sample");
    EXPECT_EQ(project.ScreenWidth, 800);
    // The zoom-in transition now zooms into the screen's centre.
    int32_t centreX = 0, centreY = 0;
    // The zoom-in default centre follows the screen: 800 / 2 and 600 / 2 give 400 and 300.
    GetWipeDefaults(WipeTypeByName("TWipeZoomin"), centreX, centreY);
    EXPECT_EQ(centreX, 400);
    EXPECT_EQ(centreY, 300);
    EXPECT_EQ(log, (std::vector<std::string>{"declare count", "declare ratio", "start start.rsb"}));
    log.clear();
    // A second Destroy must add nothing: the exit page runs and the status is saved once, before
    // TerminateRequested is set.
    project.Destroy();
    project.Destroy();
    EXPECT_EQ(log, (std::vector<std::string>{"exit exit.rsb running", "save"}));
    EXPECT_TRUE(TerminateRequested);
}

TEST_F(ProjectTest, MissingProjectRaisesAndDestroyDoesNothing)
{
    for (bool empty : {false, true}) {
        // A missing and an empty ruko.rpb must fail the same way.
        if (empty) AddFile("ruko.rpb", {});
        TProject project(host);
        try {
            project.Create();
            FAIL() << "no error";
        } catch (const ERukoError& error) {
            // Named by where it was looked for.
            const std::string message = Cp932ToUtf8(error.what());
            const std::string tail = "ruko.rpb:ファイルがありません\r\nプロジェクトがありません";
            EXPECT_TRUE(message.size() >= tail.size() &&
                        message.compare(message.size() - tail.size(), tail.size(), tail) == 0)
                << message;
        }
        // Even a failed Create requests termination, and Destroy after it must neither run the
        // exit page nor save.
        EXPECT_TRUE(TerminateRequested);
        project.Destroy();
        EXPECT_TRUE(log.empty());
    }
}

TEST_F(ProjectTest, MissingStartPageWarnsNamingTheProjectAndStops)
{
    // A page the title lacks, and none at all (what a damaged project gives).
    for (const char* page : {"start.rsb", ""}) {
        SCOPED_TRACE(page);
        // Version 103 settings carry no exit page and no status saving, so Destroy stays silent.
        TProjectSetting setting = Sample(103);
        setting.StartPage = page;
        FileManager->Archive(0).Remove("ruko.rpb");
        AddFile("ruko.rpb", Encode(setting));
        log.clear();
        TProject project(host);
        project.Create();
        EXPECT_TRUE(TerminateRequested);
        // Create warns instead of throwing, naming the project file and the StartPage value, empty
        // or not.
        EXPECT_EQ(log.back(), "warn スタートページがありません\r\nruko.rpb: StartPage=" + std::string(page));
        log.clear();
        project.Destroy(); // version 103 never saves the status
        EXPECT_TRUE(log.empty());
    }
}

TEST_F(ProjectTest, OriginalProjectSuppliesTheFolderToDiscTable)
{
    AddFile("ruko.rpb", Encode(Sample(117)));
    TProjectSetting original = Sample(117);
    // The original project's table replaces the title's own, so bgm maps to disc 3 and movie falls
    // back to 0.
    original.FolderDisks.Clear();
    original.FolderDisks.Add("bgm", 3);
    AddFile("/original_ruko.rpb", Encode(original));
    AddFile("start.rsb", {1});
    TProject project(host);
    project.Create();
    EXPECT_EQ(project.FolderDisks.DiskOf("bgm\\a.ogg"), 3);
    EXPECT_EQ(project.FolderDisks.DiskOf("movie\\a.mpg"), 0);
}

TEST_F(ProjectTest, MediaFilesOnADiscNeverPrompt)
{
    // Version 108 comes before the stored media list, so the built-in list with .wav applies.
    AddFile("ruko.rpb", Encode(Sample(108)));
    AddFile("start.rsb", {1});
    int prompts = 0;
    FileManager->SetHost({[&](const std::string&, const std::string&) {
                              ++prompts;
                              return TPromptAnswer::Abort;
                          },
                          nullptr, nullptr});
    TProject project(host);
    project.Create();
    EXPECT_TRUE(project.EnsureFileAvailable("start.rsb"));
    EXPECT_FALSE(project.EnsureFileAvailable(""));
    // A media file under a disc folder is not asked for, even in upper case.
    EXPECT_FALSE(project.EnsureFileAvailable("movie\\voice.WAV"));
    EXPECT_EQ(prompts, 0);
    // A non-media file on disc 2 prompts once, and the Abort answer gives false.
    EXPECT_FALSE(project.EnsureFileAvailable("movie\\op.mpg"));
    EXPECT_EQ(prompts, 1);
    // A folder without a disc prompts nothing.
    EXPECT_FALSE(project.EnsureFileAvailable("other\\op.mpg"));
    EXPECT_EQ(prompts, 1);
}

TEST_F(ProjectTest, GlobalsGoToTheVariableStoreAndRestoredValuesWin)
{
    TProcessObject<TParamCollection> store{ParamMan};
    store.Create().AddVariable(ptInt, "count").Value->SetInt(42); // as restored from the status
    // Without a DeclareGlobal callback, globals go to ParamMan.
    host.DeclareGlobal = nullptr;
    AddFile("ruko.rpb", Encode(Sample(117)));
    AddFile("start.rsb", {1});
    TProject project(host);
    project.Create();
    // A declaration must not overwrite a value already in the store.
    EXPECT_EQ(ParamMan->Find("count")->Value->GetInt(), 42);
    // Lookup ignores case: ratio is found as RATIO.
    EXPECT_EQ(ParamMan->Find("RATIO")->Value->GetFloat(), 0.5L);
    EXPECT_TRUE(ParamMan->Find("seen")->Value->GetFlag());
    EXPECT_EQ(ParamMan->Find("name")->Value->GetStr(), "x");
    EXPECT_EQ(ParamMan->Find("name")->Persistent, 1);
    EXPECT_EQ(ParamMan->Find("odd"), nullptr); // a type without a value declares nothing
}

} // namespace
} // namespace ruko
