// The soundtrack as a list of notes: a piece in A minor at about 140 beats
// a minute whose bars start exactly on the picture changes of the timeline.
#pragma once

#include <vector>

namespace assets {

enum class Voice { Pad, Pluck, Bell, Bass, Lead, Kick, Snare, Hat, OpenHat, Crash, Swell };

struct NoteEvent {
    Voice voice;
    double start;   // seconds
    double length;  // seconds the note is held; voices add their own decay
    int pitch;      // MIDI note number; unused by the drums
    float level;    // 0..1
    float pan;      // -1 left .. 1 right
};

std::vector<NoteEvent> WriteScore();

}  // namespace assets
