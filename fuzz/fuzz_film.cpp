// Films: a film that reads plays any frame in cinema and motion playing without harm, and its
// text form makes a film that reads back with the same tracks.
#include "base/error.h"
#include "cinema/filmmanager.h"
#include "cinema/filmtext.h"
#include "cinema/motion.h"
#include "components/baselist.h"
#include "components/box.h"

#include <climits>
#include <cstdlib>

using namespace ruko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    TRukoBaseList list;
    TFilmManager film;
    film.LoadMedia = false;
    film.BaseList = &list;
    try {
        TKwBigMemoryStream in(bytes);
        film.LoadFromStream(in, "dir\\film.rmt");
    } catch (const ERukoError&) {
        if (film.TrackCount() != 0) std::abort();
        return 0;
    }
    const int32_t frames[] = {0, 1, 29, film.Length / 2, film.Length - 1, film.Length, 7, INT32_MAX, -1};
    for (int32_t f : frames)
        film.SetFrame(f);
    int parity = 0;
    (void)film.ActiveWipeAt(INT32_MAX, parity);

    // The same film as the motion of a box.
    auto* box = static_cast<TRukoBox*>(list.CreateComponent(LT_BOX));
    auto motion = std::make_unique<TFilmMotion>(*box);
    motion->Film->LoadMedia = false;
    TKwBigMemoryStream again(bytes);
    motion->Film->LoadFromStream(again, "film.rmt");
    box->Motion = std::move(motion);
    list.FrameDelta = 299;
    for (int i = 0; i < 6; ++i)
        box->Step();

    TKwBigMemoryStream s(bytes);
    const TFilmData read = ReadFilmData(s);
    if (!read.Recognized) return 0; // a foreign file has no text form beyond its first bytes
    TFilmData made;
    try {
        made = FilmFromText(FilmToText(read), "fuzz");
    } catch (const EFilmText&) {
        std::abort();
    }
    TKwBigMemoryStream written;
    WriteFilmData(written, made);
    written.SetPosition(0);
    const TFilmData back = ReadFilmData(written);
    if (back.Tracks.size() != read.Tracks.size()) std::abort();
    for (size_t i = 0; i < read.Tracks.size(); ++i)
        if (back.Tracks[i].RawKind != read.Tracks[i].RawKind ||
            back.Tracks[i].F.Length != read.Tracks[i].F.Length)
            std::abort();
    return 0;
}
