// The desktop dialogs' command lines, and the user folders titles name.
#include "platform/filedialog.h"
#include "platform/hostenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

using namespace ruko;

namespace {

using Args = std::vector<std::string>;

// The filter alternates descriptions and pattern lists separated by '|', with patterns split by
// ';'. zenity gets one --file-filter per pair as "Desc | pats". kdialog gets one argument of
// "pats|Desc" lines after the start folder ".". Folder dialogs ignore the filter, and only
// zenity's save adds overwrite confirmation.
TEST(FileDialog, ToolsGetTheTitlesFilterInTheirOwnForm)
{
    const std::string filter = "Text|*.txt;*.log|All|*.*";
    EXPECT_EQ(ZenityArguments(TFileDialogKind::Open, filter),
              (Args{"--file-selection", "--file-filter=Text | *.txt *.log", "--file-filter=All | *.*"}));
    EXPECT_EQ(ZenityArguments(TFileDialogKind::Save, ""),
              (Args{"--file-selection", "--save", "--confirm-overwrite"}));
    EXPECT_EQ(ZenityArguments(TFileDialogKind::Folder, filter), (Args{"--file-selection", "--directory"}));
    EXPECT_EQ(KdialogArguments(TFileDialogKind::Open, filter),
              (Args{"--getopenfilename", ".", "*.txt *.log|Text\n*.*|All"}));
    EXPECT_EQ(KdialogArguments(TFileDialogKind::Save, ""), (Args{"--getsavefilename", "."}));
    EXPECT_EQ(KdialogArguments(TFileDialogKind::Folder, filter), (Args{"--getexistingdirectory", "."}));
    // A dangling description without patterns is dropped.
    EXPECT_EQ(ZenityArguments(TFileDialogKind::Open, "Text"), (Args{"--file-selection"}));
}

// With PATH pointing at a folder that does not exist, neither tool is found and the dialog counts
// as cancelled. Finding sh afterwards shows PATH was put back.
TEST(FileDialog, WithoutEitherToolTheDialogIsCancelled)
{
    const char* old = std::getenv("PATH");
    std::string saved = old ? old : "";
    ::setenv("PATH", "/nonexistent", 1);
    EXPECT_EQ(FindOnPath("zenity"), "");
    EXPECT_EQ(RunDesktopFileDialog(TFileDialogKind::Open, ""), std::nullopt);
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_NE(FindOnPath("sh"), "");
}

// Saves and clears the four variables, then points HOME at a temporary folder and XDG_CONFIG_HOME
// at its config subfolder. TearDown restores each variable or unsets it.
class SpecialFolders : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR"}) {
            const char* value = std::getenv(name);
            // nullopt records an unset variable, so TearDown unsets it rather than setting it to
            // an empty string.
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
            ::unsetenv(name);
        }
        ::setenv("HOME", home_.Path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home_.Path() + "config").c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved_)
            value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    void WriteUserDirs(const std::string& text)
    {
        ASSERT_TRUE(WriteHostFileAtomic(home_.Path() + "config/user-dirs.dirs", text));
    }
    // Path() ends in a slash, as the paths built from it show; Home drops that slash.
    std::string Home() const { return home_.Path().substr(0, home_.Path().size() - 1); }

    TTempFolder home_;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// Settings come from user-dirs.dirs first, then the environment, then defaults under home. $HOME
// in the file is expanded, an unknown folder name gives "", and a relative value is ignored in
// favour of the default.
TEST_F(SpecialFolders, FollowUserDirsThenTheEnvironmentThenHome)
{
    // Nothing configured: the desktop under home, the documents home itself.
    EXPECT_EQ(UserSpecialFolder("Desktop"), Home() + "/Desktop/");
    EXPECT_EQ(UserSpecialFolder("MyDocuments"), Home() + "/");
    EXPECT_EQ(UserSpecialFolder("Windows"), "");

    ::setenv("XDG_DOCUMENTS_DIR", "/srv/docs", 1);
    EXPECT_EQ(UserSpecialFolder("MyDocuments"), "/srv/docs/");
    std::filesystem::create_directories(home_.Path() + "config");
    WriteUserDirs("# written by xdg-user-dirs-update\n"
                  "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                  "XDG_DOCUMENTS_DIR=\"/data/Dokumente\"\n"
                  "XDG_MUSIC_DIR=\"relative/ignored\"\n");
    EXPECT_EQ(UserSpecialFolder("Desktop"), Home() + "/Schreibtisch/");
    EXPECT_EQ(UserSpecialFolder("MyDocuments"), "/data/Dokumente/"); // the file wins
    WriteUserDirs("XDG_DESKTOP_DIR=\"relative\"\n");
    EXPECT_EQ(UserSpecialFolder("Desktop"), Home() + "/Desktop/"); // not a usable value
}

} // namespace
