// Sound fixtures: MP3s of known signals made with lame, independent decodes
// with mpg123 (Mp3Fixtures.cpp; recorded beforehand on Linux for the Windows
// build's tests, Mp3FixturesWin.cpp), whole decodes by the audio layer, and
// comparisons of 16-bit stereo sample buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<int16_t> Pcm;  // interleaved 16-bit stereo

// An SDL audio driver that does not exist: no output device opens.
extern const char kNoAudioDriver[];

// A signal to encode: a sine of leftHz in the first channel (and rightHz in
// the second when there are two) or, with sweep, a frequency sweep from
// leftHz to rightHz and back in the other channel, which never repeats.
struct Signal {
    int rate;
    int channels;
    double seconds;
    double leftHz;
    double rightHz;
    bool sweep;
};

// A 1.5 s stereo sweep at 44100 Hz: the sound the playback tests compare.
Signal SweepSignal();

// The rates and channel counts the decoding tests cover, with the tones of
// their fixtures: a sine of leftHz in the first channel, rightHz in the
// second.
struct RateCase {
    int rate;
    int channels;
    double leftHz;
    double rightHz;
};
const std::vector<RateCase>& RateCases();
// Its test name, such as "48000Stereo".
std::string RateCaseName(const RateCase& c);
// One second of its tones as an MP3 in dir; returns the path.
std::string MakeRateMp3(const std::string& dir, const RateCase& c);

// Writes the signal as WAV (dir/name.wav) and encodes it with lame (at its
// own rate) into dir/name; returns the MP3 path.
std::string MakeMp3(const std::string& dir, const std::string& name, const Signal& signal);
// mpg123's decode of an MP3, at the file's own rate and channel count.
Pcm DecodeWithMpg123(const std::string& mp3);
// The signal as a 16-bit WAV file.
std::string WavOf(const Signal& signal);
// The names lame's encoding of a signal and mpg123's decode of an MP3 (by
// its bytes) are recorded under.
std::string RecordedMp3Name(const Signal& signal);
std::string RecordedDecodeName(const std::string& mp3);
// The audio layer's decode of a whole MP3 (its bytes) through its frame by
// frame decoder: the code Open returned; pcm holds the frames handed out,
// exactly as many as the decoder's length, or nothing on failure.
int DecodeWhole(const std::string& bytes, Pcm& pcm);
// The MP3's bytes with count of them from at on overwritten by random ones.
std::string Overwritten(const std::string& bytes, size_t at, size_t count, unsigned seed);
// A raw recording of 16-bit little-endian stereo.
Pcm ReadPcm(const std::string& path);

// The frame of recording, at or after from, where reference (from frame
// refFrom) starts, found by the best match of a probe of the reference; the
// first sound after from estimates it, and the search looks around that.
size_t FindStart(const Pcm& recording, size_t from, const Pcm& reference, size_t refFrom);
// Largest difference of one sample over frames frames.
int MaxDifference(const Pcm& a, size_t aFrame, const Pcm& b, size_t bFrame, size_t frames);
// Frames of silence (all samples 0) from the frame from on.
size_t SilentFrames(const Pcm& pcm, size_t from);
// Root mean square of one channel over all frames.
double ChannelRms(const Pcm& pcm, int channel);
// Sign changes of one channel over frames [from, from + frames).
size_t ZeroCrossings(const Pcm& pcm, int channel, size_t from, size_t frames);
