// Renders notes into a stereo mix with a shared reverb and masters it to
// 16-bit samples at 44100 Hz.
#pragma once

#include <cstdint>
#include <vector>

#include "Random.h"
#include "Score.h"

namespace assets {

constexpr int kSampleRate = 44100;

class Synth {
public:
    explicit Synth(double seconds);

    void Play(const NoteEvent& note);
    // Adds the reverb, fades out the last second and scales the loudest
    // sample to -1 dBFS. Interleaved left and right.
    std::vector<int16_t> Master();

private:
    // Sample i of a voice: in the left and right mix, and into the reverb.
    struct Writer;

    void Pad(const NoteEvent& note);
    void Pluck(const NoteEvent& note);
    void Bell(const NoteEvent& note);
    void Bass(const NoteEvent& note);
    void Lead(const NoteEvent& note);
    void Kick(const NoteEvent& note);
    void Snare(const NoteEvent& note);
    void Hat(const NoteEvent& note, double decay, double seconds);
    void Crash(const NoteEvent& note);
    void Swell(const NoteEvent& note);
    void Reverb();

    std::vector<float> m_left, m_right, m_send;
    Random m_noise{7};
};

}  // namespace assets
