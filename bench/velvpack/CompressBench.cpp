// Compression speed (MB/s of input) and size of the archive writer's levels
// and multimedia mode, beside zlib's compress at levels 1 and 9, on text,
// JPEG pictures, PCM sound and all three in one stream. Each of our rows
// reports its size against zlib -9 on the same input ("vs_zlib9"). The
// corpus row compares the best level and multimedia mode with the original
// archiver's members of the same sample.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchJpeg.h"
#include "RarEncoder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The licence texts every Debian system carries, about 250 KB of prose.
Bytes Text() {
    Bytes text;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator("/usr/share/common-licenses"))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        text.insert(text.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return text;
}

// Three 800 x 600 pictures of gradients, rings and grain, JPEG quality 90.
Bytes Pictures() {
    Bytes all;
    std::mt19937 random(3);
    for (int picture = 0; picture < 3; picture++) {
        const int width = 800, height = 600;
        std::vector<uint8_t> rgb(width * height * 3);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                double ring = sin(hypot(x - 400.0, y - 300.0) / (9.0 + picture * 4));
                uint8_t* p = &rgb[(y * width + x) * 3];
                p[0] = static_cast<uint8_t>(std::clamp(x * 255 / width + 40 * ring + random() % 12, 0.0, 255.0));
                p[1] = static_cast<uint8_t>(std::clamp(y * 255 / height + 60 * ring, 0.0, 255.0));
                p[2] = static_cast<uint8_t>(std::clamp(128 + 100 * ring + picture * 40 + random() % 12, 0.0, 255.0));
            }
        const std::string jpeg = WriteJpeg(rgb.data(), width, height, 90);
        all.insert(all.end(), jpeg.begin(), jpeg.end());
    }
    return all;
}

// Three seconds of 44.1 kHz 16-bit stereo: chords with decaying notes.
Bytes Sound() {
    Bytes pcm;
    const double notes[] = {220.0, 277.2, 329.6, 440.0, 554.4};
    for (int i = 0; i < 3 * 44100; i++) {
        double t = i / 44100.0, left = 0, right = 0;
        for (int n = 0; n < 5; n++) {
            double envelope = exp(-3.0 * fmod(t + n * 0.13, 0.75));
            double tone = sin(2 * M_PI * notes[n] * t) * envelope;
            left += tone * (n % 2 ? 0.6 : 0.3);
            right += tone * (n % 2 ? 0.3 : 0.6);
        }
        for (double channel : {left, right}) {
            int sample = static_cast<int>(channel * 9000);
            pcm.push_back(static_cast<uint8_t>(sample));
            pcm.push_back(static_cast<uint8_t>(sample >> 8));
        }
    }
    return pcm;
}

enum Kind { kText, kPictures, kSound, kMix };

const Bytes& Input(Kind kind) {
    static const std::vector<Bytes> inputs = [] {
        std::vector<Bytes> all = {Text(), Pictures(), Sound()};
        Bytes mix;
        for (const Bytes& part : all) mix.insert(mix.end(), part.begin(), part.end());
        all.push_back(mix);
        return all;
    }();
    return inputs[kind];
}

size_t ZlibSize(const Bytes& input, int level) {
    uLongf size = compressBound(input.size());
    Bytes out(size);
    compress2(out.data(), &size, input.data(), input.size(), level);
    return size;
}

const char* const kKindNames[] = {"text", "jpeg", "pcm", "mix"};

// level 1..5; 0 is multimedia mode at level 3.
void BM_Velvpack(benchmark::State& state) {
    const Kind kind = static_cast<Kind>(state.range(1));
    const Bytes& input = Input(kind);
    RAR_ENCODEOPTIONS options;
    options.nLevel = state.range(0) ? static_cast<int>(state.range(0)) : 3;
    options.bMultimedia = state.range(0) == 0;
    // One encoder for every run, as one archive has one for all its members.
    CRarEncoder encoder(options);
    size_t packed = 0;
    for (auto _ : state) {
        packed = encoder.Encode(input.data(), input.size(), false, false).size();
        benchmark::DoNotOptimize(packed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
    state.counters["ratio"] = static_cast<double>(packed) / input.size();
    state.counters["vs_zlib9"] = static_cast<double>(packed) / ZlibSize(input, 9);
    state.SetLabel(std::string(state.range(0) ? "-m" + std::to_string(state.range(0)) : "-mm") + " " +
                   kKindNames[kind]);
}

void BM_Zlib(benchmark::State& state) {
    const Kind kind = static_cast<Kind>(state.range(1));
    const Bytes& input = Input(kind);
    Bytes out(compressBound(input.size()));
    uLongf size = 0;
    for (auto _ : state) {
        size = out.size();
        compress2(out.data(), &size, input.data(), input.size(), static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
    state.counters["ratio"] = static_cast<double>(size) / input.size();
    state.SetLabel("zlib -" + std::to_string(state.range(0)) + " " + kKindNames[kind]);
}

// The packed size of a member of an archive in the corpus.
uint32_t CorpusPackedSize(const Bytes& archive, const std::string& member) {
    for (size_t at = 20; at + 32 <= archive.size();) {
        auto get = [&](size_t offset, int width) {
            uint32_t value = 0;
            for (int i = width - 1; i >= 0; i--) value = value << 8 | archive[at + offset + i];
            return value;
        };
        uint32_t headerSize = get(5, 2), packed = get(7, 4), nameSize = get(26, 2);
        if (headerSize < 32 || at + 32 + nameSize > archive.size()) break;
        if (std::string(archive.begin() + at + 32, archive.begin() + at + 32 + nameSize) == member) return packed;
        at += headerSize + packed;
    }
    return 0;
}

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The corpus sample against the original archiver's members p5.bin (best
// level) and pMM.bin (multimedia): "percent" is our size in percent of theirs.
void BM_CorpusSample(benchmark::State& state) {
    // VELV_CORPUS_DIR, else a shared/corpus beside the source tree or above it.
    fs::path corpus;
    if (const char* set = getenv("VELV_CORPUS_DIR"); set && *set) corpus = fs::path(set) / "rar";
    for (fs::path dir = fs::path(VELV_SOURCE_DIR).parent_path(); corpus.empty() && dir != dir.root_path();
         dir = dir.parent_path())
        if (fs::exists(dir / "shared/corpus/rar/test_v2.rar")) corpus = dir / "shared/corpus/rar";
    if (!corpus.empty() && !fs::exists(corpus / "test_v2.rar")) corpus.clear();
    if (corpus.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    const Bytes sample = ReadAll(corpus / "etalon.bin");
    const bool multimedia = state.range(0) != 0;
    RAR_ENCODEOPTIONS options;
    options.nLevel = multimedia ? 3 : 5;
    options.bMultimedia = multimedia;
    CRarEncoder encoder(options);
    size_t packed = 0;
    for (auto _ : state) packed = encoder.Encode(sample.data(), sample.size(), false, false).size();
    const uint32_t theirs = CorpusPackedSize(ReadAll(corpus / "test_v2.rar"), multimedia ? "pMM.bin" : "p5.bin");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sample.size()));
    state.counters["ours"] = static_cast<double>(packed);
    state.counters["original"] = theirs;
    state.counters["percent"] = theirs ? 100.0 * packed / theirs : 0;
    state.SetLabel(multimedia ? "-mm etalon.bin vs pMM.bin" : "-m5 etalon.bin vs p5.bin");
}

void Kinds(benchmark::internal::Benchmark* b, std::initializer_list<int> levels) {
    for (int kind = kText; kind <= kMix; kind++)
        for (int level : levels) b->Args({level, kind});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Velvpack)->Apply([](benchmark::internal::Benchmark* b) { Kinds(b, {1, 2, 3, 4, 5, 0}); });
BENCHMARK(BM_Zlib)->Apply([](benchmark::internal::Benchmark* b) { Kinds(b, {1, 9}); });
BENCHMARK(BM_CorpusSample)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
