// Mixing the playing streams into one output buffer.
#include "platform/portable/bass/BassMixer.h"

#include <cstring>

// Keeps the streams by handle and, for each buffer, adds the playing ones together at a common
// gain. Handles count up from 1 and skip 0 on wrapping, so 0 can mean failure. Render pulls
// decoded pieces from each stream and passes them to Accumulate.
HSTREAM BassMixer::Add(std::unique_ptr<BassStream> stream) {
    HSTREAM handle = m_dwNextHandle;
    m_streams.emplace(handle, std::move(stream));
    m_dwNextHandle = handle + 1 ? handle + 1 : 1;
    return handle;
}

BassStream* BassMixer::Find(DWORD handle) {
    auto found = m_streams.find(handle);
    return found == m_streams.end() ? nullptr : found->second.get();
}

void BassMixer::Clear() { m_streams.clear(); }

// 100 gives 32768, which is a factor of one after the shift by 15; 50 gives 16384, so a sample of
// 1000 becomes 500.
void BassMixer::SetStreamVolume(int volume) { m_nGain = volume * (1 << 15) / 100; }

// out += in × gain, saturated; the buffers never overlap.
void BassMixer::Accumulate(int16_t* __restrict out, const int16_t* __restrict in, size_t count) const {
    const int32_t gain = m_nGain;
    for (size_t i = 0; i < count; i++) {
        // Cannot overflow 32 bits: at full gain the product is at most 2 to the 30th.
        int32_t value = out[i] + ((in[i] * gain) >> 15);
        out[i] = static_cast<int16_t>(value > 32767 ? 32767 : value < -32768 ? -32768 : value);
    }
}

void BassMixer::Render(uint8_t* output, size_t bytes) {
    // Accumulate adds to what is there, so the buffer must start as silence.
    memset(output, 0, bytes);
    auto* out = reinterpret_cast<int16_t*>(output);
    size_t frames = bytes / BASS_FRAME_BYTES;
    for (auto& entry : m_streams) {
        BassStream& stream = *entry.second;
        if (!stream.playing || stream.paused) continue;
        size_t done = 0;
        const int16_t* samples;
        // Next may return less than asked for, as it stops at the end of a decoded frame; 0 means
        // the buffer is full or the stream has ended.
        while (size_t count = stream.decoder->Next(frames - done, samples)) {
            Accumulate(out + done * BASS_OUTPUT_CHANNELS, samples, count * BASS_OUTPUT_CHANNELS);
            done += count;
        }
        if (stream.decoder->Position() == stream.decoder->Length()) stream.playing = false;
    }
}
