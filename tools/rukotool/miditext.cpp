// The song text form (docs/tools.md, "rukotool midi make"): header lines, then `track` lines each
// followed by the track's music as tokens.
#include "miditext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

namespace ruko::tool {

namespace {

// Carries the source line and message of any text-form error. It is thrown anywhere in parsing and
// caught once in MakeMidiFromText, which turns it into the error string.
struct TFault
{
    int Line;
    std::string What;
};

struct TToken
{
    std::string Text;
    int Line = 0;
};

struct TEvent
{
    int64_t Tick = 0;
    int Order = 0; // at one tick: note-offs first, then settings, then note-ons
    std::vector<uint8_t> Bytes;
};

struct TTrack
{
    std::string Name;
    // Program and Channel are 1-based as written in the text. Volume 100 and pan 64 are the
    // defaults when a track sets neither.
    int Program = 1, Channel = 1, Volume = 100, Pan = 64;
    int Line = 0;
    std::vector<TToken> Tokens;
};

// Succeeds only when the whole text is one integer; "4x" and "" give nullopt.
std::optional<int64_t> Integer(std::string_view text)
{
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int64_t IntegerIn(std::string_view text, int64_t low, int64_t high, int line, const char* what)
{
    const std::optional<int64_t> value = Integer(text);
    if (!value || *value < low || *value > high)
        throw TFault{line, std::string(what) + " '" + std::string(text) + "' is not a number " +
                               std::to_string(low) + ".." + std::to_string(high)};
    return *value;
}

// Writes 7-bit groups, most significant first, with the high bit set on all but the last. For
// example, 200 gives 0x81 0x48. Five bytes are enough for any 32-bit value.
void PutVarLen(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t bytes[5];
    int n = 0;
    do {
        bytes[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value);
    while (n--)
        out.push_back(static_cast<uint8_t>(bytes[n] | (n ? 0x80 : 0)));
}

// Writes the low `bytes` bytes of the value, most significant first.
void PutBig(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    while (bytes--)
        out.push_back(static_cast<uint8_t>(value >> (8 * bytes)));
}

// Builds a meta event: 0xFF, its type, the data length as a variable-length number, then the data.
std::vector<uint8_t> Meta(uint8_t type, std::string_view data)
{
    std::vector<uint8_t> bytes{0xFF, type};
    PutVarLen(bytes, static_cast<uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

std::vector<uint8_t> TempoMeta(double bpm)
{
    // Microseconds per quarter note, as three big-endian bytes: 120 bpm gives 500000, written 07
    // A1 20.
    const auto micros = static_cast<uint32_t>(std::lround(60'000'000.0 / bpm));
    return {0xFF,
            0x51,
            0x03,
            static_cast<uint8_t>(micros >> 16),
            static_cast<uint8_t>(micros >> 8),
            static_cast<uint8_t>(micros)};
}

double Tempo(std::string_view text, int line)
{
    double bpm = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bpm);
    // The negated range test also rejects NaN, which would fail every comparison.
    if (error != std::errc() || end != text.data() + text.size() || !(bpm >= 4 && bpm <= 1000))
        throw TFault{line, "tempo '" + std::string(text) + "' is not a number of beats a minute 4..1000"};
    return bpm;
}

void WriteTrack(std::vector<uint8_t>& smf, std::vector<TEvent>& events, int64_t end)
{
    // Sorted by tick, then by Order. The sort is stable, so events with equal tick and order keep
    // the order they were added in.
    std::stable_sort(events.begin(), events.end(), [](const TEvent& a, const TEvent& b) {
        return a.Tick != b.Tick ? a.Tick < b.Tick : a.Order < b.Order;
    });
    std::vector<uint8_t> body;
    int64_t at = 0;
    for (const TEvent& e : events) {
        // Each event is stored with its distance in ticks from the one before, starting from tick
        // 0.
        PutVarLen(body, static_cast<uint32_t>(e.Tick - at));
        at = e.Tick;
        body.insert(body.end(), e.Bytes.begin(), e.Bytes.end());
    }
    // The end-of-track event is placed at the song's end tick, or directly after the last event if
    // that comes later.
    PutVarLen(body, static_cast<uint32_t>(std::max<int64_t>(end - at, 0)));
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    smf.insert(smf.end(), {'M', 'T', 'r', 'k'});
    // The chunk length counts the body only, not the "MTrk" tag or the length itself.
    PutBig(smf, static_cast<uint32_t>(body.size()), 4);
    smf.insert(smf.end(), body.begin(), body.end());
}

// Splits a line into tokens; a chord "[C4 E4]:2" stays one token, a bar line '|' is one.
void Tokenize(std::string_view line, int number, std::vector<TToken>& out)
{
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        // A bar line is its own token even with no spaces around it, as in "C4:4|D4".
        if (line[i] == '|') {
            out.push_back({"|", number});
            ++i;
            continue;
        }
        size_t end = i;
        if (line[i] == '[') {
            // From a '[' the scan jumps to the matching ']' and then runs on to whitespace or '|'.
            // This keeps "[C4 E4]:2" one token, length included.
            end = line.find(']', i);
            if (end == std::string_view::npos) throw TFault{number, "a chord '[' without its ']'"};
        }
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' &&
               line[end] != '|')
            ++end;
        out.push_back({std::string(line.substr(i, end - i)), number});
        i = end;
    }
}

class TTrackWriter
{
  public:
    // Tempo events go into the shared conductor list. The note and step counters are shared by
    // reference, so the limits apply to the whole song, not to one track.
    TTrackWriter(const TTrack& track, int division, int barTicks, std::vector<TEvent>& tempos,
                 const TMidiTextLimits& limits, size_t& notes, int64_t& steps)
        : track_(track), division_(division), barTicks_(barTicks), tempos_(tempos), limits_(limits),
          notes_(notes), steps_(steps)
    {
    }

    std::vector<TEvent> Events;
    // Tick reached after the last token. The caller takes the largest over all tracks as the
    // song's end.
    int64_t Position = 0;

    void Run()
    {
        const int ch = track_.Channel - 1;
        // Track name, volume (controller 7), pan (controller 10) and program change (Program minus
        // 1, since the text counts from 1) all go at tick 0. Their order 1 puts them before any
        // note-on at that tick.
        Events.push_back({0, 1, Meta(0x03, track_.Name)});
        Events.push_back({0, 1, {static_cast<uint8_t>(0xB0 | ch), 7, static_cast<uint8_t>(track_.Volume)}});
        Events.push_back({0, 1, {static_cast<uint8_t>(0xB0 | ch), 10, static_cast<uint8_t>(track_.Pan)}});
        Events.push_back({0, 1, {static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(track_.Program - 1)}});
        size_t at = 0;
        Play(at, track_.Tokens.size(), 0);
        // A tie still open after the last token has no note to continue it.
        if (!ties_.empty())
            throw TFault{ties_.begin()->second.Line, "a tie '~' that no note of the same pitch continues"};
    }

  private:
    struct TTie
    {
        int64_t Start;
        int Line;
    };

    const TTrack& track_;
    int division_, barTicks_;
    std::vector<TEvent>& tempos_;
    const TMidiTextLimits& limits_;
    size_t& notes_;
    int64_t& steps_; // over all tracks
    int velocity_ = 90, gate_ = 95;
    int64_t length_ = 0;
    int64_t barStart_ = 0;
    int bars_ = 0;
    std::map<int, TTie> ties_; // pitch → where its tied note began

    // Plays tokens from `at` up to `end` or to the `end` of a repeat (depth > 0).
    void Play(size_t& at, size_t end, int depth)
    {
        while (at < end) {
            const TToken& token = track_.Tokens[at++];
            // Every token played counts, each repeat pass included. This bounds the work of nested
            // repeats: 64 passes at each of 8 levels would otherwise multiply.
            if (++steps_ > limits_.MaxSteps)
                throw TFault{token.Line, "the song's repeats play more than " +
                                             std::to_string(limits_.MaxSteps) + " words"};
            const std::string& t = token.Text;
            // Returning leaves `at` just past the "end" token, which the repeat loop checks.
            if (t == "end") {
                if (depth == 0) throw TFault{token.Line, "'end' without its 'repeat'"};
                return;
            }
            if (t == "repeat" || t == "tempo" || t == "gate") {
                if (at >= end) throw TFault{token.Line, "'" + t + "' needs a number"};
                const TToken& value = track_.Tokens[at++];
                if (t == "tempo") {
                    // A tempo change is stamped with this track's current Position but stored with
                    // the conductor's events.
                    tempos_.push_back({Position, 1, TempoMeta(Tempo(value.Text, value.Line))});
                } else if (t == "gate") {
                    gate_ = static_cast<int>(IntegerIn(value.Text, 1, 100, value.Line, "gate"));
                } else {
                    // Each pass resets `at` to the first token after the count and plays up to the
                    // matching "end".
                    const auto times = IntegerIn(value.Text, 1, 64, value.Line, "repeat");
                    if (depth >= 8) throw TFault{token.Line, "repeats nest deeper than 8"};
                    const size_t body = at;
                    for (int64_t i = 0; i < times; ++i) {
                        at = body;
                        Play(at, end, depth + 1);
                        if (at > end || track_.Tokens[at - 1].Text != "end")
                            throw TFault{token.Line, "'repeat' without its 'end'"};
                    }
                }
                continue;
            }
            if (t == "|") {
                // Ticks since the last bar line must fill one bar. With division 480 in 4/4 a bar
                // is 1920 ticks, so three quarter notes (1440) fail with "holds 3 beats where ...
                // wants 4", unless it is the first bar.
                const int64_t held = Position - barStart_;
                // The first bar may be a pick-up, shorter than a whole one.
                if (held != barTicks_ && !(bars_ == 0 && held < barTicks_ && held > 0))
                    throw TFault{token.Line, "bar " + std::to_string(bars_ + 1) + " holds " + Beats(held) +
                                                 " beats where the time signature wants " + Beats(barTicks_)};
                ++bars_;
                barStart_ = Position;
                continue;
            }
            // A token of 'v' followed by a digit, such as "v100", sets the velocity of later
            // notes, 1..127.
            if (t.size() > 1 && t[0] == 'v' && t[1] >= '0' && t[1] <= '9') {
                velocity_ = static_cast<int>(IntegerIn(t.substr(1), 1, 127, token.Line, "velocity"));
                continue;
            }
            Note(token);
        }
        // Running out of tokens inside a repeat means its "end" is missing.
        if (depth > 0) throw TFault{track_.Tokens[at - 1].Line, "'repeat' without its 'end'"};
    }

    std::string Beats(int64_t ticks) const
    {
        const double beats = static_cast<double>(ticks) / division_;
        char text[32];
        // %g prints whole beats without decimals: 1440 ticks at division 480 gives "3".
        std::snprintf(text, sizeof text, "%g", beats);
        return text;
    }

    // ":4", ":8.", ":4t", ":2+8"; none: the length last given.
    int64_t Length(std::string_view text, int line)
    {
        // A note with no length reuses the last one given, rests included. Only the very first
        // note must carry one.
        if (text.empty()) {
            if (length_ == 0) throw TFault{line, "the first note needs a length, e.g. ':4'"};
            return length_;
        }
        int64_t total = 0;
        std::string_view rest = text;
        while (true) {
            const size_t plus = rest.find('+');
            std::string_view term = rest.substr(0, plus);
            int dots = 0;
            bool triplet = false;
            while (!term.empty() && term.back() == '.') {
                ++dots;
                term.remove_suffix(1);
            }
            if (!term.empty() && term.back() == 't') {
                triplet = true;
                term.remove_suffix(1);
            }
            const std::optional<int64_t> n = Integer(term);
            if (!n || (*n != 1 && *n != 2 && *n != 4 && *n != 8 && *n != 16 && *n != 32 && *n != 64) ||
                dots > 3)
                throw TFault{line, "length ':" + std::string(text) +
                                       "' is not 1, 2, 4, 8, 16, 32 or 64 with dots, 't' or '+'"};
            // A term n lasts division * 4 / n ticks, or two thirds of that for a triplet. It is
            // computed as division * 4 * (3 or 2) / (n * 3) so the divisibility check works for
            // both. At division 480, ":4" is 480, ":4t" is 320, ":8." is 240 + 120 = 360, and
            // ":2+8" is 960 + 240 = 1200.
            int64_t ticks = int64_t{division_} * 4 * (triplet ? 2 : 3);
            if (ticks % (*n * 3) != 0)
                throw TFault{line, "length ':" + std::string(text) + "' is not a whole number of ticks"};
            ticks /= *n * 3;
            int64_t add = ticks;
            for (int d = 0; d < dots; ++d) {
                // Each dot adds half of what the previous dot (or the note) added. An odd amount
                // cannot be halved into whole ticks.
                if (add % 2)
                    throw TFault{line, "length ':" + std::string(text) + "' is not a whole number of ticks"};
                add /= 2;
                ticks += add;
            }
            total += ticks;
            if (plus == std::string_view::npos) break;
            rest.remove_prefix(plus + 1);
        }
        // The total, sums included, becomes the length reused by later notes that give none.
        length_ = total;
        return total;
    }

    static std::optional<int> Pitch(std::string_view name)
    {
        // Semitones above C for a..g. The letter is lowercased with |0x20, so "c4" and "C4" are
        // the same note.
        static const int Semitones[] = {9, 11, 0, 2, 4, 5, 7}; // a..g
        if (name.empty()) return std::nullopt;
        const char letter = static_cast<char>(name[0] | 0x20);
        if (letter < 'a' || letter > 'g') return std::nullopt;
        int pitch = Semitones[letter - 'a'];
        size_t i = 1;
        for (; i < name.size() && (name[i] == '#' || name[i] == 'b'); ++i)
            pitch += name[i] == '#' ? 1 : -1;
        const std::optional<int64_t> octave = Integer(name.substr(i));
        // At most two accidentals are allowed, since the octave must start by index 3. Octaves run
        // from -1 to 9.
        if (!octave || *octave < -1 || *octave > 9 || i > 3) return std::nullopt;
        // Note number = semitone + (octave + 1) * 12: C4 gives 0 + 5 * 12 = 60 and A4 gives 9 + 60
        // = 69. Results outside 0..127, such as "Cb-1", are rejected.
        pitch += static_cast<int>(*octave + 1) * 12;
        if (pitch < 0 || pitch > 127) return std::nullopt;
        return pitch;
    }

    void Note(const TToken& token)
    {
        std::string_view t = token.Text;
        std::string_view names = t, length;
        bool tie = false;
        // A trailing '~' is removed before the length is split off, so "C4:2~" ties a half note.
        if (!t.empty() && t.back() == '~') {
            tie = true;
            t.remove_suffix(1);
        }
        if (t.starts_with("[")) {
            const size_t close = t.find(']');
            // Tokenize only lets a token start with '[' when a ']' follows, so `close` is always
            // found here.
            names = t.substr(1, close - 1);
            length = t.substr(close + 1);
        } else {
            const size_t colon = t.find(':');
            names = t.substr(0, colon);
            // The length part keeps its ':', which is checked and removed just below.
            length = colon == std::string_view::npos ? std::string_view() : t.substr(colon);
        }
        if (!length.empty()) {
            if (length[0] != ':')
                throw TFault{token.Line, "'" + token.Text + "': a length follows a ':' as in 'C4:4'"};
            length.remove_prefix(1);
            if (length.empty()) throw TFault{token.Line, "'" + token.Text + "': a ':' without a length"};
        }
        std::vector<int> pitches;
        bool rest = false;
        std::vector<TToken> parts;
        Tokenize(names, token.Line, parts);
        for (const TToken& part : parts) {
            // "r" is a rest only when it stands alone; inside a chord it is an error.
            if (part.Text == "r" && parts.size() == 1) {
                rest = true;
                continue;
            }
            const std::optional<int> pitch = Pitch(part.Text);
            if (!pitch)
                throw TFault{token.Line, "'" + part.Text +
                                             "' is no note (a name A..G, '#' or 'b', an octave -1..9, "
                                             "e.g. 'C#4'), rest 'r' or command"};
            pitches.push_back(*pitch);
        }
        if (pitches.empty() && !rest) throw TFault{token.Line, "an empty chord"};
        if (rest && tie) throw TFault{token.Line, "a rest cannot be tied"};
        const int64_t ticks = Length(length, token.Line);
        const int ch = track_.Channel - 1;
        for (int pitch : pitches) {
            int64_t start = Position;
            auto held = ties_.find(pitch);
            const bool continued = held != ties_.end();
            // A pitch tied from before sends no new note-on. Its open tie is removed, and `start`
            // goes back to where the tied note began.
            if (continued) {
                start = held->second.Start;
                ties_.erase(held);
            } else {
                // Only new note-ons are counted against MaxNotes; tied continuations are not.
                if (++notes_ > limits_.MaxNotes)
                    throw TFault{token.Line,
                                 "the song has more than " + std::to_string(limits_.MaxNotes) + " notes"};
                Events.push_back({Position,
                                  2,
                                  {static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(pitch),
                                   static_cast<uint8_t>(velocity_)}});
            }
            if (tie) {
                // A tied note sends no note-off yet; the next note of the same pitch continues it.
                ties_[pitch] = {start, token.Line};
                continue;
            }
            // The gate shortens the last part of a tied note only.
            const int64_t sounding = std::max<int64_t>(ticks * gate_ / 100, 1);
            // The note-off has order 0, so at the same tick it comes before a new note-on of the
            // same pitch, which has order 2.
            Events.push_back(
                {Position + sounding, 0, {static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(pitch), 0}});
        }
        // Only a note without '~' checks that every pitch still tied is among its own. A tied note
        // lets other ties stay open until then.
        if (!tie) {
            for (const auto& [pitch, held] : ties_)
                if (std::find(pitches.begin(), pitches.end(), pitch) == pitches.end())
                    throw TFault{held.Line, "a tie '~' that the next note does not continue"};
        }
        // Position advances by the full length whatever the gate, and rests advance it too.
        Position += ticks;
        if (Position > limits_.MaxTicks)
            throw TFault{token.Line,
                         "the song is longer than " + std::to_string(limits_.MaxTicks) + " ticks"};
    }
};

} // namespace

bool MakeMidiFromText(std::string_view text, const std::string& fileName, std::vector<uint8_t>& smf,
                      std::string& error, const TMidiTextLimits& limits)
{
    // On success `smf` holds the whole file. On failure it is empty, and `error` holds "file:line:
    // message".
    smf.clear();
    try {
        double bpm = 120;
        int division = 480, numerator = 4, denominator = 4;
        std::string songName;
        std::vector<TTrack> tracks;
        // Marks the channels already taken, by explicit "channel N" or by automatic choice. Index
        // 0 is channel 1.
        bool usedChannels[16] = {};
        int number = 0;
        while (!text.empty()) {
            ++number;
            const size_t eol = text.find('\n');
            std::string_view line = text.substr(0, eol);
            // Consumes the line and its '\n'. A last line without one consumes the rest.
            text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
            // A comment begins with '#' at the start of a word ("C#4" is a note).
            for (size_t i = 0; i < line.size(); ++i)
                if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
                    line = line.substr(0, i);
                    break;
                }
            std::vector<TToken> tokens;
            Tokenize(line, number, tokens);
            // Lines that are empty after removing the comment are skipped but still counted in
            // `number`.
            if (tokens.empty()) continue;
            const std::string& key = tokens[0].Text;
            if (key == "track") {
                if (tokens.size() < 2) throw TFault{number, "a track needs a name"};
                if (tracks.size() >= 64) throw TFault{number, "more than 64 tracks"};
                TTrack track;
                track.Name = tokens[1].Text;
                track.Line = number;
                // Tracks without a channel take the next free one, leaving 10 to the drums.
                track.Channel = 0;
                // Settings after the name come in pairs of word and number, such as "program 41
                // volume 90".
                for (size_t i = 2; i < tokens.size(); i += 2) {
                    const std::string& option = tokens[i].Text;
                    if (i + 1 >= tokens.size()) throw TFault{number, "'" + option + "' needs a number"};
                    const std::string& value = tokens[i + 1].Text;
                    if (option == "program")
                        track.Program = static_cast<int>(IntegerIn(value, 1, 128, number, "program"));
                    else if (option == "channel")
                        track.Channel = static_cast<int>(IntegerIn(value, 1, 16, number, "channel"));
                    else if (option == "volume")
                        track.Volume = static_cast<int>(IntegerIn(value, 0, 127, number, "volume"));
                    else if (option == "pan")
                        track.Pan = static_cast<int>(IntegerIn(value, 0, 127, number, "pan"));
                    else
                        throw TFault{number, "unknown track setting '" + option +
                                                 "' (program, channel, volume, pan)"};
                }
                if (track.Channel == 0) {
                    // Automatic channels take the lowest channel not yet marked, skipping 10. The
                    // first such track gets 1.
                    for (int c = 1; c <= 16 && track.Channel == 0; ++c)
                        if (c != 10 && !usedChannels[c - 1]) track.Channel = c;
                    if (track.Channel == 0) throw TFault{number, "no free channel left: give 'channel N'"};
                }
                usedChannels[track.Channel - 1] = true;
                tracks.push_back(std::move(track));
                continue;
            }
            // Once a track has begun, every non-track line is music for the latest track. Header
            // keys such as "tempo" there are read as tokens, not settings.
            if (!tracks.empty()) {
                auto& body = tracks.back().Tokens;
                body.insert(body.end(), tokens.begin(), tokens.end());
                continue;
            }
            if (key == "name") {
                // The name is the raw line after "name", trimmed at both ends, so it may contain
                // spaces.
                const size_t at = line.find("name") + 4;
                songName = std::string(line.substr(at));
                songName.erase(0, songName.find_first_not_of(" \t"));
                songName.erase(songName.find_last_not_of(" \t\r") + 1);
                continue;
            }
            if (tokens.size() != 2) throw TFault{number, "'" + key + "' takes one value"};
            const std::string& value = tokens[1].Text;
            if (key == "tempo") {
                bpm = Tempo(value, number);
            } else if (key == "division") {
                division = static_cast<int>(IntegerIn(value, 24, 3840, number, "division"));
            } else if (key == "time") {
                const size_t slash = value.find('/');
                numerator = static_cast<int>(IntegerIn(std::string_view(value).substr(0, slash), 1, 32,
                                                       number, "time signature's beats"));
                // The beats are read before the slash is checked, so "3" alone fails on the
                // missing slash only after its number is accepted.
                if (slash == std::string::npos) throw TFault{number, "a time signature reads like '3/4'"};
                denominator = static_cast<int>(IntegerIn(std::string_view(value).substr(slash + 1), 1, 32,
                                                         number, "time signature's note"));
                // d & (d - 1) is zero only for powers of two: 6 & 5 = 4 is rejected, while 8 & 7 =
                // 0 is accepted.
                if (denominator & (denominator - 1))
                    throw TFault{number, "time signature's note " + std::to_string(denominator) +
                                             " is no power of 2"};
            } else {
                throw TFault{number, "unknown setting '" + key + "' (name, tempo, time, division, track)"};
            }
        }
        if (tracks.empty()) throw TFault{number, "the song has no track"};
        // Quarter notes times 4 times beats over the note value. At division 480, 3/4 and 6/8 both
        // give 1440 ticks.
        const int barTicks = division * 4 * numerator / denominator;
        std::vector<TEvent> conductor;
        if (!songName.empty()) conductor.push_back({0, 1, Meta(0x03, songName)});
        // The time-signature meta stores the note value as a power of two: 4 becomes 2 and 8
        // becomes 3.
        int log2 = 0;
        while ((1 << log2) < denominator)
            ++log2;
        conductor.push_back(
            {0, 1, {0xFF, 0x58, 0x04, static_cast<uint8_t>(numerator), static_cast<uint8_t>(log2), 24, 8}});
        conductor.push_back({0, 1, TempoMeta(bpm)});
        size_t notes = 0;
        int64_t steps = 0;
        int64_t end = 0;
        std::vector<std::vector<TEvent>> trackEvents;
        for (const TTrack& track : tracks) {
            // The conductor list is passed as the tempo list, so tempo changes inside any track
            // end up in the first track chunk.
            TTrackWriter writer(track, division, barTicks, conductor, limits, notes, steps);
            writer.Run();
            trackEvents.push_back(std::move(writer.Events));
            end = std::max(end, writer.Position);
        }
        // "MThd" with length 6 and format 1, followed by the track count (the song's tracks plus
        // the conductor) and the division.
        smf = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
        PutBig(smf, static_cast<uint32_t>(tracks.size() + 1), 2);
        PutBig(smf, static_cast<uint32_t>(division), 2);
        // Every track ends with the song, so a player looping at its end keeps the rests.
        WriteTrack(smf, conductor, end);
        for (auto& events : trackEvents)
            WriteTrack(smf, events, end);
        return true;
    } catch (const TFault& fault) {
        // The partly built file is dropped, so a failure never leaves bytes in `smf`.
        smf.clear();
        error = fileName + ":" + std::to_string(fault.Line) + ": " + fault.What;
        return false;
    }
}

} // namespace ruko::tool
