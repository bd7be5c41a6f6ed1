// The capture's speed: ten seconds of the show (stream time 10 s to 20 s) at
// 60 frames per second, at 800 x 600 and at 1920 x 1080, into .mkv (FFV1
// and FLAC) and .mp4 (H.264 and AAC), against the ffmpeg program encoding
// the same frames and sound with the same settings. The program runs as a
// user runs it, on a pseudo-terminal, whose last line says how long the
// frames took and where the time went: the show's drawing, reading the
// pictures back, and encoding (the time the show waits for the encoders);
// beside it the program's peak memory and how many times real time it ran.
// Start-up (loading the pictures) is not counted.
//
// The reference's frames are the capture's own: a lossless capture of the
// stretch, decoded once into raw BGRA frames (600 of them: 1.2 GB at
// 800 x 600, 5 GB at 1080p, in temporary folders until the program ends)
// and a WAV of its sound. ffmpeg then reads them, converts them
// as the capture does and encodes with the capture's settings, on as many
// threads as the capture gives its encoders on these cores. (For .mkv the
// capture converts nothing; ffmpeg's conversion from BGRA to BGR0, one
// pass over each frame, is left in.) No display
// is needed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "platform/win32/platform.h"

namespace {

const double kFrom = 10.0;
const double kTo = 20.0;
const int kFps = 60;

struct Result {
    bool done = false;
    double seconds = 0;
    double drawing = 0, reading = 0, encoding = 0;  // per cent
    double peakMiB = 0;                             // the program's peak resident memory
};

double PeakMiB(const struct rusage& usage) { return static_cast<double>(usage.ru_maxrss) / 1024; }

std::vector<char*> Arguments(std::vector<std::string>& arguments) {
    std::vector<char*> list;
    for (std::string& argument : arguments) list.push_back(&argument[0]);
    list.push_back(nullptr);
    return list;
}

// Runs one capture on a pseudo-terminal and reads its last line.
Result Capture(const std::string& file, const char* size) {
    Result result;
    char from[16], to[16];
    snprintf(from, sizeof(from), "%g", kFrom);
    snprintf(to, sizeof(to), "%g", kTo);
    std::vector<std::string> arguments = {VELV_BENCH_PROGRAM, "--capture", file,   "--size", size,
                                          "--from",           from,        "--to", to};
    std::vector<char*> list = Arguments(arguments);
    int terminal;
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0) return result;
    if (child == 0) {
        execv(list[0], list.data());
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
    result.peakMiB = PeakMiB(usage);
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

// Runs ffmpeg with the arguments, its output to /dev/null; its time on the
// wall, and false when it failed.
bool Ffmpeg(std::vector<std::string> arguments, Result& result) {
    arguments.insert(arguments.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
    std::vector<char*> list = Arguments(arguments);
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execvp(list[0], list.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    wait4(child, &status, 0, &usage);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakMiB = PeakMiB(usage);
    result.done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result.done;
}

// A temporary folder, removed with what it holds when it goes.
struct Folder {
    Folder() {
        char name[] = "/tmp/velvcaptureXXXXXX";
        if (mkdtemp(name)) path = name;
    }
    ~Folder() {
        if (path.empty()) return;
        for (const char* file :
             {"capture.mkv", "capture.mp4", "frames.mkv", "frames.bgra", "sound.wav", "reference.mkv", "reference.mp4"})
            remove((path + "/" + file).c_str());
        rmdir(path.c_str());
    }
    std::string path;
};

void Ours(benchmark::State& state, const char* size, const char* extension) {
    Folder folder;
    if (folder.path.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string file = folder.path + "/capture." + extension;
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
        remove(file.c_str());
    }
}

// The capture's encoder settings for that size on these cores (as
// CaptureWriter.cpp chooses them), as ffmpeg's options.
std::vector<std::string> Settings(int width, int height, const std::string& extension) {
    unsigned cores = PLAT_UsableCores();
    bool large = width * height >= 1280 * 720;
    if (extension == "mkv") {
        // One FFV1 encoder at these sizes (its memory bound), its slices on threads.
        unsigned slices = large ? 16 : 4;
        return {"-c:v",     "ffv1",
                "-level",   "3",
                "-slices",  std::to_string(slices),
                "-g",       "1",
                "-threads", std::to_string(std::min(slices, cores)),
                "-pix_fmt", "bgr0",
                "-c:a",     "flac"};
    }
    return {"-c:v",
            "libx264",
            "-preset",
            "fast",
            "-crf",
            "18",
            "-profile:v",
            "high",
            "-threads",
            std::to_string(std::min(cores, 4u)),
            "-pix_fmt",
            "yuv420p",
            "-color_range",
            "tv",
            "-colorspace",
            "smpte170m",
            "-color_primaries",
            "smpte170m",
            "-color_trc",
            "smpte170m",
            "-c:a",
            "aac",
            "-b:a",
            "192k",
            "-movflags",
            "+faststart",
            "-rc-lookahead",
            "20"};
}

// The stretch's frames as raw BGRA, as the capture reads them back, and its sound as WAV, made once for each
// size and kept to the end, so that repetitions may alternate.
bool Frames(const std::string& size, std::string& folder) {
    static std::map<std::string, std::unique_ptr<Folder>> s_folders;
    std::unique_ptr<Folder>& kept = s_folders[size];
    if (kept) {
        folder = kept->path;
        return true;
    }
    kept.reset(new Folder);
    folder = kept->path;
    if (folder.empty()) {
        kept.reset();
        return false;
    }
    std::string lossless = folder + "/frames.mkv";
    Result result;
    bool made = Capture(lossless, size.c_str()).done &&
                Ffmpeg({"-i", lossless, "-map", "0:v", "-f", "rawvideo", "-pix_fmt", "bgra", folder + "/frames.bgra",
                        "-map", "0:a", folder + "/sound.wav"},
                       result);
    remove(lossless.c_str());
    if (!made) kept.reset();
    return made;
}

// ffmpeg encoding the same frames and sound with the same settings.
void Reference(benchmark::State& state, const char* size, const char* extension) {
    std::string folder;
    if (!Frames(size, folder)) {
        state.SkipWithError("no frames for the reference");
        return;
    }
    int width = 0, height = 0;
    sscanf(size, "%dx%d", &width, &height);
    std::vector<std::string> arguments = {"-f",         "rawvideo",
                                          "-pix_fmt",   "bgra",
                                          "-s",         size,
                                          "-r",         std::to_string(kFps),
                                          "-i",         folder + "/frames.bgra",
                                          "-i",         folder + "/sound.wav",
                                          "-sws_flags", "neighbor"};
    std::vector<std::string> settings = Settings(width, height, extension);
    arguments.insert(arguments.end(), settings.begin(), settings.end());
    std::string file = folder + "/reference." + extension;
    arguments.push_back(file);
    for (auto _ : state) {
        Result result;
        if (!Ffmpeg(arguments, result)) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        state.SetIterationTime(result.seconds);
        state.counters["x_real_time"] = (kTo - kFrom) / result.seconds;
        state.counters["peak_MiB"] = result.peakMiB;
        remove(file.c_str());
    }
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
                benchmark::RegisterBenchmark((name + "_Reference").c_str(), Reference, size, extension)
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kSecond);
            }
        return true;
    });
}
