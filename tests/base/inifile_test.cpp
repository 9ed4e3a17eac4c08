#include "base/inifile.h"

#include <gtest/gtest.h>

using namespace ruko;

TEST(IniFile, ReadsCaseInsensitivelyAndFallsBackOnGarbage)
{
    TIniFile ini;
    ini.Parse("\xEF\xBB\xBF[Sound]\r\nDirectSound = 0\r\nDelayTime=$12C\r\nbad line\n[video]\nUseWMP=abc\n");
    EXPECT_FALSE(ini.ReadBool("sound", "directsound", true));
    EXPECT_EQ(ini.ReadInteger("SOUND", "DelayTime", 500), 300);
    EXPECT_TRUE(ini.ReadBool("Video", "UseWMP", true)); // unreadable value keeps the fallback
    EXPECT_EQ(ini.ReadInteger("Nowhere", "Key", 7), 7);
}

TEST(IniFile, WrittenTextReadsBack)
{
    TIniFile ini;
    ini.WriteInteger("A", "x", -5);
    ini.WriteString("A", "y", "text");
    ini.WriteBool("B", "z", true);
    TIniFile again;
    again.Parse(ini.Text());
    EXPECT_EQ(again.ReadInteger("a", "X", 0), -5);
    EXPECT_EQ(again.ReadString("a", "y", ""), "text");
    EXPECT_TRUE(again.ReadBool("b", "z", false));
}

TEST(IniFile, SettingAValueChangesOnlyItsLines)
{
    const struct
    {
        const char* text;
        const char* wanted;
    } cases[] = {
        // The value is replaced in place: spacing, line ends and comments stay.
        {"; mine\r\n[Sound]\r\nDelayTime = 250 \r\n\r\n[Video]\r\nUseWMP=1\r\n",
         "; mine\r\n[Sound]\r\nDelayTime = 200 \r\n\r\n[Video]\r\nUseWMP=1\r\n"},
        {"[sound]\ndelaytime=3\n", "[sound]\ndelaytime=200\n"},
        {"[Sound]\nDelayTime=\n", "[Sound]\nDelayTime=200\n"},
        {"\xEF\xBB\xBF[Sound]\nDelayTime=3", "\xEF\xBB\xBF[Sound]\nDelayTime=200"},
        // Every line the reader would take is set: the last one read wins.
        {"[Sound]\nDelayTime=1\n[Video]\n[Sound]\nDelayTime=2\n",
         "[Sound]\nDelayTime=200\n[Video]\n[Sound]\nDelayTime=200\n"},
        // A header without ']' is not one: the lines after it stay in the section before.
        {"[Sound]\n[Broken\nDelayTime=3\n", "[Sound]\n[Broken\nDelayTime=200\n"},
        // Comments and keys outside the section are not the key.
        {";DelayTime=1\nDelayTime=2\n[Sound]\n;DelayTime=3\nA=1\n\n[Video]\nB=2\n",
         ";DelayTime=1\nDelayTime=2\n[Sound]\n;DelayTime=3\nA=1\nDelayTime=200\n\n[Video]\nB=2\n"},
        {"[Sound]", "[Sound]\nDelayTime=200\n"},
        {"[Sound]\r\nA=1\r\n", "[Sound]\r\nA=1\r\nDelayTime=200\r\n"},
        // No section: it is added at the end, apart from what comes before.
        {"", "[Sound]\nDelayTime=200\n"},
        {"[Video]\nB=2", "[Video]\nB=2\n\n[Sound]\nDelayTime=200\n"},
        {"[Video]\r\nB=2\r\n\r\n", "[Video]\r\nB=2\r\n\r\n[Sound]\r\nDelayTime=200\r\n"},
        {"[Video]\n[Sound\nDelayTime=3\n", "[Video]\n[Sound\nDelayTime=3\n\n[Sound]\nDelayTime=200\n"},
    };
    for (const auto& c : cases) {
        std::string text = SetIniTextValue(c.text, "Sound", "DelayTime", "200");
        EXPECT_EQ(text, c.wanted) << c.text;
        TIniFile ini;
        ini.Parse(text);
        EXPECT_EQ(ini.ReadInteger("Sound", "DelayTime", 0), 200) << c.text;
    }
}
