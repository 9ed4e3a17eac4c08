/*
 * Reads and writes film files, which begin with a 13-byte magic: ten bytes naming a cinema or
 * motion film, then three digits giving the version. After the magic come a header and a counted
 * list of tracks, each a kind byte followed by that kind's fields. Each field is a row giving its
 * name, type, member pointer, version range and rule; the header has one table and each track kind
 * one, joined from shared groups. ReadFilmData and WriteFilmData walk the same tables, skipping
 * rows outside the file's version and converting old encodings by each row's rule in both
 * directions, so a film written back at its own version keeps its layout.
 */
#include "cinema/filmdata.h"

#include "base/error.h"
#include "base/numbers.h"
#include "base/text.h"
#include "io/fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ruko {

namespace {

// Indexed by kind number for both TrackKindName and TrackKindByName.
const char* const KindNames[TrackKindCount] = {"image", "label", "box",      "wipe",
                                               "sound", "tile",  "particle", "fire"};

using TRow = TFieldSpec<TTrackFields>;
using TRows = std::vector<TRow>;

// Builds one TTrackFields row from the stringized member name, its type and its member pointer.
// Any further arguments are, as the calls use them, the lowest version, the highest version and a
// rule.
#define FIELD(type, name, ...)                                                                               \
    TRow                                                                                                     \
    {                                                                                                        \
#name, TFieldType::type, &TTrackFields::name, __VA_ARGS__                                            \
    }

// Concatenates row groups in order; the resulting order is the order of the fields in the file.
TRows Join(std::initializer_list<TRows> parts)
{
    TRows all;
    for (const TRows& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Every track kind starts with these rows. The unnamed Unused row keeps a slot in the file:
// reading skips an int there and writing puts 0.
TRows CommonRows()
{
    return {FIELD(Int, Parent),
            FIELD(Int, Length, 0, 999, TFieldRule::Doubled),
            TRow{"", TFieldType::Unused, std::monostate{}},
            FIELD(Int, Start, 0, 999, TFieldRule::Doubled),
            FIELD(Int, Period, 0, 999, TFieldRule::Doubled),
            FIELD(Int, Priority),
            FIELD(Byte, FlipH),
            FIELD(Byte, FlipV),
            FIELD(Byte, OtherBase)};
}

// Clip rows start at minVersion: 101 for image, label, tile and box tracks, 0 for particle and
// fire tracks.
TRows ClipRows(int minVersion)
{
    return {FIELD(Point, StartClipPos, minVersion), FIELD(Point, StartClipSize, minVersion),
            FIELD(Point, EndClipPos, minVersion),   FIELD(Point, EndClipSize, minVersion),
            FIELD(Byte, EaseClipX, minVersion),     FIELD(Byte, EaseClipY, minVersion)};
}

// Blur rows exist from version 109 on; older files leave the blur fields at their defaults.
TRows BlurRows()
{
    return {FIELD(Int, StartBlurSpan, 109), FIELD(Int, StartBlurDelay, 109), FIELD(Int, EndBlurSpan, 109),
            FIELD(Int, EndBlurDelay, 109)};
}

TRows PositionRows()
{
    return {FIELD(Point, StartPos), FIELD(Point, EndPos), FIELD(Byte, EaseX), FIELD(Byte, EaseY)};
}

TRows SizeRows()
{
    return {FIELD(Int, StartWidth), FIELD(Int, StartHeight), FIELD(Int, EndWidth), FIELD(Int, EndHeight)};
}

// Layout shared by image and label tracks. The Y-zoom rows, from version 105, come after the older
// X-zoom rows because the file order is the join order.
TRows CustomImageRows()
{
    return Join(
        {CommonRows(),
         {FIELD(Point, Anchor)},
         PositionRows(),
         {FIELD(Angle, StartAngle), FIELD(Angle, EndAngle), FIELD(Real, StartZoomX), FIELD(Real, EndZoomX),
          FIELD(Byte, EaseZoomX), FIELD(Int, StartAlpha), FIELD(Int, EndAlpha), FIELD(Byte, EaseAngle)},
         ClipRows(101),
         {FIELD(Real, StartZoomY, 105), FIELD(Real, EndZoomY, 105), FIELD(Byte, EaseZoomY, 105)},
         BlurRows()});
}

TRows ImageRows()
{
    return Join({CustomImageRows(), {FIELD(Text, FileName)}});
}

// Builds the row list of one kind; an unknown kind gets no rows.
TRows MakeRows(int kind)
{
    switch (kind) {
    case tkImage:
        return ImageRows();
    case tkTile:
        // ImageRows already holds the clip rows, so a tile record carries them twice. Reading
        // keeps the later values, and writing repeats the same ones.
        return Join({ImageRows(),
                     SizeRows(),
                     {FIELD(Int, StartScrollX), FIELD(Int, StartScrollY), FIELD(Int, EndScrollX),
                      FIELD(Int, EndScrollY), FIELD(Byte, EaseScrollX), FIELD(Byte, EaseScrollY),
                      FIELD(Int, DistanceX), FIELD(Int, DistanceY)},
                     ClipRows(101)});
    case tkLabel:
        // The unnamed label slot exists only in files up to version 102 and is read and discarded;
        // line spacing and alignment start at 103.
        return Join({CustomImageRows(),
                     {FIELD(Text, Text), FIELD(Byte, Antialias), FIELD(Text, FontName), FIELD(Int, FontSize),
                      FIELD(Int, LineSpacing, 103), TRow{"", TFieldType::Unused, std::monostate{}, 0, 102},
                      FIELD(Byte, FontStyle), FIELD(Int, FontColor), FIELD(Byte, Alignment, 103)}});
    case tkBox:
        return Join({CommonRows(),
                     PositionRows(),
                     {FIELD(Int, StartAlpha), FIELD(Int, EndAlpha)},
                     SizeRows(),
                     {FIELD(Int, StartColor), FIELD(Int, EndColor), FIELD(Int, StartBorderWidth),
                      FIELD(Int, EndBorderWidth), FIELD(Int, StartBorderColor), FIELD(Int, EndBorderColor)},
                     ClipRows(101),
                     BlurRows()});
    case tkParticle:
        return Join(
            {CommonRows(),
             {FIELD(Text, FileName),         FIELD(Byte, MotionKind),  FIELD(Int, ImageIndex),
              FIELD(Int, StartInterval),     FIELD(Int, EndInterval),  FIELD(Int, StartIntervalRandom),
              FIELD(Int, EndIntervalRandom), FIELD(Int, StartEmitX),   FIELD(Int, StartEmitY),
              FIELD(Int, EndEmitX),          FIELD(Int, EndEmitY),     FIELD(Int, StartSpreadX),
              FIELD(Int, StartSpreadY),      FIELD(Int, EndSpreadX),   FIELD(Int, EndSpreadY),
              FIELD(Byte, EaseEmitX),        FIELD(Byte, EaseEmitY),   FIELD(Real, StartParam1),
              FIELD(Real, StartParam2),      FIELD(Real, StartParam3), FIELD(Real, EndParam1),
              FIELD(Real, EndParam2),        FIELD(Real, EndParam3)},
             PositionRows(),
             SizeRows(),
             ClipRows(0),
             {FIELD(Int, StartAlpha), FIELD(Int, EndAlpha)}});
    case tkFire:
        return Join(
            {CommonRows(),
             PositionRows(),
             SizeRows(),
             ClipRows(0),
             {FIELD(Real, StartZoomX), FIELD(Real, StartZoomY), FIELD(Real, EndZoomX), FIELD(Real, EndZoomY),
              FIELD(Byte, EaseZoomX), FIELD(Byte, EaseZoomY), FIELD(Int, Power)}});
    // Wipe fields after the transition type start at version 101; DiffOnly starts at 111.
    case tkWipe:
        return Join({CommonRows(),
                     {FIELD(Byte, TransitionType), FIELD(Text, RuleName, 101), FIELD(Int, Param0, 101),
                      FIELD(Int, Param1, 101), FIELD(Byte, Reverse, 101), FIELD(Byte, DiffOnly, 111)}});
    case tkSound:
        // Volumes in files up to version 107 use the older encoding that the OldVolume rule
        // converts.
        return Join({CommonRows(),
                     {FIELD(Text, FileName), FIELD(Int, StartVolume, 0, 999, TFieldRule::OldVolume),
                      FIELD(Int, EndVolume, 0, 999, TFieldRule::OldVolume), FIELD(Int, StartBalance),
                      FIELD(Int, EndBalance), FIELD(Byte, EaseVolume), FIELD(Byte, EaseBalance)}});
    default:
        return {};
    }
}

#undef FIELD

int32_t Saturate(int64_t v)
{
    return ClampToInt32(v);
}

// Doubled applies up to version 106, Doubled106 only at 106, and OldVolume up to 107; any other
// rule never applies.
bool RuleApplies(TFieldRule rule, int version)
{
    switch (rule) {
    case TFieldRule::Doubled:
        return version <= 106;
    case TFieldRule::Doubled106:
        return version == 106;
    case TFieldRule::OldVolume:
        return version <= 107;
    default:
        return false;
    }
}

int32_t RuleOnRead(TFieldRule rule, int version, int32_t v)
{
    if (!RuleApplies(rule, version)) return v;
    // An old volume v reads as v / 10 + 1000, with division toward zero. A stored -5000 reads as
    // 500, and writing gives (500 - 1000) * 10 = -5000 back.
    if (rule == TFieldRule::OldVolume) return Saturate(int64_t{v} / 10 + 1000);
    // Saturated to an even value, so that halving on writing gives it back.
    return int32_t(std::clamp<int64_t>(int64_t{v} * 2, INT32_MIN, INT32_MAX - 1));
}

int32_t RuleOnWrite(TFieldRule rule, int version, int32_t v)
{
    if (!RuleApplies(rule, version)) return v;
    if (rule == TFieldRule::OldVolume) return Saturate((int64_t{v} - 1000) * 10);
    // Halving truncates toward zero, so an odd value in memory loses its low bit: 7 is written as
    // 3 and reads back as 6.
    return v / 2;
}

// Reads one field through the row's member pointer. The variant must hold the pointer type that
// matches the row's type, or std::get throws.
template <class S> void ReadRow(TKwBigStream& s, const TFieldSpec<S>& row, S& target, int version)
{
    switch (row.Type) {
    case TFieldType::Int:
        target.*std::get<int32_t S::*>(row.Member) = RuleOnRead(row.Rule, version, ReadInt(s));
        break;
    case TFieldType::Byte:
        target.*std::get<uint8_t S::*>(row.Member) = ReadByte(s);
        break;
    case TFieldType::Real:
    case TFieldType::Angle: {
        // Angles before version 110 are stored as ints and widened to double.
        double v = row.Type == TFieldType::Angle && version < 110 ? double(ReadInt(s)) : ReadDouble(s);
        // A value that is not finite takes the field's default.
        if (std::isfinite(v)) target.*std::get<double S::*>(row.Member) = v;
        break;
    }
    case TFieldType::Point: {
        TFilmPoint& p = target.*std::get<TFilmPoint S::*>(row.Member);
        p.X = ReadInt(s);
        p.Y = ReadInt(s);
        break;
    }
    case TFieldType::Text:
        target.*std::get<std::string S::*>(row.Member) = ReadStr(s);
        break;
    case TFieldType::Unused:
        // An unused slot is an int in the file whose value is dropped.
        ReadInt(s);
        break;
    }
}

template <class S> void WriteRow(TKwBigStream& s, const TFieldSpec<S>& row, const S& source, int version)
{
    switch (row.Type) {
    case TFieldType::Int:
        WriteInt(s, RuleOnWrite(row.Rule, version, source.*std::get<int32_t S::*>(row.Member)));
        break;
    case TFieldType::Byte:
        WriteByte(s, source.*std::get<uint8_t S::*>(row.Member));
        break;
    case TFieldType::Real:
        WriteDouble(s, source.*std::get<double S::*>(row.Member));
        break;
    case TFieldType::Angle: {
        const double v = source.*std::get<double S::*>(row.Member);
        // For versions before 110 the angle is converted to an int by SaturateToInt32.
        if (version < 110)
            WriteInt(s, SaturateToInt32(v));
        else
            WriteDouble(s, v);
        break;
    }
    case TFieldType::Point: {
        const TFilmPoint& p = source.*std::get<TFilmPoint S::*>(row.Member);
        WriteInt(s, p.X);
        WriteInt(s, p.Y);
        break;
    }
    case TFieldType::Text:
        WriteStr(s, source.*std::get<std::string S::*>(row.Member));
        break;
    case TFieldType::Unused:
        WriteInt(s, 0);
        break;
    }
}

const char MagicCinema[] = "RukoCinema";
const char MagicMotion[] = "RukoMotion";
// Ten name bytes followed by three version digits.
constexpr size_t MagicSize = 13;
// Kind byte and the common record: the least a track takes.
constexpr int64_t MinTrackBytes = 28;

// Kinds whose rows include the zoom fields that were split into X and Y at version 105.
bool IsImageKind(int kind)
{
    return kind == tkImage || kind == tkLabel || kind == tkTile;
}

} // namespace

const char* TrackKindName(int kind)
{
    // Returns null for a kind outside 0..TrackKindCount-1.
    return kind >= 0 && kind < TrackKindCount ? KindNames[kind] : nullptr;
}

int TrackKindByName(const std::string& name)
{
    // Exact, case-sensitive match; returns -1 when no kind has the name.
    for (int k = 0; k < TrackKindCount; ++k)
        if (name == KindNames[k]) return k;
    return -1;
}

const std::vector<TFieldSpec<TFilmHeader>>& FilmHeaderSpecs()
{
    using H = TFieldSpec<TFilmHeader>;
    // Built once on the first call. LoopStart exists from version 106, and only in version 106 is
    // it stored halved.
    static const std::vector<H> rows = {
        H{"Width", TFieldType::Int, &TFilmHeader::Width},
        H{"Height", TFieldType::Int, &TFilmHeader::Height},
        H{"BackColor", TFieldType::Int, &TFilmHeader::BackColor},
        H{"Relative", TFieldType::Byte, &TFilmHeader::Relative, 102},
        H{"Origin", TFieldType::Point, &TFilmHeader::Origin, 104},
        H{"LoopStart", TFieldType::Int, &TFilmHeader::LoopStart, 106, 999, TFieldRule::Doubled106},
    };
    return rows;
}

const std::vector<TFieldSpec<TTrackFields>>& TrackFieldSpecs(int kind)
{
    // The per-kind tables are built once, on first use; an out-of-range kind gets the empty table.
    static const std::vector<TRows> tables = [] {
        std::vector<TRows> all;
        for (int k = 0; k < TrackKindCount; ++k)
            all.push_back(MakeRows(k));
        return all;
    }();
    static const TRows none;
    return kind >= 0 && kind < TrackKindCount ? tables[size_t(kind)] : none;
}

int FilmVersionOf(const std::string& magic)
{
    // The version is the three characters after the ten-byte name, each a decimal digit: a magic
    // ending in 107 gives 107. A shorter magic, or any non-digit there, gives -1.
    if (magic.size() < MagicSize) return -1;
    int v = 0;
    for (size_t i = 10; i < MagicSize; ++i) {
        if (magic[i] < '0' || magic[i] > '9') return -1;
        v = v * 10 + (magic[i] - '0');
    }
    return v;
}

TFilmData ReadFilmData(TKwBigStream& s)
{
    TFilmData film;
    char magic[MagicSize];
    // Reads up to 13 bytes; Magic keeps only the bytes actually read.
    const int64_t got = s.Read(magic, MagicSize);
    film.Magic.assign(magic, size_t(std::max<int64_t>(got, 0)));
    // A stream that does not start with either name returns early, before Recognized is set and
    // without an error. Only a known name with a short or non-numeric version raises the damaged
    // error.
    if (got < 10 || (std::memcmp(magic, MagicCinema, 10) != 0 && std::memcmp(magic, MagicMotion, 10) != 0))
        return film;
    if (got < int64_t(MagicSize)) RaiseDamaged();
    const int v = FilmVersionOf(film.Magic);
    if (v < 0) RaiseDamaged();
    // A version outside OldestFilmVersion..NewestFilmVersion raises an error instead of being
    // read.
    if (v < OldestFilmVersion || v > NewestFilmVersion)
        RaiseError(Utf8ToCp932("このバージョンのファイル形式には対応していません"));
    film.Version = v;
    for (const auto& row : FilmHeaderSpecs())
        if (row.InVersion(v)) ReadRow(s, row, film.Header, v);
    const int32_t count = ReadInt(s);
    // The count goes through CheckCount with MinTrackBytes per track before reserve uses it.
    CheckCount(s, count, MinTrackBytes);
    film.Tracks.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        TTrackRecord track;
        track.Offset = s.GetPosition();
        track.RawKind = ReadByte(s);
        const int kind = track.Kind();
        // A kind number at or past TrackKindCount marks the file as damaged.
        if (kind >= TrackKindCount) RaiseDamaged();
        for (const TRow& row : TrackFieldSpecs(kind))
            if (row.InVersion(v)) ReadRow(s, row, track.F, v);
        TTrackFields& f = track.F;
        // A negative length is read as 0.
        if (f.Length < 0) f.Length = 0;
        // Before version 105 image-like tracks had a single zoom, so the Y zoom copies the X one.
        if (IsImageKind(kind) && v < 105) {
            f.StartZoomY = f.StartZoomX;
            f.EndZoomY = f.EndZoomX;
            f.EaseZoomY = f.EaseZoomX;
        }
        film.Tracks.push_back(std::move(track));
    }
    film.Recognized = true;
    return film;
}

void WriteFilmData(TKwBigStream& s, const TFilmData& film)
{
    std::string magic = film.Magic;
    // The magic is padded with spaces or cut to 13 bytes and written as it stands. If its last
    // three characters are not digits, the fields are written in the newest version's layout.
    magic.resize(MagicSize, ' ');
    WriteExact(s, magic.data(), int64_t(MagicSize));
    int v = FilmVersionOf(magic);
    if (v < 0) v = NewestFilmVersion;
    for (const auto& row : FilmHeaderSpecs())
        if (row.InVersion(v)) WriteRow(s, row, film.Header, v);
    WriteInt(s, int32_t(film.Tracks.size()));
    // Each track is written as its raw kind byte followed by its kind's rows for this version.
    for (const TTrackRecord& track : film.Tracks) {
        WriteByte(s, track.RawKind);
        for (const TRow& row : TrackFieldSpecs(track.Kind()))
            if (row.InVersion(v)) WriteRow(s, row, track.F, v);
    }
}

} // namespace ruko
