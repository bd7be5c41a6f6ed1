/*
 * Synthesizes sines and sweeps as WAV bytes, decodes MP3 bytes through BassDecoder, and lines up
 * and measures the samples. Positions and lengths are passed in frames: frame f has its samples at
 * 2f and 2f + 1. The frame FindStart returns can serve as an offset for MaxDifference. Recording
 * names are computed from the signal or the MP3 bytes alone, so writer and reader arrive at the
 * same name.
 */
#include "SoundFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "TestSupport.h"
#include "platform/portable/bass/BassDecode.h"

namespace {

const size_t kProbeFrames = 2048;
const size_t kSearchFrames = 512;

double Phase(double t, double seconds, double from, double to, bool sweep) {
    if (!sweep) return 2 * M_PI * from * t;
    // The frequency changes linearly, so the phase is its integral; frequency times t would sweep
    // twice as far. From 300 to 3000 Hz over 1.5 s gives 450 + 2025 = 2475 cycles, the mean 1650
    // Hz times 1.5.
    return 2 * M_PI * (from * t + (to - from) * t * t / (2 * seconds));
}

// Interleaved 16-bit little-endian samples.
Pcm PcmOf(const std::string& bytes) {
    Pcm pcm(bytes.size() / 2);
    for (size_t i = 0; i < pcm.size(); i++) pcm[i] = static_cast<int16_t>(GetLe16(bytes, 2 * i));
    return pcm;
}

}  // namespace

const char kNoAudioDriver[] = "velvanor-no-such-driver";

Signal SweepSignal() { return Signal{44100, 2, 1.5, 300, 3000, true}; }

std::string WavOf(const Signal& signal) {
    size_t frames = static_cast<size_t>(signal.rate * signal.seconds);
    std::string data;
    for (size_t i = 0; i < frames; i++) {
        double t = static_cast<double>(i) / signal.rate;
        double left = Phase(t, signal.seconds, signal.leftHz, signal.rightHz, signal.sweep);
        double right = signal.sweep ? Phase(t, signal.seconds, signal.rightHz, signal.leftHz, true)
                                    : Phase(t, signal.seconds, signal.rightHz, signal.rightHz, false);
        // The step through int16_t keeps negative samples as two's complement; converting a
        // negative double straight to unsigned is undefined.
        data += Le16(static_cast<uint16_t>(static_cast<int16_t>(12000 * sin(left))));
        if (signal.channels == 2) data += Le16(static_cast<uint16_t>(static_cast<int16_t>(12000 * sin(right))));
    }
    // 36 counts what lies between the RIFF size and the samples: 4 bytes of WAVE, 24 of format
    // chunk, 8 of data header.
    return "RIFF" + Le32(static_cast<uint32_t>(36 + data.size())) + "WAVEfmt " + Le32(16) + Le16(1) +
           Le16(signal.channels) + Le32(signal.rate) + Le32(signal.rate * signal.channels * 2) +
           Le16(signal.channels * 2) + Le16(16) + "data" + Le32(static_cast<uint32_t>(data.size())) + data;
}

std::string RecordedMp3Name(const Signal& signal) {
    char name[96];
    snprintf(name, sizeof(name), "lame-%d-%d-%g-%g-%g-%d.mp3", signal.rate, signal.channels, signal.seconds,
             signal.leftHz, signal.rightHz, signal.sweep ? 1 : 0);
    return name;
}

std::string RecordedDecodeName(const std::string& mp3) {
    uint64_t hash = 14695981039346656037u;  // FNV-1a
    // Without the cast, bytes from 0x80 up would sign-extend where char is signed, and the name
    // would depend on the platform.
    for (char c : mp3) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211u;
    char name[48];
    snprintf(name, sizeof(name), "mpg123-%016llx.raw", static_cast<unsigned long long>(hash));
    return name;
}

const std::vector<RateCase>& RateCases() {
    static const std::vector<RateCase> cases = {
        {44100, 1, 1000, 0}, {48000, 2, 1000, 1500}, {32000, 1, 440, 0}, {22050, 2, 800, 300}, {11025, 1, 500, 0}};
    return cases;
}

std::string RateCaseName(const RateCase& c) { return std::to_string(c.rate) + (c.channels == 1 ? "Mono" : "Stereo"); }

std::string MakeRateMp3(const std::string& dir, const RateCase& c) {
    return MakeMp3(dir, "tone" + RateCaseName(c) + ".mp3", Signal{c.rate, c.channels, 1.0, c.leftHz, c.rightHz, false});
}

// One seed makes the same damage on every platform; a range past the end is cut off there.
std::string Overwritten(const std::string& bytes, size_t at, size_t count, unsigned seed) {
    std::string damaged = bytes;
    std::mt19937 random(seed);
    for (size_t i = at; i < at + count && i < damaged.size(); i++) damaged[i] = static_cast<char>(random());
    return damaged;
}

Pcm ReadPcm(const std::string& path) { return PcmOf(ReadFile(path)); }

int DecodeWhole(const std::string& bytes, Pcm& pcm) {
    pcm.clear();
    BassDecoder decoder;
    if (int code = decoder.Open(bytes.data(), bytes.size())) return code;
    pcm.reserve(decoder.Length() * 2);
    const int16_t* samples;
    while (size_t frames = decoder.Next(4096, samples)) pcm.insert(pcm.end(), samples, samples + frames * 2);
    return 0;
}

size_t SilentFrames(const Pcm& pcm, size_t from) {
    size_t frame = from;
    while (frame * 2 + 1 < pcm.size() && pcm[frame * 2] == 0 && pcm[frame * 2 + 1] == 0) frame++;
    return frame - from;
}

// Lines up the first sounds, then takes the least squared error around that estimate. With from
// and refFrom 0, 3000 silent frames in the recording and 1105 in the reference, the estimate is
// 1895 and frames 1383 to 2407 are tried. refFrom must lie within the reference, as the probe
// length is an unsigned difference. If no probe fits, the result is the first frame of the search.
size_t FindStart(const Pcm& recording, size_t from, const Pcm& reference, size_t refFrom) {
    size_t estimate = from + SilentFrames(recording, from);
    size_t lead = SilentFrames(reference, refFrom);
    estimate = estimate > lead ? estimate - lead : 0;
    size_t lo = estimate > from + kSearchFrames ? estimate - kSearchFrames : from;
    size_t probe = std::min(kProbeFrames, reference.size() / 2 - refFrom);
    size_t best = lo;
    double bestError = -1;
    for (size_t at = lo; at <= estimate + kSearchFrames && (at + probe) * 2 <= recording.size(); at++) {
        double error = 0;
        for (size_t i = 0; i < probe * 2; i++) {
            double d = recording[at * 2 + i] - reference[refFrom * 2 + i];
            error += d * d;
        }
        if (bestError < 0 || error < bestError) {
            bestError = error;
            best = at;
        }
    }
    return best;
}

int MaxDifference(const Pcm& a, size_t aFrame, const Pcm& b, size_t bFrame, size_t frames) {
    // Two 16-bit samples differ by at most 65535, so 65536 can only mean that a range ran past its
    // buffer.
    if ((aFrame + frames) * 2 > a.size() || (bFrame + frames) * 2 > b.size()) return 65536;
    int worst = 0;
    for (size_t i = 0; i < frames * 2; i++) worst = std::max(worst, std::abs(a[aFrame * 2 + i] - b[bFrame * 2 + i]));
    return worst;
}

double ChannelRms(const Pcm& pcm, int channel) {
    double sum = 0;
    size_t frames = pcm.size() / 2;
    for (size_t i = 0; i < frames; i++) sum += static_cast<double>(pcm[i * 2 + channel]) * pcm[i * 2 + channel];
    return frames ? sqrt(sum / frames) : 0;
}

// A sine crosses zero twice a period, so 44100 frames of 1000 Hz at 44100 Hz give about 2000. Zero
// counts as positive, and counting stops quietly where the buffer ends.
size_t ZeroCrossings(const Pcm& pcm, int channel, size_t from, size_t frames) {
    size_t count = 0;
    for (size_t i = from + 1; i < from + frames && i * 2 + 1 < pcm.size(); i++)
        if ((pcm[(i - 1) * 2 + channel] < 0) != (pcm[i * 2 + channel] < 0)) count++;
    return count;
}
