// rukotool midi make: songs from their text form, read back by the player's own MIDI reader.
#include <gtest/gtest.h>

#include "media/smf.h"
#include "miditext.h"

#include <string>
#include <vector>

namespace ruko::tool {
namespace {

// A song's channel and tempo events as "tick:HEX" words, the volume and pan settings left out.
std::string Events(const std::string& text, int* lengthMs = nullptr)
{
    std::vector<uint8_t> smf;
    std::string error;
    EXPECT_TRUE(MakeMidiFromText(text, "song.txt", smf, error)) << error;
    const TMidiSong song = ReadSmf(smf);
    if (lengthMs) *lengthMs = song.Length;
    std::string out;
    for (const TMidiMsgEvent& e : song.Events) {
        if (e.Kind != TMidiKind::NoteOn && e.Kind != TMidiKind::NoteOff &&
            e.Kind != TMidiKind::ProgramChange && e.Kind != TMidiKind::Tempo)
            continue;
        char word[32];
        std::snprintf(word, sizeof word, "%s%d:", out.empty() ? "" : " ", e.Tick);
        out += word;
        for (uint8_t b : song.Data(e)) {
            std::snprintf(word, sizeof word, "%02X", b);
            out += word;
        }
    }
    return out;
}

TEST(MidiText, NotesLengthsAndChordsBecomeEvents)
{
    const std::string head = "tempo 120\ntrack a program 1\n";
    const struct
    {
        const char* music;
        const char* events;
    } cases[] = {
        // Middle C is C4 (60); the gate (95 %) ends a quarter of 480 ticks at 456.
        {"C4:4", "0:FF5107A120 0:C000 0:903C5A 456:803C00"},
        {"v100 A4:8", "0:FF5107A120 0:C000 0:904564 228:804500"},
        // A length holds until the next one; dots, triplets and sums.
        {"gate 100 C4:8. D4 E4:4t F4:2+8", "0:FF5107A120 0:C000 0:903C5A 360:803C00 360:903E5A 720:803E00 "
                                           "720:90405A 1040:804000 1040:90415A 2240:804100"},
        // Sharps, flats and the lowest and highest notes.
        {"gate 100 C#4:4 Bb3 C-1 G9", "0:FF5107A120 0:C000 0:903D5A 480:803D00 480:903A5A 960:803A00 "
                                      "960:90005A 1440:800000 1440:907F5A 1920:807F00"},
        // A chord, then a rest.
        {"gate 100 [C4 E4]:2 r:4 D4", "0:FF5107A120 0:C000 0:903C5A 0:90405A 960:803C00 960:804000 "
                                      "1440:903E5A 1920:803E00"},
        // A tie holds one note over the bar line; the same pitch again sounds anew.
        {"gate 100 C4:1~ | C4:4 C4", "0:FF5107A120 0:C000 0:903C5A 2400:803C00 2400:903C5A 2880:803C00"},
        // Repeats play their body again, nested too.
        {"gate 100 repeat 2 C4:4 repeat 2 D4 end end",
         "0:FF5107A120 0:C000 0:903C5A 480:803C00 480:903E5A 960:803E00 960:903E5A 1440:803E00 1440:903C5A "
         "1920:803C00 1920:903E5A 2400:803E00 2400:903E5A 2880:803E00"},
        // A tempo change inside a track goes to the conductor track at its place.
        {"gate 100 C4:4 tempo 60 C4", "0:FF5107A120 0:C000 0:903C5A 480:FF510F4240 480:803C00 480:903C5A "
                                      "960:803C00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Events(head + c.music + "\n"), c.events) << c.music;
}

TEST(MidiText, TracksTakeTheirChannelsAndTheSongEndsWithItsRests)
{
    int length = 0;
    // Channel 10 is left to the drums unless asked for; a program counts from 1 as GM lists do.
    EXPECT_EQ(
        Events("tempo 60\n# comment\ntrack a program 74   # flute\n  C4:4 r:2\n"
               "track b\n  D4:4\ntrack drums channel 10\n  C2:4\n"
               "track c channel 9\ntrack d\n",
               &length),
        "0:FF510F4240 0:C049 0:903C5A 0:C100 0:913E5A 0:C900 0:99245A 0:C800 0:C200 456:803C00 456:813E00 "
        "456:892400");
    // The rests after the last note keep the song three beats long at 60 a minute.
    EXPECT_EQ(length, 3000);
}

TEST(MidiText, TimeSignatureChecksBars)
{
    // A pick-up bar may be short; every later bar must be whole.
    EXPECT_NE(Events("time 3/4\ntrack a\nC4:4 | D4:2. | E4:4 F4 G4 |\n"), "");
    std::vector<uint8_t> smf;
    std::string error;
    EXPECT_TRUE(MakeMidiFromText("time 6/8\ntrack a\nC4:8 D4 E4 F4 G4 A4 |\n", "s.txt", smf, error)) << error;
}

TEST(MidiText, FaultsNameTheFileAndLine)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"track a\nH4:4\n",
         "bad.txt:2: 'H4' is no note (a name A..G, '#' or 'b', an octave -1..9, e.g. 'C#4'), "
         "rest 'r' or command"},
        {"track a\nC4\n", "bad.txt:2: the first note needs a length, e.g. ':4'"},
        {"track a\nC4:3\n", "bad.txt:2: length ':3' is not 1, 2, 4, 8, 16, 32 or 64 with dots, 't' or '+'"},
        {"track a\nC4:\n", "bad.txt:2: 'C4:': a ':' without a length"},
        {"track a\nG9#:4\n",
         "bad.txt:2: 'G9#' is no note (a name A..G, '#' or 'b', an octave -1..9, e.g. 'C#4'), "
         "rest 'r' or command"},
        {"track a\nG#9:4\n",
         "bad.txt:2: 'G#9' is no note (a name A..G, '#' or 'b', an octave -1..9, e.g. 'C#4'), "
         "rest 'r' or command"},
        {"track a\nC4:4 D4:2 | C4:1 | D4:2 |\n",
         "bad.txt:2: bar 3 holds 2 beats where the time signature wants 4"},
        {"track a\nC4:1 r:4 |\n", "bad.txt:2: bar 1 holds 5 beats where the time signature wants 4"},
        {"track a\nC4:4 | C4:4 |\n", "bad.txt:2: bar 2 holds 1 beats where the time signature wants 4"},
        {"track a\n\nC4:4~\nD4:4\n", "bad.txt:3: a tie '~' that the next note does not continue"},
        {"track a\nC4:4~\n", "bad.txt:2: a tie '~' that no note of the same pitch continues"},
        {"track a\nr:4~\n", "bad.txt:2: a rest cannot be tied"},
        {"track a\n[C4 E4:4\n", "bad.txt:2: a chord '[' without its ']'"},
        {"track a\n[]:4\n", "bad.txt:2: an empty chord"},
        {"track a\nrepeat 2 C4:4\n", "bad.txt:2: 'repeat' without its 'end'"},
        {"track a\nC4:4 end\n", "bad.txt:2: 'end' without its 'repeat'"},
        {"track a\nrepeat 65 C4:4 end\n", "bad.txt:2: repeat '65' is not a number 1..64"},
        {"track a\nv0 C4:4\n", "bad.txt:2: velocity '0' is not a number 1..127"},
        {"track a\ngate\n", "bad.txt:2: 'gate' needs a number"},
        {"tempo fast\ntrack a\n", "bad.txt:1: tempo 'fast' is not a number of beats a minute 4..1000"},
        {"time 3-4\ntrack a\n", "bad.txt:1: time signature's beats '3-4' is not a number 1..32"},
        {"time 3/5\ntrack a\n", "bad.txt:1: time signature's note 5 is no power of 2"},
        {"speed 3\ntrack a\n", "bad.txt:1: unknown setting 'speed' (name, tempo, time, division, track)"},
        {"tempo 90 100\n", "bad.txt:1: 'tempo' takes one value"},
        {"track a program 0\n", "bad.txt:1: program '0' is not a number 1..128"},
        {"track a channel 17\n", "bad.txt:1: channel '17' is not a number 1..16"},
        {"track a colour 1\n", "bad.txt:1: unknown track setting 'colour' (program, channel, volume, pan)"},
        {"track a program\n", "bad.txt:1: 'program' needs a number"},
        {"track\n", "bad.txt:1: a track needs a name"},
        {"tempo 90\n\n", "bad.txt:2: the song has no track"},
        {"time 6/8\ntrack a\nC4:8 D4 E4 F4 G4 A4 | C4 D4 E4 F4 G4 |\n",
         "bad.txt:3: bar 2 holds 2.5 beats where the time signature wants 3"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> smf{1};
        std::string error;
        EXPECT_FALSE(MakeMidiFromText(c.text, "bad.txt", smf, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_TRUE(smf.empty()) << c.text;
    }
}

TEST(MidiText, SizeIsBoundedBeforeWriting)
{
    TMidiTextLimits limits;
    limits.MaxNotes = 100;
    std::vector<uint8_t> smf;
    std::string error;
    // 64 × 64 × 64 notes from a few bytes.
    EXPECT_FALSE(MakeMidiFromText("track a\nrepeat 64 repeat 64 repeat 64 C4:64 end end end\n", "big.txt",
                                  smf, error, limits));
    EXPECT_EQ(error, "big.txt:2: the song has more than 100 notes");
    limits.MaxTicks = 480 * 100;
    EXPECT_FALSE(MakeMidiFromText("track a\nrepeat 64 r:1 end\n", "long.txt", smf, error, limits));
    EXPECT_EQ(error, "long.txt:2: the song is longer than 48000 ticks");
    // Repeats of words that take no time, bounded too.
    limits = {};
    limits.MaxSteps = 1000;
    EXPECT_FALSE(MakeMidiFromText("track a\nrepeat 64 repeat 64 tempo 60 v2 end end\n", "steps.txt", smf,
                                  error, limits));
    EXPECT_EQ(error, "steps.txt:2: the song's repeats play more than 1000 words");
    // Sixteen channels, fifteen without the drums'.
    std::string tracks;
    for (int i = 0; i < 16; ++i)
        tracks += "track t" + std::to_string(i) + "\n";
    EXPECT_FALSE(MakeMidiFromText(tracks, "many.txt", smf, error));
    EXPECT_EQ(error, "many.txt:16: no free channel left: give 'channel N'");
}

} // namespace
} // namespace ruko::tool
