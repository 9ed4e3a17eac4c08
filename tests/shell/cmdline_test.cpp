/*
 * Checks ParseCommandLine and UsageText. Options may come before, between or after parameters, in
 * both the "--name value" and "--name=value" forms. Repeatable options collect their values in
 * order, and a bare "--" ends option parsing. Each malformed argument list must raise EUsageError
 * with a non-empty, single-line message.
 */
#include "shell/cmdline.h"

#include <gtest/gtest.h>

using namespace ruko;

TEST(CommandLine, OptionsAndParametersInAnyOrder)
{
    // The snapshot argument splits at its first colon only, so "1000:b:c.png" gives time 1000 and
    // path "b:c.png". Everything after "--" becomes a parameter, even when it starts with dashes.
    TCommandLine line =
        ParseCommandLine({"--headless", "title", "--frames", "10", "--snapshot-at", "500:a.png", "/config",
                          "--snapshot-at=1000:b:c.png", "--seed=7", "--input", "in.txt", "--trace", "t.log",
                          "--text-log", "text.log", "--snapshot", "last.png", "--", "--odd-folder"});
    EXPECT_TRUE(line.Headless);
    EXPECT_EQ(line.Parameters, (std::vector<std::string>{"title", "/config", "--odd-folder"}));
    EXPECT_EQ(line.Frames.value_or(0), 10);
    ASSERT_EQ(line.SnapshotsAt.size(), 2u);
    EXPECT_EQ(line.SnapshotsAt[0].Time, 500);
    EXPECT_EQ(line.SnapshotsAt[1].Path, "b:c.png");
    EXPECT_EQ(line.Seed.value_or(0), 7u);
    EXPECT_EQ(line.InputScript, "in.txt");
    EXPECT_EQ(line.Trace, "t.log");
    EXPECT_EQ(line.TextLog, "text.log");
    EXPECT_EQ(line.Snapshot, "last.png");
    // Until stays unset when its option is absent; it gets no default value.
    EXPECT_FALSE(line.Until.has_value());
}

TEST(CommandLine, FontsAndAliasesRepeat)
{
    // The alias splits at its first '=', so "X=Y=Z" maps X to "Y=Z". Both options repeat, and both
    // forms add to the same list in order.
    TCommandLine line = ParseCommandLine(
        {"--font", "a.rft", "--font=b.ttf", "--font-alias", "MS UI Gothic=IPAGothic", "--font-alias=X=Y=Z"});
    EXPECT_EQ(line.FontFiles, (std::vector<std::string>{"a.rft", "b.ttf"}));
    using TAlias = std::pair<std::string, std::string>;
    EXPECT_EQ(line.FontAliases, (std::vector<TAlias>{{"MS UI Gothic", "IPAGothic"}, {"X", "Y=Z"}}));
}

TEST(CommandLine, DebugReportsOrStops)
{
    EXPECT_EQ(ParseCommandLine({"title"}).Debug, TDebugMode::Off);
    EXPECT_EQ(ParseCommandLine({"--debug", "title"}).Debug, TDebugMode::Report);
    // Only the "=stop" form selects Stop; a bare --debug means Report.
    EXPECT_EQ(ParseCommandLine({"--debug=stop", "title"}).Debug, TDebugMode::Stop);
    // "--debug" takes no separate value: what follows is the title.
    EXPECT_EQ(ParseCommandLine({"--debug", "stop"}).Parameters, (std::vector<std::string>{"stop"}));
}

TEST(CommandLine, StartWindowIsAskedForOnlyByItsOption)
{
    EXPECT_FALSE(ParseCommandLine({"--headless"}).StartWindow);
    // --input takes "s.txt" as its value, so no parameters remain, and --start-window sets
    // StartWindow independently of --headless.
    TCommandLine line = ParseCommandLine({"--headless", "--start-window", "--input", "s.txt"});
    EXPECT_TRUE(line.StartWindow);
    EXPECT_TRUE(line.Parameters.empty());
}

TEST(CommandLine, SingleDashWordsAreParameters)
{
    // Only words starting with "--" are options; single-dash words and slash words such as
    // "/CONFIG" pass through unchanged as parameters.
    TCommandLine line = ParseCommandLine({"-x", "-", "/CONFIG"});
    EXPECT_EQ(line.Parameters, (std::vector<std::string>{"-x", "-", "/CONFIG"}));
}

TEST(CommandLine, BadOptionsGiveOneLineErrors)
{
    // Each case fails for one reason: an unknown option, a missing value, zero or non-numeric
    // frames, a negative until, or a seed of 4294967296 (2^32, one past the 32-bit range). Others
    // are a snapshot time without a path, a non-numeric time or an empty path, or a value given to
    // a flag. The rest combine --frames with --until or give an alias that lacks one side of '='.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--frames"},
        {"--frames", "0"},
        {"--frames", "ten"},
        {"--until", "-1"},
        {"--seed", "4294967296"},
        {"--snapshot-at", "500"},
        {"--snapshot-at", "x:a.png"},
        {"--snapshot-at", "5:"},
        {"--headless=1"},
        {"--frames", "5", "--until", "5"},
        {"--font"},
        {"--font-alias", "NoFace"},
        {"--font-alias", "=Face"},
        {"--font-alias", "Asked="},
        {"--debug=all"},
        {"--start-window=yes"},
    };
    for (const auto& args : cases) {
        try {
            ParseCommandLine(args);
            // Reaching this line means the arguments were accepted; the first argument names the
            // case in the failure output.
            ADD_FAILURE() << "accepted " << args.front();
        } catch (const EUsageError& e) {
            EXPECT_FALSE(e.Message.empty());
            // The message must fit on one line.
            EXPECT_EQ(e.Message.find('\n'), std::string::npos);
        }
    }
}

TEST(CommandLine, HelpListsEveryOption)
{
    std::string usage = UsageText();
    // Some names carry a trailing space so that "--snapshot-at" alone cannot satisfy "--snapshot
    // ", and likewise for "--font " and "--debug ".
    for (const char* option :
         {"--headless", "--frames", "--until", "--input", "--snapshot ", "--snapshot-at", "--trace", "--seed",
          "--help", "--virtual-clock", "--screenshot-window", "--test-pattern", "--font ", "--font-alias",
          "--text-log", "--debug ", "--debug=stop", "--start-window"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}
