/*
 * Converts a film between its stored values and a line-based text form, driven by the same field
 * tables as the reader and writer. FilmFromText needs a "film MAGIC VERSION" line first. Keys then
 * go to the header until the first "track KIND" line, and after it to that track. Each key is
 * looked up in the table for the film's version and parsed by SetField. FilmToText prints the film
 * line and, for a recognized film, every field the version stores, for the header and each track,
 * in table order.
 */
#include "cinema/filmtext.h"

#include "base/text.h"
#include "base/textform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string_view>

namespace ruko {

namespace {

std::string RealText(double v)
{
    // %.17g gives enough digits for a double to read back to the same value.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

bool RuleApplies(TFieldRule rule, int version)
{
    // Only the doubling rules are checked here; OldVolume values are taken as given.
    return (rule == TFieldRule::Doubled && version <= 106) ||
           (rule == TFieldRule::Doubled106 && version == 106);
}

template <class S>
void SetField(const TFieldSpec<S>& row, S& target, const std::vector<std::string>& w, int version,
              const TTextFormLine& at)
{
    // A point takes "key X Y"; every other type takes "key value".
    const size_t wanted = row.Type == TFieldType::Point ? 3 : 2;
    if (w.size() != wanted)
        at.Fail(std::string(row.Name) + (wanted == 3 ? " takes X Y" : " takes one value"));
    switch (row.Type) {
    case TFieldType::Int: {
        const int32_t v = int32_t(at.Number(w[1], INT32_MIN, INT32_MAX));
        // Stored halved: an odd value would not come back.
        if (RuleApplies(row.Rule, version) && v % 2 != 0)
            at.Fail(std::string(row.Name) + " must be even in version " + std::to_string(version));
        target.*std::get<int32_t S::*>(row.Member) = v;
        break;
    }
    case TFieldType::Byte:
        target.*std::get<uint8_t S::*>(row.Member) = uint8_t(at.Number(w[1], 0, 255));
        break;
    case TFieldType::Real:
        target.*std::get<double S::*>(row.Member) = at.Real(w[1]);
        break;
    case TFieldType::Angle:
        // Before version 110, an angle must be an integer in the 32-bit range.
        target.*std::get<double S::*>(row.Member) =
            version < 110 ? double(at.Number(w[1], INT32_MIN, INT32_MAX)) : at.Real(w[1]);
        break;
    case TFieldType::Point: {
        TFilmPoint& p = target.*std::get<TFilmPoint S::*>(row.Member);
        p.X = int32_t(at.Number(w[1], INT32_MIN, INT32_MAX));
        p.Y = int32_t(at.Number(w[2], INT32_MIN, INT32_MAX));
        break;
    }
    case TFieldType::Text:
        target.*std::get<std::string S::*>(row.Member) = UnquoteTextForm(w[1], at);
        break;
    // FindRow never returns an Unused row, so nothing reaches this case.
    case TFieldType::Unused:
        break;
    }
}

template <class S> std::string FieldText(const TFieldSpec<S>& row, const S& source, int version)
{
    switch (row.Type) {
    case TFieldType::Int:
        return std::to_string(source.*std::get<int32_t S::*>(row.Member));
    case TFieldType::Byte:
        return std::to_string(source.*std::get<uint8_t S::*>(row.Member));
    case TFieldType::Real:
        return RealText(source.*std::get<double S::*>(row.Member));
    case TFieldType::Angle: {
        const double v = source.*std::get<double S::*>(row.Member);
        // Before version 110, the angle is printed truncated toward zero.
        return version < 110 ? std::to_string(int64_t(v)) : RealText(v);
    }
    case TFieldType::Point: {
        const TFilmPoint& p = source.*std::get<TFilmPoint S::*>(row.Member);
        return std::to_string(p.X) + " " + std::to_string(p.Y);
    }
    case TFieldType::Text:
        return QuoteTextForm(source.*std::get<std::string S::*>(row.Member));
    case TFieldType::Unused:
        break;
    }
    return {};
}

// The row of a name in a table, or nullptr; `inVersion` tells whether the version stores it.
template <class S>
const TFieldSpec<S>* FindRow(const std::vector<TFieldSpec<S>>& rows, const std::string& name, int version,
                             bool& inVersion)
{
    // A name can head several rows, for different version ranges or a tile's repeated clip block.
    // The first row the version stores wins. Otherwise the last match is returned with inVersion
    // false, so the caller can say the version lacks the key.
    const TFieldSpec<S>* found = nullptr;
    inVersion = false;
    for (const auto& row : rows) {
        if (row.Type == TFieldType::Unused || name != row.Name) continue;
        found = &row;
        if (row.InVersion(version)) {
            inVersion = true;
            return found;
        }
    }
    return found;
}

template <class S>
void PrintRows(std::string& out, const std::vector<TFieldSpec<S>>& rows, const S& source, int version)
{
    // A tile lists its clip block twice: each name once.
    std::set<std::string_view> printed;
    for (const auto& row : rows) {
        if (row.Type == TFieldType::Unused || !row.InVersion(version)) continue;
        // Names point into the static tables, so string_view keys stay valid.
        if (!printed.insert(row.Name).second) continue;
        out += std::string(row.Name) + " " + FieldText(row, source, version) + "\n";
    }
}

} // namespace

TFilmData FilmFromText(const std::string& text, const std::string& sourceName)
{
    TFilmData film;
    bool haveFilm = false;
    int version = NewestFilmVersion;
    TTrackRecord* track = nullptr;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        const TTextFormLine at(sourceName, ++number);
        const std::vector<std::string> w = SplitTextFormLine(line, at);
        // Blank lines and lines whose first word starts with "#" are skipped.
        if (w.empty() || w[0][0] == '#') continue;
        if (w[0] == "film") {
            if (haveFilm) at.Fail("a second film line");
            if (w.size() != 3 || w[1].size() != 10 || w[2].size() != 3)
                at.Fail("film takes a 10-character magic and a 3-character version");
            film.Magic = w[1] + w[2];
            // Any 13-character magic is marked recognized.
            film.Recognized = true;
            const int v = FilmVersionOf(film.Magic);
            // A version that is not three digits lays the fields out as the newest, but Version
            // keeps −1.
            version = v < 0 ? NewestFilmVersion : v;
            film.Version = v;
            haveFilm = true;
            continue;
        }
        if (!haveFilm) at.Fail("the first line must be 'film MAGIC VERSION'");
        if (w[0] == "track") {
            if (w.size() != 2) at.Fail("track takes a kind");
            TTrackRecord record;
            const int kind = TrackKindByName(w[1]);
            // A word that is not a kind name must be a number 0..255 and is kept as the raw kind
            // byte.
            record.RawKind = uint8_t(kind >= 0 ? kind : at.Number(w[1], 0, 255));
            film.Tracks.push_back(std::move(record));
            // push_back may move earlier records, but `track` is reset to the new back each time,
            // so it never dangles.
            track = &film.Tracks.back();
            continue;
        }
        bool inVersion = false;
        // Keys before the first track line set the header.
        if (!track) {
            const auto* row = FindRow(FilmHeaderSpecs(), w[0], version, inVersion);
            if (!row) at.Fail("unknown key '" + w[0] + "'");
            if (!inVersion) at.Fail("version " + std::to_string(version) + " has no " + w[0]);
            SetField(*row, film.Header, w, version, at);
            continue;
        }
        const auto* row = FindRow(TrackFieldSpecs(track->Kind()), w[0], version, inVersion);
        if (!row) at.Fail("unknown key '" + w[0] + "' for this track");
        if (!inVersion) at.Fail("version " + std::to_string(version) + " has no " + w[0]);
        SetField(*row, track->F, w, version, at);
    }
    // Text without a film line, including empty text, is refused.
    if (!haveFilm) throw ETextForm{sourceName + ": no 'film MAGIC VERSION' line"};
    return film;
}

std::string FilmToText(const TFilmData& film)
{
    std::string magic = film.Magic;
    // Padding to 13 with spaces lets a short magic still split into 10 and 3 characters.
    magic.resize(13, ' ');
    std::string out = "film " + magic.substr(0, 10) + " " + magic.substr(10, 3) + "\n";
    // An unrecognized film prints only its film line.
    if (!film.Recognized) return out;
    const int version = film.Version < 0 ? NewestFilmVersion : film.Version;
    PrintRows(out, FilmHeaderSpecs(), film.Header, version);
    for (const TTrackRecord& track : film.Tracks) {
        // The whole byte is looked up, so a byte with the high bit set or beyond the eight kinds
        // prints as its number, which FilmFromText reads back as a number.
        const char* name = TrackKindName(track.RawKind);
        out += "track " + (name ? std::string(name) : std::to_string(track.RawKind)) + "\n";
        PrintRows(out, TrackFieldSpecs(track.Kind()), track.F, version);
    }
    return out;
}

} // namespace ruko
