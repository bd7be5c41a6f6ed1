// MP3 decoding with libmpg123 from memory; rates other than the output rate
// go through libsyn123's resampler.
#include "platform/bass/BassDecode.h"

#include <mpg123.h>
#include <syn123.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/bass/bass.h"

namespace {

// Positions are 32-bit byte counts.
const size_t kMaxFrames = 0xFFFFFFFFu / BASS_FRAME_BYTES;

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t position;
};

ssize_t ReadMemory(void* handle, void* buffer, size_t count) {
    auto* reader = static_cast<MemoryReader*>(handle);
    size_t left = reader->size - reader->position;
    if (count > left) count = left;
    memcpy(buffer, reader->data + reader->position, count);
    reader->position += count;
    return static_cast<ssize_t>(count);
}

off_t SeekMemory(void* handle, off_t offset, int whence) {
    auto* reader = static_cast<MemoryReader*>(handle);
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off_t>(reader->position)
                                                             : static_cast<off_t>(reader->size);
    if (offset < -base || offset > static_cast<off_t>(reader->size) - base) return -1;
    reader->position = static_cast<size_t>(base + offset);
    return base + offset;
}

int16_t ToSample(float value) {
    float scaled = value * 32768.0f;
    if (scaled >= 32767.0f) return 32767;
    if (scaled <= -32768.0f) return -32768;
    return static_cast<int16_t>(lrintf(scaled));
}

// One decoding run: an mpg123 handle over the memory, a resampler made when
// a frame's rate differs from the output rate, and the growing result.
class Decoder {
public:
    explicit Decoder(std::vector<int16_t>& pcm) : m_pcm(pcm) {}
    ~Decoder() {
        if (m_pResampler) syn123_del(m_pResampler);
        if (m_pHandle) mpg123_delete(m_pHandle);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    int Run(const void* data, size_t size);

private:
    bool Open(const void* data, size_t size);
    void Reserve();
    // Takes one decoded frame at m_nRate; Store takes output-rate samples.
    int Append(float* samples, size_t frames);
    int Store(const float* samples, size_t frames);

    std::vector<int16_t>& m_pcm;
    MemoryReader m_reader = {};
    mpg123_handle* m_pHandle = nullptr;
    syn123_handle* m_pResampler = nullptr;
    long m_nResamplerRate = 0;
    long m_nRate = 0;
    std::vector<float> m_resampled;
};

bool Decoder::Open(const void* data, size_t size) {
    static std::once_flag initialized;
    std::call_once(initialized, [] { mpg123_init(); });
    m_pHandle = mpg123_new(nullptr, nullptr);
    if (!m_pHandle) return false;
    mpg123_param(m_pHandle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_param(m_pHandle, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0);
    // Every native rate, always as stereo float: mono is doubled by the decoder.
    mpg123_format_none(m_pHandle);
    const long* rates;
    size_t count;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; i++) mpg123_format(m_pHandle, rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32);
    m_reader = {static_cast<const uint8_t*>(data), size, 0};
    return mpg123_replace_reader_handle(m_pHandle, ReadMemory, SeekMemory, nullptr) == MPG123_OK &&
           mpg123_open_handle(m_pHandle, &m_reader) == MPG123_OK;
}

// Room for the whole result at once, from the exact length a scan gives.
void Decoder::Reserve() {
    long rate;
    int channels, encoding;
    if (mpg123_scan(m_pHandle) != MPG123_OK) return;
    // The format stays announced for the decoding loop.
    if (mpg123_getformat2(m_pHandle, &rate, &channels, &encoding, 0) != MPG123_OK) return;
    off_t frames = mpg123_length(m_pHandle);
    if (frames <= 0) return;
    if (rate != BASS_OUTPUT_RATE) frames = syn123_resample_total(rate, BASS_OUTPUT_RATE, frames);
    if (frames > 0 && static_cast<size_t>(frames) <= kMaxFrames)
        m_pcm.reserve(static_cast<size_t>(frames) * BASS_OUTPUT_CHANNELS);
}

int Decoder::Append(float* samples, size_t frames) {
    if (m_nRate == BASS_OUTPUT_RATE) return Store(samples, frames);
    if (!m_pResampler) {
        m_pResampler = syn123_new(BASS_OUTPUT_RATE, BASS_OUTPUT_CHANNELS, MPG123_ENC_FLOAT_32, 0, nullptr);
        if (!m_pResampler) return BASS_ERROR_MEM;
    }
    // A change of rate only: the resampler keeps its history.
    if (m_nResamplerRate != m_nRate) {
        if (syn123_setup_resample(m_pResampler, m_nRate, BASS_OUTPUT_RATE, BASS_OUTPUT_CHANNELS, 0, 0) !=
            SYN123_OK)
            return BASS_ERROR_FORMAT;
        m_nResamplerRate = m_nRate;
    }
    m_resampled.resize(syn123_resample_count(m_nRate, BASS_OUTPUT_RATE, frames) * BASS_OUTPUT_CHANNELS);
    return Store(m_resampled.data(), syn123_resample(m_pResampler, m_resampled.data(), samples, frames));
}

int Decoder::Store(const float* samples, size_t frames) {
    if (m_pcm.size() / BASS_OUTPUT_CHANNELS + frames > kMaxFrames) return BASS_ERROR_MEM;
    size_t at = m_pcm.size();
    m_pcm.resize(at + frames * BASS_OUTPUT_CHANNELS);
    for (size_t i = 0; i < frames * BASS_OUTPUT_CHANNELS; i++) m_pcm[at + i] = ToSample(samples[i]);
    return BASS_OK;
}

int Decoder::Run(const void* data, size_t size) {
    if (!Open(data, size)) return BASS_ERROR_FORMAT;
    Reserve();
    for (;;) {
        off_t number;
        unsigned char* audio;
        size_t bytes;
        int result = mpg123_decode_frame(m_pHandle, &number, &audio, &bytes);
        if (result == MPG123_DONE) return m_pcm.empty() ? BASS_ERROR_FORMAT : BASS_OK;
        if (result == MPG123_NEW_FORMAT) {
            int channels, encoding;
            mpg123_getformat(m_pHandle, &m_nRate, &channels, &encoding);
            continue;
        }
        if (result != MPG123_OK) return BASS_ERROR_FORMAT;
        size_t frames = bytes / (sizeof(float) * BASS_OUTPUT_CHANNELS);
        if (frames == 0) continue;
        int code = Append(reinterpret_cast<float*>(audio), frames);
        if (code != BASS_OK) return code;
    }
}

}  // namespace

int Bass_DecodeMP3(const void* data, size_t size, std::vector<int16_t>& pcm) {
    pcm.clear();
    int code;
    try {
        Decoder decoder(pcm);
        code = decoder.Run(data, size);
    } catch (const std::bad_alloc&) {
        code = BASS_ERROR_MEM;
    }
    if (code != BASS_OK) std::vector<int16_t>().swap(pcm);
    return code;
}
