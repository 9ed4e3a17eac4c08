// Sound speed: a second of 16 decoded streams and a 64-voice MIDI song through the mixer; the mix
// stage alone beside SDL_MixAudioFormat over the same decoded frames; 60 s of 48 kHz Vorbis to
// 44.1 kHz beside sox; a MIDI render beside the fluidsynth program; reading a 50,000-event song;
// 720p movie frames into 32-bit pictures beside the ffmpeg program on the same files and threads.
#include "../tests/media/makemedia.h"
#include "io/bigstream.h"
#include "media/decoder.h"
#include "media/midiplay.h"
#include "media/moviedecoder.h"
#include "media/wavout.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace ruko;
using test::TTestSound;
using test::TTone;

std::vector<uint8_t> Sound(TTestSound kind, int rate, int channels, int ms)
{
    // The length in frames is rate × ms / 1000, computed in 64 bits: a minute at 48 kHz is 48000 ×
    // 60000 = 2.88e9 before the division, which is past the int range.
    return test::MakeTestSound({kind, rate, channels, int64_t{rate} * ms / 1000, 440, 0.1, {}});
}

// The 16 streams: 8 Vorbis 48 kHz, 4 WAV 22.05 kHz mono, 2 MS-ADPCM, 2 WMA; 3 s each, looping.
const std::vector<std::vector<uint8_t>>& Streams()
{
    // Built once on first use and then shared: MixerSecond opens decoders over these bytes, and
    // DecodedStreams decodes them.
    static const std::vector<std::vector<uint8_t>> streams = [] {
        std::vector<std::vector<uint8_t>> s;
        for (int i = 0; i < 8; ++i)
            s.push_back(Sound(TTestSound::Vorbis, 48000, 2, 3000));
        for (int i = 0; i < 4; ++i)
            s.push_back(Sound(TTestSound::WavS16, 22050, 1, 3000));
        for (int i = 0; i < 2; ++i)
            s.push_back(Sound(TTestSound::WavMsAdpcm, 22050, 1, 3000));
        for (int i = 0; i < 2; ++i)
            s.push_back(Sound(TTestSound::Wma, 44100, 2, 3000));
        return s;
    }();
    return streams;
}

std::vector<uint8_t> Put32(std::vector<uint8_t> b, uint32_t v)
{
    // Appends v most significant byte first, so 0x12345678 adds 12 34 56 78.
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<uint8_t>(v >> s));
    return b;
}

// 16 channels × 4 notes, 60 ticks (62.5 ms) apart. Held: each note sounds 3.25 s and rests 0.75 s
// before it is struck again, so some 52 notes sound and a dozen fade out at any time (the release
// of the piano lasts about a second): about 64 voices. Re-struck: every note is struck again each
// 250 ms without a note-off, which leaves each old voice sounding out its release beside the new
// one: the synthesiser's 256 voices fill up.
enum class TSongLoad
{
    // The values are the benchmarks' range(0) arguments and also index SongLoads, so the order of
    // the two must match.
    Held64,
    Restruck
};

std::vector<uint8_t> DenseSong(int seconds, TSongLoad load)
{
    constexpr int TicksPerSecond = 960; // division 480 at the default 120 beats a minute
    std::vector<std::pair<int, std::array<uint8_t, 3>>> timed;
    for (int k = 0; k < 64; ++k) {
        // Each channel gets four notes: k / 4 picks the channel of the note-on status 0x90, and k
        // % 4 steps the key by fifths. For example, k = 5 is channel 1 with key 48 + 1 + 7 = 56,
        // and k = 63 reaches key 84.
        const auto on = static_cast<uint8_t>(0x90 + k / 4),
                   key = static_cast<uint8_t>(48 + k / 4 + 7 * (k % 4));
        // Held notes repeat every 3,840 ticks (4 s), and re-struck notes every 240 ticks (0.25 s).
        const int period = load == TSongLoad::Held64 ? 4 * TicksPerSecond : TicksPerSecond / 4;
        // Held notes start 60 ticks apart, so note 63 first sounds at tick 3,780, which is 3.9375
        // s in.
        const int first = load == TSongLoad::Held64 ? k * 60 : 0;
        for (int t = first; t < seconds * TicksPerSecond; t += period) {
            timed.push_back({t, {on, key, 90}});
            // The note-off is a note-on of velocity 0, sent 3,120 ticks (3.25 s) after the strike.
            if (load == TSongLoad::Held64) timed.push_back({t + 13 * TicksPerSecond / 4, {on, key, 0}});
        }
    }
    // The sort is stable, so events at the same tick keep the order in which they were pushed.
    std::stable_sort(timed.begin(), timed.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<uint8_t> events;
    int last = 0;
    for (const auto& [tick, bytes] : timed) {
        const int delta = tick - last;
        last = tick;
        // The delta is written as a MIDI variable-length number: seven bits per byte, with the
        // high bit set on every byte but the last, and only nonzero leading groups written. So 60
        // becomes 3C and 240 becomes 81 70.
        for (int shift = 21; shift > 0; shift -= 7)
            if (delta >> shift) events.push_back(static_cast<uint8_t>(0x80 | ((delta >> shift) & 0x7F)));
        events.push_back(static_cast<uint8_t>(delta & 0x7F));
        // Every event repeats its status byte, so this song uses no running status.
        events.insert(events.end(), bytes.begin(), bytes.end());
    }
    // Delta 0, then the end-of-track meta event.
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    // The header gives format 0, one track and division 0x01E0 = 480 ticks a beat; the track chunk
    // starts right after it.
    std::vector<uint8_t> song = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    // The track length follows MTrk, big-endian.
    song = Put32(song, static_cast<uint32_t>(events.size()));
    song.insert(song.end(), events.begin(), events.end());
    return song;
}

const char* const SongLoads[] = {"64 voices", "re-struck, up to 256 voices"};

// CPU seconds used so far by this process (every thread), or by the children it waited for. On a
// shared machine CPU time compares better than wall time; both are reported.
double CpuSeconds(int who)
{
    // User and system time are summed; who is RUSAGE_SELF or RUSAGE_CHILDREN.
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The CPU milliseconds an iteration took, from `since` (CpuSeconds(who) before the timed loop).
void CountCpuMs(benchmark::State& state, int who, double since, int64_t runs)
{
    // With no runs the counter is 0 rather than the result of a division by zero.
    state.counters["cpu_ms"] = runs > 0 ? (CpuSeconds(who) - since) * 1000 / double(runs) : 0;
}

void MixerSecond(benchmark::State& state)
{
    const auto load = static_cast<TSongLoad>(state.range(0));
    // The font name may be empty, and the label then says there is no soundfont.
    const std::string font = ChooseSoundFont("", "");
    TWavOut mixer(500);
    for (const auto& bytes : Streams()) {
        TWavBuffer* b = mixer.AddBuffer(OpenSoundDecoder(TRangeStream::OverBytes(bytes)));
        // Looping keeps the 3-second streams sounding through the 4 s warm-up and through every
        // timed second.
        b->Loop = true;
        b->SetVolume(64);
        b->Play();
    }
    TMidiPlayV midi(font);
    std::vector<uint8_t> song = DenseSong(60, load);
    midi.Load(song);
    midi.OpenDevice(-1);
    midi.SetLoop(true);
    midi.PlayFrom(0);
    mixer.AddSynth(&midi);
    std::vector<int16_t> out(2 * 1024);
    // Timed once every note of the song sounds.
    for (int64_t left = 4 * AudioRate; left > 0; left -= 1024)
        mixer.Pull(out.data(), static_cast<int>(std::min<int64_t>(left, 1024)));
    // The warm-up above pulled 4 seconds, which is past 3.9375 s, when the last held note first
    // sounds; the counters start from here.
    int64_t voices = 0, pulls = 0;
    const double cpu = CpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        // Each iteration pulls one second in chunks of at most 1024 frames, and the last chunk
        // takes whatever is left.
        for (int64_t left = AudioRate; left > 0; left -= 1024) {
            mixer.Pull(out.data(), static_cast<int>(std::min<int64_t>(left, 1024)));
            // The voices counter ends up as the mean of one sample taken per pull.
            voices += midi.ActiveVoices();
            ++pulls;
        }
        benchmark::DoNotOptimize(out.data());
    }
    CountCpuMs(state, RUSAGE_SELF, cpu, state.iterations());
    // midi is declared after mixer and so is destroyed before it; this removes it from the mixer
    // before that happens.
    mixer.RemoveSynth(&midi);
    state.counters["voices"] = pulls ? double(voices) / double(pulls) : 0;
    state.SetLabel(font.empty() ? "16 streams, no soundfont"
                                : std::string("16 streams + a song of ") + SongLoads[state.range(0)] +
                                      (load == TSongLoad::Held64 ? "; target < 100 ms CPU" : ""));
}
// Arg 0 and Arg 1 are the two TSongLoad values.
BENCHMARK(MixerSecond)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Frames already decoded, handed out again and again: only the mix stage is measured.
class TDecodedLoop final : public TSoundDecoder
{
  public:
    explicit TDecodedLoop(std::vector<int16_t> frames) : frames_(std::move(frames)) {}
    std::string FormatName() const override { return "decoded"; }
    int SourceRate() const override { return AudioRate; }
    int SourceChannels() const override { return 2; }
    // Frames are stereo pairs, so the frame count is half the number of samples.
    int64_t Length() const override { return static_cast<int64_t>(frames_.size() / 2); }
    int Read(int16_t* out, int frames) override
    {
        // The count is clamped to what is left, so at the end Read returns 0 and copies nothing.
        int n = static_cast<int>(std::min<int64_t>(frames, Length() - pos_));
        std::copy_n(frames_.data() + 2 * pos_, 2 * n, out);
        pos_ += n;
        return n;
    }
    void Seek(int64_t frame) override { pos_ = std::clamp<int64_t>(frame, 0, Length()); }

  private:
    std::vector<int16_t> frames_;
    int64_t pos_ = 0;
};

const std::vector<std::vector<int16_t>>& DecodedStreams()
{
    static const std::vector<std::vector<int16_t>> decoded = [] {
        std::vector<std::vector<int16_t>> d;
        for (const auto& bytes : Streams()) {
            auto decoder = OpenSoundDecoder(TRangeStream::OverBytes(bytes));
            // Allows 4096 frames of room beyond the reported Length, then trims the buffer to what
            // the single Read returned.
            std::vector<int16_t> all(2 * static_cast<size_t>(decoder->Length() + 4096));
            all.resize(2 * static_cast<size_t>(decoder->Read(all.data(), static_cast<int>(all.size() / 2))));
            d.push_back(std::move(all));
        }
        return d;
    }();
    return decoded;
}

void MixStage(benchmark::State& state)
{
    TWavOut mixer(500);
    for (const auto& frames : DecodedStreams()) {
        // Uses the same streams, volume and looping as MixerSecond, but with decoding replaced by
        // copies and no synth added.
        TWavBuffer* b = mixer.AddBuffer(std::make_unique<TDecodedLoop>(frames));
        b->Loop = true;
        b->SetVolume(64);
        b->Play();
    }
    std::vector<int16_t> out(2 * 1024);
    for (auto _ : state) {
        for (int64_t left = AudioRate; left > 0; left -= 1024)
            mixer.Pull(out.data(), static_cast<int>(std::min<int64_t>(left, 1024)));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel("a second of 16 decoded streams (ring fill included)");
}
BENCHMARK(MixStage)->Unit(benchmark::kMillisecond);

void SdlMixAudioFormat(benchmark::State& state)
{
    const auto& streams = DecodedStreams();
    // Each stream's read position, counted in samples rather than frames.
    std::vector<size_t> pos(streams.size(), 0);
    std::vector<uint8_t> out(4 * 1024);
    for (auto _ : state) {
        for (int64_t left = AudioRate; left > 0; left -= 1024) {
            const size_t n = static_cast<size_t>(std::min<int64_t>(left, 1024));
            // SDL_MixAudioFormat adds into its destination, so each chunk starts from silence.
            std::fill(out.begin(), out.end(), 0);
            for (size_t s = 0; s < streams.size(); ++s) {
                const auto& f = streams[s];
                // A stream whose remaining samples cannot fill the chunk starts again from the
                // beginning; its tail, shorter than a chunk, is skipped.
                if (pos[s] + 2 * n > f.size()) pos[s] = 0;
                SDL_MixAudioFormat(out.data(), reinterpret_cast<const uint8_t*>(f.data() + pos[s]),
                                   AUDIO_S16SYS, static_cast<uint32_t>(4 * n), SDL_MIX_MAXVOLUME / 4);
                pos[s] += 2 * n;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel("the same frames through SDL_MixAudioFormat");
}
BENCHMARK(SdlMixAudioFormat)->Unit(benchmark::kMillisecond);

std::string TempFile(const std::string& suffix, const std::vector<uint8_t>& bytes)
{
    // The process id keeps concurrent runs from sharing a file.
    std::string path = "/tmp/rukobench-" + std::to_string(getpid()) + suffix;
    // The temporary stream is flushed and closed at the end of this statement, before the path is
    // returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

const std::vector<uint8_t>& MinuteOfVorbis()
{
    static const std::vector<uint8_t> bytes = Sound(TTestSound::Vorbis, 48000, 2, 60000);
    return bytes;
}

void VorbisMinute(benchmark::State& state)
{
    std::vector<int16_t> out(2 * 4096);
    const std::vector<uint8_t>& minute = MinuteOfVorbis(); // encoded once, outside the timing
    const double cpu = CpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        // A fresh decoder is opened each iteration, so each pass decodes the whole minute from its
        // start.
        auto decoder = OpenSoundDecoder(TRangeStream::OverBytes(minute));
        int64_t frames = 0;
        for (int n; (n = decoder->Read(out.data(), 4096)) > 0;)
            frames += n;
        benchmark::DoNotOptimize(frames);
    }
    CountCpuMs(state, RUSAGE_SELF, cpu, state.iterations());
    state.SetLabel("60 s of 48 kHz Vorbis to 44.1 kHz; target <= sox");
}
BENCHMARK(VorbisMinute)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The outside programs, timed as whole runs; skipped when they are not installed.
void Program(benchmark::State& state, const std::string& command, const char* label)
{
    // This first run, outside the timing, checks that the command exits with 0. Its output, like
    // that of the timed runs, is discarded.
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError("the program is not installed or failed");
        return;
    }
    // Read after the check run, which system has already waited for, so that run's CPU time is not
    // counted in cpu_ms.
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system((command + " >/dev/null 2>&1").c_str()));
    CountCpuMs(state, RUSAGE_CHILDREN, cpu, state.iterations());
    state.SetLabel(label);
}

void SoxMinute(benchmark::State& state)
{
    const std::string in = TempFile(".ogg", MinuteOfVorbis());
    // Resamples to 44.1 kHz raw audio and throws the output away.
    Program(state, "sox " + in + " -r 44100 -t raw /dev/null", "sox, the same file");
    std::remove(in.c_str());
}
BENCHMARK(SoxMinute)->Unit(benchmark::kMillisecond)->UseRealTime();

void MidiRender(benchmark::State& state)
{
    const std::string font = ChooseSoundFont("", "");
    if (font.empty()) {
        state.SkipWithError("no soundfont");
        return;
    }
    // The song is built once, outside the timing.
    const std::vector<uint8_t> song = DenseSong(20, static_cast<TSongLoad>(state.range(0)));
    std::vector<int32_t> mix(2 * 1024);
    const double cpu = CpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        // A new player is made each iteration, so loading and opening the device are timed along
        // with the render.
        TMidiPlayV midi(font);
        midi.Load(song);
        midi.OpenDevice(-1);
        midi.PlayFrom(0);
        for (int64_t left = AudioFramesAt(midi.Length() + 1000); left > 0; left -= 1024)
            midi.RenderAdd(mix.data(), static_cast<int>(std::min<int64_t>(left, 1024)));
        benchmark::DoNotOptimize(mix.data());
    }
    CountCpuMs(state, RUSAGE_SELF, cpu, state.iterations());
    state.SetLabel(std::string("a 20 s song of ") + SongLoads[state.range(0)] +
                   "; target within 1.1x fluidsynth");
}
BENCHMARK(MidiRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void FluidsynthProgram(benchmark::State& state)
{
    const std::string font = ChooseSoundFont("", "");
    // The same song MidiRender plays, written to a temporary file.
    const std::string song = TempFile(".mid", DenseSong(20, static_cast<TSongLoad>(state.range(0))));
    Program(state, "fluidsynth -ni -q -r 44100 -F /dev/null " + font + " " + song,
            "fluidsynth -ni -F, the same song");
    std::remove(song.c_str());
}
BENCHMARK(FluidsynthProgram)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReadLargeSong(benchmark::State& state)
{
    // 50,000 events over 16 tracks, with running status.
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 16, 0x01, 0xE0};
    for (int t = 0; t < 16; ++t) {
        // Each track opens with a full note-on for channel t at delta 0; every later event leaves
        // out the status byte.
        std::vector<uint8_t> events = {0x00, static_cast<uint8_t>(0x90 + t), 60, 100};
        // i runs from 1 to 3124, so each track holds 3,125 note events and the 16 tracks hold
        // 50,000. Deltas of 1..100 stay under 128 and fit in one byte, keys run 40..79, and odd i
        // gives velocity 0.
        for (int i = 1; i < 50000 / 16; ++i)
            events.insert(events.end(), {static_cast<uint8_t>(1 + i % 100), static_cast<uint8_t>(40 + i % 40),
                                         static_cast<uint8_t>(i % 2 ? 0 : 90)});
        events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
        std::vector<uint8_t> head = Put32({'M', 'T', 'r', 'k'}, static_cast<uint32_t>(events.size()));
        file.insert(file.end(), head.begin(), head.end());
        file.insert(file.end(), events.begin(), events.end());
    }
    size_t count = 0;
    for (auto _ : state) {
        TMidiSong song = ReadSmf(file);
        count = song.Events.size();
        benchmark::DoNotOptimize(song.Events.data());
    }
    state.SetLabel(std::to_string(count) + " events; target < 10 ms");
}
BENCHMARK(ReadLargeSong)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// 5 s of 1280 × 720 at 25 frames a second, one file per kind, made once.
constexpr int MovieFrames = 125;

const std::string& Movie720(int kind)
{
    // Keeps one path per kind, cached for the whole process. An empty path means that movie has
    // not been written yet, so each file is made on its first request.
    static std::string paths[3];
    // kind indexes kinds, suffixes and MovieNames alike and must be 0, 1 or 2.
    std::string& path = paths[kind];
    if (path.empty()) {
        static const test::TTestMovie kinds[] = {test::TTestMovie::Mpeg1, test::TTestMovie::Wmv2,
                                                 test::TTestMovie::Theora};
        static const char* const suffixes[] = {".mpg", ".wmv", ".ogv"};
        path = "/tmp/rukobench-" + std::to_string(getpid()) + suffixes[kind];
        test::TMoviePlan movie;
        movie.Kind = kinds[kind];
        movie.Width = 1280;
        movie.Height = 720;
        movie.Frames = MovieFrames;
        movie.Sound = false;
        test::WriteTestMovie(path, movie);
    }
    return path;
}

const char* const MovieNames[] = {"MPEG-1", "WMV2", "Theora"};

void CountCpuFrames(benchmark::State& state, double cpu)
{
    // The counter is 0 when no CPU time was measured.
    state.counters["frames_per_cpu_s"] = cpu > 0 ? double(state.iterations() * MovieFrames) / cpu : 0;
}

// Every frame decoded and converted to 32-bit XRGB, as a movie shows them.
void MovieDecode(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0)), threads = static_cast<int>(state.range(1));
    const std::string& path = Movie720(kind);
    const double cpu = CpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        // Opening the movie is timed too, with the requested thread count.
        TMovieDecoder movie(TRangeStream::OpenFile(path), threads);
        for (int n = 0; n < MovieFrames; ++n) {
            // Frames are 40 ms apart at 25 frames a second, so frame 124 is shown at 4,960 ms.
            movie.ShowAt(n * 40);
            benchmark::DoNotOptimize(movie.Pixels());
        }
    }
    CountCpuFrames(state, CpuSeconds(RUSAGE_SELF) - cpu);
    state.SetItemsProcessed(state.iterations() * MovieFrames);
    state.SetLabel(std::string(MovieNames[kind]) + " 720p frames into 32-bit pictures");
}
// Three kinds times one or two threads makes six runs.
BENCHMARK(MovieDecode)->ArgsProduct({{0, 1, 2}, {1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();

void FfmpegMovieDecode(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0)), threads = static_cast<int>(state.range(1));
    // The baseline is read before Program's check run, so the children's CPU time covers
    // iterations + 1 runs. With 10 iterations it covers 11 runs and is scaled by 10/11.
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    Program(state,
            "ffmpeg -nostdin -threads " + std::to_string(threads) + " -i " + Movie720(kind) +
                " -pix_fmt bgr0 -f null -",
            "ffmpeg -threads N -i F -pix_fmt bgr0 -f null -, the same file");
    // Program runs the command once more before timing it.
    CountCpuFrames(state, (CpuSeconds(RUSAGE_CHILDREN) - cpu) * double(state.iterations()) /
                              double(state.iterations() + 1));
    state.SetItemsProcessed(state.iterations() * MovieFrames);
}
BENCHMARK(FfmpegMovieDecode)->ArgsProduct({{0, 1, 2}, {1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
