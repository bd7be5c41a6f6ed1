// The whole program, as a user runs it, on an 800 x 600 Xvfb screen with
// the sound recorded by SDL's disk driver: the title while loading, the
// pictures on the music, the keys, the log, and the ways it ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRunner.h"
#include "ShowChanges.h"
#include "TestSupport.h"
#include "WindowTest.h"

namespace {

const char kTitle[] = "::Velvanor:: by Kendrava 2002";

int YellowPixels() {
    std::vector<unsigned char> box = ScreenPixels(0, 0, 320, 40);
    int yellow = 0;
    for (size_t i = 0; i + 2 < box.size(); i += 3)
        if (box[i] > 200 && box[i + 1] > 200 && box[i + 2] < 90) yellow++;
    return yellow;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Show : public testing::Test {
protected:
    void SetUp() override {
        m_folder = MakeTempDir();
        m_pProgram.reset(new ProgramRunner(VELVANOR_PROGRAM, m_folder));
    }

    // Where the soundtrack began in the recording (in samples), found by
    // matching its opening with an independent decode of the archive's
    // soundtrack.
    long SoundtrackStart() {
        if (m_nReferenceStart < 0) {
            std::string mp3 = m_folder + "/track.mp3";
            Shell(CommandLine(VELVPACK_PROGRAM, {"extract", VELV_ARCHIVE, "from orlesk.mp3", mp3}));
            const std::string reference = m_folder + "/reference.raw";
            Shell(CommandLine("mpg123", {"-q", "-s", "-n", "200", mp3}) + " > " + ShellQuote(reference));
            m_reference = ReadSamples(reference, 44100 * 2 * 4);
            m_nReferenceStart = static_cast<long>(FirstSound(m_reference));
        }
        std::vector<int16_t> recorded = ReadSamples(m_pProgram->RecordingPath(), 44100 * 2 * 60);
        size_t first = FirstSound(recorded);
        if (first == recorded.size()) return -1;
        return static_cast<long>(first) - m_nReferenceStart;
    }

    // Seconds of the soundtrack played so far, or -1 before it starts.
    double ShowTime() {
        long start = SoundtrackStart();
        if (start < 0) return -1;
        return m_pProgram->RecordedSeconds() - start / (2.0 * 44100.0);
    }

    bool WaitForShowTime(double seconds, int milliseconds = 30000) {
        return WaitFor([&] { return ShowTime() >= seconds; }, milliseconds);
    }

    std::string Log() { return ReadFile(m_folder + "/Debug.log"); }

    // Until the log holds the line a second time.
    bool WaitForLogTwice(const std::string& line, int milliseconds) {
        return WaitFor(
            [&] {
                std::string log = Log();
                return log.find(line) != log.rfind(line);
            },
            milliseconds);
    }

    std::string m_folder;
    std::unique_ptr<ProgramRunner> m_pProgram;
    std::vector<int16_t> m_reference;
    long m_nReferenceStart = -1;
};

}  // namespace

TEST_F(Show, TheTitleWhileLoadingThenThePicturesOnTheMusicAndEscapeEnds) {
    m_pProgram->Start({});
    std::set<std::string> beforeMusic;
    WaitFor(
        [&] {
            beforeMusic.insert(ShownPicture());
            return ShowTime() >= 0 || !m_pProgram->Running();
        },
        30000);
    EXPECT_TRUE(beforeMusic.count("velv.jpg")) << "the title picture never showed while loading";

    // The recording holds the soundtrack as decoded by another decoder.
    ASSERT_TRUE(WaitForShowTime(2.0));
    long start = SoundtrackStart();
    std::vector<int16_t> recorded = ReadSamples(m_pProgram->RecordingPath(), start + 44100 * 2 * 2);
    ASSERT_GT(recorded.size(), static_cast<size_t>(start) + 44100 * 2);
    double difference = 0;
    for (size_t i = 0; i < 44100 * 2; i++) difference += std::abs(recorded[start + i] - m_reference[i]);
    EXPECT_LT(difference / (44100 * 2), 4.0) << "the recording does not match the soundtrack";

    for (double at : {2.6, 4.3, 8.6, 12.0, 16.3}) {
        ASSERT_TRUE(WaitForShowTime(at)) << "the show did not reach " << at << " s";
        double from = ShowTime();
        std::string shown = ShownPicture();
        double to = ShowTime();
        const char* expected = PictureBetween(from, to);
        if (expected) {
            EXPECT_EQ(shown, expected) << "between " << from << " s and " << to << " s";
        }
    }
    EXPECT_FALSE(FileExists(m_folder + "/Debug.log"));
    TypeKey("Escape");
    EXPECT_EQ(m_pProgram->Wait(10000), 0) << m_pProgram->StandardError();
}

TEST_F(Show, DebugModeLogsAndItsKeysWork) {
    m_pProgram->Start({"-debug"});
    ASSERT_TRUE(WaitForShowTime(0.5));
    ASSERT_NE(ShownPicture(), "");

    int before = YellowPixels();
    TypeKey("d");
    EXPECT_TRUE(WaitFor([&] { return YellowPixels() > before + 40; }, 10000)) << "no frame-rate line";

    // Windowed and back: a new rendering context each time, and the pictures stay.
    TypeKey("alt+Return");
    EXPECT_TRUE(WaitFor([&] { return Contains(Log(), "COpenGLDevice::SetWindowed( 800, 600, 16 )"); }, 20000));
    EXPECT_TRUE(WaitFor([&] { return ShownPicture() != ""; }, 20000)) << "the window shows no picture";
    TypeKey("alt+Return");
    EXPECT_TRUE(WaitForLogTwice("COpenGLDevice::SetFullScreen( 800, 600, 32, 16 )", 20000));
    EXPECT_TRUE(WaitFor([&] { return ShownPicture() != ""; }, 20000)) << "full screen again shows no picture";

    TypeKey("r");
    // 320 x 240 is no mode of this screen: the refusal prompt, answered yes,
    // goes on in a window of that size.
    TypeKey("F1");
    EXPECT_TRUE(WaitFor([&] { return Contains(Log(), "COpenGLDevice::SetWindowed( 320, 240, 16 )"); }, 20000));
    EXPECT_TRUE(Contains(m_pProgram->StandardError(), "The Requested Fullscreen Mode Is Not Supported By"));
    // The X server may still be taking the new size in when the log says so.
    ScreenBox window;
    EXPECT_TRUE(WaitFor(
        [&] {
            window = GeometryOf(XWindowOf(kTitle));
            return window.width == 320 && window.height == 240;
        },
        5000))
        << window.width << " x " << window.height;
    EXPECT_TRUE(m_pProgram->Running());

    TypeKey("Escape");
    EXPECT_EQ(m_pProgram->Wait(10000), 0) << m_pProgram->StandardError();
    std::vector<std::string> lines = ReadLines(m_folder + "/Debug.log");
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0].rfind("Log file created at ", 0), 0u);
    EXPECT_EQ(lines[1], "SDK_VERSION v0.01 (c) the Velvanor developers");
    std::string log = Log();
    for (const char* line :
         {"]: SYSFILE_OpenPackFile( ", "]: SYS_FILEPACK::Open( velv.jpg )", "]: SYS_FILEPACK::Open( from orlesk.mp3 )",
          "]: Allocating ", "]: COpenGLDevice::SetFullScreen( 800, 600, 32, 16 )",
          "]: Texture rescale(1.jpg) -> old(800 x 600), new(1024 x 1024)",
          "]: WINMESSAGE: WM_ACTIVATEAPP = activating"})
        EXPECT_TRUE(Contains(log, line)) << line;
    EXPECT_EQ(lines.back().substr(9), "]: Quiting");
    EXPECT_FALSE(Contains(log, "qubitfen")) << "the pack password reached the log";
}

// Alt+Enter and back with the archive moved away meanwhile: every picture
// comes back from memory, exactly as it was.
TEST_F(Show, ModeChangesNeedNoArchiveAndKeepEveryPixel) {
    Shell(CommandLine("cp", {VELV_ARCHIVE, m_folder + "/velv.rar"}));
    m_pProgram->Start({"-Debug"});
    // The closing logo stays from 93.529 s to the soundtrack's end (this
    // test's own reading of the time table and the default soundtrack's
    // 157 s): a minute in which two mode changes can take what they take,
    // however slow the machine.
    const double kLogoFrom = 93.529, kSoundtrackEnd = 157.0;
    ASSERT_TRUE(WaitForShowTime(kLogoFrom + 0.5, 150000));
    ASSERT_EQ(ShownPicture(), "kdv.jpg");
    std::vector<unsigned char> before = ScreenPixels(0, 0, 800, 600);
    Shell(CommandLine("mv", {m_folder + "/velv.rar", m_folder + "/moved.rar"}));
    TypeKey("alt+Return");
    ASSERT_TRUE(WaitFor([&] { return Contains(Log(), "COpenGLDevice::SetWindowed( 800, 600, 16 )"); }, 45000));
    TypeKey("alt+Return");
    ASSERT_TRUE(WaitForLogTwice("COpenGLDevice::SetFullScreen( 800, 600, 32, 16 )", 45000));
    // The first frames of the new context replace what the window showed,
    // once its textures are back (a while on slow cores under the
    // sanitizers; the logo's minute allows it).
    EXPECT_TRUE(WaitFor([&] { return ScreenPixels(0, 0, 800, 600) == before; }, 45000))
        << "the picture changed after the mode changes (show time " << ShowTime() << " s)";
    ASSERT_LT(ShowTime(), kSoundtrackEnd) << "the soundtrack ended before the comparison";
    EXPECT_TRUE(m_pProgram->Running());
    TypeKey("Escape");
    EXPECT_EQ(m_pProgram->Wait(10000), 0) << m_pProgram->StandardError();
    EXPECT_FALSE(Contains(Log(), "Can't unrar"));
}

TEST_F(Show, DebugKeysNeedDebugModeFromTheFirstArgument) {
    m_pProgram->Start({"other", "-Debug"});
    ASSERT_TRUE(WaitForShowTime(0.5));
    int before = YellowPixels();
    TypeKey("d");
    TypeKey("F1");
    TypeKey("alt+Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_LE(YellowPixels(), before + 10);
    EXPECT_NE(ShownPicture(), "");
    EXPECT_FALSE(Contains(m_pProgram->StandardError(), "Fullscreen Mode"));
    TypeKey("Escape");
    EXPECT_EQ(m_pProgram->Wait(10000), 0);
    EXPECT_FALSE(FileExists(m_folder + "/Debug.log"));
}

TEST_F(Show, TheCloseRequestEndsTheProgram) {
    m_pProgram->Start({});
    ASSERT_TRUE(WaitForShowTime(0.2));
    SendCloseRequest(XWindowOf(kTitle));
    EXPECT_EQ(m_pProgram->Wait(10000), 0) << m_pProgram->StandardError();
}

// Without a window manager Alt+F4 reaches the program, which closes.
TEST_F(Show, AltF4EndsTheProgramAsTheCloseBoxDoes) {
    m_pProgram->Start({});
    ASSERT_TRUE(WaitForShowTime(0.2));
    TypeKey("alt+F4");
    EXPECT_EQ(m_pProgram->Wait(10000), 0) << m_pProgram->StandardError();
}

// The window is active from the moment it shows, so the keyboard takes
// keys while the pictures load; they are handled once the loop runs.
TEST_F(Show, EscapeTypedWhileLoadingEndsTheProgramOnceLoaded) {
    m_pProgram->Start({"-Debug"});
    ASSERT_TRUE(WaitFor([&] { return ShownPicture() == "velv.jpg" || !m_pProgram->Running(); }, 30000));
    TypeKey("Escape");
    ASSERT_FALSE(Contains(Log(), "SYS_FILEPACK::Open( 32.jpg )")) << "the pictures were loaded before the key";
    EXPECT_EQ(m_pProgram->Wait(30000), 0) << m_pProgram->StandardError();
    EXPECT_TRUE(Contains(Log(), "SYS_FILEPACK::Open( 32.jpg )"));
}

// F2 and F3 set their own modes, and Enter without Alt leaves the window
// as it is.
TEST_F(Show, DebugModeKeysF2F3AndEnterWithoutAlt) {
    m_pProgram->Start({"-Debug"});
    ASSERT_TRUE(WaitForShowTime(0.5));
    TypeKey("Return");
    TypeKey("F3");
    ASSERT_TRUE(WaitFor([&] { return Contains(Log(), "COpenGLDevice::SetFullScreen( 800, 600, 16, 16 )"); }, 20000));
    EXPECT_FALSE(Contains(Log(), "COpenGLDevice::SetWindowed(")) << "Enter alone left full screen";
    // 640 x 480 is no mode of this screen: refused, and a window of that size.
    TypeKey("F2");
    EXPECT_TRUE(WaitFor([&] { return Contains(Log(), "COpenGLDevice::SetWindowed( 640, 480, 16 )"); }, 20000));
    EXPECT_TRUE(Contains(Log(), "COpenGLDevice::SetFullScreen( 640, 480, 32, 16 )"));
    TypeKey("Escape");
    EXPECT_EQ(m_pProgram->Wait(10000), 0) << m_pProgram->StandardError();
}

TEST_F(Show, TheInstalledProgramFindsItsArchiveInItsDataFolder) {
    std::string prefix = MakeTempDir();
    Shell(CommandLine("cmake", {"--install", VELV_BINARY_DIR, "--prefix", prefix}) + " > /dev/null");
    ASSERT_TRUE(FileExists(prefix + "/share/velvanor/velv.rar"));
    ProgramRunner installed(prefix + "/bin/velvanor", m_folder);
    installed.Start({"-Debug"});
    ASSERT_TRUE(WaitFor([&] { return Contains(Log(), "SYS_FILEPACK::Open( from orlesk.mp3 )"); }, 30000))
        << installed.StandardError();
    EXPECT_TRUE(Contains(Log(), "SYSFILE_OpenPackFile( " + prefix + "/bin/../share/velvanor/velv.rar )"));
    ASSERT_TRUE(WaitFor([&] { return ShownPicture() == "2.jpg"; }, 30000));
    TypeKey("Escape");
    EXPECT_EQ(installed.Wait(10000), 0) << installed.StandardError();
}

namespace {

struct NoDisplay {
    const char* name;
    const char* display;  // null: not set
    const char* message;
};

class ShowWithoutDisplay : public testing::TestWithParam<NoDisplay> {};

}  // namespace

// The off-screen video that SDL falls back to shows nothing to anyone: the
// program says so and ends, without a prompt and without loading.
TEST_P(ShowWithoutDisplay, EndsWithOneClearMessageAndStatusOne) {
    std::string folder = MakeTempDir();
    ProgramRunner program(VELVANOR_PROGRAM, folder);
    {
        ScopedEnv display("DISPLAY", GetParam().display);
        ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        program.Start({"-Debug"});
    }
    EXPECT_EQ(program.Wait(30000), 1) << program.StandardError();
    std::string errors = program.StandardError();
    EXPECT_TRUE(Contains(errors, std::string("Error occured!: ") + GetParam().message)) << errors;
    EXPECT_FALSE(Contains(errors, "Fullscreen Mode")) << errors;
    EXPECT_FALSE(Contains(ReadFile(folder + "/Debug.log"), "velv.jpg"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ShowWithoutDisplay,
                         testing::Values(NoDisplay{"Unset", nullptr, "Can't open a display: DISPLAY is not set"},
                                         NoDisplay{"NoServer", ":4242",
                                                   "Can't open a display: nothing answers at DISPLAY=:4242"}),
                         [](const testing::TestParamInfo<NoDisplay>& test) { return std::string(test.param.name); });

namespace {

struct Failure {
    const char* name;
    const char* message;
};

class ShowFailure : public testing::TestWithParam<Failure> {};

// Prepares the case in folder; the program to run.
std::string Prepare(const std::string& name, const std::string& folder, ProgramRunner** runner) {
    std::string archive = VELV_ARCHIVE;
    std::string program = VELVANOR_PROGRAM;
    if (name == "MissingArchive") {
        // A copy of the program with no archive beside it.
        Shell(CommandLine("cp", {program, folder + "/velvanor"}));
        program = folder + "/velvanor";
    } else if (name == "DamagedArchive") {
        std::string bytes = ReadFile(archive);
        WriteFile(folder + "/velv.rar", bytes.substr(0, bytes.size() / 3));
    } else if (name == "MissingMember") {
        std::vector<std::string> arguments{
            "create", "-m0", "-P", "-C", VELV_ASSET_DIR, folder + "/velv.rar", "velv.jpg", "from orlesk.mp3"};
        for (int n = 1; n <= 32; n++) arguments.push_back(std::to_string(n) + ".jpg");
        Shell(CommandLine(VELVPACK_PROGRAM, arguments));
    }
    *runner = new ProgramRunner(program, folder);
    if (name == "WrongPassword") (*runner)->AddEnvironment("VELVANOR_PACK_PASSWORD=not the password");
    return program;
}

}  // namespace

TEST_P(ShowFailure, EndsWithOneClearMessageAndStatusOne) {
    std::string folder = MakeTempDir();
    ProgramRunner* runner = nullptr;
    Prepare(GetParam().name, folder, &runner);
    std::unique_ptr<ProgramRunner> program(runner);
    program->Start({});
    EXPECT_EQ(program->Wait(30000), 1) << program->StandardError();
    std::string errors = program->StandardError();
    EXPECT_TRUE(Contains(errors, std::string("Error occured!: ") + GetParam().message)) << errors;
    EXPECT_EQ(Shell("xdpyinfo | grep dimensions | tr -s ' ' | cut -d' ' -f3"), "800x600\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShowFailure,
    testing::Values(Failure{"MissingArchive",
                            "SYSFILE_OpenPackFile::pPackFile->Open(velv.rar): Can't open file -> velv.rar"},
                    // Cut after the title picture: the soundtrack, loaded next, fails.
                    Failure{"DamagedArchive", "SYS_FILEPACK::Open(from orlesk.mp3) -> Can't unrar data from pak!"},
                    Failure{"WrongPassword", "SYS_FILEPACK::Open(velv.jpg) -> Can't unrar data from pak!"},
                    Failure{"MissingMember", "SYS_FILEPACK::Open(kdv.jpg) -> Can't unrar data from pak!"}),
    [](const testing::TestParamInfo<Failure>& test) { return std::string(test.param.name); });

// A picture that is missing from the archive ends the show in its own turn,
// although the pictures are read ahead: the pictures before it are loaded
// and logged in full, it is opened once, and the one after it never shows
// in the log.
TEST(ShowFailureInTurn, AMissingPictureEndsTheLoadingWhereItsTurnComes) {
    std::string folder = MakeTempDir();
    std::vector<std::string> arguments{
        "create", "-m0", "-P", "-C", VELV_ASSET_DIR, folder + "/velv.rar", "velv.jpg", "from orlesk.mp3", "kdv.jpg"};
    for (int n = 1; n <= 32; n++)
        if (n != 5) arguments.push_back(std::to_string(n) + ".jpg");
    Shell(CommandLine(VELVPACK_PROGRAM, arguments));
    ProgramRunner program(VELVANOR_PROGRAM, folder);
    program.Start({"-Debug"});
    EXPECT_EQ(program.Wait(30000), 1) << program.StandardError();
    EXPECT_TRUE(
        Contains(program.StandardError(), "Error occured!: SYS_FILEPACK::Open(5.jpg) -> Can't unrar data from pak!"));
    std::vector<std::string> texts;
    for (const std::string& line : ReadLines(folder + "/Debug.log"))
        if (line.size() > 12 && line[0] == '[') texts.push_back(line.substr(12));
    auto at = [&](const std::string& text) { return std::find(texts.begin(), texts.end(), text) - texts.begin(); };
    const auto opened = at("SYS_FILEPACK::Open( 5.jpg )");
    ASSERT_LT(opened, static_cast<long>(texts.size()));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "SYS_FILEPACK::Open( 5.jpg )"), 1);
    EXPECT_LT(at("Add TexNode(4.jpg)"), opened);
    EXPECT_EQ(texts[opened + 1], "Error occured! : SYS_FILEPACK::Open(5.jpg) -> Can't unrar data from pak!");
    EXPECT_EQ(at("SYS_FILEPACK::Open( 6.jpg )"), static_cast<long>(texts.size()));
}
