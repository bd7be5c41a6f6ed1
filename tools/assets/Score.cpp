#include "Score.h"

#include <algorithm>
#include <cmath>

#include "Random.h"
#include "Timeline.h"

namespace assets {

namespace {

constexpr double kBeat = 60.0 / 140.0;

struct Chord {
    int root;  // pitch class, C = 0
    bool minor;
};

constexpr Chord Am{9, true}, C{0, false}, Dm{2, true}, E{4, false}, F{5, false}, G{7, false};

// How much of the band plays in a stretch of music.
enum Intensity { kCalm, kPulse, kGroove, kBreak, kFull };

// A stretch of beats of equal length under one chord; its first beat is a
// bar line.
struct Phrase {
    double start;
    double beat;
    int beats;
    Chord chord;
    Intensity intensity;
    bool accent;  // a picture change, or every fourth phrase of the outro
};

// The chords of the show's 32 phrases, one per picture; the last leads
// back to A minor for the logo.
constexpr Chord kShowChords[8] = {Am, F, C, G, Dm, Am, F, G};
constexpr Chord kOutroChords[18] = {Am, F, C, G, Am, F, C, G, Dm, Am, F, G, Dm, Am, F, G, F, E};

Intensity ShowIntensity(int picture) {
    if (picture < 4) return kCalm;
    if (picture < 10) return kPulse;
    if (picture < 18) return kGroove;
    if (picture == 18) return kBreak;
    return kFull;
}

Intensity OutroIntensity(int bar) {
    if (bar < 16) return kFull;
    if (bar < 28) return kGroove;
    return kCalm;
}

// One phrase per picture, with as many beats of about 140 a minute as fit,
// then the logo's outro in two-bar phrases of 4/4, then the closing chord.
std::vector<Phrase> Phrases() {
    std::vector<Phrase> phrases;
    double start = 0;
    for (int i = 0; i < 32; ++i) {
        const double end = kPictureChanges[i];
        const int beats = std::max(1, static_cast<int>(std::lround((end - start) / kBeat)));
        const Chord chord = i == 31 ? E : kShowChords[i % 8];
        phrases.push_back({start, (end - start) / beats, beats, chord, ShowIntensity(i), true});
        start = end;
    }
    for (int i = 0; i < 18; ++i) {
        phrases.push_back({start, kBeat, 8, kOutroChords[i], OutroIntensity(2 * i), i % 4 == 0});
        start += 8 * kBeat;
    }
    phrases.push_back({start, kBeat, 4, Am, kCalm, true});
    return phrases;
}

int Third(const Chord& chord) { return chord.minor ? 3 : 4; }

// The chord's root in the octave from `low` up.
int RootFrom(const Chord& chord, int low) { return low + ((chord.root - low) % 12 + 12) % 12; }

class Composer {
public:
    std::vector<NoteEvent> Write() {
        const std::vector<Phrase> phrases = Phrases();
        for (size_t i = 0; i < phrases.size(); ++i) {
            WritePhrase(phrases[i], i + 1 == phrases.size());
        }
        return std::move(m_notes);
    }

private:
    void Add(Voice voice, double start, double length, int pitch, float level, float pan = 0) {
        m_notes.push_back({voice, start, length, pitch, level, pan});
    }

    void WritePhrase(const Phrase& p, bool last) {
        const double length = p.beat * p.beats;
        const int root = RootFrom(p.chord, 48);
        // Pad: the triad with the root doubled an octave up, held across the
        // phrase; the closing chord rings until the fade at the very end.
        const double hold = last ? kSoundtrackSeconds - p.start - 1.0 : length;
        for (int interval : {0, Third(p.chord), 7, 12}) Add(Voice::Pad, p.start, hold, root + interval, 0.5f);

        // Every phrase opens with a bell over its chord and a kick; a picture
        // change rings louder, with a crash when the band plays loud.
        Add(Voice::Bell, p.start, 0, root + 24, p.accent ? 0.55f : 0.3f, -0.2f);
        Add(Voice::Bell, p.start, 0, root + 31, p.accent ? 0.35f : 0.2f, 0.25f);
        Add(Voice::Kick, p.start, 0, 0, p.accent ? 1.0f : 0.85f);
        if ((p.accent && p.intensity >= kGroove) || last) Add(Voice::Crash, p.start, 0, 0, 0.4f);
        if (last) return;

        WriteArpeggio(p, root);
        if (p.intensity >= kPulse && p.intensity != kBreak) WriteBass(p);
        WriteDrums(p);
        if (p.intensity >= kGroove) WriteLead(p);
        if (p.intensity == kBreak) Add(Voice::Swell, p.start + length - 4 * p.beat, 3.5 * p.beat, 0, 0.5f);
    }

    // Eighth notes up and down the chord, two octaves above the pad.
    void WriteArpeggio(const Phrase& p, int root) {
        const int pattern[8] = {0, Third(p.chord), 7, 12, 7 + 12, 12, 7, Third(p.chord)};
        const float level = p.intensity == kCalm ? 0.3f : 0.24f;
        for (int i = 0; i < 2 * p.beats; ++i) {
            const float pan = (i & 1) ? 0.35f : -0.35f;
            Add(Voice::Pluck, p.start + i * p.beat / 2, p.beat / 2, root + 12 + pattern[i % 8], level, pan);
        }
    }

    void WriteBass(const Phrase& p) {
        const int root = RootFrom(p.chord, 33);
        if (p.intensity == kPulse) {
            for (int i = 0; i < p.beats; ++i) Add(Voice::Bass, p.start + i * p.beat, p.beat * 0.9, root, 0.7f);
            return;
        }
        for (int i = 0; i < 2 * p.beats; ++i) {
            const int pitch = i % 4 == 3 ? root + 12 : root;
            Add(Voice::Bass, p.start + i * p.beat / 2, p.beat * 0.45, pitch, i % 2 ? 0.55f : 0.7f);
        }
    }

    // Within a phrase the beats fall into bars of four (the last bar takes
    // what is left); the phrase's first beat has its kick already.
    void WriteDrums(const Phrase& p) {
        for (int i = 0; i < p.beats; ++i) {
            const double t = p.start + i * p.beat;
            const int inBar = i % 4;
            const bool kick =
                p.intensity == kFull || p.intensity == kGroove || (p.intensity == kPulse && inBar % 2 == 0);
            if (i > 0 && kick) Add(Voice::Kick, t, 0, 0, 0.85f);
            if ((p.intensity == kGroove || p.intensity == kFull) && inBar % 2 == 1) Add(Voice::Snare, t, 0, 0, 0.6f);
            if (p.intensity == kPulse || p.intensity == kGroove) Add(Voice::Hat, t + p.beat / 2, 0, 0, 0.35f, 0.3f);
            if (p.intensity == kFull) {
                Add(Voice::Hat, t + p.beat / 4, 0, 0, 0.18f, 0.3f);
                Add(Voice::OpenHat, t + p.beat / 2, 0, 0, 0.3f, 0.3f);
                Add(Voice::Hat, t + 3 * p.beat / 4, 0, 0, 0.18f, 0.3f);
            }
        }
        // A snare run towards the drop that follows the break, stopping half
        // a beat short so the drop lands in a moment of quiet.
        if (p.intensity == kBreak)
            for (int i = 0; i < 6; ++i)
                Add(Voice::Snare, p.start + (p.beats - 2) * p.beat + i * p.beat / 4, 0, 0, 0.2f + 0.06f * i);
    }

    // A melody on the A minor pentatonic scale: a chord tone on the first
    // beat, then steps of one or two scale notes in simple rhythms.
    void WriteLead(const Phrase& p) {
        static const int kScale[] = {64, 67, 69, 72, 74, 76, 79, 81, 84};
        constexpr int kNotes = sizeof kScale / sizeof kScale[0];
        int degree = NearestChordTone(p.chord, kScale, kNotes);
        int beat = 0;
        while (beat < p.beats) {
            const double t = p.start + beat * p.beat;
            const int rhythm = m_random.Below(8);
            if (rhythm == 7 && beat > 0) {  // rest
                beat += 1;
                continue;
            }
            if (rhythm >= 3 && rhythm <= 5) {  // two eighths
                Add(Voice::Lead, t, p.beat * 0.45, kScale[degree], 0.32f, 0.1f);
                degree = Step(degree, kNotes);
                Add(Voice::Lead, t + p.beat / 2, p.beat * 0.45, kScale[degree], 0.28f, 0.1f);
                beat += 1;
            } else {
                const int beats = (rhythm == 6 && beat + 2 <= p.beats) ? 2 : 1;
                Add(Voice::Lead, t, p.beat * (beats - 0.1), kScale[degree], 0.32f, 0.1f);
                beat += beats;
            }
            degree = Step(degree, kNotes);
        }
    }

    int NearestChordTone(const Chord& chord, const int* scale, int notes) {
        int best = m_nLastDegree;
        int bestDistance = 100;
        for (int d = 0; d < notes; ++d) {
            const int pc = scale[d] % 12;
            const bool tone = pc == chord.root || pc == (chord.root + Third(chord)) % 12 || pc == (chord.root + 7) % 12;
            if (tone && std::abs(d - m_nLastDegree) < bestDistance) {
                best = d;
                bestDistance = std::abs(d - m_nLastDegree);
            }
        }
        return best;
    }

    int Step(int degree, int notes) {
        static const int kSteps[] = {-2, -1, -1, 1, 1, 2};
        degree = std::clamp(degree + kSteps[m_random.Below(6)], 0, notes - 1);
        m_nLastDegree = degree;
        return degree;
    }

    std::vector<NoteEvent> m_notes;
    Random m_random{2002};
    int m_nLastDegree = 4;
};

}  // namespace

std::vector<NoteEvent> WriteScore() { return Composer().Write(); }

}  // namespace assets
