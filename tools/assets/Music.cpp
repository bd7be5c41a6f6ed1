/*
 * Plays the notes of the score into one synthesiser and returns its mastered mix.
 */
#include "Music.h"

#include "Score.h"
#include "Synth.h"
#include "Timeline.h"

namespace assets {

Stereo16 ComposeSoundtrack() {
    Synth synth(kSoundtrackSeconds);
    for (const NoteEvent& note : WriteScore()) synth.Play(note);
    return synth.Master();
}

}  // namespace assets
