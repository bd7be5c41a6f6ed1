// velvpack as a program beside the reference tools, in one run: test of
// 5000 small members (plain and solid) against lsar -t; extracting a 64 MB
// member against unar; create per level against gzip -6, gzip -9 and xz -6
// on the same text, with sizes, and -m3 to -m5 on shared libraries; create of 1000 small files, solid against
// plain; create, test and extract of a 3 GB member. Every run is a separate
// process; its peak memory is measured by /usr/bin/time (maxrss_kb). The
// ratios printed at the end are ours / reference in time (gzip -9 for
// create, plain for solid create): below 1 ours is faster.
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

// The files in name order, joined, up to 16 MB.
std::string Joined(std::vector<fs::path> files) {
    std::sort(files.begin(), files.end());
    std::string all;
    for (const fs::path& file : files) {
        all += ReadFile(file.string());
        if (all.size() >= (16u << 20)) break;
    }
    all.resize(std::min<size_t>(all.size(), 16u << 20));
    return all;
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
        return Joined(files);
    }();
    return text;
}

// Machine code: the system's shared libraries of up to 4 MB each, up to
// 16 MB.
const std::string& Libraries() {
    static const std::string libraries = [] {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator("/usr/lib/x86_64-linux-gnu"))
            if (entry.is_regular_file() && !entry.is_symlink() &&
                entry.path().filename().string().find(".so") != std::string::npos && entry.file_size() <= (4u << 20))
                files.push_back(entry.path());
        return Joined(files);
    }();
    return libraries;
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
// Benchmarks: BM_<what>_Ours against BM_<what>_Reference

void TestMany(benchmark::State& state, bool solid, bool ours) {
    const std::string& archive = ManyMembers(solid);
    if (ours)
        Measure(state, {VELVPACK_PROGRAM, "test", archive}, 5000 * 2048);
    else
        Measure(state, {"lsar", "-t", archive}, 5000 * 2048);
    state.SetLabel(std::string(ours ? "velvpack test" : "lsar -t") + (solid ? ", solid" : ""));
}
void BM_TestMany_Ours(benchmark::State& state) { TestMany(state, false, true); }
void BM_TestMany_Reference(benchmark::State& state) { TestMany(state, false, false); }
void BM_TestManySolid_Ours(benchmark::State& state) { TestMany(state, true, true); }
void BM_TestManySolid_Reference(benchmark::State& state) { TestMany(state, true, false); }

void BM_ExtractLarge_Ours(benchmark::State& state) {
    Measure(state, {VELVPACK_PROGRAM, "extract", LargeMember(), "large.txt"}, 64u << 20);
    state.SetLabel("velvpack extract");
}
void BM_ExtractLarge_Reference(benchmark::State& state) {
    Measure(state, {"unar", "-q", "-o", "-", LargeMember()}, 64u << 20);
    state.SetLabel("unar");
}

// Create of the text: level 1 to 5 of ours, 6 and 9 of gzip, xz -6; the
// size of the result beside the speed. The same for -m3 to -m5 on the
// libraries, against gzip -9.
void Create(benchmark::State& state, const std::string& tool, int level, bool libraries = false) {
    const std::string name = libraries ? "libraries.bin" : "text.txt";
    const std::string& bytes = libraries ? Libraries() : Text();
    const std::string input = Dir() + "/" + name, out = Dir() + "/created";
    if (!fs::exists(input)) WriteFile(input, bytes);
    fs::remove(out);
    const std::string option = "-" + std::to_string(level);
    if (tool == "velvpack")
        Measure(state, {VELVPACK_PROGRAM, "create", "-m" + std::to_string(level), out, "-C", Dir(), name},
                bytes.size());
    else
        Measure(state, {tool, option, "-c", input}, bytes.size(), out);
    state.counters["ratio"] = static_cast<double>(fs::file_size(out)) / bytes.size();
    state.SetLabel(tool + (tool == "velvpack" ? " -m" + std::to_string(level) : " " + option) +
                   (libraries ? ", libraries" : ""));
}
void BM_Create_OursM1(benchmark::State& state) { Create(state, "velvpack", 1); }
void BM_Create_OursM2(benchmark::State& state) { Create(state, "velvpack", 2); }
void BM_Create_OursM3(benchmark::State& state) { Create(state, "velvpack", 3); }
void BM_Create_OursM4(benchmark::State& state) { Create(state, "velvpack", 4); }
void BM_Create_OursM5(benchmark::State& state) { Create(state, "velvpack", 5); }
void BM_Create_Reference(benchmark::State& state) { Create(state, "gzip", 9); }
void BM_CreateGzip6(benchmark::State& state) { Create(state, "gzip", 6); }
void BM_CreateXz6(benchmark::State& state) { Create(state, "xz", 6); }
void BM_CreateLibraries_OursM3(benchmark::State& state) { Create(state, "velvpack", 3, true); }
void BM_CreateLibraries_OursM4(benchmark::State& state) { Create(state, "velvpack", 4, true); }
void BM_CreateLibraries_OursM5(benchmark::State& state) { Create(state, "velvpack", 5, true); }
void BM_CreateLibraries_Reference(benchmark::State& state) { Create(state, "gzip", 9, true); }

// 1000 files of 2 KB from the text at -m3: solid against plain.
void CreateMany(benchmark::State& state, bool solid) {
    const std::string folder = Dir() + "/small";
    if (!fs::exists(folder)) {
        fs::create_directories(folder);
        for (int i = 0; i < 1000; i++)
            WriteFile(folder + "/" + std::to_string(i) + ".txt",
                      Text().substr(static_cast<size_t>(i) * 7919 % (Text().size() - 2048), 2048));
    }
    std::vector<std::string> args = {VELVPACK_PROGRAM, "create", "-m3", Dir() + "/small.rar", "-C", folder, "."};
    if (solid) args.insert(args.begin() + 2, "-s");
    Measure(state, args, 1000 * 2048);
    state.SetLabel(solid ? "create -s, 1000 files" : "create, 1000 files");
}
void BM_CreateMany_OursSolid(benchmark::State& state) { CreateMany(state, true); }
void BM_CreateMany_Reference(benchmark::State& state) { CreateMany(state, false); }

// The 3 GB member: created, then tested and extracted beside lsar and unar.
std::string HugeArchive() {
    HugeInput();
    const std::string archive = Dir() + "/huge.rar";
    if (!fs::exists(archive)) Run({VELVPACK_PROGRAM, "create", "-m1", archive, "-C", Dir(), "huge.bin"});
    return archive;
}
void BM_HugeCreate(benchmark::State& state) {
    HugeInput();
    Measure(state, {VELVPACK_PROGRAM, "create", "-m1", Dir() + "/huge.rar", "-C", Dir(), "huge.bin"}, kHugeSize);
    state.SetLabel("velvpack create -m1");
}
void BM_HugeTest_Ours(benchmark::State& state) { Measure(state, {VELVPACK_PROGRAM, "test", HugeArchive()}, kHugeSize); }
void BM_HugeTest_Reference(benchmark::State& state) { Measure(state, {"lsar", "-t", HugeArchive()}, kHugeSize); }
void BM_HugeExtract_Ours(benchmark::State& state) {
    Measure(state, {VELVPACK_PROGRAM, "extract", HugeArchive(), "huge.bin"}, kHugeSize);
}
void BM_HugeExtract_Reference(benchmark::State& state) {
    Measure(state, {"unar", "-q", "-o", "-", HugeArchive()}, kHugeSize);
}

#define TOOL_BENCHMARK(name) BENCHMARK(name)->UseManualTime()->Unit(benchmark::kMillisecond)
#define HUGE_BENCHMARK(name) TOOL_BENCHMARK(name)->Iterations(1)

TOOL_BENCHMARK(BM_TestMany_Ours);
TOOL_BENCHMARK(BM_TestMany_Reference);
TOOL_BENCHMARK(BM_TestManySolid_Ours);
TOOL_BENCHMARK(BM_TestManySolid_Reference);
TOOL_BENCHMARK(BM_ExtractLarge_Ours);
TOOL_BENCHMARK(BM_ExtractLarge_Reference);
TOOL_BENCHMARK(BM_Create_OursM1);
TOOL_BENCHMARK(BM_Create_OursM2);
TOOL_BENCHMARK(BM_Create_OursM3);
TOOL_BENCHMARK(BM_Create_OursM4);
TOOL_BENCHMARK(BM_Create_OursM5);
TOOL_BENCHMARK(BM_Create_Reference);
TOOL_BENCHMARK(BM_CreateGzip6);
TOOL_BENCHMARK(BM_CreateXz6);
TOOL_BENCHMARK(BM_CreateLibraries_OursM3);
TOOL_BENCHMARK(BM_CreateLibraries_OursM4);
TOOL_BENCHMARK(BM_CreateLibraries_OursM5);
TOOL_BENCHMARK(BM_CreateLibraries_Reference);
TOOL_BENCHMARK(BM_CreateMany_OursSolid);
TOOL_BENCHMARK(BM_CreateMany_Reference);
HUGE_BENCHMARK(BM_HugeCreate);
HUGE_BENCHMARK(BM_HugeTest_Ours);
HUGE_BENCHMARK(BM_HugeTest_Reference);
HUGE_BENCHMARK(BM_HugeExtract_Ours);
HUGE_BENCHMARK(BM_HugeExtract_Reference);

}  // namespace
