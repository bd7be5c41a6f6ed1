// The program's capture, run with no display at all: short stretches of the
// show written to each format and read back with FFmpeg's own tools. The
// frames must show the pictures of the show's time table at exactly their
// frame times, the lossless sound must be the soundtrack's own samples (an
// independent decode with mpg123), and errors must leave no file behind.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AssetColours.h"
#include "Commands.h"
#include "ProgramRunner.h"
#include "ShowChanges.h"
#include "TestSupport.h"

namespace {

const int kRate = 44100;

const char* PictureAt(double time) {
    const char* picture = nullptr;
    for (const Change& change : kChanges)
        if (change.time < time) picture = change.picture;
    return picture;
}

// The standard output of a command (FFmpeg's tools, mpg123).
std::string Output(const std::string& command) { return RunCommand(command).output; }

std::vector<int16_t> Samples(const std::string& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// One probe value of the first stream of a kind ("v" or "a").
std::string Probe(const std::string& file, const char* stream, const char* entry) {
    std::string text = Output("ffprobe -v error -count_frames -select_streams " + std::string(stream) +
                              ":0 -show_entries stream=" + entry + " -of default=nw=1:nk=1 " + ShellQuote(file));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The picture a frame shows, by the default pictures' mean colours; "" when
// it matches none closely.
std::string PictureOf(const std::string& rgb) {
    if (rgb.empty()) return "";
    double sum[3] = {0, 0, 0};
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        for (int c = 0; c < 3; c++) sum[c] += static_cast<unsigned char>(rgb[i + c]);
    double pixels = static_cast<double>(rgb.size() / 3);
    VELV_ASSET_MATCH match = VELV_MatchAssetColour(sum[0] / pixels, sum[1] / pixels, sum[2] / pixels);
    return match.dDistance < 12.0 ? match.pszName : "";
}

// Frame n of a video file, as FFmpeg seeks to it.
std::string FrameRgb(const std::string& file, int n, int fps) {
    double at = n == 0 ? 0.0 : (n - 0.25) / fps;
    char seek[32];
    snprintf(seek, sizeof(seek), "%.6f", at);
    return Output(std::string("ffmpeg -v error -ss ") + seek + " -i " + ShellQuote(file) +
                  " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
}

std::string Decoded(const std::string& file) {
    return Output("ffmpeg -v error -i " + ShellQuote(file) + " -map 0:a:0 -f s16le -acodec pcm_s16le -");
}

// One capture run: its stretch of the show and where it writes.
struct Stretch {
    double from;
    double to;
    int fps;
    // Frame n's first sample, as the capture's clock counts.
    long SampleOf(long n) const { return std::lround(from * kRate) + n * kRate / fps; }
    long Frames() const {
        long samples = std::lround(to * kRate) - std::lround(from * kRate);
        return (samples * fps + kRate - 1) / kRate;
    }
    double TimeOf(long n) const { return SampleOf(n) / static_cast<double>(kRate); }
};

class Capture : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string folder = MakeTempDir();
        std::string mp3 = folder + "/track.mp3";
        CommandOutput(CommandLine(VELVPACK_PROGRAM, {"extract", VELV_ARCHIVE, "from orlesk.mp3", mp3}));
        s_reference = new std::vector<int16_t>(Samples(Output("mpg123 -q -s " + ShellQuote(mp3))));
    }
    static void TearDownTestSuite() {
        delete s_reference;
        s_reference = nullptr;
    }

    void SetUp() override { m_folder = MakeTempDir(); }

    // Runs the program without a display; its exit status.
    int Run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
        ProgramRunner program(VELVANOR_PROGRAM, m_folder);
        for (const std::string& entry : environment) program.AddEnvironment(entry);
        {
            ScopedEnv display("DISPLAY", nullptr);
            ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
            program.Start(arguments);
        }
        int status = program.Wait(300000);
        m_errors = program.StandardError();
        return status;
    }

    int Record(const std::string& file, const Stretch& stretch, const char* size) {
        return Run({"--capture", file, "--fps", std::to_string(stretch.fps), "--size", size, "--from",
                    std::to_string(stretch.from), "--to", std::to_string(stretch.to)});
    }

    // The reference samples of the stretch's frames.
    std::vector<int16_t> Reference(const Stretch& stretch) const {
        size_t first = static_cast<size_t>(stretch.SampleOf(0)) * 2;
        size_t end = static_cast<size_t>(stretch.SampleOf(stretch.Frames())) * 2;
        if (end > s_reference->size()) end = s_reference->size();
        return std::vector<int16_t>(s_reference->begin() + first, s_reference->begin() + end);
    }

    void ExpectPictures(const std::string& file, const Stretch& stretch, const std::vector<int>& frames) {
        for (int n : frames)
            EXPECT_EQ(PictureOf(FrameRgb(file, n, stretch.fps)), PictureAt(stretch.TimeOf(n)))
                << "frame " << n << " at " << stretch.TimeOf(n) << " s";
    }

    std::string m_folder;
    std::string m_errors;
    static std::vector<int16_t>* s_reference;
};

std::vector<int16_t>* Capture::s_reference = nullptr;

// 200 frames a second across the change from "8.jpg" to "1.jpg" at 15.501 s:
// the last three frames before it and the three after show their pictures.
TEST_F(Capture, LosslessFramesFallOnTheirExactTimesAndTheSoundIsTheSoundtracksOwn) {
    const Stretch stretch{15.49, 15.52, 200};
    std::string file = m_folder + "/show.mkv";
    ASSERT_EQ(Record(file, stretch, "160x120"), 0) << m_errors;
    EXPECT_EQ(Probe(file, "v", "codec_name"), "ffv1");
    EXPECT_EQ(Probe(file, "v", "width") + "x" + Probe(file, "v", "height"), "160x120");
    EXPECT_EQ(Probe(file, "v", "r_frame_rate"), "200/1");
    EXPECT_EQ(Probe(file, "v", "nb_read_frames"), std::to_string(stretch.Frames()));
    EXPECT_EQ(Probe(file, "a", "codec_name"), "flac");
    EXPECT_EQ(Probe(file, "a", "sample_rate"), "44100");
    ExpectPictures(file, stretch, {0, 1, 2, 3, 4, 5});
    EXPECT_EQ(PictureAt(stretch.TimeOf(2)), std::string("8.jpg"));
    EXPECT_EQ(PictureAt(stretch.TimeOf(3)), std::string("1.jpg"));
    std::vector<int16_t> sound = Samples(Decoded(file));
    EXPECT_TRUE(sound == Reference(stretch)) << sound.size() << " samples";
    EXPECT_FALSE(FileExists(file + ".part"));
}

// The number of encoders and threads follows the cores the process may
// use; the lossless bytes do not.
TEST_F(Capture, TheSameStretchGivesTheSameLosslessFileOnAnyNumberOfCores) {
    const Stretch stretch{3.3, 3.8, 30};
    ASSERT_EQ(Record(m_folder + "/first.mkv", stretch, "96x64"), 0) << m_errors;
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    // The program started now inherits the one core.
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    int status = Record(m_folder + "/second.mkv", stretch, "96x64");
    ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
    ASSERT_EQ(status, 0) << m_errors;
    std::string first = ReadFile(m_folder + "/first.mkv");
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(first == ReadFile(m_folder + "/second.mkv"));
}

// The offset at which the decoded sound best matches the reference, within
// two AAC frames either way.
long BestLag(const std::vector<int16_t>& sound, const std::vector<int16_t>& reference) {
    const long kSearch = 2048, kWindow = kRate / 4;
    const long middle = static_cast<long>(reference.size() / 4);
    long best = 0;
    double bestError = HUGE_VAL;
    for (long lag = -kSearch; lag <= kSearch; lag++) {
        double error = 0;
        for (long i = middle; i < middle + kWindow; i++) {
            long at = i + lag;
            if (at < 0 || at * 2 + 1 >= static_cast<long>(sound.size())) {
                error = HUGE_VAL;
                break;
            }
            double d = sound[at * 2] - static_cast<double>(reference[i * 2]);
            error += d * d;
        }
        if (error < bestError) {
            bestError = error;
            best = lag;
        }
    }
    return best;
}

TEST_F(Capture, Mp4HoldsH264AndAacAlignedWithTheSoundtrack) {
    const Stretch stretch{14.9, 16.4, 12};
    std::string file = m_folder + "/show.mp4";
    ASSERT_EQ(Record(file, stretch, "160x120"), 0) << m_errors;
    EXPECT_EQ(Probe(file, "v", "codec_name"), "h264");
    EXPECT_EQ(Probe(file, "v", "pix_fmt"), "yuv420p");
    EXPECT_EQ(Probe(file, "v", "r_frame_rate"), "12/1");
    EXPECT_EQ(Probe(file, "v", "nb_read_frames"), std::to_string(stretch.Frames()));
    EXPECT_EQ(Probe(file, "a", "codec_name"), "aac");
    ExpectPictures(file, stretch, {0, 6, 8, 17});
    std::vector<int16_t> sound = Samples(Decoded(file));
    std::vector<int16_t> reference = Reference(stretch);
    ASSERT_GT(sound.size(), reference.size() / 2);
    EXPECT_LE(std::labs(BestLag(sound, reference)), 1024);
}

TEST_F(Capture, NumberedPicturesAndAWaveFileForOtherTools) {
    const Stretch stretch{17.0, 17.5, 8};
    ASSERT_EQ(Record(m_folder + "/frames/%05d.png", stretch, "64x48"), 0) << m_errors;
    for (long n = 0; n < stretch.Frames(); n++) {
        char name[32];
        snprintf(name, sizeof(name), "/frames/%05ld.png", n);
        std::string rgb = Output("convert " + ShellQuote(m_folder + name) + " -depth 8 rgb:-");
        EXPECT_EQ(rgb.size(), 64u * 48u * 3u) << name;
        EXPECT_EQ(PictureOf(rgb), PictureAt(stretch.TimeOf(n))) << name;
    }
    char past[32];
    snprintf(past, sizeof(past), "/frames/%05ld.png", stretch.Frames());
    EXPECT_FALSE(FileExists(m_folder + past));
    std::vector<int16_t> sound = Samples(Decoded(m_folder + "/frames/soundtrack.wav"));
    EXPECT_TRUE(sound == Reference(stretch)) << sound.size() << " samples";
}

// Without --to the capture ends five seconds into the closing logo.
TEST_F(Capture, EndsFiveSecondsIntoTheLogoUnlessToldOtherwise) {
    std::string file = m_folder + "/end.mkv";
    ASSERT_EQ(Run({"-Debug", "--capture", file, "--fps", "2", "--size", "32x24", "--from", "92"}), 0) << m_errors;
    const Stretch stretch{92.0, 98.529, 2};
    EXPECT_EQ(Probe(file, "v", "nb_read_frames"), std::to_string(stretch.Frames()));
    ExpectPictures(file, stretch, {0, static_cast<int>(stretch.Frames() - 1)});
    EXPECT_TRUE(FileExists(m_folder + "/Debug.log"));
}

// A termination request while the frames are being written ends the
// program through its shutdown, with status 1 and nothing left behind: no
// file, no temporary file, no picture.
struct Interruption {
    const char* output;
    const char* growing;  // a file that shows the frames are being written
    std::vector<const char*> absent;
};

TEST_F(Capture, AnInterruptedCaptureLeavesNothing) {
    const Interruption cases[] = {
        {"show.mkv", "show.mkv.part", {"show.mkv", "show.mkv.part"}},
        {"frames/%05d.png", "frames/00020.png", {"frames/00000.png", "frames/00020.png", "frames/soundtrack.wav.part"}},
    };
    for (const Interruption& interruption : cases) {
        ProgramRunner program(VELVANOR_PROGRAM, m_folder);
        {
            ScopedEnv display("DISPLAY", nullptr);
            program.Start(
                {"--capture", interruption.output, "--fps", "30", "--size", "64x48", "--from", "10", "--to", "150"});
        }
        std::string growing = m_folder + "/" + interruption.growing;
        for (int i = 0; i < 600 && program.Running() && ReadFile(growing).size() < 1000; i++) usleep(50000);
        ASSERT_TRUE(program.Running()) << program.StandardError();
        program.Signal(SIGTERM);
        EXPECT_EQ(program.Wait(60000), 1) << interruption.output;
        EXPECT_NE(program.StandardError().find(std::string("velvanor: capture: ended before its end; ") +
                                               interruption.output + " was not written"),
                  std::string::npos)
            << program.StandardError();
        for (const char* name : interruption.absent) EXPECT_FALSE(FileExists(m_folder + "/" + name)) << name;
    }
}

struct Refusal {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
    const char* file;  // what must not exist afterwards, in the test's folder
};

class CaptureRefusal : public Capture, public testing::WithParamInterface<Refusal> {};

// Each error: one clear line, status 1, and no file under the final name or
// a temporary one.
TEST_P(CaptureRefusal, SaysWhyEndsWithStatusOneAndLeavesNoFile) {
    const Refusal& refusal = GetParam();
    std::vector<std::string> arguments = refusal.arguments;
    std::vector<std::string> environment;
    if (std::string(refusal.name) == "WrongPassword") environment.push_back("VELVANOR_PACK_PASSWORD=wrong");
    if (std::string(refusal.name) == "ThroughAFile") WriteFile(m_folder + "/plain", "not a folder");
    EXPECT_EQ(Run(arguments, environment), 1) << m_errors;
    EXPECT_NE(m_errors.find(refusal.message), std::string::npos) << m_errors;
    EXPECT_FALSE(FileExists(m_folder + "/" + refusal.file));
    EXPECT_FALSE(FileExists(m_folder + "/" + refusal.file + ".part"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureRefusal,
    testing::Values(Refusal{"UnknownKind",
                            {"--capture", "show.avi"},
                            "velvanor: --capture show.avi: the file name must end in",
                            "show.avi"},
                    Refusal{"OddSize",
                            {"--capture", "show.mkv", "--size", "161x120"},
                            "velvanor: --size 161x120: the size must be WIDTHxHEIGHT, both even numbers",
                            "show.mkv"},
                    Refusal{"NoRate",
                            {"--capture", "show.mkv", "--fps", "0"},
                            "velvanor: --fps 0: frames per second must be a whole number from 1 to 240",
                            "show.mkv"},
                    Refusal{"EndBeforeStart",
                            {"--capture", "show.mkv", "--from", "20", "--to", "10"},
                            "velvanor: --to must be later than --from",
                            "show.mkv"},
                    Refusal{"NoCapture",
                            {"--fps", "30"},
                            "velvanor: --fps, --size, --from and --to go with --capture FILE",
                            "show.mkv"},
                    Refusal{"MissingFolder",
                            {"--capture", "no/such/folder/show.mp4"},
                            "velvanor: can't write no/such/folder/show.mp4: No such file or directory",
                            "no/such/folder/show.mp4"},
                    Refusal{"ThroughAFile",
                            {"--capture", "plain/show.mkv"},
                            "velvanor: can't write plain/show.mkv: Not a directory",
                            "plain/show.mkv"},
                    Refusal{"PastTheEnd",
                            {"--capture", "show.mkv", "--from", "1000", "--to", "1001"},
                            "velvanor: capture: --from is past the end of the soundtrack",
                            "show.mkv"},
                    Refusal{"WrongPassword",
                            {"--capture", "show.mkv", "--fps", "1", "--size", "32x24"},
                            "velvanor: capture: ended before its end; show.mkv was not written",
                            "show.mkv"}),
    [](const testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

}  // namespace
