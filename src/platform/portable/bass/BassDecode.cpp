// MP3 decoding with libmpg123 from memory; rates other than the output rate
// go through libsyn123's resampler.
#include "platform/portable/bass/BassDecode.h"

#include <mpg123.h>
#include <syn123.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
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
    auto* reader = static_cast<Reader*>(handle);
    size_t left = reader->size - reader->at;
    if (count > left) count = left;
    memcpy(buffer, reader->data + reader->at, count);
    reader->at += count;
    return static_cast<ssize_t>(count);
}

off_t BassDecoder::SeekMemory(void* handle, off_t offset, int whence) {
    auto* reader = static_cast<Reader*>(handle);
    off_t size = static_cast<off_t>(reader->size);
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off_t>(reader->at) : size;
    if (offset < -base || offset > size - base) return -1;
    reader->at = static_cast<size_t>(base + offset);
    return base + offset;
}

BassDecoder::~BassDecoder() {
    if (m_pResampler) syn123_del(m_pResampler);
    if (m_pHandle) mpg123_delete(m_pHandle);
}

int BassDecoder::OpenHandle(Reader& reader, mpg123_handle_struct*& handle, long& rate) {
    handle = mpg123_new(nullptr, nullptr);
    if (!handle) return BASS_ERROR_MEM;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0);
    // Every native rate, always as stereo float: mono is doubled by the decoder.
    mpg123_format_none(handle);
    const long* rates;
    size_t count;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; i++) mpg123_format(handle, rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_replace_reader_handle(handle, ReadMemory, SeekMemory, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle, &reader) != MPG123_OK)
        return BASS_ERROR_FORMAT;
    // The start decides: the first frame where libmpg123 looks for it at
    // the start of a stream. Past it, no bound on the bytes skipped to the
    // next frame header, so damage in the middle ends neither the scan nor
    // the decoding.
    int channels, encoding;
    if (mpg123_getformat2(handle, &rate, &channels, &encoding, 0) != MPG123_OK) return BASS_ERROR_FORMAT;
    mpg123_param(handle, MPG123_RESYNC_LIMIT, -1, 0);
    return BASS_OK;
}

int BassDecoder::Open(const void* data, size_t size) {
    static std::once_flag initialized;
    std::call_once(initialized, [] { mpg123_init(); });
    m_reader = Reader{static_cast<const uint8_t*>(data), size, 0};
    long rate;
    if (int code = OpenHandle(m_reader, m_pHandle, rate)) return code;
    m_nRate = m_nStreamRate = rate;

    // The exact length from a scan of every frame, on a handle of its own:
    // a scan that finds fewer samples than the stream's header announces
    // (as after damage) makes its handle keep the encoder's delay at the
    // start, which the decoding handle still leaves out.
    Reader scanned{m_reader.data, size, 0};
    mpg123_handle_struct* scanner;
    int code = OpenHandle(scanned, scanner, rate);
    std::unique_ptr<mpg123_handle_struct, void (*)(mpg123_handle_struct*)> scanning(scanner, mpg123_delete);
    if (code) return code;
    if (mpg123_scan(scanner) != MPG123_OK) return BASS_ERROR_FORMAT;
    off_t frames = mpg123_length(scanner);
    scanning.reset();
    if (frames <= 0) return BASS_ERROR_FORMAT;
    if (rate != BASS_OUTPUT_RATE) frames = syn123_resample_total(rate, BASS_OUTPUT_RATE, frames);
    if (frames <= 0 || static_cast<size_t>(frames) > kMaxFrames) return BASS_ERROR_MEM;
    m_nLength = static_cast<size_t>(frames);

    // The carries hold one frame at the lowest rate resampled.
    m_pResampler = syn123_new(BASS_OUTPUT_RATE, BASS_OUTPUT_CHANNELS, MPG123_ENC_FLOAT_32, 0, nullptr);
    if (!m_pResampler) return BASS_ERROR_MEM;
    long first = rate != BASS_OUTPUT_RATE ? rate : kFirstResamplerRate;
    if (syn123_setup_resample(m_pResampler, first, BASS_OUTPUT_RATE, BASS_OUTPUT_CHANNELS, 0, 0) != SYN123_OK)
        return rate != BASS_OUTPUT_RATE ? BASS_ERROR_FORMAT : BASS_ERROR_MEM;
    m_nResamplerRate = first;
    const long* rates;
    size_t count;
    mpg123_rates(&rates, &count);
    long lowest = *std::min_element(rates, rates + count);
    size_t carry = std::max(kMaxFrameSamples, syn123_resample_count(lowest, BASS_OUTPUT_RATE, kMaxFrameSamples));
    try {
        m_silence.resize(kMaxFrameSamples * BASS_OUTPUT_CHANNELS);
        m_resampled.resize(carry * BASS_OUTPUT_CHANNELS);
        m_carry.resize(carry * BASS_OUTPUT_CHANNELS);
        m_ahead.resize(carry * BASS_OUTPUT_CHANNELS);
    } catch (const std::bad_alloc&) {
        return BASS_ERROR_MEM;
    }
    m_bAhead = DecodeFrame();
    return m_bAhead ? BASS_OK : BASS_ERROR_FORMAT;
}

bool BassDecoder::Convert(float* samples, size_t frames, long rate) {
    const float* out = samples;
    if (rate != BASS_OUTPUT_RATE) {
        // A change of rate only: the resampler keeps its history.
        if (m_nResamplerRate != rate) {
            if (syn123_setup_resample(m_pResampler, rate, BASS_OUTPUT_RATE, BASS_OUTPUT_CHANNELS, 0, 0) != SYN123_OK)
                return false;
            m_nResamplerRate = rate;
        }
        if (syn123_resample_count(rate, BASS_OUTPUT_RATE, frames) * BASS_OUTPUT_CHANNELS > m_resampled.size())
            return false;
        frames = syn123_resample(m_pResampler, m_resampled.data(), samples, frames);
        out = m_resampled.data();
    }
    int16_t* ahead = m_ahead.data();
    for (size_t i = 0; i < frames * BASS_OUTPUT_CHANNELS; i++) ahead[i] = ToSample(out[i]);
    m_nAheadFrames = frames;
    return true;
}

bool BassDecoder::DecodeFrame() {
    m_bDamaged = false;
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
        if (result != MPG123_OK) {
            m_bDamaged = result != MPG123_DONE;
            return false;
        }
        size_t frames = bytes / (sizeof(float) * BASS_OUTPUT_CHANNELS);
        if (frames > kMaxFrameSamples) {
            m_bDamaged = true;
            return false;
        }
        // A frame whose header is not where the last one ended was found by
        // skipping damaged bytes: silence at the stream's rate, as the scan
        // counts it.
        mpg123_frameinfo2 info;
        off_t at = mpg123_framepos(m_pHandle);
        bool skipped = m_nFrameEnd >= 0 && at != m_nFrameEnd;
        m_nFrameEnd = mpg123_info2(m_pHandle, &info) == MPG123_OK ? at + info.framesize : -1;
        m_bDamaged = m_bDamaged || skipped;
        bool converted = skipped ? Convert(m_silence.data(), frames, m_nStreamRate)
                                 : Convert(reinterpret_cast<float*>(audio), frames, m_nRate);
        if (!converted) {
            m_bDamaged = true;
            return false;
        }
        if (m_nAheadFrames) return true;
    }
}

void BassDecoder::Advance() {
    if (m_bAhead) {
        m_carry.swap(m_ahead);
        m_nCarryFrames = m_nAheadFrames;
        m_bAhead = DecodeFrame();
        // The damage after this frame may have reached into it.
        if (m_bDamaged) std::fill(m_carry.begin(), m_carry.begin() + m_nCarryFrames * BASS_OUTPUT_CHANNELS, 0);
    } else {
        // The sound ended before its length: silence from here on.
        std::fill(m_carry.begin(), m_carry.end(), 0);
        m_nCarryFrames = m_carry.size() / BASS_OUTPUT_CHANNELS;
    }
    m_nCarryAt = 0;
}

size_t BassDecoder::Next(size_t frames, const int16_t*& samples) {
    frames = std::min(frames, m_nLength - m_nPosition);
    if (frames == 0) return 0;
    if (m_nCarryAt == m_nCarryFrames) Advance();
    frames = std::min(frames, m_nCarryFrames - m_nCarryAt);
    samples = m_carry.data() + m_nCarryAt * BASS_OUTPUT_CHANNELS;
    m_nCarryAt += frames;
    m_nPosition += frames;
    return frames;
}
