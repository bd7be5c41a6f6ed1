// The audio layer's costs: decoding a whole soundtrack-length MP3 (about
// 157 s) against decoding it with libmpg123 alone, and rendering one output
// period against copying it. Reports the real-time factor of decoding and the
// ratio of ours to the reference for each.
#include <benchmark/benchmark.h>
#include <lame/lame.h>
#include <mpg123.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/bass/BassDecode.h"
#include "platform/bass/BassMixer.h"
#include "platform/bass/BassOutput.h"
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

void SetAudioSeconds(benchmark::State& state) {
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Decode_Ours(benchmark::State& state) {
    const std::vector<uint8_t>& mp3 = Soundtrack();
    std::vector<int16_t> pcm;
    for (auto _ : state) {
        if (Bass_DecodeMP3(mp3.data(), mp3.size(), pcm) != 0) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pcm.data());
    }
    SetAudioSeconds(state);
}
BENCHMARK(BM_Decode_Ours)->Unit(benchmark::kMillisecond);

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
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off_t>(reader->position)
                                                             : static_cast<off_t>(reader->size);
    if (base + offset < 0 || base + offset > static_cast<off_t>(reader->size)) return -1;
    reader->position = static_cast<size_t>(base + offset);
    return base + offset;
}

// libmpg123 alone: every frame decoded to 16-bit stereo, nothing kept.
void BM_Decode_Reference(benchmark::State& state) {
    const std::vector<uint8_t>& mp3 = Soundtrack();
    mpg123_init();
    for (auto _ : state) {
        mpg123_handle* handle = mpg123_new(nullptr, nullptr);
        mpg123_format_none(handle);
        mpg123_format(handle, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
        Reader reader = {mp3.data(), mp3.size(), 0};
        mpg123_replace_reader_handle(handle, ReadReader, SeekReader, nullptr);
        mpg123_open_handle(handle, &reader);
        off_t number;
        unsigned char* audio;
        size_t bytes;
        int result;
        while ((result = mpg123_decode_frame(handle, &number, &audio, &bytes)) == MPG123_OK ||
               result == MPG123_NEW_FORMAT)
            benchmark::DoNotOptimize(audio);
        mpg123_delete(handle);
    }
    SetAudioSeconds(state);
}
BENCHMARK(BM_Decode_Reference)->Unit(benchmark::kMillisecond);

const size_t kPeriodBytes = BassOutput::kPeriodFrames * BASS_FRAME_BYTES;

std::unique_ptr<BassStream> DecodedStream() {
    auto stream = std::make_unique<BassStream>();
    Bass_DecodeMP3(Soundtrack().data(), Soundtrack().size(), stream->pcm);
    return stream;
}

// One output period of the playing soundtrack at a stream volume below full.
void BM_Render_Ours(benchmark::State& state) {
    BassMixer mixer;
    BassStream* stream = mixer.Find(mixer.Add(DecodedStream()));
    mixer.SetStreamVolume(80);
    std::vector<uint8_t> out(kPeriodBytes);
    stream->playing = true;
    for (auto _ : state) {
        if (!stream->playing) {
            stream->position = 0;
            stream->playing = true;
        }
        mixer.Render(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPeriodBytes));
}
BENCHMARK(BM_Render_Ours);

// The least a render can do: copy the period.
void BM_Render_Reference(benchmark::State& state) {
    std::unique_ptr<BassStream> stream = DecodedStream();
    std::vector<uint8_t> out(kPeriodBytes);
    size_t position = 0, length = stream->Length();
    const auto* pcm = reinterpret_cast<const uint8_t*>(stream->pcm.data());
    for (auto _ : state) {
        if (position + kPeriodBytes > length) position = 0;
        memcpy(out.data(), pcm + position, kPeriodBytes);
        position += kPeriodBytes;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPeriodBytes));
}
BENCHMARK(BM_Render_Reference);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, [] {
        Soundtrack();
        return true;
    });
}
