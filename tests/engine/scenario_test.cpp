#include "engine/scenario.h"

#include "engine/page.h"

#include <gtest/gtest.h>

using namespace ruko;

namespace {

TEST(ScenarioSource, EveryErrorIsReportedWithItsPositionAndNoPageIsMade)
{
    const std::string main = "calc a = 1\n"
                             "  bogus 3\n"              // indentation is fine; the keyword is not
                             "calc a = (1 +\n"          // unclosed bracket
                             "jump other.rsb:nowhere\n" // label missing in the other page
                             "while a < 3\n";           // never closed
    std::vector<TCompiledPage> pages;
    std::vector<TScenarioError> errors;
    EXPECT_FALSE(CompileScenarios(
        {{"main.rss", "main.rsb", main}, {"other.rss", "other.rsb", "label here\n"}}, pages, errors));
    EXPECT_TRUE(pages.empty());
    std::vector<std::string> where;
    for (const TScenarioError& e : errors)
        where.push_back(e.FileName + ":" + std::to_string(e.Line) + ":" + std::to_string(e.Column));
    EXPECT_EQ(where,
              (std::vector<std::string>{"main.rss:2:3", "main.rss:3:6", "main.rss:5:1", "main.rss:4:6"}));
    EXPECT_EQ(errors[0].Format().rfind("main.rss:2:3: ", 0), 0u);
}

// "!=" is no operator of the language: it would compile to a condition that never holds.
TEST(ScenarioSource, NotEqualsIsRefusedWhereverItIsNotQuoted)
{
    std::vector<TCompiledPage> pages;
    std::vector<TScenarioError> errors;
    EXPECT_FALSE(CompileScenarios({{"p.rss", "p.rsb", "if a != 1\n  calc z = 1\ncalc b = f(c[x != 2])\n"}},
                                  pages, errors));
    std::vector<std::string> where;
    for (const TScenarioError& e : errors)
        where.push_back(std::to_string(e.Line) + ":" + std::to_string(e.Column));
    EXPECT_EQ(where, (std::vector<std::string>{"1:6", "3:16"}));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].Message.find("<>"), std::string::npos);

    errors.clear();
    EXPECT_TRUE(CompileScenarios(
        {{"p.rss", "p.rsb", "calc s = \"a != b \\\" != \"\nif a <> 1\n  calc z = 1\n"}}, pages, errors))
        << (errors.empty() ? "" : errors[0].Format());
}

TEST(ScenarioSource, LineNumbersAndIndentsUseTheirWholeUnsignedRange)
{
    std::vector<TCompiledPage> pages;
    std::vector<TScenarioError> errors;
    ASSERT_TRUE(CompileScenarios({{"p.rss", "p.rsb", "[line 4294967295] [indent 2147483648] calc a = 1\n"}},
                                 pages, errors));
    TPage page;
    page.LoadFromBytes("p.rsb", pages[0].Bytes);
    EXPECT_EQ(page.Commands[0].Line, 4294967295u);
    EXPECT_EQ(page.Commands[0].Indent, 2147483648u);
    EXPECT_FALSE(CompileScenarios({{"p.rss", "p.rsb", "[line 4294967296] calc a = 1\n"}}, pages, errors));
}

// Names are written bare where the compiler reads them back whole; a bracket left open or closed
// too often would move the separators after it out of the top level, so such names are quoted.
TEST(ScenarioSource, DumpedNamesWithBracketsCompileBackToTheSameBytes)
{
    const struct
    {
        const char* Source;
        const char* Dumped; // the command in the dump, after its line marker
    } cases[] = {
        {"jump \"}ain.rsb\":#1", "jump \"}ain.rsb\":#1"},
        {"jump \"a{b.rsb\":#2", "jump \"a{b.rsb\":#2"},
        {"jump \"x]].rsb\"", "jump \"x]].rsb\""},
        {"call \"s[.rsb\"(1, 2)", "call \"s[.rsb\"(1, 2)"},
        {"call \"}s.rsb\":#3(seconds) if a > 1", "call \"}s.rsb\":#3(seconds) if a > 1"},
        // Balanced brackets stay bare, as authors' files have them.
        {"jump a[1].rsb:#2", "jump a[1].rsb:#2"},
        {"call m{x}.rsb(1)", "call m{x}.rsb(1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source);
        std::vector<TCompiledPage> pages;
        std::vector<TScenarioError> errors;
        ASSERT_TRUE(CompileScenarios({{"p.rss", "p.rsb", std::string(c.Source) + "\n"}}, pages, errors))
            << errors[0].Format();
        TPage page;
        page.LoadFromBytes("p.rsb", pages[0].Bytes);
        const std::string text = DumpPage(page, nullptr);
        EXPECT_NE(text.find(std::string("] ") + c.Dumped + "\n"), std::string::npos) << text;
        std::vector<TCompiledPage> again;
        ASSERT_TRUE(CompileScenarios({{"p.rss", "p.rsb", text}}, again, errors))
            << errors[0].Format() << text;
        EXPECT_EQ(again[0].Bytes, pages[0].Bytes) << text;
    }
}

} // namespace
