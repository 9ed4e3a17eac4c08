/*
 * Tests game options: clamping the sound delay, reading keys and font aliases from a parsed ini,
 * naming the run mutex after a title folder, and the exit question with its language taken from
 * locale variables. It also tests reading and writing game.ini together with a per-user file. The
 * GameIniTest fixture creates the title folder before each test. It points XDG_CONFIG_HOME at a
 * temporary folder for the test's lifetime, so per-user files land there. Writes report the paths
 * they wrote through an output vector, letting tests check which file got the settings.
 */
#include "shell/options.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/fileio.h"
#include "base/inifile.h"
#include "base/text.h"
#include "platform/hostenv.h"
#include "scopedenv.h"

using namespace ruko;

// Values round down to a multiple of 100 and clamp to 100..500, so 250 gives 200, 199 gives 100
// and 900 gives 500. Zero, negatives and INT32_MIN all give 100, and INT32_MAX gives 500.
TEST(GameOptions, DelayTimeIsRoundedDownToHundredsAndClamped)
{
    const struct
    {
        int in, out;
    } cases[] = {{250, 200}, {50, 100}, {900, 500},  {500, 500},       {100, 100},
                 {199, 100}, {0, 100},  {-250, 100}, {INT32_MAX, 500}, {INT32_MIN, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(ClampDelayTime(c.in), c.out) << c.in;
}

// The five keys are DirectSound, DelayTime and SoundFont in [Sound], UseWMP in [Video] and
// DefaultOnly in [Font]. DelayTime goes through the same clamp, so 250 is read as 200. In the
// garbled text the section headers are broken and the values unparseable, so every option keeps
// its TGameOptions default.
TEST(GameOptions, ReadsTheFiveKeysAndKeepsDefaultsForGarbage)
{
    TIniFile ini;
    ini.Parse("[Sound]\nDirectSound=0\nDelayTime=250\nSoundFont=sf\\gm.sf2\n[Video]\nUseWMP=1\n[Font]"
              "\nDefaultOnly=1\n");
    TGameOptions options;
    ReadGameOptions(ini, options);
    EXPECT_FALSE(options.UseDirectSound);
    EXPECT_EQ(options.SoundDelayTime, 200);
    // SoundFont is kept exactly as written, backslash included, in the ini's CP932 bytes.
    EXPECT_EQ(options.SoundFontCp932, "sf\\gm.sf2");
    EXPECT_TRUE(options.UseWMP);
    EXPECT_TRUE(options.FontDefaultOnly);

    TIniFile garbled;
    garbled.Parse("\x81\x5C[[Sound\nDelayTime=abc\nDirectSound=yes please\n[Video\n");
    TGameOptions defaults;
    ReadGameOptions(garbled, defaults);
    EXPECT_TRUE(defaults.UseDirectSound);
    EXPECT_EQ(defaults.SoundDelayTime, 500);
    EXPECT_EQ(defaults.SoundFontCp932, "");
    EXPECT_FALSE(defaults.UseWMP);
    EXPECT_FALSE(defaults.FontDefaultOnly);
}

// A translated title's font hints: ASKED=FACE under Alias keys, in order; malformed ones are left out.
TEST(GameOptions, ReadsFontAliases)
{
    // Alias1 and Alias2 are kept in order. The split is at the '=' inside the value, so Alias2
    // yields "Serif" and "IPAMincho", and Alias1's space is kept. Alias3 has no asked name and
    // Alias4 no face, so both are dropped. Other is not an Alias key and is ignored.
    TIniFile ini;
    ini.Parse("[Font]\nDefaultOnly=0\nAlias1=\x82\x6C\x82\x72 Gothic=IPAGothic\nAlias2=Serif=IPAMincho\n"
              "Alias3==nothing asked\nAlias4=no face=\nOther=A=B\n");
    TGameOptions options;
    ReadGameOptions(ini, options);
    const std::vector<std::pair<std::string, std::string>> expected{{"\x82\x6C\x82\x72 Gothic", "IPAGothic"},
                                                                    {"Serif", "IPAMincho"}};
    EXPECT_EQ(options.FontAliasesCp932, expected);
}

// The name is the base upper-cased with each backslash turned into '-', and one '-' is appended
// when the base does not already end in a separator. Forward slashes pass through, as "/config"
// shows. An empty base gives "-".
TEST(RunMutex, NamesFromTheWindowsBase)
{
    const struct
    {
        std::string base, name;
    } cases[] = {
        {"C:\\Games\\Title\\", "C:-GAMES-TITLE-"},
        {"c:\\games\\title", "C:-GAMES-TITLE-"}, // a separator is appended
        {"D:\\a-b", "D:-A-B-"},
        {"", "-"},
        {"/config", "/CONFIG-"},
        // "表" ends in the byte 0x5C and "Ｂ" in "a": trail bytes are neither separators nor folded.
        {"C:\\\x95\x5C\\x", "C:-\x95\x5C-X-"},
        {"C:\\\x82\x61", "C:-\x82\x61-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunMutexName(c.base), c.name) << c.base;
}

// Host paths are canonicalised before naming, so ".." and a trailing slash make no difference. A
// path that does not exist still yields a name, with its slashes turned into '-' and ASCII letters
// upper-cased. UTF-8 bytes that CP932 cannot encode pass through unchanged.
TEST(RunMutex, HostPathsAreMadeCanonicalFirst)
{
    EXPECT_EQ(RunMutexNameForHostPath("/tmp/../tmp/x/"), RunMutexNameForHostPath("/tmp/x"));
    EXPECT_EQ(RunMutexNameForHostPath("/nonexistent/Title"), "-NONEXISTENT-TITLE-");
    EXPECT_NE(RunMutexNameForHostPath("/nonexistent/a"), RunMutexNameForHostPath("/nonexistent/b"));
    // Japanese folder names survive; the ASCII letters after them are still folded.
    EXPECT_EQ(RunMutexNameForHostPath("/nonexistent/表a"), "-NONEXISTENT-表A-");
    // Names CP932 cannot hold still give distinct names.
    EXPECT_EQ(RunMutexNameForHostPath("/nonexistent/\xF0\x9F\x98\x80x"), "-NONEXISTENT-\xF0\x9F\x98\x80X-");
}

// true selects Japanese, returned in CP932 and converted back for comparison. The English case
// shows that a "%s" in the title is copied literally rather than used as a format.
TEST(ExitQuestion, JapaneseOrEnglishByLanguage)
{
    std::string title = Utf8ToCp932("物語");
    EXPECT_EQ(Cp932ToUtf8(ExitQuestion(true, title)), "「物語」を終了しますか？");
    EXPECT_EQ(ExitQuestion(false, "Tale %s"), "Do you want to exit Tale %s?");
}

// The test changes process-wide variables, so all three are saved and cleared first and restored
// at the end. LC_ALL is checked first, then LC_MESSAGES, then LANG. So LANG=ja_JP gives Japanese
// until LC_MESSAGES=C overrides it.
TEST(ExitQuestion, LanguageComesFromTheFirstLocaleVariableSet)
{
    const char* saved[3];
    const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string copies[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(names[i]);
        copies[i] = v ? v : "";
        // The pointer refers to the saved copy, not getenv's result, because a later setenv or
        // unsetenv may invalidate the string getenv returned.
        saved[i] = v ? copies[i].c_str() : nullptr;
        ::unsetenv(names[i]);
    }
    EXPECT_FALSE(UserLanguageIsJapanese());
    ::setenv("LANG", "ja_JP.UTF-8", 1);
    EXPECT_TRUE(UserLanguageIsJapanese());
    ::setenv("LC_MESSAGES", "C", 1);
    EXPECT_FALSE(UserLanguageIsJapanese());
    for (int i = 0; i < 3; ++i) {
        if (saved[i])
            ::setenv(names[i], saved[i], 1);
        else
            ::unsetenv(names[i]);
    }
}

namespace {

// A title folder and a private per-user configuration folder for one test.
class GameIniTest : public testing::Test
{
  protected:
    void SetUp() override { std::filesystem::create_directories(title); }
    // Gives the owner full rights on the title folder again, since one test leaves it at mode
    // 0555.
    void TearDown() override
    {
        std::filesystem::permissions(title, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
    }

    // Returns "<missing>" when the file cannot be read, so one assertion tells a missing file from
    // any expected contents.
    static std::string Read(const std::string& path)
    {
        std::string text;
        return ReadHostFile(path, text) ? text : "<missing>";
    }

    TTempFolder temp;
    // Members initialise in declaration order, so temp exists before configHome and title take its
    // path. Per-user ini paths then fall under temp's "config" folder.
    test::TScopedEnv configHome{"XDG_CONFIG_HOME", temp.Path() + "config"};
    std::string title = temp.Path() + "title/";
};

} // namespace

// The per-user file lies under XDG_CONFIG_HOME/rukoplayer/, and its name comes from the canonical
// title folder. Its keys override game.ini's one by one: DelayTime 100 beats 300, while
// DirectSound and UseWMP come from the folder's file.
TEST_F(GameIniTest, PerUserKeysAreReadOverTheFolders)
{
    const std::string user = UserGameIniPath(title);
    EXPECT_EQ(user.rfind(temp.Path() + "config/rukoplayer/", 0), 0u) << user;
    EXPECT_EQ(user, UserGameIniPath(title + "../title")); // named after the canonical folder
    ASSERT_TRUE(WriteHostFileAtomic(GameIniPath(title),
                                    "[Sound]\nDirectSound=0\nDelayTime=300\n[Video]\nUseWMP=1\n"));
    // The per-user folder does not exist yet, so it is created before the file is written into it.
    std::filesystem::create_directories(user.substr(0, user.rfind('/')));
    ASSERT_TRUE(WriteHostFileAtomic(user, "[Sound]\nDelayTime=100\n"));
    TGameOptions options;
    ReadGameIni(title, options);
    EXPECT_FALSE(options.UseDirectSound); // the folder's, where the per-user file is silent
    EXPECT_EQ(options.SoundDelayTime, 100);
    EXPECT_TRUE(options.UseWMP);
}

// Only DirectSound and DelayTime are changed in the folder's game.ini, which keeps its comment,
// its CRLF line ends and its 0600 mode, and the path is reported. The same values again write
// nothing and leave the vector empty, so each call clears it. With no file, a new one is made with
// LF line ends.
TEST_F(GameIniTest, SettingsRewriteTheFoldersFileInPlace)
{
    const std::string path = GameIniPath(title);
    ASSERT_TRUE(WriteHostFileAtomic(path, "; keep me\r\n[Sound]\r\nDirectSound=1\r\nDelayTime=250\r\n"));
    std::filesystem::permissions(path, std::filesystem::perms(0600));
    std::vector<std::string> written;
    ASSERT_TRUE(WriteSoundSettings(title, {false, 200}, written));
    EXPECT_EQ(written, std::vector<std::string>{path});
    EXPECT_EQ(Read(path), "; keep me\r\n[Sound]\r\nDirectSound=0\r\nDelayTime=200\r\n");
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0600));
    EXPECT_FALSE(HostFileExists(UserGameIniPath(title)));

    // Nothing to change: nothing written.
    ASSERT_TRUE(WriteSoundSettings(title, {false, 200}, written));
    EXPECT_TRUE(written.empty());

    // A missing file is made.
    std::filesystem::remove(path);
    ASSERT_TRUE(WriteSoundSettings(title, {true, 500}, written));
    EXPECT_EQ(Read(path), "[Sound]\nDirectSound=1\nDelayTime=500\n");
}

TEST_F(GameIniTest, AFileThatCannotBeWrittenSendsTheSettingsToThePerUserFile)
{
    // Something that is no file stands where game.ini would be (root writes any read-only file).
    std::filesystem::create_directories(title + "game.ini");
    std::vector<std::string> written;
    ASSERT_TRUE(WriteSoundSettings(title, {false, 300}, written));
    const std::string user = UserGameIniPath(title);
    EXPECT_EQ(written, std::vector<std::string>{user});
    EXPECT_EQ(Read(user), "[Sound]\nDirectSound=0\nDelayTime=300\n");
    TGameOptions options;
    ReadGameIni(title, options);
    EXPECT_FALSE(options.UseDirectSound);
    EXPECT_EQ(options.SoundDelayTime, 300);

    // Once the folder's file can be written, the per-user file follows it: its keys win.
    std::filesystem::remove(title + "game.ini");
    ASSERT_TRUE(WriteSoundSettings(title, {true, 400}, written));
    EXPECT_EQ(written, (std::vector<std::string>{GameIniPath(title), user}));
    EXPECT_EQ(Read(user), "[Sound]\nDirectSound=1\nDelayTime=400\n");
}

TEST_F(GameIniTest, AFolderThatCannotBeWrittenKeepsItsFile)
{
    // Skipped under root, since root writes into a folder despite its 0555 mode.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const std::string path = GameIniPath(title);
    ASSERT_TRUE(WriteHostFileAtomic(path, "[Sound]\nDelayTime=250\n"));
    std::filesystem::permissions(path, std::filesystem::perms(0444));
    std::filesystem::permissions(title, std::filesystem::perms(0555));
    std::vector<std::string> written;
    // With both the file and its folder read-only, the settings go only to the per-user file, and
    // game.ini keeps its old contents.
    ASSERT_TRUE(WriteSoundSettings(title, {true, 200}, written));
    EXPECT_EQ(written, std::vector<std::string>{UserGameIniPath(title)});
    EXPECT_EQ(Read(path), "[Sound]\nDelayTime=250\n");
}
