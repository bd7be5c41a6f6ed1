// The Windows build's program under Wine, on an 800 x 600 Xvfb screen with
// no window manager, as a Windows user would run it from its zip (the
// program and velv.rar in one folder): the pictures of the time table,
// Escape, the log against the Linux program's, the sound, and the errors.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "ProgramRunner.h"
#include "ShowChanges.h"
#include "TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kExe[] = "velvanor.exe";

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// What of a recording, from stereo frame start on, differs from the first
// `frames` stereo frames of the decode. A sound device fed late plays
// silence (Wine's mixer writes it rather than let the device run dry, as a
// busy machine makes it do): whole frames of silence in the recording where
// the decode goes on are passed over, and counted in *inserted; everything
// else must be the decode's samples in order.
size_t DifferingFrames(const std::vector<int16_t>& recorded, size_t start, const std::vector<int16_t>& decoded,
                       size_t frames, size_t* inserted) {
    size_t r = start * 2, d = 0, differing = 0;
    *inserted = 0;
    for (; d < frames * 2 && r + 1 < recorded.size(); r += 2) {
        if (recorded[r] == decoded[d] && recorded[r + 1] == decoded[d + 1]) {
            d += 2;
        } else if (recorded[r] == 0 && recorded[r + 1] == 0) {
            ++*inserted;
        } else {
            ++differing;
            d += 2;
        }
    }
    return differing + (frames * 2 - d) / 2;
}

// A folder laid out as the zip is: the program and its archive.
std::string ZipFolder() {
    std::string folder = MakeTempDir();
    Shell(CommandLine("cp", {VELVANOR_EXE, VELV_ARCHIVE, folder}));
    return folder;
}

// The Windows program run under Wine in folder, in the Windows build's prefix.
std::unique_ptr<ProgramRunner> Wine(const std::string& folder) {
    std::unique_ptr<ProgramRunner> program(new ProgramRunner(VELV_RUN_WINDOWS, folder));
    program->AddEnvironment("VELV_WINEPREFIX=" VELV_WINEPREFIX);
    return program;
}

// A key (as xdotool names it) to the show's window: with no window manager
// Wine's window never gets the X focus, but it takes keys sent to it.
void KeyTo(const std::string& key) {
    Shell("xdotool search --name '::Velvanor::' key --window %1 --delay 60 " + ShellQuote(key));
}

void EscapeTo() { KeyTo("Escape"); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The log without what differs between the platforms by nature: the time
// stamps and line ends, addresses, the WGL extensions, the sound device's
// name, and the deactivation Wine reports as its window closes.
std::vector<std::string> MaskedLog(const std::string& path) {
    std::vector<std::string> lines;
    for (std::string line : ReadLines(path)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 12 && line[0] == '[' && line.compare(9, 3, "]: ") == 0) line.erase(0, 12);
        if (line.rfind("Log file created", 0) == 0 || line.rfind("WGL_", 0) == 0) continue;
        if (line.rfind("Sound Device: ", 0) == 0) line = "Sound Device: *";
        for (size_t at = line.find("0x"); at != std::string::npos; at = line.find("0x", at + 3)) {
            size_t end = at + 2;
            while (end < line.size() && isxdigit(static_cast<unsigned char>(line[end]))) end++;
            line.replace(at, end - at, "0x?");
        }
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back() == "WINMESSAGE: WM_ACTIVATEAPP = deactivating") lines.pop_back();
    return lines;
}

// Runs a program until it shows a picture of the show, then Escape; its status.
int RunIntoTheShow(ProgramRunner& program, const std::vector<std::string>& arguments) {
    program.Start(arguments);
    EXPECT_TRUE(WaitFor(
        [&] {
            std::string shown = ShownPicture();
            return (shown != "" && shown != "velv.jpg") || !program.Running();
        },
        90000));
    EscapeTo();
    return program.Wait(30000);
}

}  // namespace

// The show time is read off the screen: the change to 3.jpg (at 1.775 s)
// is seen between the start of the screenshot before it and the end of the
// one that shows it; every later screenshot then spans a known stretch of
// show time, and is judged where no change falls in it.
TEST(WineShow, ShowsTheTimeTablesPicturesAndEscapeEndsWithStatusZero) {
    std::string folder = ZipFolder();
    std::unique_ptr<ProgramRunner> wine = Wine(folder);
    ProgramRunner& program = *wine;
    program.Start({kExe});
    Clock::time_point before = Clock::now(), seen;
    ASSERT_TRUE(WaitFor(
        [&] {
            Clock::time_point start = Clock::now();
            if (ShownPicture() == "3.jpg" || !program.Running()) {
                seen = Clock::now();
                return true;
            }
            before = start;
            return false;
        },
        90000));
    ASSERT_TRUE(program.Running()) << program.StandardError();
    const double change = 1.775;
    int judged = 0;
    for (double middle : {4.36, 6.06, 8.63, 12.06, 14.64, 16.36, 18.07, 19.78, 22.13, 24.76, 27.1, 30.5}) {
        ASSERT_TRUE(WaitFor([&] { return change + Seconds(Clock::now() - seen) >= middle; }, 60000));
        Clock::time_point from = Clock::now();
        std::string shown = ShownPicture();
        Clock::time_point to = Clock::now();
        const char* expected = PictureBetween(change + Seconds(from - seen), change + Seconds(to - before));
        if (!expected) continue;
        EXPECT_EQ(shown, expected) << "at about " << middle << " s of the show";
        judged++;
    }
    EXPECT_GE(judged, 8) << "too few screenshots fell clear of a change";
    EscapeTo();
    EXPECT_EQ(program.Wait(30000), 0) << program.StandardError();
}

TEST(WineShow, DebugLogIsTheLinuxProgramsLineForLine) {
    std::string windows = ZipFolder(), linux = MakeTempDir();
    Shell(CommandLine("cp", {VELV_ARCHIVE, linux}));
    // Both play on a sound device that records (no silent output's notice).
    std::unique_ptr<ProgramRunner> wine = Wine(windows);
    wine->AddEnvironment("VELV_WINE_SOUND_FILE=" + wine->RecordingPath());
    ProgramRunner native(VELVANOR_PROGRAM, linux);
    ASSERT_EQ(RunIntoTheShow(*wine, {kExe, "-Debug"}), 0) << wine->StandardError();
    ASSERT_EQ(RunIntoTheShow(native, {"-Debug"}), 0) << native.StandardError();
    std::vector<std::string> expected = MaskedLog(linux + "/Debug.log"), got = MaskedLog(windows + "/Debug.log");
    ASSERT_GT(expected.size(), 100u);
    size_t line = 0;
    while (line < got.size() && line < expected.size() && got[line] == expected[line]) line++;
    EXPECT_EQ(line, expected.size()) << "Linux: " << (line < expected.size() ? expected[line] : "(end)")
                                     << "\nWine:  " << (line < got.size() ? got[line] : "(end)");
    EXPECT_EQ(got.size(), expected.size());
}

// The sound Wine plays, recorded by ALSA's file plugin, is the soundtrack as
// mpg123 decodes it, sample for sample.
TEST(WineShow, PlaysTheSoundtrackAsDecoded) {
    std::string folder = ZipFolder();
    std::unique_ptr<ProgramRunner> wine = Wine(folder);
    ProgramRunner& program = *wine;
    program.AddEnvironment("VELV_WINE_SOUND_FILE=" + program.RecordingPath());
    program.Start({kExe});
    const std::string mp3 = folder + "/track.mp3", reference = folder + "/reference.raw";
    Shell(CommandLine(VELVPACK_PROGRAM, {"extract", VELV_ARCHIVE, "from orlesk.mp3", mp3}));
    Shell(CommandLine("mpg123", {"-q", "-s", "-n", "400", mp3}) + " > " + ShellQuote(reference));
    std::vector<int16_t> decoded = ReadSamples(reference, 44100 * 2 * 8);
    ASSERT_TRUE(WaitFor([&] { return program.RecordedSeconds() >= 12.0 || !program.Running(); }, 90000));
    std::vector<int16_t> recorded = ReadSamples(program.RecordingPath(), 44100 * 2 * 12);
    EscapeTo();
    EXPECT_EQ(program.Wait(30000), 0) << program.StandardError();
    size_t start = FirstSound(recorded), offset = FirstSound(decoded);
    ASSERT_LT(start, recorded.size()) << "the recording holds no sound";
    ASSERT_GE(start, offset);
    start -= offset;
    // Five seconds, of which at most one may be silence the device played
    // while the program was late.
    const size_t frames = 44100 * 5;
    ASSERT_GE(decoded.size(), frames * 2);
    size_t inserted = 0;
    EXPECT_EQ(DifferingFrames(recorded, start / 2, decoded, frames, &inserted), 0u)
        << "of " << frames << " stereo frames (" << inserted << " frames of silence passed over)";
    EXPECT_LE(inserted, 44100u);
}

// The debug keys through DirectInput: the frame-rate line, the switches to
// a window and back (new rendering contexts, the pictures kept) and a mode
// the screen has not, which the refusal prompt turns into a window.
TEST(WineShow, DebugKeysAndModeChangesWorkAsOnLinux) {
    std::string folder = ZipFolder();
    std::unique_ptr<ProgramRunner> wine = Wine(folder);
    ProgramRunner& program = *wine;
    program.Start({kExe, "-Debug"});
    const std::string log = folder + "/Debug.log";
    ASSERT_TRUE(WaitFor([&] { return Contains(ShownPicture(), ".jpg") && ShownPicture() != "velv.jpg"; }, 90000));
    auto yellow = [] {
        std::vector<unsigned char> box = ScreenPixels(0, 0, 320, 40);
        int count = 0;
        for (size_t i = 0; i + 2 < box.size(); i += 3) count += box[i] > 200 && box[i + 1] > 200 && box[i + 2] < 90;
        return count;
    };
    const int before = yellow();
    KeyTo("d");
    EXPECT_TRUE(WaitFor([&] { return yellow() > before + 40; }, 20000)) << "no frame-rate line";
    KeyTo("alt+Return");
    EXPECT_TRUE(WaitFor([&] { return Contains(ReadFile(log), "COpenGLDevice::SetWindowed( 800, 600, 16 )"); }, 20000));
    EXPECT_TRUE(WaitFor([&] { return ShownPicture() != ""; }, 20000)) << "the window shows no picture";
    KeyTo("alt+Return");
    const std::string fullScreen = "COpenGLDevice::SetFullScreen( 800, 600, 32, 16 )";
    EXPECT_TRUE(WaitFor(
        [&] {
            std::string text = ReadFile(log);
            return text.find(fullScreen) != text.rfind(fullScreen);
        },
        20000));
    EXPECT_TRUE(WaitFor([&] { return ShownPicture() != ""; }, 20000)) << "full screen again shows no picture";
    KeyTo("F1");
    EXPECT_TRUE(WaitFor([&] { return Contains(ReadFile(log), "COpenGLDevice::SetWindowed( 320, 240, 16 )"); }, 20000));
    EXPECT_TRUE(Contains(program.StandardError(), "The Requested Fullscreen Mode Is Not Supported By"));
    EXPECT_TRUE(program.Running());
    EscapeTo();
    EXPECT_EQ(program.Wait(30000), 0) << program.StandardError();
}

namespace {

struct WineFailure {
    const char* name;
    const char* message;
};

class WineFailures : public testing::TestWithParam<WineFailure> {};

}  // namespace

// The texts of the Linux program, from the real error box's seam, and status 1.
TEST_P(WineFailures, EndWithTheLinuxTextAndStatusOne) {
    std::string folder = ZipFolder();
    std::unique_ptr<ProgramRunner> wine = Wine(folder);
    ProgramRunner& program = *wine;
    if (std::string(GetParam().name) == "MissingPicture") {
        Shell(CommandLine("rm", {folder + "/velv.rar"}));
        std::vector<std::string> arguments{
            "create",          "-m0",    "-P", "-C", VELV_ASSET_DIR, folder + "/velv.rar", "velv.jpg",
            "from orlesk.mp3", "kdv.jpg"};
        for (int n = 1; n <= 32; n++)
            if (n != 5) arguments.push_back(std::to_string(n) + ".jpg");
        Shell(CommandLine(VELVPACK_PROGRAM, arguments));
    } else {
        program.AddEnvironment("VELVANOR_PACK_PASSWORD=not the password");
    }
    program.Start({kExe});
    EXPECT_EQ(program.Wait(90000), 1) << program.StandardError();
    EXPECT_NE(program.StandardError().find(std::string("Error occured!: ") + GetParam().message), std::string::npos)
        << program.StandardError();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WineFailures,
    testing::Values(WineFailure{"MissingPicture", "SYS_FILEPACK::Open(5.jpg) -> Can't unrar data from pak!"},
                    WineFailure{"WrongPassword", "SYS_FILEPACK::Open(velv.jpg) -> Can't unrar data from pak!"}),
    [](const testing::TestParamInfo<WineFailure>& test) { return std::string(test.param.name); });
