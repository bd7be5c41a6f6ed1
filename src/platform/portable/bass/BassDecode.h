// MP3 streams decoded frame by frame to the output format of the audio layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <vector>

#include "platform/bass/bass_format.h"

struct mpg123_handle_struct;
struct syn123_struct;

// Decodes an MP3 in memory into interleaved 16-bit stereo at 44100 Hz (mono
// is doubled, other rates are resampled), one MP3 frame at a time, decoding
// one frame ahead of what it hands out, into two carries allocated when it
// opens. It hands out exactly Length() frames: the length the scan gives.
// Should the decoded sound be shorter (or a decoding error end it early) the
// rest is silence; should it be longer, it stops at the length. So a stream's
// position always reaches the length it reported, and the show, which takes
// that position as its clock, runs to its end.
//
// Damage in the middle: whether a stream opens is decided by its start (MPEG
// audio found there, and its first frame decodes); past it, libmpg123 skips
// bytes that hold no frame header, however many, both in the scan and while
// decoding. A frame found only by skipping (so one after damage, or a frame
// header the damage happens to hold), and the frame before it, which the
// damage may reach, become silence as long as the scan counts them; the
// frames after them play. The length is what the scan finds: every frame
// with a header, the damaged bytes between them counting for nothing.
class BassDecoder {
public:
    BassDecoder() = default;
    ~BassDecoder();
    BassDecoder(const BassDecoder&) = delete;
    BassDecoder& operator=(const BassDecoder&) = delete;

    // Opens the MP3 of size bytes at data, which must stay valid while the
    // decoder lives, scans it for its length and decodes its first frame.
    // Returns BASS_OK; BASS_ERROR_FORMAT when its start holds no MPEG audio;
    // BASS_ERROR_MEM when memory runs out or the sound is longer than a
    // 32-bit byte position can count. Once for each decoder.
    int Open(const void* data, size_t size);
    // Frames handed out in all.
    size_t Length() const { return m_nLength; }
    // Frames handed out so far.
    size_t Position() const { return m_nPosition; }
    // The next frames, at most frames of them, taking the frame decoded
    // ahead and decoding the next MP3 frame when the carry is used up:
    // returns their count (0 only at the end) and points samples at them,
    // valid until the next call. Allocates nothing
    // (libmpg123 only grows its frame buffer for junk it takes for a
    // larger frame in a damaged stream).
    size_t Next(size_t frames, const int16_t*& samples);

private:
    // Decodes the next MP3 frame into the carry ahead; false at the end of
    // the sound or on a decoding error. m_bDamaged tells whether damage came
    // before it (it is then silence) or ended the decoding.
    bool DecodeFrame();
    // Takes one decoded frame at that rate into the carry ahead.
    bool Convert(float* samples, size_t frames, long rate);
    // Moves the frame decoded ahead into the carry, or silence at the end.
    void Advance();

    // libmpg123's reader over the memory, with a Reader as its handle: one
    // for each libmpg123 handle.
    struct Reader {
        const uint8_t* data;
        size_t size;
        size_t at;
    };
    static ssize_t ReadMemory(void* handle, void* buffer, size_t count);
    static off_t SeekMemory(void* handle, off_t offset, int whence);
    // A libmpg123 handle over the reader that decodes every rate to stereo
    // float, opened and at its first frame, whose rate it gives: BASS_OK,
    // else the code Open returns. The handle is the caller's to delete.
    static int OpenHandle(Reader& reader, mpg123_handle_struct*& handle, long& rate);

    Reader m_reader = {};
    mpg123_handle_struct* m_pHandle = nullptr;
    syn123_struct* m_pResampler = nullptr;
    long m_nResamplerRate = 0;
    long m_nRate = 0;        // of the frames decoded now
    long m_nStreamRate = 0;  // of the first frame, at which the scan counts every frame
    size_t m_nLength = 0;
    size_t m_nPosition = 0;
    off_t m_nFrameEnd = -1;          // where the last MP3 frame ended in the data
    bool m_bAhead = false;           // the carry ahead holds the next frame
    bool m_bDamaged = false;         // damage came before the frame ahead, or ended the decoding
    std::vector<float> m_silence;    // one frame of silence, for a damaged one
    std::vector<float> m_resampled;  // one frame after the resampler
    std::vector<int16_t> m_carry;    // one frame as handed out
    std::vector<int16_t> m_ahead;    // the next frame
    size_t m_nCarryFrames = 0;
    size_t m_nCarryAt = 0;  // frames of the carry handed out
    size_t m_nAheadFrames = 0;
};
