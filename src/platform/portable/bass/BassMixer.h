// The streams of the audio layer and the mix the output plays. The mixer
// does not lock: its owner guards it, since the output thread renders while
// the main thread changes streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "platform/portable/bass/BassDecode.h"
#include "platform/bass/bass.h"

struct BassStream {
    const void* data = nullptr;  // the MP3, the caller's memory
    size_t size = 0;
    std::unique_ptr<BassDecoder> decoder;  // open; decodes as the stream plays
    bool playing = false;                  // started and not at its end
    bool paused = false;

    // Bytes played and in all, as 16-bit stereo at 44100 Hz.
    DWORD Position() const { return static_cast<DWORD>(decoder->Position() * BASS_FRAME_BYTES); }
    DWORD Length() const { return static_cast<DWORD>(decoder->Length() * BASS_FRAME_BYTES); }
};

class BassMixer {
public:
    // The new stream's handle (never 0); throws std::bad_alloc.
    HSTREAM Add(std::unique_ptr<BassStream> stream);
    // The stream of that handle, or null.
    BassStream* Find(DWORD handle);
    void Clear();
    size_t Count() const { return m_streams.size(); }
    // 0 to 100.
    void SetStreamVolume(int volume);

    // Fills bytes of output (whole frames) with the playing, unpaused
    // streams at the stream volume, summed with saturation, and moves their
    // positions on, decoding as they go; silence where nothing plays.
    // Allocates nothing, save where libmpg123 takes junk in a damaged
    // stream for a frame larger than any before and grows its buffer.
    void Render(uint8_t* output, size_t bytes);

private:
    void Accumulate(int16_t* out, const int16_t* in, size_t count) const;

    std::map<DWORD, std::unique_ptr<BassStream>> m_streams;
    DWORD m_dwNextHandle = 1;
    int32_t m_nGain = 1 << 15;  // stream volume as a 1.15 fixed-point factor
};
