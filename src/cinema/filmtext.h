#pragma once
// The text form of a film, for authors and tests:
//
//   film RukoCinema 111        the 13 magic bytes: any 10 characters and 3 characters
//   Width 640                  header fields by name
//   track box                  a track of a kind (a name, or the kind byte as a number)
//   Length 60                  its fields by name
//   StartPos 0 0               points as two numbers; texts quoted ("\n", "\"", "\\", "\xHH")
//
// Absent fields take their defaults. Values are as the player reads them (lengths in 60ths of a
// second, volumes 0..1000); the writer stores them in the version's own units. '#' starts a
// comment line.
#include "base/textform.h"
#include "cinema/filmdata.h"

#include <string>

namespace ruko {

// A line the text form does not allow: "SOURCE:LINE: what".
using EFilmText = ETextForm;

// Raises EFilmText for an unknown key, a key the version or kind lacks, or a malformed value.
TFilmData FilmFromText(const std::string& text, const std::string& sourceName);
// Every field the version stores, one per line (a film with an unknown magic: its first line).
std::string FilmToText(const TFilmData& film);

} // namespace ruko
