// Whole MP3 streams decoded to the output format of the audio layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#define BASS_OUTPUT_RATE 44100
#define BASS_OUTPUT_CHANNELS 2
// One stereo frame of 16-bit samples.
#define BASS_FRAME_BYTES 4

// Decodes the MP3 of size bytes at data into interleaved 16-bit stereo at
// 44100 Hz (mono is doubled, other rates are resampled). Returns BASS_OK;
// BASS_ERROR_FORMAT when no MPEG audio is found or decoding fails;
// BASS_ERROR_MEM when memory runs out or the sound is longer than a 32-bit
// byte position can count. pcm is left empty on failure.
int Bass_DecodeMP3(const void* data, size_t size, std::vector<int16_t>& pcm);
