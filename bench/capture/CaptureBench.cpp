// The capture's speed: ten seconds of the show (stream time 10 s to 20 s) at
// 60 frames per second, at 800 x 600 and at 1920 x 1080, into .mkv (FFV1
// and FLAC) and .mp4 (H.264 and AAC), against the ten seconds the stretch
// takes to play. The program runs as a user runs it, on a pseudo-terminal,
// whose last line says how long the frames took and where the time went:
// the show's drawing, reading the pictures back, and encoding (the time the
// show waits for the encoders); beside it the program's peak memory. Start-up (loading the pictures) is not
// counted. No display is needed.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchMain.h"

namespace {

const double kFrom = 10.0;
const double kTo = 20.0;

struct Result {
    bool done = false;
    double seconds = 0;
    double drawing = 0, reading = 0, encoding = 0;  // per cent
    double peakMiB = 0;                             // the program's peak resident memory
};

// Runs one capture on a pseudo-terminal and reads its last line.
Result Capture(const std::string& file, const char* size) {
    Result result;
    int terminal;
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0) return result;
    if (child == 0) {
        char from[16], to[16];
        snprintf(from, sizeof(from), "%g", kFrom);
        snprintf(to, sizeof(to), "%g", kTo);
        execl(VELV_BENCH_PROGRAM, VELV_BENCH_PROGRAM, "--capture", file.c_str(), "--size", size, "--from", from, "--to",
              to, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string output;
    char buffer[4096];
    ssize_t got;
    while ((got = read(terminal, buffer, sizeof(buffer))) > 0) output.append(buffer, static_cast<size_t>(got));
    close(terminal);
    int status = 0;
    struct rusage usage = {};
    wait4(child, &status, 0, &usage);
    result.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024;
    size_t line = output.rfind("captured ");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || line == std::string::npos) return result;
    long long frames;
    double rate, times;
    result.done =
        sscanf(output.c_str() + line,
               "captured %lld frames in %lf s, %lf frames/s (%lfx real time): drawing %lf%%, read-back "
               "%lf%%, encoding %lf%%",
               &frames, &result.seconds, &rate, &times, &result.drawing, &result.reading, &result.encoding) == 7;
    return result;
}

void Ours(benchmark::State& state, const char* size, const char* extension) {
    char folder[] = "/tmp/velvcaptureXXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string file = std::string(folder) + "/capture." + extension;
    for (auto _ : state) {
        Result result = Capture(file, size);
        if (!result.done) {
            state.SkipWithError("the capture failed");
            break;
        }
        state.SetIterationTime(result.seconds);
        state.counters["x_real_time"] = (kTo - kFrom) / result.seconds;
        state.counters["drawing_%"] = result.drawing;
        state.counters["readback_%"] = result.reading;
        state.counters["encoding_%"] = result.encoding;
        state.counters["peak_MiB"] = result.peakMiB;
    }
    remove(file.c_str());
    rmdir(folder);
}

// The time the stretch takes to play.
void Reference(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(kTo - kFrom);
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, [] {
        const char* sizes[] = {"800x600", "1920x1080"};
        const char* extensions[] = {"mkv", "mp4"};
        for (const char* size : sizes)
            for (const char* extension : extensions) {
                std::string name = std::string("BM_Capture") + size + extension;
                benchmark::RegisterBenchmark((name + "_Ours").c_str(), Ours, size, extension)
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kSecond);
                benchmark::RegisterBenchmark((name + "_Reference").c_str(), Reference)
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kSecond);
            }
        return true;
    });
}
