/*
 * Checks that symbolic names such as PR_, HA_, LT_, IM_, FS_ and PM_ constants compile to exactly
 * the bytes their numbers give, that they cannot be declared or assigned as variables, that page
 * dumps written with numbers or with names compile back to the original bytes, and that the name
 * table has no duplicates. CompileOne and ErrorsOf wrap CompileScenarios for a single page p.rss
 * compiled to p.rsb: CompileOne expects success and returns the bytes, ErrorsOf expects failure
 * and returns the formatted errors. Tests compare whole byte vectors, so any difference between a
 * name and its number shows up.
 */
#include "engine/scenario.h"
#include "engine/scriptnames.h"
#include "params/proptable.h"

#include <gtest/gtest.h>

#include <set>

using namespace ruko;

namespace {

// Records a test failure holding the source and every formatted error when compilation fails, and
// then returns an empty vector so that byte comparisons by the caller fail instead of indexing an
// empty page list.
std::vector<uint8_t> CompileOne(const std::string& source)
{
    std::vector<TCompiledPage> pages;
    std::vector<TScenarioError> errors;
    const bool ok = CompileScenarios({{"p.rss", "p.rsb", source}}, pages, errors);
    std::string why;
    for (const TScenarioError& e : errors)
        why += e.Format() + "\n";
    EXPECT_TRUE(ok) << source << why;
    return ok ? pages[0].Bytes : std::vector<uint8_t>();
}

// Each error goes through Format, whose text starts with file:line:column, so a caller can search
// either for a position such as "p.rss:2:" or for a word of the message.
std::vector<std::string> ErrorsOf(const std::string& source)
{
    std::vector<TCompiledPage> pages;
    std::vector<TScenarioError> errors;
    EXPECT_FALSE(CompileScenarios({{"p.rss", "p.rsb", source}}, pages, errors)) << source;
    std::vector<std::string> out;
    for (const TScenarioError& e : errors)
        out.push_back(e.Format());
    return out;
}

// A name compiles to exactly the page its number gives, wherever an expression stands.
TEST(ScriptNames, NamesCompileToTheSamePagesAsTheirNumbers)
{
    // Each pair holds a source written with names and the same source with the numbers those names
    // stand for here, for example PR_COUNT as 45, HA_CENTER as 1 and LT_BUTTON as 3.
    const std::pair<const char*, const char*> cases[] = {
        {"calc n = GetProp(\"msg\", PR_COUNT)", "calc n = GetProp(\"msg\", 45)"},
        {"calc SetProp(\"b\", PR_HALIGN, HA_CENTER)", "calc SetProp(\"b\", 53, 1)"},
        {"if GetProp(\"x\", PR_COMPOTYPE) == LT_BUTTON\n  calc a = 1",
         "if GetProp(\"x\", 140) == 3\n  calc a = 1"},
        {"caption PR_NAME: \"l\", PR_HALIGN: HA_RIGHT, PR_IGNOREMOUSE: IM_ALL",
         "caption PR_NAME: \"l\", PR_HALIGN: 2, PR_IGNOREMOUSE: 1"},
        {"calc s = FS_BOLD | FS_ITALIC + PM_TWISTER", "calc s = 1 | 2 + 4"},
        {"call sub.rsb (PR_INDEX, IM_HANGUEL) -> r", "call sub.rsb (44, 11) -> r"},
        {"getprop \"m\", PR_TEXT, v", "getprop \"m\", 50, v"},
        {"motion \"mv\", \"img\", PR_LEFT, 100, 500", "motion \"mv\", \"img\", 3, 100, 500"},
        // Inside strings, in longer words and after '@' names stay as they are.
        {"calc s = \"PR_COUNT\" ++ PR_COUNTX ++ @PR_COUNT",
         "calc s = \"PR_COUNT\" ++ PR_COUNTX ++ @PR_COUNT"},
        {"calc s = \"a\\\"PR_TEXT\" ++ PR_TEXT", "calc s = \"a\\\"PR_TEXT\" ++ 50"},
    };
    for (const auto& [named, numbered] : cases) {
        // The same tail is appended to both sources, so the two pages differ only in how their
        // first lines were spelt.
        std::string withSub = std::string(named) + "\nlabel end\n";
        std::string numSub = std::string(numbered) + "\nlabel end\n";
        std::vector<TCompiledPage> a, b;
        std::vector<TScenarioError> errors;
        // sub.rsb is compiled alongside as a second page so that the call case has a page to name;
        // only the first page of each result is compared.
        ASSERT_TRUE(
            CompileScenarios({{"p.rss", "p.rsb", withSub}, {"sub.rss", "sub.rsb", "exit\n"}}, a, errors))
            << named << (errors.empty() ? "" : errors[0].Format());
        ASSERT_TRUE(
            CompileScenarios({{"p.rss", "p.rsb", numSub}, {"sub.rss", "sub.rsb", "exit\n"}}, b, errors))
            << numbered;
        EXPECT_EQ(a[0].Bytes, b[0].Bytes) << named;
    }
}

TEST(ScriptNames, ReservedNamesAreRefusedAsVariables)
{
    // Each source declares or assigns a reserved name and must give exactly one error containing
    // the fragment: a position for the declarations and for the second-line case, or words of the
    // message otherwise.
    const std::pair<const char*, const char*> cases[] = {
        {"var int PR_COUNT = 1", "p.rss:1:"},      {"var string local HA_LEFT", "p.rss:1:"},
        {"calc LT_BOX = 3", "cannot be assigned"}, {"calc a = 1\ncalc PR_TEXT = \"x\"", "p.rss:2:"},
        {"call p.rsb -> PR_INDEX", "reserved"},
    };
    for (const auto& [source, expected] : cases) {
        std::vector<std::string> errors = ErrorsOf(source);
        ASSERT_EQ(errors.size(), 1u) << source;
        EXPECT_NE(errors[0].find(expected), std::string::npos) << errors[0];
    }
    // Comparing with a name is no assignment.
    CompileOne("if GetProp(\"a\", PR_COMPOTYPE)==LT_BOX\n  calc b = 1\n");
}

// The dump writes numbers; with names, property ids of GetProp/SetProp read as PR_ names, and
// either text compiles back to the same bytes.
TEST(ScriptNames, DumpWritesNumbersOrNamesAndBothRoundTrip)
{
    // Compiled from names, so the dumps below must recover these names from plain numbers stored
    // in the bytes.
    const std::vector<uint8_t> bytes =
        CompileOne("calc n = GetProp(\"msg\", PR_COUNT)\ncalc SetProp(\"m\", PR_VISIBLE, TRUE)\n");
    TPage page;
    page.LoadFromBytes("p.rsb", bytes);
    const std::string numbers = DumpPage(page, nullptr);
    // Passing true asks for names; without it numbers are written, as the two searches that follow
    // check.
    const std::string names = DumpPage(page, nullptr, true);
    EXPECT_NE(numbers.find("GetProp(\"msg\", 45)"), std::string::npos) << numbers;
    EXPECT_NE(names.find("GetProp(\"msg\", PR_COUNT)"), std::string::npos) << names;
    EXPECT_NE(names.find("SetProp(\"m\", PR_VISIBLE, TRUE)"), std::string::npos) << names;
    // Both texts must compile to the original bytes, so neither form of the dump loses anything.
    EXPECT_EQ(CompileOne(numbers), bytes);
    EXPECT_EQ(CompileOne(names), bytes);
}

TEST(ScriptNames, TheTableHoldsEveryPropertyKindAndValueOnce)
{
    // The first property name has the value 0 and the last PropertyCount - 1, so property names
    // reach both ends of the id range.
    EXPECT_EQ(ScriptNameValue("PR_NAME"), 0);
    EXPECT_EQ(ScriptNameValue("PR_CAPMASKLEVEL"), PropertyCount - 1);
    EXPECT_EQ(ScriptNameValue("LT_CABINET"), LT_CABINET);
    EXPECT_EQ(ScriptNameValue("VA_BOTTOM"), 2);
    EXPECT_EQ(ScriptNameValue("IM_HANGUEL"), 11);
    EXPECT_EQ(ScriptNameValue("FS_STRIKEOUT"), 8);
    // Lookup is case-sensitive: the lower-case spelling is not found and the result tests false.
    EXPECT_FALSE(ScriptNameValue("pr_count"));
    std::set<std::string> seen;
    for (const TScriptName& n : ScriptNames())
        EXPECT_TRUE(seen.insert(n.Name).second) << n.Name;
    // The table holds every property, every component type and 34 further value names; with the
    // duplicate check above, a name added or dropped without updating this count fails the test.
    EXPECT_EQ(seen.size(), size_t(PropertyCount) + CompoTypeCount + 34);
}

} // namespace
