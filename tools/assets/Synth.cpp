/*
 * Turns note events into sound by adding each one to a dry left and right buffer and to a mono
 * send that feeds the reverb. Play picks a voice by the note's type; the voice builds its samples
 * from wavetables, noise, filters and decay curves and mixes them in through a Writer, which
 * places and trims the note. Master then adds the reverb, fades the end, scales to a fixed peak
 * and returns interleaved 16-bit samples. It changes the buffers in place, so it belongs once,
 * after the last Play.
 */
#include "Synth.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace assets {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kTableSize = 4096;

// One cycle of a waveform made of harmonics, looked up with linear
// interpolation; phase in cycles.
class Wavetable {
public:
    // Element k is the strength of harmonic k + 1. At least one must be non-zero, because the
    // finished cycle is divided by its peak to bring it to -1..1.
    template <size_t N>
    explicit Wavetable(const std::array<double, N>& harmonics) {
        double peak = 0;
        // Runs one step past the cycle, so the extra last entry repeats the first and
        // interpolation needs no wrap-around.
        for (int i = 0; i <= kTableSize; ++i) {
            double v = 0;
            for (size_t k = 0; k < N; ++k) v += harmonics[k] * std::sin(kTwoPi * (k + 1) * i / kTableSize);
            m_values[i] = static_cast<float>(v);
            peak = std::max(peak, std::fabs(v));
        }
        for (float& v : m_values) v = static_cast<float>(v / peak);
    }

    float operator()(double phase) const {
        // Taking off the floor accepts a phase of any size or sign; the bell's modulation can push
        // it below zero.
        const double position = (phase - std::floor(phase)) * kTableSize;
        // A tiny negative phase can round up to a full cycle, position 4096. The clamp then gives
        // index 4095 with fraction 1, which reads the extra entry.
        const int i = std::min(static_cast<int>(position), kTableSize - 1);
        const float frac = static_cast<float>(position - i);
        return m_values[i] + (m_values[i + 1] - m_values[i]) * frac;
    }

private:
    std::array<float, kTableSize + 1> m_values{};
};

// Harmonic strengths rolloff^k / (k + 1)^exponent. With exponent 1 and rolloff 0.8 they run 1,
// 0.4, 0.213 and so on; a rolloff nearer 1 keeps more of the upper harmonics.
template <size_t N>
std::array<double, N> Falling(double exponent, double rolloff) {
    std::array<double, N> h{};
    for (size_t k = 0; k < N; ++k) h[k] = std::pow(rolloff, static_cast<double>(k)) / std::pow(k + 1.0, exponent);
    return h;
}

// Each of these tables is built on its first use and then shared by all later notes.
const Wavetable& Sine() {
    static const Wavetable table(std::array<double, 1>{1.0});
    return table;
}
const Wavetable& Warm() {
    static const Wavetable table(Falling<10>(1.0, 0.8));
    return table;
}
const Wavetable& Bright() {
    static const Wavetable table(Falling<24>(1.0, 0.97));
    return table;
}
const Wavetable& Round() {
    static const Wavetable table(std::array<double, 3>{1.0, 0.35, 0.12});
    return table;
}

// Equal temperament from A4: pitch 69 gives 440 Hz, 57 gives 220 and 81 gives 880.
double Frequency(int pitch) { return 440.0 * std::pow(2.0, (pitch - 69) / 12.0); }

// Equal-power panning.
void PanGains(float pan, float& left, float& right) {
    // Maps -1..1 to a quarter turn. The centre gives cos and sin of 45 degrees, 0.707 a side, so
    // the squares of the gains add up to 1 at every position.
    const double angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0) * kTwoPi / 8;
    left = static_cast<float>(std::cos(angle));
    right = static_cast<float>(std::sin(angle));
}

// A one-pole low-pass whose coefficient follows the cut-off frequency.
class LowPass {
public:
    explicit LowPass(double cutoff) { SetCutoff(cutoff); }
    // Leaves the filter's memory m_y alone, so the cut-off can move on every sample without a jump
    // in the output.
    void SetCutoff(double cutoff) { m_a = static_cast<float>(1.0 - std::exp(-kTwoPi * cutoff / kSampleRate)); }
    float operator()(float x) { return m_y += m_a * (x - m_y); }

private:
    float m_a = 0;
    float m_y = 0;
};

// What the low-pass removes: the input minus its smoothed copy.
class HighPass {
public:
    explicit HighPass(double cutoff) : m_low(cutoff) {}
    float operator()(float x) { return x - m_low(x); }

private:
    LowPass m_low;
};

// exp(-t / time) at successive samples, one multiplication each.
class Fall {
public:
    explicit Fall(double time) : m_dFactor(std::exp(-1.0 / (time * kSampleRate))) {}
    // Returns the value before multiplying, so the first call gives exactly 1. Each call moves on
    // one sample, so a voice must call it once per sample and keep the result if it needs it
    // twice.
    float Next() {
        const double value = m_dValue;
        m_dValue *= m_dFactor;
        return static_cast<float>(value);
    }

private:
    double m_dFactor;
    double m_dValue = 1.0;
};

// 1 - exp(-t / time) at successive samples.
class Rise {
public:
    explicit Rise(double time) : m_fall(time) {}
    float Next() { return 1.0f - m_fall.Next(); }

private:
    Fall m_fall;
};

// Rises over `attack`, holds until `length`, falls over `release`.
float Envelope(double t, double attack, double length, double release) {
    // The rise keeps counting after `length`, so a note shorter than its attack goes on climbing
    // while the release pulls it down, with no step between the two.
    const double rise = std::min(1.0, t / attack);
    if (t < length) return static_cast<float>(rise);
    return static_cast<float>(rise * std::max(0.0, 1.0 - (t - length) / release));
}

}  // namespace

// Places one note in the three buffers. Voices loop up to `frames`, which is already cut to the
// room left, since Put and PutStereo do no range check.
struct Synth::Writer {
    Synth& synth;
    size_t first;
    size_t frames;
    float left, right, send;

    Writer(Synth& s, const NoteEvent& note, double seconds, float sendLevel)
        : synth(s),
          first(static_cast<size_t>(std::lround(note.start * kSampleRate))),
          frames(static_cast<size_t>(seconds * kSampleRate)),
          send(sendLevel) {
        PanGains(note.pan, left, right);
        // A note starting past the end gets no frames; one starting 100 frames before the end gets
        // at most 100. Only m_left is measured, so the three buffers must stay the same length.
        if (first >= synth.m_left.size())
            frames = 0;
        else
            frames = std::min(frames, synth.m_left.size() - first);
    }
    static double Time(size_t i) { return static_cast<double>(i) / kSampleRate; }
    void Put(size_t i, float value) { PutStereo(i, value * left, value * right); }
    // Adds rather than assigns, so overlapping notes mix. The reverb gets the mean of both sides,
    // scaled by the voice's send level.
    void PutStereo(size_t i, float l, float r) {
        synth.m_left[first + i] += l;
        synth.m_right[first + i] += r;
        synth.m_send[first + i] += (l + r) * 0.5f * send;
    }
};

Synth::Synth(double seconds) {
    const size_t frames = static_cast<size_t>(std::lround(seconds * kSampleRate));
    m_left.assign(frames, 0.0f);
    m_right.assign(frames, 0.0f);
    m_send.assign(frames, 0.0f);
}

void Synth::Play(const NoteEvent& note) {
    switch (note.voice) {
        case Voice::Pad:
            Pad(note);
            break;
        case Voice::Pluck:
            Pluck(note);
            break;
        case Voice::Bell:
            Bell(note);
            break;
        case Voice::Bass:
            Bass(note);
            break;
        case Voice::Lead:
            Lead(note);
            break;
        case Voice::Kick:
            Kick(note);
            break;
        case Voice::Snare:
            Snare(note);
            break;
        // Both hats are one voice; only the decay time and total length, in seconds, differ.
        case Voice::Hat:
            Hat(note, 0.03, 0.12);
            break;
        case Voice::OpenHat:
            Hat(note, 0.14, 0.4);
            break;
        case Voice::Crash:
            Crash(note);
            break;
        case Voice::Swell:
            Swell(note);
            break;
    }
}

// Three slightly detuned oscillators spread across the stereo field.
void Synth::Pad(const NoteEvent& note) {
    const double release = 0.7;
    // At 440 Hz the outer two beat against the middle one about 2.3 and 2.0 times a second; the
    // uneven offsets keep the two beats from running together.
    const double detune[3] = {-9, 0, 8};  // cents
    const float pans[3] = {-0.6f, 0.0f, 0.6f};
    for (int o = 0; o < 3; ++o) {
        NoteEvent voice = note;
        // The note's own pan is replaced by the spread.
        voice.pan = pans[o];
        Writer out(*this, voice, note.length + release, 0.5f);
        const double step = Frequency(note.pitch) * std::pow(2.0, detune[o] / 1200) / kSampleRate;
        // Starting a third of a cycle apart keeps the three waves from lining up at the attack.
        double phase = o / 3.0;
        for (size_t i = 0; i < out.frames; ++i, phase += step) {
            const float env = Envelope(Writer::Time(i), 0.35, note.length, release);
            out.Put(i, Warm()(phase) * env * note.level * 0.045f);
        }
    }
}

// A plucked string: bright at the strike, mellow as it fades.
void Synth::Pluck(const NoteEvent& note) {
    // Rings for 1.2 seconds whatever the note's length.
    Writer out(*this, note, 1.2, 0.35f);
    const double step = Frequency(note.pitch) / kSampleRate;
    Fall brightness(0.05), decay(0.3);
    Rise attack(0.002);
    double phase = 0;
    for (size_t i = 0; i < out.frames; ++i, phase += step) {
        const double t = Writer::Time(i);
        // Read once and used for both weights, which therefore add up to 1 as the tone moves from
        // Bright to Warm.
        const float bright = brightness.Next();
        const float tone = Bright()(phase) * bright + Warm()(phase) * (1 - bright);
        // The decay is still at about 2% after 1.2 seconds, so the last 10 ms run linearly to zero
        // to avoid a click.
        const float tail = static_cast<float>(std::min(1.0, (1.2 - t) / 0.01));
        out.Put(i, tone * attack.Next() * decay.Next() * tail * note.level * 0.3f);
    }
}

// Frequency modulation at an inharmonic ratio gives the bell's metallic strike.
void Synth::Bell(const NoteEvent& note) {
    const double seconds = 3.5;
    Writer out(*this, note, seconds, 0.6f);
    const double f = Frequency(note.pitch);
    Fall index(0.5), decay(1.4);
    Rise attack(0.001);
    double carrier = 0, modulator = 0;
    for (size_t i = 0; i < out.frames; ++i) {
        const double t = Writer::Time(i);
        // The modulation depth starts at 1.6 radians, divided by two pi because the tables take
        // cycles. As it decays, the overtones die away and a plain sine remains.
        const float tone = Sine()(carrier + 1.6 * index.Next() * Sine()(modulator) / kTwoPi);
        const float tail = static_cast<float>(std::min(1.0, (seconds - t) / 0.05));
        out.Put(i, tone * attack.Next() * decay.Next() * tail * note.level * 0.16f);
        carrier += f / kSampleRate;
        modulator += 3.5 * f / kSampleRate;
    }
}

void Synth::Bass(const NoteEvent& note) {
    const double release = 0.04;
    Writer out(*this, note, note.length + release, 0.05f);
    const double step = Frequency(note.pitch) / kSampleRate;
    Fall decay(0.12);
    double phase = 0;
    for (size_t i = 0; i < out.frames; ++i, phase += step) {
        const double t = Writer::Time(i);
        // Starts at full level and settles to 65%, which stresses the front of the note.
        const float body = 0.65f + 0.35f * decay.Next();
        // The tanh flattens the peaks, adding harmonics to the low note.
        const float tone = std::tanh(1.5f * Round()(phase));
        out.Put(i, tone * body * Envelope(t, 0.003, note.length, release) * note.level * 0.3f);
    }
}

// A soft lead with a vibrato that sets in after the attack.
void Synth::Lead(const NoteEvent& note) {
    const double release = 0.18;
    Writer out(*this, note, note.length + release, 0.55f);
    const double f = Frequency(note.pitch);
    double phase = 0;
    for (size_t i = 0; i < out.frames; ++i) {
        const double t = Writer::Time(i);
        // Swings the pitch by 0.6%, about 10 cents, 5.2 times a second, growing to full depth over
        // 0.3 seconds.
        const double vibrato = 1.0 + 0.006 * std::sin(kTwoPi * 5.2 * t) * std::min(1.0, t / 0.3);
        out.Put(i, Warm()(phase) * Envelope(t, 0.025, note.length, release) * note.level * 0.13f);
        // The phase is summed step by step because the frequency varies; the wave stays continuous
        // as the pitch moves.
        phase += f * vibrato / kSampleRate;
    }
}

// A sine whose pitch drops fast, with a click of noise on the strike.
void Synth::Kick(const NoteEvent& note) {
    Writer out(*this, note, 0.6, 0.05f);
    Fall decay(0.32), click(0.0015), sweep(0.035);
    double phase = 0;
    for (size_t i = 0; i < out.frames; ++i) {
        const double t = Writer::Time(i);
        const float body = Sine()(phase) * decay.Next();
        const float strike = m_noise.Noise() * click.Next() * 0.3f;
        // The body is still at about 15% after 0.6 seconds, so the last 20 ms fade it out.
        const float tail = static_cast<float>(std::min(1.0, (0.6 - t) / 0.02));
        out.Put(i, std::tanh(1.4f * (body + strike)) * tail * note.level * 0.5f);
        // Falls from 166 Hz towards 46, passing about 90 Hz after 35 ms. The note's pitch is not
        // used.
        phase += (46 + 120 * sweep.Next()) / kSampleRate;
    }
}

// A short 185 Hz tone under high-passed noise that decays more slowly, so the rattle outlasts the
// drum's body.
void Synth::Snare(const NoteEvent& note) {
    Writer out(*this, note, 0.45, 0.25f);
    HighPass rattle(1200);
    Fall toneDecay(0.05), noiseDecay(0.13);
    Rise attack(0.0005);
    double phase = 0;
    for (size_t i = 0; i < out.frames; ++i, phase += 185.0 / kSampleRate) {
        const float tone = Sine()(phase) * toneDecay.Next() * 0.45f;
        const float noise = rattle(m_noise.Noise()) * noiseDecay.Next() * 0.55f;
        out.Put(i, (tone + noise) * attack.Next() * note.level * 0.35f);
    }
}

void Synth::Hat(const NoteEvent& note, double decay, double seconds) {
    Writer out(*this, note, seconds, 0.1f);
    // Two filters in series cut the lows twice as steeply as one.
    HighPass first(7000), second(7000);
    Fall fall(decay);
    for (size_t i = 0; i < out.frames; ++i) {
        const double t = Writer::Time(i);
        const float tail = static_cast<float>(std::min(1.0, (seconds - t) / 0.01));
        out.Put(i, second(first(m_noise.Noise())) * fall.Next() * tail * note.level * 0.2f);
    }
}

// Independent noise on each side makes the cymbal wide.
void Synth::Crash(const NoteEvent& note) {
    const double seconds = 3.5;
    Writer out(*this, note, seconds, 0.35f);
    HighPass left(3500), right(3500);
    Fall decay(1.0);
    Rise attack(0.002);
    for (size_t i = 0; i < out.frames; ++i) {
        const double t = Writer::Time(i);
        const float tail = static_cast<float>(std::min(1.0, (seconds - t) / 0.05));
        const float env = attack.Next() * decay.Next() * tail * note.level * 0.22f;
        // Writes both sides directly, so the note's pan has no effect here.
        out.PutStereo(i, left(m_noise.Noise()) * env, right(m_noise.Noise()) * env);
    }
}

// Noise that opens up and grows into the next downbeat, where it stops.
void Synth::Swell(const NoteEvent& note) {
    Writer out(*this, note, note.length, 0.4f);
    LowPass filter(300);
    for (size_t i = 0; i < out.frames; ++i) {
        const double progress = Writer::Time(i) / note.length;
        // Cut-off and loudness both follow the square of the progress: halfway, the cut-off is
        // 2225 Hz of the final 8000 and the level a quarter.
        filter.SetCutoff(300 + 7700 * progress * progress);
        out.Put(i, filter(m_noise.Noise()) * static_cast<float>(progress * progress) * note.level * 0.25f);
    }
}

namespace {

// Feedback comb with a damped loop, and a Schroeder all-pass: the parts of
// a classic stereo room reverb.
class Comb {
public:
    Comb(size_t length, float feedback, float damping)
        : m_buffer(length, 0.0f), m_fFeedback(feedback), m_fDamp(damping) {}
    // The sample leaving the delay is smoothed before it is fed back, so high tones die out
    // faster. A single 1 comes back whole after `length` samples, and the next round starts at
    // 0.75 * 0.8 = 0.6. Feedback must stay below 1 or the loop would not decay.
    float operator()(float x) {
        const float y = m_buffer[m_nIndex];
        m_fStore = y * (1 - m_fDamp) + m_fStore * m_fDamp;
        m_buffer[m_nIndex] = x + m_fStore * m_fFeedback;
        m_nIndex = (m_nIndex + 1) % m_buffer.size();
        return y;
    }

private:
    std::vector<float> m_buffer;
    float m_fFeedback, m_fDamp, m_fStore = 0;
    size_t m_nIndex = 0;
};

class AllPass {
public:
    explicit AllPass(size_t length) : m_buffer(length, 0.0f) {}
    // Thickens the echoes: a single 1 gives -1 at once, then 1, 0.5, 0.25 and so on, `length`
    // samples apart.
    float operator()(float x) {
        const float delayed = m_buffer[m_nIndex];
        m_buffer[m_nIndex] = x + delayed * 0.5f;
        m_nIndex = (m_nIndex + 1) % m_buffer.size();
        return delayed - x;
    }

private:
    std::vector<float> m_buffer;
    size_t m_nIndex = 0;
};

class Room {
public:
    // Delay lengths in samples, all different so that the echoes do not coincide. `spread`
    // lengthens each one, which makes two rooms fed the same signal sound different.
    explicit Room(size_t spread) {
        for (size_t length : {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617})
            m_combs.emplace_back(length + spread, 0.8f, 0.25f);
        for (size_t length : {556, 441, 341, 225}) m_allPasses.emplace_back(length + spread);
    }
    float operator()(float x) {
        float sum = 0;
        // The combs run side by side, then the all-passes in a chain. A steady input grows
        // fivefold in each comb, so eight of them at 0.015 give 0.6 overall.
        for (Comb& comb : m_combs) sum += comb(x * 0.015f);
        for (AllPass& pass : m_allPasses) sum = pass(sum);
        return sum;
    }

private:
    std::vector<Comb> m_combs;
    std::vector<AllPass> m_allPasses;
};

}  // namespace

// Both rooms hear the same mono send; the 23 extra samples on the right create the stereo width.
void Synth::Reverb() {
    Room left(0), right(23);
    for (size_t i = 0; i < m_send.size(); ++i) {
        m_left[i] += left(m_send[i]);
        m_right[i] += right(m_send[i]);
    }
}

std::vector<int16_t> Synth::Master() {
    Reverb();
    const size_t frames = m_left.size();
    // 1.2 seconds; multiplying before dividing matters, as 6 / 5 alone is 1 in integers.
    const size_t fade = kSampleRate * 6 / 5;
    for (size_t i = frames - std::min(fade, frames); i < frames; ++i) {
        // Half a cosine from 1 down to almost 0. Adding `fade` before subtracting `frames` keeps
        // the unsigned sum from wrapping. The fade follows the reverb so that the echoes fade too.
        const float gain = static_cast<float>(0.5 + 0.5 * std::cos(kTwoPi / 2 * (i + fade - frames) / fade));
        m_left[i] *= gain;
        m_right[i] *= gain;
    }
    // The tiny starting value avoids a division by zero when all is silent.
    float peak = 1e-9f;
    for (size_t i = 0; i < frames; ++i) peak = std::max({peak, std::fabs(m_left[i]), std::fabs(m_right[i])});
    // One gain for both sides keeps the stereo balance, and the largest sample lands near 29195,
    // inside the 16-bit range. The levels in the voices therefore matter only relative to each
    // other.
    const float gain = 0.891f / peak;  // -1 dBFS
    std::vector<int16_t> pcm(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        pcm[2 * i] = static_cast<int16_t>(std::lround(m_left[i] * gain * 32767));
        pcm[2 * i + 1] = static_cast<int16_t>(std::lround(m_right[i] * gain * 32767));
    }
    return pcm;
}

}  // namespace assets
