// MP3 decoding with libmpg123 from memory; rates other than the output rate
// go through libsyn123's resampler.
#include "platform/bass/BassDecode.h"

#include <mpg123.h>
#include <syn123.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/bass/bass.h"

namespace {

// Positions are 32-bit byte counts.
const size_t kMaxFrames = 0xFFFFFFFFu / BASS_FRAME_BYTES;
// The most samples one MP3 frame holds (layers II and III of MPEG-1).
const size_t kMaxFrameSamples = 1152;
// The rate the resampler is first set up for when the sound starts at the
// output rate: setting it up allocates its buffers, so a later change of
// rate (which only sets it up again) allocates nothing while mixing.
const long kFirstResamplerRate = 48000;

int16_t ToSample(float value) {
    float scaled = value * 32768.0f;
    if (scaled >= 32767.0f) return 32767;
    if (scaled <= -32768.0f) return -32768;
    return static_cast<int16_t>(lrintf(scaled));
}

}  // namespace

ssize_t BassDecoder::ReadMemory(void* handle, void* buffer, size_t count) {
    auto* decoder = static_cast<BassDecoder*>(handle);
    size_t left = decoder->m_nSize - decoder->m_nReadAt;
    if (count > left) count = left;
    memcpy(buffer, decoder->m_pData + decoder->m_nReadAt, count);
    decoder->m_nReadAt += count;
    return static_cast<ssize_t>(count);
}

off_t BassDecoder::SeekMemory(void* handle, off_t offset, int whence) {
    auto* decoder = static_cast<BassDecoder*>(handle);
    off_t size = static_cast<off_t>(decoder->m_nSize);
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off_t>(decoder->m_nReadAt) : size;
    if (offset < -base || offset > size - base) return -1;
    decoder->m_nReadAt = static_cast<size_t>(base + offset);
    return base + offset;
}

BassDecoder::~BassDecoder() {
    if (m_pResampler) syn123_del(m_pResampler);
    if (m_pHandle) mpg123_delete(m_pHandle);
}

int BassDecoder::Open(const void* data, size_t size) {
    static std::once_flag initialized;
    std::call_once(initialized, [] { mpg123_init(); });
    m_pHandle = mpg123_new(nullptr, nullptr);
    if (!m_pHandle) return BASS_ERROR_MEM;
    mpg123_param(m_pHandle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_param(m_pHandle, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0);
    // Every native rate, always as stereo float: mono is doubled by the decoder.
    mpg123_format_none(m_pHandle);
    const long* rates;
    size_t count;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; i++) mpg123_format(m_pHandle, rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32);
    m_pData = static_cast<const uint8_t*>(data);
    m_nSize = size;
    if (mpg123_replace_reader_handle(m_pHandle, ReadMemory, SeekMemory, nullptr) != MPG123_OK ||
        mpg123_open_handle(m_pHandle, this) != MPG123_OK)
        return BASS_ERROR_FORMAT;

    // The exact length from a scan of every frame; the format stays
    // announced for the first decoded frame. A scan that lost the MPEG
    // frames before the end is refused now, as decoding would fail there.
    long rate;
    int channels, encoding;
    if (mpg123_scan(m_pHandle) != MPG123_OK) return BASS_ERROR_FORMAT;
    int lost = mpg123_errcode(m_pHandle);
    if (lost == MPG123_RESYNC_FAIL || lost == MPG123_OUT_OF_SYNC ||
        mpg123_getformat2(m_pHandle, &rate, &channels, &encoding, 0) != MPG123_OK)
        return BASS_ERROR_FORMAT;
    off_t frames = mpg123_length(m_pHandle);
    if (frames <= 0) return BASS_ERROR_FORMAT;
    if (rate != BASS_OUTPUT_RATE) frames = syn123_resample_total(rate, BASS_OUTPUT_RATE, frames);
    if (frames <= 0 || static_cast<size_t>(frames) > kMaxFrames) return BASS_ERROR_MEM;
    m_nLength = static_cast<size_t>(frames);

    // The carry holds one frame at the lowest rate resampled.
    m_pResampler = syn123_new(BASS_OUTPUT_RATE, BASS_OUTPUT_CHANNELS, MPG123_ENC_FLOAT_32, 0, nullptr);
    if (!m_pResampler) return BASS_ERROR_MEM;
    long first = rate != BASS_OUTPUT_RATE ? rate : kFirstResamplerRate;
    if (syn123_setup_resample(m_pResampler, first, BASS_OUTPUT_RATE, BASS_OUTPUT_CHANNELS, 0, 0) != SYN123_OK)
        return rate != BASS_OUTPUT_RATE ? BASS_ERROR_FORMAT : BASS_ERROR_MEM;
    m_nResamplerRate = first;
    long lowest = *std::min_element(rates, rates + count);
    size_t carry = std::max(kMaxFrameSamples, syn123_resample_count(lowest, BASS_OUTPUT_RATE, kMaxFrameSamples));
    try {
        m_resampled.resize(carry * BASS_OUTPUT_CHANNELS);
        m_carry.resize(carry * BASS_OUTPUT_CHANNELS);
    } catch (const std::bad_alloc&) {
        return BASS_ERROR_MEM;
    }
    m_bDecoding = true;
    return DecodeFrame() ? BASS_OK : BASS_ERROR_FORMAT;
}

bool BassDecoder::Convert(float* samples, size_t frames) {
    const float* out = samples;
    if (m_nRate != BASS_OUTPUT_RATE) {
        // A change of rate only: the resampler keeps its history.
        if (m_nResamplerRate != m_nRate) {
            if (syn123_setup_resample(m_pResampler, m_nRate, BASS_OUTPUT_RATE, BASS_OUTPUT_CHANNELS, 0, 0) !=
                SYN123_OK)
                return false;
            m_nResamplerRate = m_nRate;
        }
        if (syn123_resample_count(m_nRate, BASS_OUTPUT_RATE, frames) * BASS_OUTPUT_CHANNELS > m_resampled.size())
            return false;
        frames = syn123_resample(m_pResampler, m_resampled.data(), samples, frames);
        out = m_resampled.data();
    }
    int16_t* carry = m_carry.data();
    for (size_t i = 0; i < frames * BASS_OUTPUT_CHANNELS; i++) carry[i] = ToSample(out[i]);
    m_nCarryFrames = frames;
    m_nCarryAt = 0;
    return true;
}

bool BassDecoder::DecodeFrame() {
    for (;;) {
        off_t number;
        unsigned char* audio;
        size_t bytes;
        int result = mpg123_decode_frame(m_pHandle, &number, &audio, &bytes);
        if (result == MPG123_NEW_FORMAT) {
            int channels, encoding;
            mpg123_getformat(m_pHandle, &m_nRate, &channels, &encoding);
            continue;
        }
        if (result != MPG123_OK) return false;
        size_t frames = bytes / (sizeof(float) * BASS_OUTPUT_CHANNELS);
        if (frames > kMaxFrameSamples || !Convert(reinterpret_cast<float*>(audio), frames)) return false;
        if (m_nCarryFrames) return true;
    }
}

size_t BassDecoder::Next(size_t frames, const int16_t*& samples) {
    frames = std::min(frames, m_nLength - m_nPosition);
    if (frames == 0) return 0;
    if (m_nCarryAt == m_nCarryFrames) {
        if (m_bDecoding && !DecodeFrame()) {
            // The sound ended before its length: silence from here on.
            m_bDecoding = false;
            std::fill(m_carry.begin(), m_carry.end(), 0);
        }
        if (!m_bDecoding) {
            m_nCarryFrames = m_carry.size() / BASS_OUTPUT_CHANNELS;
            m_nCarryAt = 0;
        }
    }
    frames = std::min(frames, m_nCarryFrames - m_nCarryAt);
    samples = m_carry.data() + m_nCarryAt * BASS_OUTPUT_CHANNELS;
    m_nCarryAt += frames;
    m_nPosition += frames;
    return frames;
}
