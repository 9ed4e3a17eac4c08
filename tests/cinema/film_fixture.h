#pragma once
// Films for the playing tests, from their text form, read without their media.
#include "cinema/filmmanager.h"
#include "cinema/filmtext.h"

#include <string>

namespace ruko::test {

inline void LoadText(TFilmManager& film, const std::string& text)
{
    TKwBigMemoryStream bytes;
    WriteFilmData(bytes, FilmFromText(text, "test.txt"));
    bytes.SetPosition(0);
    film.LoadMedia = false;
    film.LoadFromStream(bytes, "test.rmt");
}

} // namespace ruko::test
