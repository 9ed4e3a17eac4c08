/*
 * Exercises the rules for loading and playing films. MakeFilm compiles the text form into binary
 * bytes, Load reads them through TFilmManager without media and returns the error text, and
 * WithVersion rewrites the version so that older layouts can be tested. The tests cover refused
 * and damaged files, version conversions, mended values, the text round trip, easing, chains,
 * wipes, frame choice, sound, name resolution and file collection. The global FileManager is set
 * only inside the file tests and reset to nullptr after them.
 */
#include "archive/vrfiles.h"
#include "base/error.h"
#include "base/text.h"
#include "cinema/filmeasing.h"
#include "cinema/filmmanager.h"
#include "cinema/filmtext.h"
#include "io/bigstream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace ruko {
namespace {

// Turns text into the binary layout WriteFilmData writes, with "test.txt" as the name in text
// errors.
std::vector<uint8_t> MakeFilm(const std::string& text)
{
    TKwBigMemoryStream out;
    WriteFilmData(out, FilmFromText(text, "test.txt"));
    return out.Bytes();
}

// Loads bytes as the player does; answers the error text ("" when loaded).
std::string Load(TFilmManager& film, std::vector<uint8_t> bytes, const std::string& name = "film.rmt")
{
    // Media are not loaded, so tracks naming pictures or sounds load without those files.
    film.LoadMedia = false;
    TKwBigMemoryStream s(std::move(bytes));
    try {
        film.LoadFromStream(s, name);
    } catch (const ERukoError& error) {
        return error.what();
    }
    return "";
}

// The version characters of a made film changed, the bytes kept: the same layout read by the
// rules of another version.
std::vector<uint8_t> WithVersion(std::vector<uint8_t> bytes, const char* version)
{
    // The version is the three characters at offset 10, right after the ten characters of the
    // magic.
    std::copy(version, version + 3, bytes.begin() + 10);
    return bytes;
}

// Error texts are CP932, so the expected messages are converted before comparing.
const std::string Damaged = Utf8ToCp932("ファイルが破壊されています");
const std::string Unsupported = Utf8ToCp932("このバージョンのファイル形式には対応していません");

TEST(FilmLoad, DamagedAndForeignFilesLeaveTheFilmEmpty)
{
    const std::vector<uint8_t> good = MakeFilm("film RukoCinema 111\ntrack box\nLength 10\n");
    std::vector<uint8_t> kind9 = MakeFilm("film RukoCinema 111\ntrack 9\n");
    // Dropping the last byte cuts the only track record short.
    std::vector<uint8_t> shortRecord(good.begin(), good.end() - 1);
    std::vector<uint8_t> hugeCount = MakeFilm("film RukoCinema 111\n");
    // In an empty film the last byte belongs to the track count; 0x7F there asks for tracks the
    // file does not hold.
    hugeCount[hugeCount.size() - 1] = 0x7F;
    std::vector<uint8_t> longText = MakeFilm("film RukoCinema 111\ntrack sound\n");
    longText[longText.size() - 20] = 0xFF; // the file name's length, far beyond the bytes left
    // Versions 099 and 112 are unsupported while 100 and 111 load, and a non-digit version counts
    // as damage; a wrong or cut magic raises no error but loads nothing, and the motion magic
    // loads as a film.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string error;
        bool recognized;
    } cases[] = {
        {"version 099", WithVersion(good, "099"), Unsupported, false},
        {"version 112", WithVersion(good, "112"), Unsupported, false},
        {"version not digits", WithVersion(good, "1a1"), Damaged, false},
        {"kind 9", kind9, Damaged, false},
        {"short record", shortRecord, Damaged, false},
        {"count beyond the bytes", hugeCount, Damaged, false},
        {"text beyond the bytes", longText, Damaged, false},
        {"wrong magic", MakeFilm("film RukoCinemb 111\ntrack box\nLength 10\n"), "", false},
        {"shorter than the magic", {'R', 'u', 'k', 'o'}, "", false},
        {"motion magic", MakeFilm("film RukoMotion 100\ntrack box\nLength 10\n"), "", true},
    };
    for (const Case& c : cases) {
        TFilmManager film;
        // A film loaded before: a failed load must not leave its tracks behind.
        ASSERT_EQ(Load(film, good), "");
        EXPECT_EQ(Load(film, c.bytes), c.error) << c.what;
        // A recognized case keeps one track of 10 frames; every other case must leave zero tracks
        // and zero length.
        EXPECT_EQ(film.TrackCount(), c.recognized ? 1 : 0) << c.what;
        EXPECT_EQ(film.Length, c.recognized ? 10 : 0) << c.what;
    }
}

TEST(FilmLoad, VersionRulesForLengthsLoopStartVolumesZoomAndAngles)
{
    // A box record has one layout in 106 and 107: only the doubling differs.
    const auto box = MakeFilm("film RukoCinema 107\nLoopStart 3\ntrack box\nLength 10\nStart 3\nPeriod 5\n");
    TFilmManager film;
    // Read as 106, the 107 bytes double Length 10, Start 3, Period 5 and LoopStart 3 to 20, 6, 10
    // and 6; read as 107 they stay as written.
    ASSERT_EQ(Load(film, WithVersion(box, "106")), "");
    EXPECT_EQ(film.GetTrack(0)->Length(), 20);
    EXPECT_EQ(film.GetTrack(0)->EffStart, 6);
    EXPECT_EQ(film.GetTrack(0)->Period, 10);
    EXPECT_EQ(film.LoopStart, 6);
    ASSERT_EQ(Load(film, box), "");
    EXPECT_EQ(film.GetTrack(0)->Length(), 10);
    EXPECT_EQ(film.LoopStart, 3);
    // Doubling saturates to an even value, so that the text form makes the same film again.
    ASSERT_EQ(Load(film, WithVersion(MakeFilm("film RukoCinema 107\ntrack box\nPeriod 2000000001\n"), "106")),
              "");
    // 2000000001 doubled exceeds INT32_MAX 2147483647, so the period stops at 2147483646, the
    // largest even value.
    EXPECT_EQ(film.GetTrack(0)->Period, INT32_MAX - 1);
    // Before 106 lengths double but there is no loop start.
    ASSERT_EQ(Load(film, MakeFilm("film RukoCinema 104\ntrack box\nLength 4\n")), "");
    EXPECT_EQ(film.GetTrack(0)->Length(), 4);

    // Sounds up to 107 stored −10000..0.
    const auto sound =
        MakeFilm("film RukoCinema 108\ntrack sound\nLength 10\nStartVolume -2500\nEndVolume 0\n");
    // Both volumes fit (v + 10000) / 10: −2500 becomes 750 and 0 becomes 1000.
    ASSERT_EQ(Load(film, WithVersion(sound, "107")), "");
    EXPECT_EQ(film.GetTrack(0)->Eff.StartVolume, 750);
    EXPECT_EQ(film.GetTrack(0)->Eff.EndVolume, 1000);

    // Zoom y before 105 is zoom x; angles before 110 are whole degrees.
    ASSERT_EQ(Load(film, MakeFilm("film RukoCinema 104\ntrack image\nLength 2\nStartZoomX 2.5\nEaseZoomX 1\n"
                                  "StartAngle 45\n")),
              "");
    // Version 104 has no zoom y, so StartZoomY and EaseZoomY copy the x values 2.5 and 1.
    EXPECT_EQ(film.GetTrack(0)->Eff.StartZoomY, 2.5);
    EXPECT_EQ(film.GetTrack(0)->Eff.EaseZoomY, 1);
    EXPECT_EQ(film.GetTrack(0)->Eff.StartAngle, 45);
    // From 110 on, angles keep fractions, so 45.25 survives.
    ASSERT_EQ(Load(film, MakeFilm("film RukoCinema 110\ntrack image\nLength 2\nStartAngle 45.25\n")), "");
    EXPECT_EQ(film.GetTrack(0)->Eff.StartAngle, 45.25);
}

TEST(FilmLoad, MendedValues)
{
    TFilmManager film;
    ASSERT_EQ(
        Load(film, MakeFilm("film RukoCinema 111\ntrack image\nLength -5\nStartZoomX nan\nEndZoomY inf\n"
                            "track box\nStart 2147483647\nLength 2147483647\n")),
        "");
    const TCustomFrameList& image = *film.GetTrack(0);
    // Length −5 is mended to 0, and the non-finite zooms nan and inf become 1.0.
    EXPECT_EQ(image.Length(), 0);
    EXPECT_EQ(image.Eff.StartZoomX, 1.0);
    EXPECT_EQ(image.Eff.EndZoomY, 1.0);
    // Starts and lengths add up in 64 bits; the film's length saturates.
    EXPECT_EQ(film.Length, INT32_MAX);
}

TEST(FilmText, RoundTripsAndRefusesWhatTheVersionLacks)
{
    const std::string text =
        "film RukoCinema 111\nWidth 640\nHeight 480\nBackColor -1\nRelative 0\nOrigin 0 0\n"
        "LoopStart 0\n";
    // A header-only film prints back to the very same text, field order included.
    EXPECT_EQ(FilmToText(FilmFromText(text, "t")), text);
    // Every kind, every field: text → film → text → film gives the same bytes.
    std::string all = "film RukoCinema 111\n";
    // One track of each kind covers every record layout; TrackKindName gives the word the text
    // form uses.
    for (int k = 0; k < TrackKindCount; ++k)
        all += std::string("track ") + TrackKindName(k) + "\nLength 7\n";
    all += "track label\nText \"a\\nb \\\"c\\\" \\x82\\xA0\"\nStartAngle 12.5\n";
    const std::vector<uint8_t> bytes = MakeFilm(all);
    TKwBigMemoryStream s(bytes);
    // The printed form of the read bytes must compile back to identical bytes; the CP932 pair
    // escaped as \x82\xA0 is printed as its character, while quotes and the newline stay escaped.
    const std::string printed = FilmToText(ReadFilmData(s));
    EXPECT_EQ(MakeFilm(printed), bytes);
    EXPECT_NE(printed.find("Text \"a\\nb \\\"c\\\" あ\""), std::string::npos) << printed;

    // Each error names the text, the line and the problem as 'name:line: message'; version errors
    // come from keys or values that the version lacks.
    struct Case
    {
        const char* text;
        const char* error;
    } bad[] = {
        {"film RukoCinema 104\ntrack image\nStartZoomY 2\n", "t:3: version 104 has no StartZoomY"},
        {"film RukoCinema 109\ntrack image\nStartAngle 1.5\n", "t:3: '1.5' is not a whole number"},
        {"film RukoCinema 106\ntrack box\nLength 7\n", "t:3: Length must be even in version 106"},
        {"film RukoCinema 111\ntrack box\nFileName \"x\"\n", "t:3: unknown key 'FileName' for this track"},
        {"film RukoCinema 111\nColor 3\n", "t:2: unknown key 'Color'"},
        {"film RukoCinema 101\nOrigin 1 2\n", "t:2: version 101 has no Origin"},
        {"Width 3\n", "t:1: the first line must be 'film MAGIC VERSION'"},
    };
    for (const Case& c : bad) {
        try {
            FilmFromText(c.text, "t");
            // Reaching this line means the bad text compiled.
            ADD_FAILURE() << c.text;
        } catch (const EFilmText& error) {
            EXPECT_EQ(error.Message, c.error);
        }
    }
}

TEST(FilmEasing, IntegerRealAlphaAndColour)
{
    // The values match start + (end − start) × t / (span − 1): with span 10, frame 5 gives 90 × 5
    // / 9 = 50 and frame 9 reaches 90.
    for (int t = 0; t < 10; ++t)
        EXPECT_EQ(InterpolateInt(0, 90, 0, t, 10), 10 * t);
    // With a follower the span is 11: the tenth frame is not yet the end.
    EXPECT_EQ(InterpolateInt(0, 90, 0, 9, 11), 81);
    // A 32-bit product would wrap here.
    EXPECT_EQ(InterpolateInt(0, 100000, 0, 30000, 40001), 75000);
    // A span of 1 answers the start value 7 on frame 0.
    EXPECT_EQ(InterpolateInt(7, 9, 0, 0, 1), 7);
    // Decelerating reaches the end only on the last frame; accelerating starts slowly.
    EXPECT_LT(InterpolateReal(0, 1, 2, 8, 10), 1.0);
    EXPECT_EQ(InterpolateReal(0, 1, 2, 9, 10), 1.0);
    EXPECT_EQ(InterpolateInt(0, 100, 2, 5, 10), 71);
    EXPECT_EQ(InterpolateInt(0, 100, 1, 5, 10), 41);
    EXPECT_DOUBLE_EQ(InterpolateReal(0, 10, 0, 5, 10), 5.0);
    // An alpha of 0 acts as 255: 0 to 0 stays 255, and 0 to 128 starts at 255 and meets 128 on the
    // last frame, 9.
    EXPECT_EQ(InterpolateAlpha(0, 0, 3, 10), 255);
    EXPECT_EQ(InterpolateAlpha(0, 128, 0, 10), 255);
    EXPECT_EQ(InterpolateAlpha(0, 128, 9, 10), 128);
    EXPECT_EQ(InterpolateColor(0x123456, 0x123456, 4, 10), 0x123456);
    // Colours ease per channel: one of two steps from 0x0000FF to 0xFF0000 gives red 255 / 2 = 127
    // (0x7F) and blue 255 − 127 = 128 (0x80).
    EXPECT_EQ(InterpolateColor(0x0000FF, 0xFF0000, 1, 3), 0x7F0080);
}

TEST(FilmChains, StartsValuesFollowersAndLoops)
{
    TFilmManager film;
    ASSERT_EQ(Load(film, MakeFilm("film RukoCinema 111\n"
                                  "track box\nStart 5\nLength 10\nEndPos 30 40\nEndAlpha 100\n"
                                  "track box\nParent 0\nLength 4\nStartPos 99 99\nEndPos 0 0\n"
                                  "track image\nParent 1\nLength 3\nStartZoomX 3\n"
                                  "track box\nParent 4\nLength 1\n"
                                  "track box\nParent 3\nLength 1\n"
                                  "track box\nParent 5\nLength 1\n"
                                  "track box\nParent 99\nLength 1\n")),
              "");
    // The first box covers frames 5..14, so its follower starts at 15 and, four frames later, the
    // image at 19.
    const TCustomFrameList &first = *film.GetTrack(0), &second = *film.GetTrack(1),
                           &image = *film.GetTrack(2);
    EXPECT_TRUE(first.HasFollower);
    EXPECT_EQ(second.Parent, &first);
    EXPECT_EQ(second.EffStart, 15);
    EXPECT_EQ(image.EffStart, 19);
    // The parent's end values; the stored start values stay in the record.
    EXPECT_EQ(second.Eff.StartPos, (TFilmPoint{30, 40}));
    EXPECT_EQ(second.Eff.StartAlpha, 100);
    EXPECT_EQ(second.Record.F.StartPos, (TFilmPoint{99, 99}));
    // A box has no zoom: the image keeps its own start zoom, and takes the box's position.
    EXPECT_EQ(image.Eff.StartZoomX, 3);
    EXPECT_EQ(image.Eff.StartPos, (TFilmPoint{0, 0}));
    TTrackValues v;
    // On its first frame the follower stands at the parent's end position, x 30.
    ASSERT_TRUE(second.ComputeValues(15, v));
    EXPECT_EQ(v.Left, 30);
    // 3 → 4 → 3 is a loop: the later track (4) loses its link; 5 names itself and loses it.
    EXPECT_EQ(film.GetTrack(3)->Parent, film.GetTrack(4));
    EXPECT_EQ(film.GetTrack(4)->Parent, nullptr);
    EXPECT_EQ(film.GetTrack(5)->Parent, nullptr);
    // Track 6 names a parent 99 that does not exist and keeps none.
    EXPECT_EQ(film.GetTrack(6)->Parent, nullptr);
}

TEST(FilmWipes, ParityAndTheActiveTransition)
{
    TFilmManager film;
    ASSERT_EQ(Load(film, MakeFilm("film RukoCinema 111\n"
                                  "track wipe\nStart 10\nLength 20\nTransitionType 1\n"
                                  "track wipe\nStart 50\nLength 10\nTransitionType 2\nReverse 1\n"
                                  "track box\nStart 28\nLength 5\n"
                                  "track box\nStart 29\nLength 5\n"
                                  "track box\nStart 59\nLength 5\nOtherBase 1\n")),
              "");
    // Parity changes on a wipe's last frame: wipe 0 covers 10..29, so 28 is still 0 and 29 is 1;
    // wipe 1 covers 50..59 and turns it back at 59.
    EXPECT_EQ(film.ParityAt(28), 0);
    EXPECT_EQ(film.ParityAt(29), 1);
    EXPECT_EQ(film.ParityAt(58), 1);
    EXPECT_EQ(film.ParityAt(59), 0);
    int p = -1;
    // ActiveWipeAt returns the wipe playing at a frame and sets p: at 29 wipe 0 is still active
    // with p 0, at 30 none is, with p 1.
    EXPECT_EQ(film.ActiveWipeAt(29, p), film.GetTrack(0));
    EXPECT_EQ(p, 0);
    EXPECT_EQ(film.ActiveWipeAt(30, p), nullptr);
    EXPECT_EQ(p, 1);
    EXPECT_TRUE(film.UsesBaseWindows());

    std::vector<std::vector<int>> flips;
    // Each call is recorded as one row of index, kind, duration, elapsed, restart and reverse.
    film.Flip = [&](int index, int kind, int32_t duration, int32_t elapsed, bool restart, bool reverse) {
        flips.push_back({index, kind, duration, elapsed, restart, reverse});
        return nullptr;
    };
    for (int32_t f : {5, 12, 13, 40, 55, 12})
        film.SetFrame(f);
    // Frame 12 starts wipe 0 two frames in, 13 continues it without restart, 40 lies between wipes
    // with kind 0, and 55 starts the reversed wipe 1 five frames in.
    const std::vector<std::vector<int>> wanted = {{0, 0, 0, 0, 0, 0},
                                                  {0, 1, 20, 2, 1, 0},
                                                  {0, 1, 20, 3, 0, 0},
                                                  {1, 0, 0, 0, 1, 0},
                                                  {1, 2, 10, 5, 1, 1},
                                                  // Seeking back into a finished transition restarts it.
                                                  {0, 1, 20, 2, 1, 0}};
    EXPECT_EQ(flips, wanted);
    EXPECT_EQ(film.CurrentFrame, 12);
}

TEST(FilmFrames, FrameChoiceRepeatsOverThePeriod)
{
    TFilmManager film;
    ASSERT_EQ(Load(film, MakeFilm("film RukoCinema 111\ntrack image\nLength 20\nPeriod 5\n")), "");
    TCustomFrameList& track = *film.GetTrack(0);
    // With no frames loaded there is no index to choose, so the answer is −1.
    EXPECT_EQ(track.FrameIndexAt(0), -1);
    track.Frames = {TImageFrame{nullptr, 2, {}}, TImageFrame{nullptr, 3, {}}};
    // Frames last 2 and 3, filling the period of 5: t 0..1 choose frame 0, 2..4 frame 1, and from
    // 5 the cycle repeats.
    const int wanted[] = {0, 0, 1, 1, 1, 0, 0, 1};
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(track.FrameIndexAt(t), wanted[t]) << t;
}

TEST(FilmSound, ActiveUntilTheFilmsLastFrameWithVolumeScaled)
{
    TFilmManager film;
    ASSERT_EQ(Load(film, MakeFilm("film RukoCinema 111\ntrack sound\nStart 2\nLength 10\nStartVolume 800\n"
                                  "EndVolume 800\ntrack box\nLength 10\n")),
              "");
    film.Volume = 2000;
    const TCustomFrameList& sound = *film.GetTrack(0);
    TTrackValues v;
    // The sound covers frames 2..11 and the box 0..9, so the film is 12 frames long; frame 1 is
    // before the sound.
    EXPECT_FALSE(sound.ComputeValues(1, v));
    ASSERT_TRUE(sound.ComputeValues(10, v));
    EXPECT_EQ(v.Volume, 1000);                // 800 × 2000 div 1000, at most 1000
    EXPECT_FALSE(sound.ComputeValues(11, v)); // the film's last frame (length 12)
}

TEST(FilmNames, ResolvedAgainstTheFilmsFolder)
{
    TFilmManager film;
    // The film lives in data\movie, so its names resolve from there: the particle's ..\p.brm
    // climbs to data and comes back as DATA\p.brm, the folder part upper-cased.
    ASSERT_EQ(Load(film,
                   MakeFilm("film RukoCinema 111\ntrack particle\nFileName \"..\\\\p.brm\"\nLength 1\n"
                            "track wipe\nRuleName \"rule.brm\"\nLength 1\ntrack wipe\nRuleName "
                            "\"..\\\\r.brm\"\nLength 1\n"),
                   "data\\movie\\a.rmt"),
              "");
    TTrackValues v;
    ASSERT_TRUE(film.GetTrack(0)->ComputeValues(0, v));
    EXPECT_EQ(v.FileName, "DATA\\p.brm");
    ASSERT_TRUE(film.GetTrack(1)->ComputeValues(0, v));
    // A plain rule name is joined to the film's folder.
    EXPECT_EQ(v.RuleName, "data\\movie\\rule.brm");
    // Rule pictures are only appended.
    ASSERT_TRUE(film.GetTrack(2)->ComputeValues(0, v));
    EXPECT_EQ(v.RuleName, "data\\movie\\..\\r.brm");
}

} // namespace
} // namespace ruko

namespace ruko {
namespace {

TEST(FilmFiles, CollectFilesVisitsEachFilmOnce)
{
    const std::string folder = ::testing::TempDir() + "film_collect/";
    std::filesystem::create_directories(folder);
    auto write = [&](const std::string& name, const std::string& text) {
        TKwBigMemoryStream s(MakeFilm(text));
        s.SaveToFile(folder + name);
    };
    // Two films naming each other (and one itself) through particle tracks.
    write("a.rmt",
          "film RukoCinema 111\ntrack particle\nFileName \"B.RMT\"\ntrack particle\nFileName \"a.rmt\"\n"
          "track image\nFileName \"pic.brm\"\ntrack sound\nFileName \"gone.ogg\"\n");
    write("b.rmt",
          "film RukoCinema 111\ntrack particle\nFileName \"a.rmt\"\ntrack sound\nFileName \"se.ogg\"\n");
    // Only pic.brm and se.ogg are written, so gone.ogg, named by a sound track, has no file.
    for (const char* name : {"pic.brm", "se.ogg"}) {
        TKwBigMemoryStream s(std::vector<uint8_t>{1});
        s.SaveToFile(folder + name);
    }
    TVrFileManager files;
    files.SetBaseFolder(folder);
    // The global FileManager points at the folder only while the film loads and collects its
    // names, then is reset to nullptr.
    FileManager = &files;
    TFilmManager film;
    film.LoadMedia = false;
    film.LoadFromFile("a.rmt");
    std::vector<std::string> names;
    film.CollectFiles(names);
    FileManager = nullptr;
    // B.RMT and a.rmt each appear once, spelt as the tracks write them, though both films and a
    // itself name a.rmt; then come pic.brm and b's se.ogg, while gone.ogg, for which no file was
    // written, is absent.
    EXPECT_EQ(names, (std::vector<std::string>{"B.RMT", "a.rmt", "pic.brm", "se.ogg"}));
}

// A film cut short, read from a loose file and without a file manager: the message names the file,
// since the command that loads it knows only its page and line.
TEST(FilmFiles, ADamagedFileIsNamedInTheMessage)
{
    const std::string folder = ::testing::TempDir() + "film_damaged/";
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> bytes = MakeFilm("film RukoCinema 111\ntrack box\nLength 10\n");
    // Dropping the last byte cuts the box record, which the loader reports as damage.
    bytes.pop_back();
    TKwBigMemoryStream(bytes).SaveToFile(folder + "cut.rmt");
    TVrFileManager files;
    files.SetBaseFolder(folder);
    for (bool withManager : {true, false}) {
        FileManager = withManager ? &files : nullptr;
        const std::string name = withManager ? "cut.rmt" : folder + "cut.rmt";
        TFilmManager film;
        film.LoadMedia = false;
        try {
            film.LoadFromFile(name);
            ADD_FAILURE() << "a cut film loaded";
        } catch (const ERukoError& e) {
            // With the manager or with a host path, the message starts with the file's path in the
            // folder and then the damage text.
            EXPECT_EQ(e.what(), Utf8ToCp932(folder + "cut.rmt:ファイルが破壊されています")) << withManager;
        }
        // The failed load leaves no tracks.
        EXPECT_EQ(film.TrackCount(), 0);
    }
    FileManager = nullptr;
}

} // namespace
} // namespace ruko
