#pragma once
// The stored form of a film (".rmt"): the header and one record per track, as plain values. Every
// field of every record is a row of a table (name, type, the versions that store it, the rule
// applied when reading), so the reader, the writer and the text form of the tool cannot drift
// apart. Values are kept as the player sees them: lengths of the 30-frames-a-second versions
// already doubled, old volumes converted, zoom y copied from zoom x where the file has none.
#include "io/bigstream.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace ruko {

struct TFilmPoint
{
    int32_t X = 0, Y = 0;
    bool operator==(const TFilmPoint&) const = default;
};

// Track kinds: the low seven bits of a track's kind byte.
enum TTrackKind : uint8_t
{
    tkImage = 0,
    tkLabel = 1,
    tkBox = 2,
    tkWipe = 3,
    tkSound = 4,
    tkTile = 5,
    tkParticle = 6,
    tkFire = 7,
};
constexpr int TrackKindCount = 8;
// "image", "label", ... ; nullptr beyond the eight kinds.
const char* TrackKindName(int kind);
// The kind of a name, or −1.
int TrackKindByName(const std::string& name);

constexpr int OldestFilmVersion = 100;
constexpr int NewestFilmVersion = 111;

// Every field any track record holds (each kind uses its own rows of the table). Defaults are the
// values of fields a record lacks.
struct TTrackFields
{
    int32_t Parent = -1, Length = 0, Start = 0, Period = 0, Priority = 0;
    uint8_t FlipH = 0, FlipV = 0, OtherBase = 0;

    TFilmPoint Anchor, StartPos, EndPos;
    uint8_t EaseX = 0, EaseY = 0;
    double StartAngle = 0, EndAngle = 0; // degrees
    double StartZoomX = 1, EndZoomX = 1, StartZoomY = 1, EndZoomY = 1;
    uint8_t EaseZoomX = 0, EaseZoomY = 0, EaseAngle = 0;
    int32_t StartAlpha = 0, EndAlpha = 0;
    TFilmPoint StartClipPos, StartClipSize, EndClipPos, EndClipSize;
    uint8_t EaseClipX = 0, EaseClipY = 0;
    int32_t StartBlurSpan = 0, StartBlurDelay = 0, EndBlurSpan = 0, EndBlurDelay = 0;
    std::string FileName;

    int32_t StartWidth = 0, StartHeight = 0, EndWidth = 0, EndHeight = 0;
    int32_t StartScrollX = 0, StartScrollY = 0, EndScrollX = 0, EndScrollY = 0;
    uint8_t EaseScrollX = 0, EaseScrollY = 0;
    int32_t DistanceX = 0, DistanceY = 0;

    std::string Text;
    uint8_t Antialias = 0;
    std::string FontName;
    int32_t FontSize = 0, LineSpacing = 0;
    uint8_t FontStyle = 0;
    int32_t FontColor = 0;
    uint8_t Alignment = 0;

    int32_t StartColor = 0, EndColor = 0, StartBorderWidth = 0, EndBorderWidth = 0;
    int32_t StartBorderColor = 0, EndBorderColor = 0;

    uint8_t MotionKind = 0;
    int32_t ImageIndex = 0;
    int32_t StartInterval = 100, EndInterval = 100, StartIntervalRandom = 1, EndIntervalRandom = 1;
    int32_t StartEmitX = 0, StartEmitY = 0, EndEmitX = 0, EndEmitY = 0;
    int32_t StartSpreadX = 1, StartSpreadY = 1, EndSpreadX = 1, EndSpreadY = 1;
    uint8_t EaseEmitX = 0, EaseEmitY = 0;
    double StartParam1 = 0, StartParam2 = 0, StartParam3 = 0, EndParam1 = 0, EndParam2 = 0, EndParam3 = 0;

    int32_t Power = 0;

    uint8_t TransitionType = 0;
    std::string RuleName;
    int32_t Param0 = 0, Param1 = 0;
    uint8_t Reverse = 0, DiffOnly = 0;

    int32_t StartVolume = 1000, EndVolume = 1000, StartBalance = 0, EndBalance = 0;
    uint8_t EaseVolume = 0, EaseBalance = 0;
};

struct TFilmHeader
{
    int32_t Width = 0, Height = 0, BackColor = -1;
    uint8_t Relative = 0;
    TFilmPoint Origin;
    int32_t LoopStart = 0;
};

enum class TFieldType : uint8_t
{
    Int,    // i32
    Byte,   // u8
    Real,   // f64
    Point,  // two i32
    Text,   // u32 length + bytes
    Angle,  // i32 before version 110, f64 from 110 (kept as a real)
    Unused, // four bytes playing does not use: skipped, written as 0
};

enum class TFieldRule : uint8_t
{
    None,
    Doubled,    // versions up to 106 counted 30 frames a second
    Doubled106, // the loop start: doubled in version 106 only
    OldVolume,  // versions up to 107 stored −10000..0: v div 10 + 1000
};

template <class S>
using TFieldMember =
    std::variant<std::monostate, int32_t S::*, uint8_t S::*, double S::*, TFilmPoint S::*, std::string S::*>;

template <class S> struct TFieldSpec
{
    const char* Name;
    TFieldType Type;
    TFieldMember<S> Member;
    int MinVersion = 0;
    int MaxVersion = 999;
    TFieldRule Rule = TFieldRule::None;
    bool InVersion(int v) const { return v >= MinVersion && v <= MaxVersion; }
};

// The rows of the header after the magic (the track count follows them).
const std::vector<TFieldSpec<TFilmHeader>>& FilmHeaderSpecs();
// The rows of a kind's record in file order; empty for kinds without a record. A tile lists the
// clip block twice, as the file stores it (the second replaces the first).
const std::vector<TFieldSpec<TTrackFields>>& TrackFieldSpecs(int kind);

struct TTrackRecord
{
    uint8_t RawKind = 0; // the byte as stored (the high bit is kept but means nothing)
    int64_t Offset = 0;  // of the kind byte in the file
    TTrackFields F;
    int Kind() const { return RawKind & 0x7F; }
};

struct TFilmData
{
    std::string Magic;       // the first 13 bytes as stored (fewer when the file is shorter)
    bool Recognized = false; // "RukoCinema" or "RukoMotion"
    int Version = 0;
    TFilmHeader Header;
    std::vector<TTrackRecord> Tracks;
};

// Reads a film. A magic that is neither "RukoCinema" nor "RukoMotion" gives an unrecognized film
// without tracks and no error; versions outside 100..111 raise
// "このバージョンのファイル形式には対応していません"; anything else malformed (a version that is
// not three digits, a kind beyond the eight, a short record) raises "ファイルが破壊されています".
TFilmData ReadFilmData(TKwBigStream& s);
// Writes the film as stored: the magic's 13 bytes, then the header and the records of the version
// the magic names (a version that is not three digits lays them out as the newest). A track of a
// kind beyond the eight is written as its kind byte alone.
void WriteFilmData(TKwBigStream& s, const TFilmData& film);
// The version the 13 magic bytes name, or −1 when its three characters are not digits.
int FilmVersionOf(const std::string& magic);

} // namespace ruko
