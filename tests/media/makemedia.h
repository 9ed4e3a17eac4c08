#pragma once
// Test sounds made by our own encoders: FFmpeg's for WAV (u8, s16, MS-ADPCM) and WMA, libvorbisenc
// for Ogg Vorbis. Every sound is a quiet tone with a loud click at each given time, so a test can
// find where the decoded sound starts, loops and ends.
#include <cstdint>
#include <string>
#include <vector>

struct AVFrame;

namespace ruko::test {

enum class TTestSound
{
    WavU8,
    WavS16,
    WavMsAdpcm,
    Vorbis,
    Wma,
    Mp2 // MPEG audio, whose frames may each change the format
};

struct TTone
{
    TTestSound Kind = TTestSound::WavS16;
    int Rate = 44100;
    int Channels = 2;
    int64_t Frames = 44100;            // at Rate
    double Frequency = 440;            // Hz; 0 = no tone
    double Level = 0.25;               // of full scale
    std::vector<int64_t> ClicksAtMs{}; // 2 ms bursts at 0.9 of full scale
    int OnlyChannel = -1;              // the one channel that sounds (at full level); -1: all
};

// The signal as the encoder gets it, one float a sample, interleaved.
std::vector<float> ToneSamples(const TTone& tone);

// Writes the sound to `path`; throws std::runtime_error when an encoder is missing.
void WriteTestSound(const std::string& path, const TTone& tone);
std::vector<uint8_t> MakeTestSound(const TTone& tone);

// Movies showing their frame number as eight blocks (bit 7 on the left; white 1, black 0) across
// the picture, with the tone and a click at each whole second as their sound.
enum class TTestMovie
{
    Mpeg1,    // MPEG-1 video and MPEG audio in an MPEG program stream
    Wmv2,     // WMV2 and WMA in ASF
    AviMjpeg, // MJPEG and 16-bit PCM in AVI
    Theora,   // Theora and Vorbis in Ogg
    // Further picture codecs of the same containers, for the decoder's tests.
    Wmv1,
    AviMsVideo1,
    AviCinepak,
    AviMpeg4
};

struct TMoviePlan
{
    TTestMovie Kind = TTestMovie::Mpeg1;
    int Width = 160, Height = 120;
    int Fps = 25;
    int Frames = 75;
    bool Sound = true;
};

void WriteTestMovie(const std::string& path, const TMoviePlan& movie);
// The frame number a picture of the movie shows: `sample(x, y)` gives the brightness 0..255 of the
// movie's pixel (x, y); -1 when a block is neither black nor white.
template <class F> int ReadFrameNumber(const TMoviePlan& movie, F sample)
{
    int n = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const int v = sample((2 * bit + 1) * movie.Width / 16, movie.Height / 2);
        if (v > 64 && v < 192) return -1;
        n = n * 2 + (v >= 192 ? 1 : 0);
    }
    return n;
}

// Fills an audio frame from interleaved float samples (from frame `done`, `n` real ones, the rest
// of the frame silent).
void FillSamples(AVFrame* frame, int format, const std::vector<float>& samples, int64_t done, int n,
                 int channels);

// A short two-track Standard MIDI File: division 480, a tempo change at 1 s, running status, a GM
// reset SysEx, a program change, pedalled notes; about 3 s long.
std::vector<uint8_t> SampleSong();

} // namespace ruko::test
