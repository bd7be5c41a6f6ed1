// The one output format of the audio layer: every stream decodes to it,
// the output plays it, and whatever records the output receives it.
#pragma once

#define BASS_OUTPUT_RATE 44100
#define BASS_OUTPUT_CHANNELS 2
// One stereo frame of 16-bit samples.
#define BASS_FRAME_BYTES 4
