/*
 * Checks the cinema component end to end. WriteFilm turns film text into a binary film saved in
 * the test temp folder. NewCinema registers the cinema kinds before creating a cinema through the
 * base list, and Prop reads an integer property through GetProperty. The tests step a cinema, save
 * its record, and load that record into a cinema of another list.
 */
#include "cinema/cinema.h"
#include "cinema/filmtext.h"
#include "components/baselist.h"
#include "components/componentkind.h"
#include "params/param.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ruko {
namespace {

// A film file on the host (no file manager: names are host paths).
std::string WriteFilm(const std::string& name, const std::string& text)
{
    const std::string path = ::testing::TempDir() + name;
    TKwBigMemoryStream s;
    WriteFilmData(s, FilmFromText(text, name));
    s.SaveToFile(path);
    return path;
}

int32_t Prop(TRukoObject& obj, int id)
{
    TParamInt v;
    obj.GetProperty(id, v);
    return v.GetInt();
}

TRukoCinema& NewCinema(TRukoBaseList& list)
{
    RegisterCinemaKinds(ComponentKinds());
    return *static_cast<TRukoCinema*>(list.CreateComponent(LT_CINEMA));
}

TEST(Cinema, PlaysToTheEndAndRecordsItsPlaceInTheSave)
{
    // The first box spans frames 0..9 and the second 5..9, so the film counts 10 frames; at index
    // 6 both boxes are live, hence two children.
    const std::string path =
        WriteFilm("cinema_test.rmt", "film RukoCinema 111\nWidth 30\nHeight 20\n"
                                     "track box\nLength 10\ntrack box\nStart 5\nLength 5\n");
    TRukoBaseList list;
    list.FrameDelta = 100;
    TRukoCinema& cinema = NewCinema(list);
    cinema.SetName("c");
    cinema.SetSource(path);
    EXPECT_EQ(Prop(cinema, PR_WIDTH), 30);
    EXPECT_EQ(Prop(cinema, PR_COUNT), 10);
    cinema.Step();
    cinema.Step();
    EXPECT_EQ(Prop(cinema, PR_INDEX), 0);
    EXPECT_EQ(cinema.Children.size(), 1u); // the film's first box, as the cinema's child
    cinema.Step();
    EXPECT_EQ(Prop(cinema, PR_INDEX), 6);
    EXPECT_EQ(cinema.Children.size(), 2u);
    cinema.Playback.Volume = 300;
    // Saved at index 6 with volume 300; the copy below must come back to exactly this place and
    // volume.
    TKwBigMemoryStream saved;
    cinema.SaveToStream(saved);
    for (int i = 0; i < 3; ++i)
        cinema.Step();
    EXPECT_EQ(Prop(cinema, PR_INDEX), 9);
    EXPECT_TRUE(cinema.Playback.Ended);

    // The record names no film component; loading plays the saved frame again.
    TRukoBaseList other;
    TRukoCinema& copy = NewCinema(other);
    saved.SetPosition(0);
    copy.LoadFromStream(saved, 140);
    EXPECT_EQ(saved.GetPosition(), saved.GetSize());
    EXPECT_EQ(copy.Children.size(), 0u);
    EXPECT_EQ(copy.Playback.Volume, 300);
    copy.Step();
    EXPECT_EQ(Prop(copy, PR_INDEX), 6);
    EXPECT_FALSE(copy.Playback.Ended);
}

TEST(Cinema, EmptyAndMissingFilmsEndAtOnce)
{
    // The magic is misspelt, so the film loads with no tracks; with AutoScrap set, the first Step
    // returns 1.
    const std::string path = WriteFilm("cinema_empty.rmt", "film RukoCinemb 111\n");
    TRukoBaseList list;
    TRukoCinema& cinema = NewCinema(list);
    cinema.SetSource(path);
    cinema.Playback.AutoScrap = true;
    EXPECT_EQ(cinema.Step(), 1);
    TRukoCinema& missing = NewCinema(list);
    // A file that does not exist leaves Film null and the frame count at 0.
    missing.SetSource(::testing::TempDir() + "no-such-film.rmt");
    EXPECT_EQ(missing.Film, nullptr);
    EXPECT_EQ(Prop(missing, PR_COUNT), 0);
}

} // namespace
} // namespace ruko
