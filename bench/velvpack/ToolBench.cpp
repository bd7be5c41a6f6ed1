// velvpack as a program beside the reference tools, in one run: test of
// 5000 small members (plain and solid) against lsar -t; extracting a 64 MB
// member against unar; create per level against gzip -6, gzip -9 and xz -6
// on the same text, with sizes; create of 1000 small files, solid against
// plain; create, test and extract of a 3 GB member. Every run is a separate
// process; its peak memory is measured by /usr/bin/time (maxrss_kb).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "RarWriter.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

const std::string& Dir() {
    static const std::string dir = MakeTempDir();
    return dir;
}

// Text that people write: the licence texts and the copyright files of the
// installed packages, up to 16 MB.
const std::string& Text() {
    static const std::string text = [] {
        std::vector<fs::path> files;
        for (const char* root : {"/usr/share/common-licenses", "/usr/share/doc"})
            for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
                 it != fs::recursive_directory_iterator(); ++it)
                if (it->is_regular_file() && (it->path().filename() == "copyright" || it->path().parent_path() == root))
                    files.push_back(it->path());
        std::sort(files.begin(), files.end());
        std::string all;
        for (const fs::path& file : files) {
            all += ReadFile(file.string());
            if (all.size() >= (16u << 20)) break;
        }
        all.resize(std::min<size_t>(all.size(), 16u << 20));
        return all;
    }();
    return text;
}

struct Outcome {
    bool ok;
    double seconds;
    long maxRssKb;
};

// Runs the program with its output to out; its wall time and peak memory.
// The peak comes from /usr/bin/time: a child forked straight from this
// process would count this process's memory as its own.
Outcome Run(const std::vector<std::string>& args, const std::string& out = "/dev/null") {
    const std::string rssFile = Dir() + "/maxrss";
    std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", rssFile};
    timed.insert(timed.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const std::string& arg : timed) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_WRONLY);
        dup2(fd, 1);
        dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long rss = 0;
    if (FILE* file = fopen(rssFile.c_str(), "r")) {
        if (fscanf(file, "%ld", &rss) != 1) rss = 0;
        fclose(file);
    }
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, seconds, rss};
}

// Runs the command once per iteration; reports its time and peak memory.
void Measure(benchmark::State& state, const std::vector<std::string>& args, uint64_t bytes,
             const std::string& out = "/dev/null") {
    long rss = 0;
    for (auto _ : state) {
        Outcome outcome = Run(args, out);
        if (!outcome.ok) {
            state.SkipWithError(("failed: " + args[0] + " " + args[1]).c_str());
            return;
        }
        state.SetIterationTime(outcome.seconds);
        rss = std::max(rss, outcome.maxRssKb);
    }
    state.counters["maxrss_kb"] = static_cast<double>(rss);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// ---------------------------------------------------------------------------
// Archives

// 5000 members of 2 KB from the text, -m3.
const std::string& ManyMembers(bool solid) {
    static std::map<bool, std::string> paths;
    std::string& path = paths[solid];
    if (!path.empty()) return path;
    RAR_WRITEOPTIONS options;
    options.bSolid = solid;
    CRarWriter writer(options);
    std::vector<uint8_t> archive = writer.Begin();
    const std::string& text = Text();
    for (int i = 0; i < 5000; i++) {
        size_t at = static_cast<size_t>(i) * 2048 % (text.size() - 2048);
        std::vector<uint8_t> block = writer.AddMember("many/" + std::to_string(i) + ".txt",
                                                      reinterpret_cast<const uint8_t*>(text.data() + at), 2048, 0);
        archive.insert(archive.end(), block.begin(), block.end());
    }
    path = Dir() + (solid ? "/many-solid.rar" : "/many.rar");
    WriteFile(path, std::string(archive.begin(), archive.end()));
    return path;
}

// One 64 MB member of the text, made by velvpack create -m3.
const std::string& LargeMember() {
    static std::string path;
    if (!path.empty()) return path;
    std::string input = Dir() + "/large.txt";
    std::ofstream out(input, std::ios::binary);
    for (size_t done = 0; done < (64u << 20); done += Text().size())
        out.write(Text().data(), static_cast<std::streamsize>(std::min(Text().size(), (64u << 20) - done)));
    out.close();
    path = Dir() + "/large.rar";
    Run({VELVPACK_PROGRAM, "create", "-m3", path, "-C", Dir(), "large.txt"});
    fs::remove(input);
    return path;
}

// One 3 GB member of zeros (a sparse file), made by velvpack create -m1;
// making it is measured too.
const uint64_t kHugeSize = 3ull << 30;
void HugeInput() {
    const std::string path = Dir() + "/huge.bin";
    if (fs::exists(path)) return;
    std::ofstream(path, std::ios::binary).close();
    fs::resize_file(path, kHugeSize);
}

// ---------------------------------------------------------------------------
// Benchmarks

void BM_TestMany(benchmark::State& state) {
    const bool solid = state.range(1);
    const std::string& archive = ManyMembers(solid);
    if (state.range(0)) Measure(state, {"lsar", "-t", archive}, 5000 * 2048);
    else Measure(state, {VELVPACK_PROGRAM, "test", archive}, 5000 * 2048);
    state.SetLabel(std::string(state.range(0) ? "lsar -t" : "velvpack test") + (solid ? ", solid" : ""));
}

void BM_ExtractLarge(benchmark::State& state) {
    const std::string& archive = LargeMember();
    if (state.range(0)) Measure(state, {"unar", "-q", "-o", "-", archive}, 64u << 20);
    else Measure(state, {VELVPACK_PROGRAM, "extract", archive, "large.txt"}, 64u << 20);
    state.SetLabel(state.range(0) ? "unar" : "velvpack extract");
}

// 1000 files of 2 KB from the text, packed at -m3, plain or solid.
void BM_CreateMany(benchmark::State& state) {
    const std::string folder = Dir() + "/small";
    if (!fs::exists(folder)) {
        fs::create_directories(folder);
        for (int i = 0; i < 1000; i++)
            WriteFile(folder + "/" + std::to_string(i) + ".txt", Text().substr(static_cast<size_t>(i) * 7919 % (Text().size() - 2048), 2048));
    }
    const bool solid = state.range(0);
    std::vector<std::string> args = {VELVPACK_PROGRAM, "create", "-m3", Dir() + "/small.rar", "-C", folder, "."};
    if (solid) args.insert(args.begin() + 2, "-s");
    Measure(state, args, 1000 * 2048);
    state.SetLabel(solid ? "create -s, 1000 files" : "create, 1000 files");
}

void BM_HugeMember(benchmark::State& state) {
    HugeInput();
    const std::string archive = Dir() + "/huge.rar";
    static const char* const kLabels[] = {"velvpack create -m1", "velvpack test", "lsar -t", "velvpack extract",
                                          "unar -o -"};
    const int which = static_cast<int>(state.range(0));
    const std::vector<std::string> args[] = {
        {VELVPACK_PROGRAM, "create", "-m1", archive, "-C", Dir(), "huge.bin"},
        {VELVPACK_PROGRAM, "test", archive},
        {"lsar", "-t", archive},
        {VELVPACK_PROGRAM, "extract", archive, "huge.bin"},
        {"unar", "-q", "-o", "-", archive},
    };
    if (which > 0 && !fs::exists(archive)) Run(args[0]);
    Measure(state, args[which], kHugeSize);
    state.SetLabel(kLabels[which]);
}

const char* const kCreateLabels[] = {"velvpack -m1", "velvpack -m2", "velvpack -m3", "velvpack -m4",
                                     "velvpack -m5", "gzip -6",      "gzip -9",      "xz -6"};

void BM_Create(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const std::string input = Dir() + "/text.txt", out = Dir() + "/created";
    if (!fs::exists(input)) WriteFile(input, Text());
    fs::remove(out);
    std::vector<std::string> args;
    if (which < 5) args = {VELVPACK_PROGRAM, "create", "-m" + std::to_string(which + 1), out, "-C", Dir(), "text.txt"};
    else if (which < 7) args = {"gzip", which == 5 ? "-6" : "-9", "-c", input};
    else args = {"xz", "-6", "-c", input};
    Measure(state, args, Text().size(), which < 5 ? "/dev/null" : out);
    state.counters["ratio"] = static_cast<double>(fs::file_size(out)) / Text().size();
    state.SetLabel(kCreateLabels[which]);
}

BENCHMARK(BM_TestMany)->ArgsProduct({{0, 1}, {0, 1}})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractLarge)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Create)->DenseRange(0, 7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateMany)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HugeMember)->DenseRange(0, 4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Ours against the reference, from the runs above.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            Result& r = m_results[run.benchmark_name()];
            r.time = run.GetAdjustedRealTime();
            r.rss = run.counters.count("maxrss_kb") ? static_cast<double>(run.counters.at("maxrss_kb")) : 0;
            r.ratio = run.counters.count("ratio") ? static_cast<double>(run.counters.at("ratio")) : 0;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        Compare("test, 5000 members", "BM_TestMany/0/0/manual_time", "BM_TestMany/1/0/manual_time", "lsar -t");
        Compare("test, 5000 members, solid", "BM_TestMany/0/1/manual_time", "BM_TestMany/1/1/manual_time", "lsar -t");
        Compare("extract, 64 MB member", "BM_ExtractLarge/0/manual_time", "BM_ExtractLarge/1/manual_time", "unar");
        Compare("test, 3 GB member", "BM_HugeMember/1/iterations:1/manual_time", "BM_HugeMember/2/iterations:1/manual_time", "lsar -t");
        Compare("extract, 3 GB member", "BM_HugeMember/3/iterations:1/manual_time", "BM_HugeMember/4/iterations:1/manual_time", "unar");
        Compare("create -s against plain", "BM_CreateMany/1/manual_time", "BM_CreateMany/0/manual_time", "plain");
        const std::string gzip9 = "BM_Create/6/manual_time";
        for (int level = 1; level <= 5; level++)
            Compare(("create -m" + std::to_string(level)).c_str(),
                    "BM_Create/" + std::to_string(level - 1) + "/manual_time", gzip9, "gzip -9");
    }

private:
    struct Result {
        double time = 0, rss = 0, ratio = 0;
    };
    void Compare(const char* what, const std::string& ours, const std::string& theirs, const char* name) {
        if (!m_results.count(ours) || !m_results.count(theirs)) return;
        const Result& a = m_results[ours];
        const Result& b = m_results[theirs];
        printf("%-28s %s time / our time %.2f; our peak memory %.0f KB, theirs %.0f KB", what, name,
               b.time / a.time, a.rss, b.rss);
        if (a.ratio > 0 && b.ratio > 0) printf("; our size / theirs %.3f", a.ratio / b.ratio);
        printf("\n");
    }
    std::map<std::string, Result> m_results;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
