// rukotool film: films (".rmt") from their text form and back, and what the player reads and
// plays from one (dump).
#include "command.h"

#include "base/error.h"
#include "base/fileio.h"
#include "base/text.h"
#include "cinema/filmmanager.h"
#include "cinema/filmtext.h"
#include "engine/dumpvars.h"
#include "io/bigstream.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace ruko::tool {

namespace {

// Only errors from reading the film data get the path in front. Errors from loading the file
// itself pass through as they are.
TFilmData ReadFilmFile(const std::string& path)
{
    TKwBigMemoryStream s;
    s.LoadFromFile(path);
    try {
        return ReadFilmData(s);
    } catch (const ERukoError& error) {
        RaiseError(Utf8ToCp932(path) + ":" + error.what());
    }
}

// The whole output replaces the file in one atomic step, and a failure ends the command with
// status 1.
void WriteOut(const std::string& path, const std::string& bytes)
{
    if (!WriteHostFileAtomic(path, bytes)) RaiseError("cannot write " + path);
}

int Make(const std::vector<std::string>& args)
{
    // args[0] is "make" itself, so three entries mean IN and OUT.
    if (args.size() != 3) throw EUsage{"film make takes IN.txt OUT.rmt"};
    std::string text;
    if (!ReadHostFile(args[1], text)) RaiseError(Utf8ToCp932(args[1] + ":ファイルがありません"));
    TFilmData film;
    try {
        // Errors in the text form become usage errors carrying the parser's message, so they exit
        // with status 2.
        film = FilmFromText(text, args[1]);
    } catch (const EFilmText& error) {
        throw EUsage{error.Message};
    }
    TKwBigMemoryStream out;
    WriteFilmData(out, film);
    const std::vector<uint8_t>& bytes = out.Bytes();
    WriteOut(args[2], std::string(bytes.begin(), bytes.end()));
    return 0;
}

int Text(const std::vector<std::string>& args)
{
    if (args.size() != 2) throw EUsage{"film text takes IN.rmt"};
    const std::string text = FilmToText(ReadFilmFile(args[1]));
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

// --- dump -------------------------------------------------------------------------------------

std::string Real(double v)
{
    // JSON has no NaN or infinity, so those become null. "%.17g" gives enough digits to read the
    // same double back; for example, 0.1 prints as 0.10000000000000001.
    if (!std::isfinite(v)) return "null";
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

std::string Int(int64_t v)
{
    return std::to_string(v);
}

std::string Flag(bool v)
{
    return v ? "true" : "false";
}

std::string Point(int64_t x, int64_t y)
{
    return "[" + Int(x) + ", " + Int(y) + "]";
}

// An object written key by key in order.
class TJsonObject
{
  public:
    // The first Add opens the brace. Keys are written without escaping and values are inserted as
    // ready-made JSON, so callers pass JsonString for text. Repeated keys are kept, not merged.
    TJsonObject& Add(const std::string& key, const std::string& json)
    {
        out_ += (out_.empty() ? "{" : ", ") + ("\"" + key + "\": ") + json;
        return *this;
    }
    // An object with no keys prints as "{}". Text can be called any number of times because the
    // closing brace is not stored.
    std::string Text() const { return out_.empty() ? "{}" : out_ + "}"; }

  private:
    std::string out_;
};

// Reads the member the row's pointer names, using the pointer type that matches the row's Type.
template <class S> std::string FieldJson(const TFieldSpec<S>& row, const S& source, int version)
{
    switch (row.Type) {
    case TFieldType::Int:
        return Int(source.*std::get<int32_t S::*>(row.Member));
    case TFieldType::Byte:
        return Int(source.*std::get<uint8_t S::*>(row.Member));
    case TFieldType::Real:
        return Real(source.*std::get<double S::*>(row.Member));
    case TFieldType::Angle: {
        const double v = source.*std::get<double S::*>(row.Member);
        // Before version 110 angles are shown as integers, truncated toward zero, so 12.7 shows as
        // 12.
        return version < 110 ? Int(int64_t(v)) : Real(v);
    }
    case TFieldType::Point: {
        const TFilmPoint& p = source.*std::get<TFilmPoint S::*>(row.Member);
        return Point(p.X, p.Y);
    }
    case TFieldType::Text:
        return JsonString(source.*std::get<std::string S::*>(row.Member));
    case TFieldType::Unused:
        break;
    }
    return "null";
}

std::string FieldsJson(const TCustomFrameList& track, int version)
{
    TJsonObject fields;
    std::vector<std::string> done;
    // Unused rows are skipped. When several rows share a name, only the first is shown.
    for (const auto& row : TrackFieldSpecs(track.Kind())) {
        if (row.Type == TFieldType::Unused || std::find(done.begin(), done.end(), row.Name) != done.end())
            continue;
        done.push_back(row.Name);
        // Fields the version lacks show their defaults (zoom y: the zoom x it takes).
        fields.Add(row.Name, FieldJson(row, track.Record.F, version));
    }
    return fields.Text();
}

std::string ClipJson(const TTrackValues& v)
{
    // A track without a clip rectangle shows null, not four numbers.
    if (!v.ClipRect) return "null";
    const TRect& r = *v.ClipRect;
    return "[" + Int(r.Left) + ", " + Int(r.Top) + ", " + Int(r.Right) + ", " + Int(r.Bottom) + "]";
}

void ImageKeys(TJsonObject& o, const TTrackValues& v, bool clipAndBlur)
{
    o.Add("X", Int(v.X)).Add("Y", Int(v.Y)).Add("ZoomX", Real(v.ZoomX)).Add("ZoomY", Real(v.ZoomY));
    o.Add("Angle", Real(v.Angle)).Add("Alpha", Int(v.Alpha)).Add("Anchor", Point(v.Anchor.X, v.Anchor.Y));
    // Labels pass false and leave the clip and blur keys out.
    if (clipAndBlur)
        o.Add("ClipRect", ClipJson(v)).Add("BlurSpan", Int(v.BlurSpan)).Add("BlurDelay", Int(v.BlurDelay));
    o.Add("FlipH", Flag(v.FlipH)).Add("FlipV", Flag(v.FlipV));
}

void BoundsKeys(TJsonObject& o, const TTrackValues& v)
{
    o.Add("Left", Int(v.Left)).Add("Top", Int(v.Top)).Add("Width", Int(v.Width)).Add("Height", Int(v.Height));
}

std::string ValuesJson(const TCustomFrameList& track, int32_t frame)
{
    TTrackValues v;
    // A frame for which ComputeValues gives nothing shows null for the whole values object.
    if (!track.ComputeValues(frame, v)) return "null";
    TJsonObject o;
    switch (track.Kind()) {
    case tkImage:
        ImageKeys(o, v, true);
        break;
    case tkLabel:
        ImageKeys(o, v, false);
        o.Add("Text", JsonString(v.Text))
            .Add("FontName", JsonString(v.FontName))
            .Add("FontSize", Int(v.FontSize));
        o.Add("LineSpacing", Int(v.LineSpacing))
            .Add("FontStyle", Int(v.FontStyle))
            .Add("FontColor", Int(v.FontColor));
        o.Add("Antialias", Int(v.Antialias)).Add("Alignment", Int(v.Alignment));
        break;
    case tkTile:
        ImageKeys(o, v, true);
        BoundsKeys(o, v);
        o.Add("ScrollX", Int(v.ScrollX)).Add("ScrollY", Int(v.ScrollY));
        o.Add("DistanceX", Int(v.DistanceX)).Add("DistanceY", Int(v.DistanceY));
        break;
    case tkBox:
        BoundsKeys(o, v);
        o.Add("Alpha", Int(v.Alpha)).Add("Color", Int(v.Color)).Add("BorderWidth", Int(v.BorderWidth));
        o.Add("BorderColor", Int(v.BorderColor)).Add("ClipRect", ClipJson(v));
        o.Add("BlurSpan", Int(v.BlurSpan)).Add("BlurDelay", Int(v.BlurDelay));
        break;
    case tkParticle:
        BoundsKeys(o, v);
        o.Add("Alpha", Int(v.Alpha))
            .Add("ClipRect", ClipJson(v))
            .Add("EmitX", Int(v.EmitX))
            .Add("EmitY", Int(v.EmitY));
        o.Add("SpreadX", Int(v.SpreadX)).Add("SpreadY", Int(v.SpreadY)).Add("Interval", Int(v.Interval));
        o.Add("IntervalRandom", Int(v.IntervalRandom))
            .Add("Param1", Real(v.Param1))
            .Add("Param2", Real(v.Param2));
        o.Add("Param3", Real(v.Param3))
            .Add("FileName", JsonString(v.FileName))
            .Add("MotionKind", Int(v.MotionKind));
        o.Add("ImageIndex", Int(v.ImageIndex));
        break;
    case tkFire:
        o.Add("X", Int(v.X)).Add("Y", Int(v.Y)).Add("Width", Int(v.Width)).Add("Height", Int(v.Height));
        o.Add("ZoomX", Real(v.ZoomX)).Add("ZoomY", Real(v.ZoomY)).Add("Power", Int(v.Power));
        o.Add("ClipRect", ClipJson(v));
        break;
    case tkWipe:
        o.Add("TransitionType", Int(v.TransitionType)).Add("Duration", Int(v.Duration));
        o.Add("Elapsed", Int(v.Elapsed))
            .Add("Reverse", Flag(v.Reverse))
            .Add("RuleName", JsonString(v.RuleName));
        o.Add("Param0", Int(v.Param0)).Add("Param1", Int(v.Param1Wipe)).Add("DiffOnly", Flag(v.DiffOnly));
        // Wipe and sound tracks return here, so they carry no Priority key. Every other kind ends
        // with Priority below.
        return o.Text();
    case tkSound:
        o.Add("Volume", Int(v.Volume)).Add("Balance", Int(v.Balance));
        return o.Text();
    }
    o.Add("Priority", Int(v.Priority));
    return o.Text();
}

// Used both after a good load and after a failed one. After a failure it shows whatever the
// manager held when the error was thrown.
std::string LoadJson(const TFilmManager& film, const std::string& error)
{
    TJsonObject o;
    const TCustomFrameList* first = film.FirstTrackAtZero();
    o.Add("error", JsonString(error)).Add("empty", Flag(!film.Recognized));
    // Only the first ten characters of the magic are shown. The version is null when the film was
    // not recognised.
    o.Add("magic", JsonString(film.Magic.substr(0, std::min<size_t>(10, film.Magic.size()))));
    o.Add("version", film.Recognized ? Int(film.Version) : "null");
    o.Add("Width", Int(film.Width)).Add("Height", Int(film.Height)).Add("BackColor", Int(film.BackColor));
    o.Add("Relative", Int(film.Relative)).Add("Origin", Point(film.Origin.X, film.Origin.Y));
    o.Add("LoopStart", Int(film.LoopStart))
        .Add("Length", Int(film.Length))
        .Add("TrackCount", Int(film.TrackCount()));
    o.Add("UsesBaseWindows", Flag(film.UsesBaseWindows()))
        .Add("FirstTrackAtZero", first ? Int(first->Index) : "null");
    return o.Text();
}

std::string TracksJson(const TFilmManager& film)
{
    std::string out = "[";
    for (const auto& t : film.Tracks) {
        TJsonObject o;
        o.Add("index", Int(t->Index))
            .Add("kind", JsonString(TrackKindName(t->Kind())))
            .Add("Offset", Int(t->Record.Offset));
        o.Add("Parent", t->Parent ? Int(t->Parent->Index) : "null").Add("EffStart", Int(t->EffStart));
        o.Add("Length", Int(t->Length()))
            .Add("Period", Int(t->Period))
            .Add("HasFollower", Flag(t->HasFollower));
        o.Add("n", Int(t->Span()))
            .Add("BaseWindow", Int(film.ParityAt(t->EffStart) ^ (t->Eff.OtherBase ? 1 : 0)));
        o.Add("fields", FieldsJson(*t, film.Version));
        // No comma goes before the track whose Index is 0. Each later track starts on a new line
        // after ",".
        out += (t->Index ? ",\n    " : "\n    ") + o.Text();
    }
    return out + (film.Tracks.empty() ? "]" : "\n  ]");
}

// motion becomes true only through --motion-origin or --base-priority. volume stays 1000 unless
// --film-volume is given.
struct TDumpOptions
{
    std::string path;
    std::vector<std::pair<int64_t, int64_t>> at;
    bool motion = false;
    TFilmPoint origin;
    int32_t basePriority = 0;
    int32_t volume = 1000;
    std::vector<int64_t> parityAt;
    std::vector<int64_t> play;
};

// Accepts what ParseNumber accepts and then checks the 32-bit range. For example, "0x80000000" is
// 2147483648, above INT32_MAX, and is refused.
int32_t Int32Argument(const std::string& text, const std::string& option)
{
    const std::optional<int64_t> v = ParseNumber(text);
    if (!v || *v < INT32_MIN || *v > INT32_MAX)
        throw EUsage{option + ": '" + text + "' is not a 32-bit number"};
    return int32_t(*v);
}

// "A,B" as two 32-bit numbers.
std::pair<int32_t, int32_t> PairArgument(const std::string& text, char separator, const std::string& option)
{
    // The text is split at the first separator. For example, "3:120" gives (3, 120), while "1:2:3"
    // leaves "2:3" as B, which ParseNumber refuses.
    const size_t cut = text.find(separator);
    if (cut == std::string::npos) throw EUsage{option + " takes A" + separator + "B"};
    return {Int32Argument(text.substr(0, cut), option), Int32Argument(text.substr(cut + 1), option)};
}

TDumpOptions DumpArguments(const std::vector<std::string>& args)
{
    TDumpOptions o;
    // Starts at 1 because args[0] is "dump". The value lambda moves i onto the option's value, so
    // the loop does not read it again as an argument.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (++i >= args.size()) throw EUsage{a + " needs a value"};
            return args[i];
        };
        if (a == "--at") {
            const auto [track, frame] = PairArgument(value(), ':', a);
            o.at.emplace_back(track, frame);
        } else if (a == "--motion-origin") {
            const auto [x, y] = PairArgument(value(), ',', a);
            o.origin = {x, y};
            o.motion = true;
        } else if (a == "--base-priority") {
            o.basePriority = Int32Argument(value(), a);
            o.motion = true;
        } else if (a == "--film-volume") {
            o.volume = Int32Argument(value(), a);
        } else if (a == "--parity-at") {
            o.parityAt.push_back(Int32Argument(value(), a));
        } else if (a == "--play") {
            const std::string list = value();
            size_t start = 0;
            // Using <= makes a trailing comma, or an empty list, yield an empty item, which is
            // then refused. For example, "10,20" takes 10 (start 0, comma at 2), then 20 (start 3,
            // comma clamped to 5), and stops at start 6.
            while (start <= list.size()) {
                const size_t comma = std::min(list.find(',', start), list.size());
                o.play.push_back(Int32Argument(list.substr(start, comma - start), a));
                start = comma + 1;
            }
        } else if (a.starts_with("--")) {
            throw EUsage{"unknown option " + a};
        } else if (o.path.empty()) {
            o.path = a;
        } else {
            throw EUsage{"one film file only"};
        }
    }
    if (o.path.empty()) throw EUsage{"film dump takes FILE.rmt"};
    return o;
}

int Dump(const std::vector<std::string>& args)
{
    const TDumpOptions options = DumpArguments(args);
    TKwBigMemoryStream s;
    s.LoadFromFile(options.path);
    TFilmManager film;
    film.LoadMedia = false;
    film.Volume = options.volume;
    // Names inside resolve against the film's own (empty) directory: the host folder is not a
    // game folder.
    const size_t slash = options.path.find_last_of('/');
    const std::string name =
        Utf8ToCp932(slash == std::string::npos ? options.path : options.path.substr(slash + 1));
    try {
        film.LoadFromStream(s, name);
    } catch (const ERukoError& error) {
        // A failed load prints only the load object, with the error text, and exits with status 1.
        std::printf("{\"load\": %s}\n", LoadJson(film, error.what()).c_str());
        return 1;
    }
    std::string out = "{\"load\": " + LoadJson(film, "") + ",\n  \"tracks\": " + TracksJson(film);

    // The motion settings apply to the --at values only. MotionPlaying is switched off again
    // before the --play frames.
    film.MotionPlaying = options.motion;
    film.MotionOrigin = options.origin;
    film.BasePriority = options.basePriority;
    out += ",\n  \"values\": [";
    for (size_t i = 0; i < options.at.size(); ++i) {
        const auto [index, frame] = options.at[i];
        const TCustomFrameList* track = film.GetTrack(int(index));
        // The values are returned only after the usage check, so a missing track prints nothing at
        // all.
        if (!track) throw EUsage{"--at names track " + Int(index) + ", which the film lacks"};
        TJsonObject o;
        o.Add("track", Int(index)).Add("frame", Int(frame));
        o.Add("playing", options.motion ? "\"motion\"" : "\"cinema\"")
            .Add("values", ValuesJson(*track, int32_t(frame)));
        out += (i ? ",\n    " : "\n    ") + o.Text();
    }
    out += options.at.empty() ? "]" : "\n  ]";

    TJsonObject parity, active;
    // The keys are frame numbers as text, so a frame given twice appears twice in both objects.
    for (int64_t f : options.parityAt) {
        int p = 0;
        const TWipeFrameList* w = film.ActiveWipeAt(f, p);
        parity.Add(Int(f), Int(film.ParityAt(f)));
        active.Add(Int(f), "[" + (w ? Int(w->Index) : std::string("null")) + ", " + Int(p) + "]");
    }
    out += ",\n  \"parity\": " + parity.Text() + ",\n  \"active_wipe\": " + active.Text();

    film.MotionPlaying = false;
    std::string flips;
    // During --play, each flip the film asks for is recorded as [index, kind, duration, elapsed,
    // restart, reverse], and nullptr is returned to the film.
    film.Flip = [&](int index, int kind, int32_t duration, int32_t elapsed, bool restart, bool reverse) {
        flips +=
            (flips.empty() ? "" : ", ") + ("[" + Int(index) + ", " + Int(kind) + ", " + Int(duration) + ", " +
                                           Int(elapsed) + ", " + Flag(restart) + ", " + Flag(reverse) + "]");
        return nullptr;
    };
    // Frames are set in the order given, so the same frames in another order can give different
    // flips.
    for (int64_t f : options.play)
        film.SetFrame(int32_t(f));
    out += ",\n  \"set_frame\": [" + flips + "]}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// Each subcommand receives the whole argument list, including its own name at args[0].
int Film(const std::vector<std::string>& args)
{
    if (args.empty()) throw EUsage{"make, text or dump expected"};
    if (args[0] == "make") return Make(args);
    if (args[0] == "text") return Text(args);
    if (args[0] == "dump") return Dump(args);
    throw EUsage{"unknown film command '" + args[0] + "'"};
}

const TToolCommandRegistrar filmCommand(
    {"film",
     "film make IN.txt OUT.rmt | film text IN.rmt | film dump FILE.rmt [--at TRACK:FRAME]... "
     "[--motion-origin X,Y] [--base-priority P] [--film-volume V] [--parity-at FRAME]... [--play F,F,...]",
     "films from their text form and back; dump shows what the player reads and plays", Film});

} // namespace

} // namespace ruko::tool
