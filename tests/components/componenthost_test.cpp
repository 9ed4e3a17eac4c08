// Components reach the run through their list's host alone.
#include "base/error.h"
#include "components/baselist.h"
#include "components/box.h"
#include "components/componentkind.h"
#include "fakehost.h"
#include "io/bigstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ruko {
namespace {

// The process-wide pointers of the run, which the host stands for inside src/components/.
const std::array<std::string, 18> RunPointers{
    "ParamMan",
    "FileManager",
    "BromMan",
    "VideoMan",
    "WmpMan",
    "OggMan",
    "MidiMan",
    "FontPixelMan",
    "PixelFontMan",
    "TextRead",
    "TextHistoryFormats",
    "DBManager",
    "SysFuncMan",
    "MotionFactory",
    "FilmFileLister",
    "ComponentWarning",
    "TextClipboard",
    "MessageWatch",
};

// The text with comments and string literals blanked (lines kept), so only code is searched.
std::string CodeOnly(const std::string& text)
{
    // The blanking works on a copy of the same length with newlines kept, so offsets and line
    // counts match the source file.
    std::string out = text;
    enum
    {
        Code,
        Line,
        Block,
        Quote,
        Char
    } state = Code;
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = out[i], next = i + 1 < out.size() ? out[i + 1] : '\0';
        switch (state) {
        // In Code, only the first character of a comment or literal changes the state and falls
        // through to be blanked; every other code character is skipped by continue.
        case Code:
            if (c == '/' && next == '/')
                state = Line;
            else if (c == '/' && next == '*')
                state = Block;
            else if (c == '"')
                state = Quote;
            else if (c == '\'')
                state = Char;
            else
                continue;
            break;
        case Line:
            // A newline ends a line comment, and the final check leaves the newline itself in
            // place.
            if (c == '\n') state = Code;
            break;
        case Block:
            if (c == '*' && next == '/') {
                out[i] = out[i + 1] = ' ';
                ++i;
                state = Code;
                continue;
            }
            break;
        case Quote:
        case Char:
            // An escape blanks the backslash and the character after it, so an escaped quote
            // cannot end the literal; a newline after the backslash is kept so the line count
            // holds.
            if (c == '\\') {
                if (out[i + 1] != '\n') out[i + 1] = ' ';
                out[i] = ' ';
                ++i;
                continue;
            }
            // The closing quote returns to Code, and continue leaves that quote unblanked.
            if (c == (state == Quote ? '"' : '\'')) {
                state = Code;
                continue;
            }
            break;
        }
        // Every character of a comment or literal becomes a space except a newline.
        if (c != '\n') out[i] = ' ';
    }
    return out;
}

TEST(ComponentHost, NoComponentSourceReadsAProcessWidePointer)
{
    // RUKO_SOURCE_DIR is a build definition that names the source tree.
    const std::filesystem::path folder = std::filesystem::path(RUKO_SOURCE_DIR) / "src" / "components";
    std::string found;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        ++files;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string code = CodeOnly(text.str());
        int line = 1;
        // Whole identifiers made of letters, digits and underscores are compared, so a longer name
        // such as ParamManager does not match ParamMan.
        for (size_t i = 0; i < code.size();) {
            const auto word = [&](size_t at) {
                return at < code.size() && (std::isalnum(uint8_t(code[at])) || code[at] == '_');
            };
            // Newlines are counted before the word check, so each found name is reported with its
            // line.
            if (code[i] == '\n') ++line;
            if (!word(i)) {
                ++i;
                continue;
            }
            size_t end = i;
            while (word(end))
                ++end;
            const std::string name = code.substr(i, end - i);
            if (std::find(RunPointers.begin(), RunPointers.end(), name) != RunPointers.end())
                found += entry.path().filename().string() + ":" + std::to_string(line) + ": " + name + "\n";
            i = end;
        }
    }
    // Requiring more than 50 files keeps an empty or wrong folder from passing.
    EXPECT_GT(files, 50);
    EXPECT_EQ(found, "") << "ask the component's host (TRukoObject::Host()) instead";
}

TEST(ComponentHost, TheSearchSeesCodeButNotCommentsOrTexts)
{
    // BromMan is code; FileManager sits in a line comment, ParamMan in a block comment, and
    // VideoMan in a string with an escaped quote; the char literal holds a double quote.
    const std::string code =
        CodeOnly("a = BromMan; // FileManager\n/* ParamMan\n */ s = \"VideoMan\\\"\"; c = '\"';\n");
    EXPECT_NE(code.find("BromMan"), std::string::npos);
    for (const char* hidden : {"FileManager", "ParamMan", "VideoMan"})
        EXPECT_EQ(code.find(hidden), std::string::npos) << hidden;
    // The newline inside the block comment is kept along with the other two.
    EXPECT_EQ(std::count(code.begin(), code.end(), '\n'), 3);
    // Had the escaped quote ended the string, the next quote would open a new one and blank "c =".
    EXPECT_NE(code.find("c ="), std::string::npos);
}

TEST(ComponentHost, ComponentsAndTheRecordsTheyLoadFromReachTheirListsHost)
{
    TFakeComponentHost host;
    // The list is built with no parent and with the fake host.
    TRukoBaseList list(nullptr, &host);
    list.SetSize(40, 30);
    TRukoObject* box = list.CreateComponent(LT_BOX);
    ASSERT_NE(box, nullptr);
    box->Name = "b";
    EXPECT_EQ(&box->Host(), &host);
    EXPECT_EQ(&list.GetBase(1).Host(), &host);
    TKwBigMemoryStream saved;
    list.SaveToStream(saved);

    // A record read on its own loads into the host it is given, and keeps it when committed.
    saved.SetPosition(0);
    // A list read on its own from the stream is given its host explicitly.
    std::unique_ptr<TRukoBaseList> fresh = TRukoBaseList::ReadFromStream(saved, 150, &host);
    EXPECT_EQ(&fresh->FindComponent("b")->Host(), &host);
    TFakeComponentHost other;
    TRukoBaseList running(nullptr, &other);
    saved.SetPosition(0);
    // Loading into an existing list uses that list's host, not the host the record was saved with.
    running.LoadFromStream(saved, 150);
    EXPECT_EQ(&running.FindComponent("b")->Host(), &other);

    // Without a list or a host, every service is absent.
    TRukoBaseList bare;
    // A list or component without a host reports the shared NoComponentHost object.
    EXPECT_EQ(&bare.Host(), &NoComponentHost());
    TRukoBox loose(nullptr);
    EXPECT_EQ(&loose.Host(), &NoComponentHost());
}

TEST(ComponentHost, WithoutAHostEveryServiceIsAbsent)
{
    // The empty host answers each query with false, null or an empty result, and LoadFile throws
    // an ERukoError that names the file.
    TComponentHost& none = NoComponentHost();
    EXPECT_FALSE(none.FileExists("a.brm"));
    try {
        (void)none.LoadFile("a.brm");
        ADD_FAILURE() << "a missing file loaded";
    } catch (const ERukoError& error) {
        EXPECT_NE(std::string(error.what()).find("a.brm"), std::string::npos) << "the message names the file";
    }
    EXPECT_EQ(none.Pictures(), nullptr);
    EXPECT_EQ(none.Glyphs(), nullptr);
    EXPECT_EQ(none.OggItems(), nullptr);
    EXPECT_EQ(none.VideoItems(), nullptr);
    EXPECT_TRUE(none.OverlaysDrawn().empty());
    EXPECT_EQ(none.ReadMarks(), nullptr);
    EXPECT_EQ(none.Histories(), nullptr);
    TRukoBox box(nullptr);
    EXPECT_EQ(none.MakeMotion(box, "a.rmt"), nullptr);
    std::vector<std::string> names{"a.rmt"};
    // Listing film files leaves the given names unchanged.
    none.ListFilmFiles("a.rmt", names);
    EXPECT_EQ(names, std::vector<std::string>{"a.rmt"});
    EXPECT_FALSE(none.ClipboardText());
    EXPECT_FALSE(none.SetClipboardText("x"));
}

} // namespace
} // namespace ruko
