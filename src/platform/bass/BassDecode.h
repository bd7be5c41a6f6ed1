// MP3 streams decoded frame by frame to the output format of the audio layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <vector>

#define BASS_OUTPUT_RATE 44100
#define BASS_OUTPUT_CHANNELS 2
// One stereo frame of 16-bit samples.
#define BASS_FRAME_BYTES 4

struct mpg123_handle_struct;
struct syn123_struct;

// Decodes an MP3 in memory into interleaved 16-bit stereo at 44100 Hz (mono
// is doubled, other rates are resampled), one MP3 frame at a time into a
// carry allocated when it opens. It hands out exactly Length() frames: the
// length the scan gives. Should the decoded sound be shorter (or a decoding
// error end it early) the rest is silence; should it be longer, it stops at
// the length. So a stream's position always reaches the length it reported,
// and the show, which takes that position as its clock, runs to its end.
class BassDecoder {
public:
    BassDecoder() = default;
    ~BassDecoder();
    BassDecoder(const BassDecoder&) = delete;
    BassDecoder& operator=(const BassDecoder&) = delete;

    // Opens the MP3 of size bytes at data, which must stay valid while the
    // decoder lives, scans it for its length and decodes its first frame.
    // Returns BASS_OK; BASS_ERROR_FORMAT when no MPEG audio is found;
    // BASS_ERROR_MEM when memory runs out or the sound is longer than a
    // 32-bit byte position can count. Once for each decoder.
    int Open(const void* data, size_t size);
    // Frames handed out in all.
    size_t Length() const { return m_nLength; }
    // Frames handed out so far.
    size_t Position() const { return m_nPosition; }
    // The next frames, at most frames of them, decoding the next MP3 frame
    // when the carry is used up: returns their count (0 only at the end) and
    // points samples at them, valid until the next call. Allocates nothing
    // (libmpg123 only grows its frame buffer for junk it takes for a
    // larger frame in a damaged stream).
    size_t Next(size_t frames, const int16_t*& samples);

private:
    // Decodes the next MP3 frame into the carry; false at the end of the
    // sound or on a decoding error.
    bool DecodeFrame();
    // Takes one decoded frame at m_nRate into the carry.
    bool Convert(float* samples, size_t frames);

    // libmpg123's reader over the memory, with the decoder as its handle.
    static ssize_t ReadMemory(void* handle, void* buffer, size_t count);
    static off_t SeekMemory(void* handle, off_t offset, int whence);

    const uint8_t* m_pData = nullptr;
    size_t m_nSize = 0;
    size_t m_nReadAt = 0;
    mpg123_handle_struct* m_pHandle = nullptr;
    syn123_struct* m_pResampler = nullptr;
    long m_nResamplerRate = 0;
    long m_nRate = 0;
    size_t m_nLength = 0;
    size_t m_nPosition = 0;
    bool m_bDecoding = false;        // frames may still come from the decoder
    std::vector<float> m_resampled;  // one frame after the resampler
    std::vector<int16_t> m_carry;    // one frame as handed out
    size_t m_nCarryFrames = 0;
    size_t m_nCarryAt = 0;  // frames of the carry handed out
};
