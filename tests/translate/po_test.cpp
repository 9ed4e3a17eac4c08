// The PO files of rukotool translate: what gettext's tools and PO editors write is read, what we
// write reads back the same, and malformed files are refused with their line.
#include "translatepo.h"

#include <gtest/gtest.h>

namespace ruko::tool {
namespace {

TEST(PoFile, ReadsWhatEditorsWrite)
{
    // msgmerge's wrapping, a plural entry, flags among others, previous and obsolete entries,
    // CR LF line ends and a byte-order mark.
    const std::string text = "\xEF\xBB\xBFmsgid \"\"\r\nmsgstr \"\"\r\n\"Language: en\\n\"\r\n\r\n"
                             "#. message \"msg\" 576x96\n#: main.rsb:10 main.rsb:11\n#, c-format, fuzzy\n"
                             "#| msgid \"old\"\nmsgctxt \"main.rsb:10:text:1\"\nmsgid \"\"\n\"line one\\n\"\n"
                             "\"line two\"\nmsgstr \"\"\n\"first \"\n\"second\"\n"
                             "msgctxt \"p\"\nmsgid \"one\"\nmsgid_plural \"many\"\nmsgstr[0] \"eins\"\n"
                             "msgstr[1] \"viele\"\n\n#~ msgctxt \"gone\"\n#~ msgid \"x\"\n#~ msgstr \"y\"\n\n"
                             "msgid \"no context\"\nmsgstr \"\\101\\x42\\t\\\"\\\\\"";
    std::vector<TPoEntry> entries;
    std::string error;
    // The file holds a header entry with an empty msgid, three entries and one obsolete "#~"
    // entry, yet only three entries come back, so the header and the obsolete entry are not
    // returned. Continuation strings are joined with nothing between them, and msgctxt only
    // applies to the entry it starts.
    ASSERT_TRUE(ReadPo(text, entries, error)) << error;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Context, "main.rsb:10:text:1");
    EXPECT_EQ(entries[0].Id, "line one\nline two");
    EXPECT_EQ(entries[0].Str, "first second");
    EXPECT_TRUE(entries[0].Fuzzy);
    EXPECT_EQ(entries[0].References, (std::vector<std::string>{"main.rsb:10", "main.rsb:11"}));
    // "#." lines become Comments, and the references on one "#:" line are split at spaces into
    // separate items.
    EXPECT_EQ(entries[0].Comments, std::vector<std::string>{"message \"msg\" 576x96"});
    EXPECT_EQ(entries[1].Str, "eins");
    EXPECT_FALSE(entries[1].Fuzzy);
    EXPECT_FALSE(entries[2].HasContext);
    EXPECT_EQ(entries[2].Str, "AB\t\"\\");
}

TEST(PoFile, WrittenEntriesReadBackTheSame)
{
    std::vector<TPoEntry> entries(3);
    // The values fill TPoEntry's fields in the order they are declared: context, id, translation,
    // comments, references, two flags and a number.
    entries[0] = {"main.rsb:5:text:1",
                  "「桜」<RUBY VALUE=さくら>桜</RUBY>\nnext line\n",
                  "",
                  {"message \"msg\""},
                  {"main.rsb:5"},
                  false,
                  true,
                  0};
    // The length 17 keeps the NUL and the "and 7" after it, which a plain literal would cut off.
    // For the text to read back, the writer has to escape the NUL, the bell and the tab, because a
    // raw NUL in a file is refused (see the last case below).
    entries[1] = {"ctl", std::string("bell\a, nul\0 and 7", 17), "tab\there", {}, {}, true, true, 0};
    entries[2] = {"", "quote \" and backslash \\", "x", {}, {}, false, false, 0};
    // The header line is passed separately from the entries.
    const std::string text = WritePo(entries, {"Content-Type: text/plain; charset=UTF-8"});
    std::vector<TPoEntry> again;
    std::string error;
    ASSERT_TRUE(ReadPo(text, again, error)) << error << "\n" << text;
    ASSERT_EQ(again.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(again[i].Context, entries[i].Context);
        EXPECT_EQ(again[i].HasContext, entries[i].HasContext);
        EXPECT_EQ(again[i].Id, entries[i].Id);
        EXPECT_EQ(again[i].Str, entries[i].Str);
        EXPECT_EQ(again[i].Fuzzy, entries[i].Fuzzy);
        EXPECT_EQ(again[i].Comments, entries[i].Comments);
        EXPECT_EQ(again[i].References, entries[i].References);
    }
    // A text with inner line ends is written a line of the file per line, as gettext does.
    EXPECT_NE(text.find("msgid \"\"\n\"「桜」<RUBY VALUE=さくら>桜</RUBY>\\n\"\n\"next line\\n\"\n"),
              std::string::npos)
        << text;
}

TEST(PoFile, RefusesMalformedFilesWithTheirLine)
{
    using namespace std::literals;
    // Each case gives the text and a piece of the message expected. The sv literals keep the NUL
    // in the last case, which a const char* would cut short.
    const struct
    {
        std::string_view text; // may hold a NUL
        const char* error;
    } cases[] = {
        {"msgid \"a\nmsgstr \"\"\n"sv, "line 1: "},
        {"msgid \"a\"\n"sv, "has no msgstr"},
        {"msgstr \"a\"\n"sv, "line 1: msgstr before msgid"},
        {"msgid \"a\"\nmsgstr \"b\"\nmsgstr \"c\"\n"sv, "line 3: a second msgstr"},
        {"msgid \"a\"\nmsgid \"b\"\n"sv, "line 2: a second msgid"},
        {"msgid \"a\"\nmsgctxt \"c\"\nmsgstr \"\"\n"sv, "line 2: msgctxt after msgid"},
        {"\"loose\"\n"sv, "line 1: a string outside an entry"},
        {"msgid \"a\\q\"\nmsgstr \"\"\n"sv, "line 1: unknown escape \\q"},
        {"msgid \"a\\x\"\nmsgstr \"\"\n"sv, "line 1: \\x without"},
        {"msgid \"a\"\nmsgstr[ \"\"\n"sv, "line 2: msgstr[ without ]"},
        {"msgid \"a\"\nmsgstr[99999] \"\"\n"sv, "line 2: a malformed msgstr index"},
        {"msgid \"a\" junk\nmsgstr \"\"\n"sv, "line 1: "},
        {"msgid \"a\\\"\nmsgstr \"\"\n"sv, "line 1: "},
        {"hello\n"sv, "line 1: expected msgctxt"},
        {"msgid \"a\"\nmsgstr \"\"\n\nmsgid \"b\0\"\n"sv, "line 4: a NUL byte"},
    };
    for (const auto& c : cases) {
        std::vector<TPoEntry> entries;
        std::string error;
        EXPECT_FALSE(ReadPo(c.text, entries, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
        // A file that is refused leaves entries empty, even when earlier entries in it were
        // well-formed.
        EXPECT_TRUE(entries.empty()) << c.text;
    }
}

TEST(PoFile, StopsAtTheEntryLimit)
{
    std::string text;
    // Five entries, each made distinct by its own context.
    for (int i = 0; i < 5; ++i)
        text += "msgctxt \"" + std::to_string(i) + "\"\nmsgid \"a\"\nmsgstr \"\"\n\n";
    std::vector<TPoEntry> entries;
    std::string error;
    EXPECT_TRUE(ReadPo(text, entries, error, 5)) << error;
    // The limit includes its own count: exactly five entries pass with a limit of 5 and fail with
    // 4.
    EXPECT_FALSE(ReadPo(text, entries, error, 4));
    EXPECT_NE(error.find("too many entries"), std::string::npos) << error;
}

// Only one carriage return ends a line; further ones outside quotes are blanks, so that a
// reference or comment read from such a file is the same after it is written out and read again.
TEST(PoFile, CarriageReturnsOutsideQuotesAreBlanks)
{
    // "note\r\r\r\n" ends its line at the last CR together with the LF; the two CRs before that
    // count as blanks and are trimmed. The "\r\r" between the references separates them just as a
    // space would. Inside quotes, the escape \r stays a real carriage return in Str.
    const std::string text = "#. note\r\r\r\n#: items.tsv:1\r\rmain.rsb:2\r\r\r\n"
                             "msgid \"a\"\r\r\nmsgstr \"b\\r\"\r\n";
    std::vector<TPoEntry> entries;
    std::string error;
    ASSERT_TRUE(ReadPo(text, entries, error)) << error;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Comments, std::vector<std::string>{"note"});
    EXPECT_EQ(entries[0].References, (std::vector<std::string>{"items.tsv:1", "main.rsb:2"}));
    EXPECT_EQ(entries[0].Id, "a");
    EXPECT_EQ(entries[0].Str, "b\r");
    std::vector<TPoEntry> again;
    ASSERT_TRUE(ReadPo(WritePo(entries, {}), again, error)) << error;
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].Comments, entries[0].Comments);
    EXPECT_EQ(again[0].References, entries[0].References);
    EXPECT_EQ(again[0].Str, entries[0].Str);
}

} // namespace
} // namespace ruko::tool
