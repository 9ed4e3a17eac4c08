// rukotool media / midi / movie / tone: what a sound or movie file holds, a MIDI song's events
// and its rendering, a movie's frame at a time, and short tones for titles that keep no sound
// files in their sources.
#include "command.h"
#include "miditext.h"

#include "base/error.h"
#include "base/fileio.h"
#include "base/text.h"
#include "graphics/png.h"
#include "io/bigstream.h"
#include "media/decoder.h"
#include "media/midiplay.h"
#include "media/moviedecoder.h"
#include "media/smf.h"
#include "media/wavout.h"
#include "platform/audio.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace ruko::tool {

namespace {

// Consumes the value that follows the option by advancing `i`. The value must be a whole decimal
// number from 0 to INT32_MAX: "1500" gives 1500, while "1.5" fails because parsing stops at '.'.
int64_t Milliseconds(const std::vector<std::string>& args, size_t& i)
{
    const std::string& option = args[i];
    if (++i >= args.size()) throw EUsage{option + " needs a number of milliseconds"};
    int64_t value = 0;
    const std::string& text = args[i];
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > INT32_MAX)
        throw EUsage{option + ": '" + text + "' is not a number of milliseconds"};
    return value;
}

// Raises an error naming the path when the file cannot be opened, so callers never get a null
// stream.
std::unique_ptr<TKwBigStream> OpenInput(const std::string& path)
{
    auto stream = TRangeStream::OpenFile(path);
    if (!stream) RaiseError(Utf8ToCp932(path + ":ファイルがありません"));
    return stream;
}

// A movie's pictures, or none when the file holds no video we decode.
std::unique_ptr<TMovieDecoder> OpenMovie(const std::string& path)
{
    // Any ERukoError while opening is swallowed here; callers get null and decide whether a file
    // without video is an error.
    try {
        return std::make_unique<TMovieDecoder>(OpenInput(path));
    } catch (const ERukoError&) {
        return nullptr;
    }
}

int Media(const std::vector<std::string>& args)
{
    // Exactly one argument is accepted. The file is probed both as sound and as movie, and either
    // may fail on its own.
    if (args.size() != 1) throw EUsage{"media takes one file"};
    std::unique_ptr<TSoundDecoder> decoder;
    std::string soundError;
    try {
        // A movie's sound is FFmpeg's to read, whatever container holds it.
        decoder = OpenSoundDecoder(OpenInput(args[0]));
    } catch (const ERukoError& e) {
        // The sound decoder's message is kept in case the movie probe also fails; it is the one
        // reported.
        soundError = e.what();
    }
    std::unique_ptr<TMovieDecoder> movie = OpenMovie(args[0]);
    // Only a file that is neither sound nor movie is an error. A file with either part prints that
    // part's details.
    if (!decoder && !movie) RaiseError(Utf8ToCp932(args[0]) + ":" + soundError);
    if (decoder)
        std::printf("format %s\nsource %d Hz, %d channels\nlength %lld ms\n", decoder->FormatName().c_str(),
                    decoder->SourceRate(), decoder->SourceChannels(),
                    static_cast<long long>(decoder->Length() * 1000 / AudioRate));
    if (movie)
        std::printf("video %s\nsize %d x %d, %.3f frames a second\nvideo length %lld ms\n",
                    movie->FormatName().c_str(), movie->Width(), movie->Height(), movie->FrameRate(),
                    static_cast<long long>(movie->LengthMs()));
    return 0;
}

int Movie(const std::vector<std::string>& args)
{
    std::string input, output;
    int64_t at = -1;
    // The first word not starting with "--" is the input and the second is the output. A third, or
    // any other option, is a usage error.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--at") {
            at = Milliseconds(args, i);
        } else if (args[i].rfind("--", 0) != 0 && input.empty()) {
            input = args[i];
        } else if (args[i].rfind("--", 0) != 0 && output.empty()) {
            output = args[i];
        } else {
            throw EUsage{"unexpected " + args[i]};
        }
    }
    // At below zero means --at was never given, since Milliseconds only returns 0 or more.
    if (input.empty() || output.empty() || at < 0) throw EUsage{"movie needs FILE --at MS OUT.png"};
    std::unique_ptr<TMovieDecoder> movie;
    try {
        movie = std::make_unique<TMovieDecoder>(OpenInput(input));
    } catch (const ERukoError& e) {
        // A decoder failure is raised again with the input's name in front.
        RaiseError(Utf8ToCp932(input) + ":" + e.what());
    }
    // The frame is chosen by ShowAt. Null pixels afterwards mean there is no picture to write.
    movie->ShowAt(at);
    const uint32_t* pixels = movie->Pixels();
    if (!pixels) RaiseError(Utf8ToCp932(input) + ":" + Utf8ToCp932("サウンドデータが不正です"));
    const std::vector<uint8_t> png =
        EncodePngXrgb(movie->Width(), movie->Height(), pixels, movie->Width() * 4);
    if (!WriteHostFileAtomic(output, std::string_view(reinterpret_cast<const char*>(png.data()), png.size())))
        RaiseError("cannot write " + output);
    // Prints the decoder's CurrentMs after ShowAt, not the --at value that was asked for.
    std::printf("frame at %lld ms\n", static_cast<long long>(movie->CurrentMs()));
    return 0;
}

const char* KindName(TMidiKind kind)
{
    // Indexed directly by TMidiKind's numeric value, so this order must stay the order of that
    // enum.
    static const char* const Names[] = {"note-off",     "note-on",  "key-pressure", "control",
                                        "program",      "pressure", "pitch-bend",   "tempo",
                                        "end-of-track", "meta",     "gs-reset",     "sysex"};
    return Names[static_cast<int>(kind)];
}

// midi make TEXT OUT.mid: a song from its text form (miditext.h).
int MidiMake(const std::vector<std::string>& args)
{
    // The arguments are "make", the text file and the output, so exactly three.
    if (args.size() != 3) throw EUsage{"midi make takes TEXT OUT.mid"};
    std::string text;
    if (!ReadHostFile(args[1], text)) RaiseError(Utf8ToCp932(args[1] + ":ファイルがありません"));
    std::vector<uint8_t> smf;
    std::string error;
    if (!MakeMidiFromText(text, args[1], smf, error)) RaiseError(Utf8ToCp932(error));
    if (!WriteHostFileAtomic(args[2],
                             std::string_view(reinterpret_cast<const char*>(smf.data()), smf.size())))
        RaiseError("cannot write " + args[2]);
    return 0;
}

int Midi(const std::vector<std::string>& args)
{
    // "make" is only recognized as the first word; anywhere else it would be read as the input
    // file's name.
    if (!args.empty() && args[0] == "make") return MidiMake(args);
    std::string input, render, soundFont;
    bool events = false;
    int64_t from = 0, until = -1;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--events") {
            events = true;
        } else if (args[i] == "--render" || args[i] == "--soundfont") {
            if (i + 1 >= args.size()) throw EUsage{args[i] + " needs a file"};
            (args[i] == "--render" ? render : soundFont) = args[i + 1];
            ++i;
        } else if (args[i] == "--from") {
            from = Milliseconds(args, i);
        } else if (args[i] == "--until") {
            until = Milliseconds(args, i);
        } else if (input.empty() && args[i].rfind("--", 0) != 0) {
            input = args[i];
        } else {
            throw EUsage{"unexpected " + args[i]};
        }
    }
    if (input.empty()) throw EUsage{"midi needs a file"};
    std::string content;
    if (!ReadHostFile(input, content)) RaiseError(Utf8ToCp932(input + ":ファイルがありません"));
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(content.data()), content.size());
    TMidiSong song = ReadSmf(bytes);
    std::printf("%zu events, length %d ms\n", song.Events.size(), song.Length);
    if (events) {
        for (const TMidiMsgEvent& e : song.Events) {
            std::printf("%8d ms  tick %8d  track %3d  %-12s", e.Time, e.Tick, e.Track, KindName(e.Kind));
            for (uint8_t b : song.Data(e).first(std::min<size_t>(e.DataLength, 16)))
                std::printf(" %02X", b);
            std::printf("%s\n", e.DataLength > 16 ? " ..." : "");
        }
    }
    // Without --render the command only prints. No soundfont is looked for and the from/until
    // checks are not made.
    if (render.empty()) return 0;
    const std::string font = ChooseSoundFont(soundFont, "");
    if (font.empty()) RaiseError("no soundfont: give --soundfont FILE.sf2");
    // By default rendering runs 2000 ms past the song's length so the last notes can fade.
    if (until < 0) until = int64_t{song.Length} + 2000; // the last notes' release
    if (until < from) throw EUsage{"--until comes before --from"};
    // A WAV file's sizes are 32-bit: a few damaged bytes claiming days of music must not fill a disk.
    constexpr int64_t MaxRenderMs = (int64_t{UINT32_MAX} - 36) / (int64_t{AudioRate} * 4) * 1000;
    if (until - from > MaxRenderMs)
        RaiseError("the render would not fit in a WAV file (" + std::to_string((until - from) / 1000) +
                   " s): give --until");
    TMidiPlayV player(font);
    // Without a loaded soundfont the command exits 1 and writes no WAV file.
    if (!player.HasSoundFont()) return 1;
    player.Load(bytes);
    // The player is loaded, given a device, reset to GM and only then moved to --from, in that
    // order.
    player.OpenDevice(-1);
    player.GmReset();
    player.PlayFrom(static_cast<int>(from));
    // The song through the mixer, as the player hears it.
    TWavOut mixer;
    mixer.AddSynth(&player);
    TWavCapture capture(render);
    // Holds 1024 interleaved stereo frames, two int16 samples each.
    std::vector<int16_t> frames(2 * 1024);
    // AudioFramesAt turns the span in milliseconds into frames. The mixer is pulled at most 1024
    // frames at a time until that many are captured.
    for (int64_t left = AudioFramesAt(until - from); left > 0;) {
        const int n = static_cast<int>(std::min<int64_t>(left, 1024));
        mixer.Pull(frames.data(), n);
        capture.Append(frames.data(), n);
        left -= n;
    }
    // The synth is detached and the capture closed before the function returns.
    mixer.RemoveSynth(&player);
    capture.Close();
    return 0;
}

// A sine tone that dies away over its length, 44.1 kHz s16 stereo.
int Tone(const std::vector<std::string>& args)
{
    std::string output;
    // Defaults: a 150 ms tone at 880 Hz.
    int64_t ms = 150, hz = 880;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--ms" || args[i] == "--hz") {
            const std::optional<int64_t> value =
                i + 1 < args.size() ? ParseNumber(args[i + 1]) : std::nullopt;
            // Values outside 1..60000 for --ms or 1..20000 for --hz are usage errors. A missing
            // value is treated the same way.
            if (!value || *value < 1 || *value > (args[i] == "--ms" ? 60000 : 20000))
                throw EUsage{args[i] + " needs a number (ms 1..60000, hz 1..20000)"};
            (args[i] == "--ms" ? ms : hz) = *value;
            ++i;
        } else if (output.empty() && args[i].rfind("--", 0) != 0) {
            output = args[i];
        } else {
            throw EUsage{"unexpected " + args[i]};
        }
    }
    if (output.empty()) throw EUsage{"tone needs an output file"};
    const int64_t frames = AudioFramesAt(ms);
    std::vector<int16_t> samples(2 * static_cast<size_t>(frames));
    for (int64_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / AudioRate;
        // The amplitude falls as exp(-5 f / frames). It starts at 1 and reaches e^-5, about 0.7%,
        // at the last frame.
        const double decay = std::exp(-5.0 * static_cast<double>(f) / static_cast<double>(frames));
        const auto v =
            static_cast<int16_t>(std::lround(12000 * decay * std::sin(2 * std::numbers::pi * hz * t)));
        // The same sample goes to left and right, interleaved frame by frame.
        samples[2 * f] = samples[2 * f + 1] = v;
    }
    TWavCapture capture(output);
    capture.Append(samples.data(), static_cast<int>(frames));
    capture.Close();
    return 0;
}

// Each registrar adds its command to the registry at static initialization, with the usage and
// summary the help prints.
const TToolCommandRegistrar mediaCommand({"media", "media FILE",
                                          "a sound or movie file's format, length and picture size", Media});
const TToolCommandRegistrar movieCommand({"movie", "movie FILE --at MS OUT.png",
                                          "the frame a movie shows at a time, as a PNG", Movie});
const TToolCommandRegistrar midiCommand(
    {"midi",
     "midi FILE [--events] [--render OUT.wav [--soundfont F] [--from MS] [--until MS]] | "
     "midi make TEXT OUT.mid",
     "a MIDI song's events with their times, its sound as a WAV file, or a song from text", Midi});
const TToolCommandRegistrar toneCommand({"tone", "tone OUT.wav [--ms MS] [--hz HZ]",
                                         "a short sine tone that dies away, as a WAV file", Tone});

} // namespace

} // namespace ruko::tool
