/*
 * Checks that a timed input script is parsed from text into a list of events. Each line holds a
 * time in ms, an event name and its arguments. The list is sorted by time while keeping written
 * order for equal times, and a click becomes a move, a press and a later release. Malformed lines
 * throw EInputScript with the line number and a quoted, escaped and shortened copy of the line.
 * Quoted texts take escapes, and TextPieces cuts text into pieces on UTF-8 character starts.
 */
#include "platform/inputscript.h"

#include <gtest/gtest.h>

using namespace ruko;

TEST(InputScript, ParsesEveryEventKindAndSkipsComments)
{
    // CRLF endings, blank lines, whole-line comments and trailing comments are all accepted, and
    // only the nine event lines yield entries.
    TInputScript s = ParseInputScript("# a run\n"
                                      "0 move 10 -20\r\n"
                                      "15 press right   # comment\n"
                                      "\n"
                                      "30 release left\n"
                                      "45 keydown 255\n"
                                      "60 keyup 13\n"
                                      "75 wheel up\n"
                                      "90 wheel down\n"
                                      "105 answer yes\n"
                                      "120 press middle\n");
    ASSERT_EQ(s.size(), 9u);
    EXPECT_EQ(s[0].Action, TScriptAction::Move);
    EXPECT_EQ(s[0].X, 10);
    EXPECT_EQ(s[0].Y, -20);
    EXPECT_EQ(s[1].Action, TScriptAction::Press);
    EXPECT_EQ(s[1].Button, TScriptButton::Right);
    EXPECT_EQ(s[2].Action, TScriptAction::Release);
    EXPECT_EQ(s[2].Button, TScriptButton::Left);
    // Key codes are read as numbers in 0..255, so 255 is the largest accepted and 256 is rejected
    // below.
    EXPECT_EQ(s[3].Key, 255);
    EXPECT_EQ(s[4].Action, TScriptAction::KeyUp);
    EXPECT_EQ(s[5].Action, TScriptAction::WheelUp);
    EXPECT_EQ(s[6].Action, TScriptAction::WheelDown);
    EXPECT_EQ(s[7].Answer, TScriptAnswer::Yes);
    EXPECT_EQ(s[7].Time, 105);
    EXPECT_EQ(s[8].Button, TScriptButton::Middle);
}

TEST(InputScript, ClickReleasesOneFrameLaterAfterEventsWrittenBelowIt)
{
    // The one click line expands to three events: a move to 5,6, a press at 100 and a release at
    // 100 + VirtualFrameMs. The later-written keydown at 105 sorts between press and release, so
    // this test relies on VirtualFrameMs being more than 5.
    TInputScript s = ParseInputScript("100 click 5 6\n105 keydown 32\n");
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].Action, TScriptAction::Move);
    EXPECT_EQ(s[1].Action, TScriptAction::Press);
    EXPECT_EQ(s[1].Time, 100);
    EXPECT_EQ(s[2].Action, TScriptAction::KeyDown);
    EXPECT_EQ(s[3].Action, TScriptAction::Release);
    EXPECT_EQ(s[3].Time, 100 + VirtualFrameMs);
    EXPECT_EQ(s[3].X, 5);
}

TEST(InputScript, EqualTimesKeepTheirWrittenOrder)
{
    // The sort is stable: key 2 at time 10 comes first, then the two events at 50 in the order
    // written, 1 before 3.
    TInputScript s = ParseInputScript("50 keydown 1\n10 keydown 2\n50 keydown 3\n");
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].Key, 2);
    EXPECT_EQ(s[1].Key, 1);
    EXPECT_EQ(s[2].Key, 3);
}

TEST(InputScript, MalformedLinesAreRejectedWithTheirLineNumber)
{
    // Each case pairs a rejected script with a fragment its error message must contain.
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"abc move 1 2", "line 1"},
        {"-5 move 1 2", "bad time"},
        {"0 move 1", "wrong number"},
        {"0 move 1 2 3", "wrong number"},
        {"0 press wheel", "left, right or middle"},
        {"0 keydown 256", "0..255"},
        {"0 keydown x", "0..255"},
        {"0 wheel sideways", "up or down"},
        {"0 answer maybe", "yes, no"},
        {"0 choose", "expected"},
        {"0 choose   ", "expected"},
        {"\n\n0 jump", "line 3: unknown event"},
        {"0", "expected"},
        {"0 move 1 99999999999", "coordinate"},
        // What is quoted back stays one short printable line.
        {"0 jump\x1b[2J\r\x82\xA0", "0 jump\\x1B[2J\\x0D\\x82\\xA0"},
        {"0 jump 0123456789012345678901234567890123456789012345678901234567890123456789", "0123456789012..."},
    };
    for (const auto& c : cases) {
        try {
            ParseInputScript(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const EInputScript& e) {
            // Besides the expected fragment, every message must stay one line under 150 bytes,
            // with control and high bytes shown as \xNN escapes and long lines cut off with "...".
            EXPECT_NE(e.Message.find(c.expected), std::string::npos) << c.text << " -> " << e.Message;
            EXPECT_EQ(e.Message.find('\n'), std::string::npos);
            EXPECT_LT(e.Message.size(), 150u);
        }
    }
}

TEST(InputScript, QuotedTextsTakeEscapesAndKeepHashesAndBlanks)
{
    TInputScript script = ParseInputScript("10 text \"a # b\\\"\\\\\" # comment\n"
                                           "20 compose \"\\u{65E5}\\n\\t\" 1 2\n"
                                           "30 compose \"\" 0\n"
                                           "40 clipboard \"\xE6\x97\xA5\"\n");
    ASSERT_EQ(script.size(), 4u);
    EXPECT_EQ(script[0].Action, TScriptAction::Text);
    EXPECT_EQ(script[0].Text, "a # b\"\\");
    EXPECT_EQ(script[1].Action, TScriptAction::Compose);
    EXPECT_EQ(script[1].Text, "\xE6\x97\xA5\n\t");
    EXPECT_EQ(script[1].Start, 1);
    EXPECT_EQ(script[1].Length, 2);
    EXPECT_EQ(script[2].Text, "");
    // A compose line with a start but no length gets Length -1.
    EXPECT_EQ(script[2].Length, -1);
    EXPECT_EQ(script[3].Action, TScriptAction::Clipboard);
    EXPECT_EQ(script[3].Text, "\xE6\x97\xA5");
}

TEST(InputScript, BadQuotedTextsRejectTheLine)
{
    // Covers unquoted or unclosed text, an unknown escape, a surrogate or out-of-range code point,
    // empty braces, and cut-off UTF-8. It also covers extra or missing numbers after the text, a
    // non-numeric start, a negative length, and characters right after the closing quote.
    for (const char* line :
         {"0 text abc", "0 text \"abc", "0 text \"\\q\"", "0 text \"\\u{D800}\"", "0 text \"\\u{110000}\"",
          "0 text \"\\u{}\"", "0 text \"\xC3\"", "0 text \"\xE6\x97\"", "0 text \"a\" 5", "0 compose \"a\"",
          "0 compose \"a\" x", "0 compose \"a\" 1 -2", "0 clipboard \"a\"b"}) {
        EXPECT_THROW(ParseInputScript(line), EInputScript) << line;
    }
}

TEST(InputScript, TextComesInPiecesOfAtMost31BytesOnCharacterStarts)
{
    // The first 31 one-byte characters fill a piece. Adding the three-byte character would make 34
    // bytes, so that character starts the second piece whole.
    const std::string text = "a" + std::string(30, 'b') + "\xE6\x97\xA5" + "c";
    const std::vector<std::string> pieces = TextPieces(text);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], "a" + std::string(30, 'b'));
    EXPECT_EQ(pieces[1], "\xE6\x97\xA5"
                         "c");
}

TEST(InputScript, UnreadableFileIsAnError)
{
    // A file that cannot be opened is reported with the same exception type as a parse error.
    EXPECT_THROW(LoadInputScript("/nonexistent/input.txt"), EInputScript);
}
