// The audio layer's costs on a soundtrack-length MP3 (about 157 s), each
// beside libmpg123 alone: creating the stream (opening, scanning its length,
// decoding the first frame) against opening and scanning it, and rendering
// one output period of the playing stream, decoding included, against
// decoding as much with libmpg123. Reports the ratio of ours to the
// reference for each and the real-time factor of rendering.
#include <benchmark/benchmark.h>
#include <lame/lame.h>
#include <mpg123.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/bass/bass.h"
#include "platform/portable/bass/BassDecode.h"
#include "platform/portable/bass/BassMixer.h"
#include "platform/portable/bass/BassOutput.h"
#include "BenchMain.h"

namespace {

const double kSeconds = 157.0;

// A soundtrack stand-in: chords that change every two seconds, with a beat,
// encoded at 192 kbit/s.
const std::vector<uint8_t>& Soundtrack() {
    static std::vector<uint8_t> mp3;
    if (!mp3.empty()) return mp3;
    const int rate = 44100;
    size_t frames = static_cast<size_t>(kSeconds * rate);
    std::vector<int16_t> pcm(frames * 2);
    const double roots[] = {220.0, 246.9, 196.0, 174.6};
    for (size_t i = 0; i < frames; i++) {
        double t = static_cast<double>(i) / rate;
        double root = roots[static_cast<size_t>(t / 2) % 4];
        double beat = exp(-8 * fmod(t, 0.5));
        double left = sin(2 * M_PI * root * t) + 0.5 * sin(2 * M_PI * root * 1.5 * t);
        double right = sin(2 * M_PI * root * 1.25 * t) + 0.3 * sin(2 * M_PI * root * 4 * t) * beat;
        pcm[2 * i] = static_cast<int16_t>(7000 * left);
        pcm[2 * i + 1] = static_cast<int16_t>(7000 * right);
    }
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_num_channels(lame, 2);
    lame_set_brate(lame, 192);
    lame_set_quality(lame, 7);
    lame_init_params(lame);
    mp3.resize(frames * 5 / 4 + 7200);
    int size = lame_encode_buffer_interleaved(lame, pcm.data(), static_cast<int>(frames), mp3.data(),
                                              static_cast<int>(mp3.size()));
    size += lame_encode_flush(lame, mp3.data() + size, static_cast<int>(mp3.size()) - size);
    lame_close(lame);
    mp3.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return mp3;
}

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t position;
};

ssize_t ReadReader(void* handle, void* buffer, size_t count) {
    auto* reader = static_cast<Reader*>(handle);
    if (count > reader->size - reader->position) count = reader->size - reader->position;
    memcpy(buffer, reader->data + reader->position, count);
    reader->position += count;
    return static_cast<ssize_t>(count);
}

off_t SeekReader(void* handle, off_t offset, int whence) {
    auto* reader = static_cast<Reader*>(handle);
    off_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? static_cast<off_t>(reader->position)
                                      : static_cast<off_t>(reader->size);
    if (base + offset < 0 || base + offset > static_cast<off_t>(reader->size)) return -1;
    reader->position = static_cast<size_t>(base + offset);
    return base + offset;
}

// libmpg123 alone over the soundtrack in memory, decoding to 16-bit stereo.
class PlainDecoder {
public:
    PlainDecoder() {
        mpg123_init();
        m_pHandle = mpg123_new(nullptr, nullptr);
        mpg123_format_none(m_pHandle);
        mpg123_format(m_pHandle, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
        mpg123_replace_reader_handle(m_pHandle, ReadReader, SeekReader, nullptr);
        mpg123_open_handle(m_pHandle, &m_reader);
    }
    ~PlainDecoder() { mpg123_delete(m_pHandle); }
    PlainDecoder(const PlainDecoder&) = delete;
    PlainDecoder& operator=(const PlainDecoder&) = delete;
    mpg123_handle* Handle() { return m_pHandle; }

private:
    Reader m_reader = {Soundtrack().data(), Soundtrack().size(), 0};
    mpg123_handle* m_pHandle = nullptr;
};

// BASS_StreamCreateFile's work: the decoder opened, the length scanned, the
// first frame decoded.
void BM_Create_Ours(benchmark::State& state) {
    const std::vector<uint8_t>& mp3 = Soundtrack();
    for (auto _ : state) {
        BassDecoder decoder;
        if (decoder.Open(mp3.data(), mp3.size()) != BASS_OK) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(decoder.Length());
    }
}
BENCHMARK(BM_Create_Ours)->Unit(benchmark::kMillisecond);

// libmpg123 alone: opened, scanned for the length, the first frame decoded.
void BM_Create_Reference(benchmark::State& state) {
    for (auto _ : state) {
        PlainDecoder decoder;
        mpg123_scan(decoder.Handle());
        benchmark::DoNotOptimize(mpg123_length(decoder.Handle()));
        off_t number;
        unsigned char* audio;
        size_t bytes;
        while (mpg123_decode_frame(decoder.Handle(), &number, &audio, &bytes) == MPG123_NEW_FORMAT) {
        }
        benchmark::DoNotOptimize(audio);
    }
}
BENCHMARK(BM_Create_Reference)->Unit(benchmark::kMillisecond);

const size_t kPeriodBytes = BassOutput::kPeriodFrames * BASS_FRAME_BYTES;

void SetPeriods(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPeriodBytes));
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * BassOutput::kPeriodFrames / BASS_OUTPUT_RATE,
                           benchmark::Counter::kIsRate);
}

std::unique_ptr<BassDecoder> OpenSoundtrack() {
    auto decoder = std::make_unique<BassDecoder>();
    decoder->Open(Soundtrack().data(), Soundtrack().size());
    return decoder;
}

// One output period of the playing soundtrack at a stream volume below
// full, decoding as it goes; at the end it starts again, untimed.
void BM_Render_Ours(benchmark::State& state) {
    BassMixer mixer;
    auto added = std::make_unique<BassStream>();
    added->decoder = OpenSoundtrack();
    BassStream* stream = mixer.Find(mixer.Add(std::move(added)));
    mixer.SetStreamVolume(80);
    std::vector<uint8_t> out(kPeriodBytes);
    stream->playing = true;
    for (auto _ : state) {
        if (!stream->playing) {
            state.PauseTiming();
            stream->decoder = OpenSoundtrack();
            stream->playing = true;
            state.ResumeTiming();
        }
        mixer.Render(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    SetPeriods(state);
}
BENCHMARK(BM_Render_Ours);

// libmpg123 alone decoding one period's worth to 16-bit stereo; at the end
// it starts again, untimed.
void BM_Render_Reference(benchmark::State& state) {
    auto decoder = std::make_unique<PlainDecoder>();
    std::vector<uint8_t> out(kPeriodBytes);
    for (auto _ : state) {
        size_t done = 0;
        int result = mpg123_read(decoder->Handle(), out.data(), out.size(), &done);
        if (result == MPG123_NEW_FORMAT) result = mpg123_read(decoder->Handle(), out.data(), out.size(), &done);
        if (result != MPG123_OK) {
            state.PauseTiming();
            decoder = std::make_unique<PlainDecoder>();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetPeriods(state);
}
BENCHMARK(BM_Render_Reference);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, [] {
        Soundtrack();
        return true;
    });
}
