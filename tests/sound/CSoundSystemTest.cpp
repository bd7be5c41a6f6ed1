// The sound system: the library checks and the device list, its fatal
// texts, loading through the file layer, playback and activation.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "SoundFixtures.h"
#include "TestSupport.h"
#include "files/Sys_File.h"
#include "platform/bass/bass_platform.h"
#include "sound/CSoundSystem.h"
#include "system/System.h"

namespace {

// Runs CSoundSystem on the portable BASS layer, with the SDL driver picked through the
// environment: "disk" records what is played, while kNoAudioDriver leaves only the silent output.
// The playback cases go through Create, LoadMP3 and PlayMP3 in that order, then compare the
// object's public fields with what BASS, the log or the recording shows. Cases that expect a fatal
// error run inside FatalText, which returns its text. The BASS settings, the selected disk and the
// log are shared by the whole process, so the fixture puts them back after each test.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

class CSoundSystemTest : public testing::Test {
protected:
    // The MP3 is encoded once for the suite and kept both as a path, for host reads and mpg123,
    // and as bytes, for memory images.
    static void SetUpTestSuite() {
        EnsureEngine();
        s_dir = MakeTempDir();
        s_mp3Path = MakeMp3(s_dir, "soundtrack.mp3", SweepSignal());
        s_mp3 = ReadFile(s_mp3Path);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_dir); }
    void SetUp() override {
        // A log named after the running test keeps LogLines from seeing lines of another test.
        m_log = s_dir + "/" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
        SYS_CreateLog(m_log.c_str());
    }
    // The injected failure and version outlive a test, and left in place they would make the next
    // constructor or Create fatal. BASS_Free with nothing initialized only sets an error code, so
    // it can run after every test.
    void TearDown() override {
        SYS_CloseLog();
        PLAT_BassFailInit(0);
        PLAT_BassSetVersion(BASS_VERSION);
        SYSFILE_ChangeDisk(SYSFILE_DISK_HOST, nullptr);
        BASS_Free();
    }
    std::vector<std::string> LogLines() const { return ReadLines(m_log); }

    static std::string s_dir;
    static std::string s_mp3Path;
    static std::string s_mp3;
    std::string m_log;
};
std::string CSoundSystemTest::s_dir;
std::string CSoundSystemTest::s_mp3Path;
std::string CSoundSystemTest::s_mp3;

TEST_F(CSoundSystemTest, RefusesAnotherLibraryVersion) {
    // The version is checked in the constructor, so the fatal text comes without any call to
    // Create.
    PLAT_BassSetVersion(0x00010000);
    EXPECT_EQ(FatalText([] { CSoundSystem sound; }), "CSoundSystem::Wrong BASS.DLL Version!");
}

TEST_F(CSoundSystemTest, ListsAndLogsTheOutputDevices) {
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        CSoundSystem sound;
        const char* description;
        ASSERT_TRUE(BASS_GetDeviceDescription(0, &description));
        ASSERT_EQ(sound.m_nDevices, 1);
        EXPECT_STREQ(sound.m_ppDeviceNames[0], description);
        EXPECT_TRUE(Contains(LogLines(), std::string("]: Sound Device: ") + description));
    }
    // The log starts anew on the same path; the device line from the first half would otherwise
    // fail the last check.
    SYS_CreateLog(m_log.c_str());
    ScopedEnv driver("SDL_AUDIODRIVER", kNoAudioDriver);
    CSoundSystem sound;
    EXPECT_EQ(sound.m_nDevices, 0);
    EXPECT_EQ(sound.m_ppDeviceNames, nullptr);
    EXPECT_FALSE(Contains(LogLines(), "Sound Device"));
}

// A failing library call ends the program with the library's code as text.
TEST_F(CSoundSystemTest, FailedInitNamesTheLibraryError) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {3, "Can't find a free/valid driver"},
        {14, "Already initialized"},
        {28, "Unknown mystery error"},
        {-1, "Unknown mystery error"},
    };
    // The injected code passes from BASS_Init through Create into the fatal text. 28 falls in a
    // gap between known codes and -1 below them, so both get the fallback text.
    for (const auto& c : cases) {
        PLAT_BassFailInit(c.code);
        std::string fatal = FatalText([] {
            CSoundSystem sound;
            sound.Create(nullptr, 0, -1, 44100);
        });
        EXPECT_EQ(fatal, std::string("CSoundSystem::Create()::BASS_Init() -> BASS_ERROR: ") + c.text);
    }
}

TEST_F(CSoundSystemTest, ErrorTexts) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {1, "Memory error"},
        {6, "Unsupported format"},
        {27, "The stream is not a file stream (WAV/MP3)"},
        {29, "No hardware voices available"},
        {30, "Synchronizers have been disabled"},
        {0, "Unknown mystery error"},
        {28, "Unknown mystery error"},
        {31, "Unknown mystery error"},
        {-1, "Unknown mystery error"},
    };
    // 0, 28, 31 and -1 probe success, the gap between 27 and 29, the first code past the last
    // known one, and a negative value.
    for (const auto& c : cases) EXPECT_STREQ(CSoundSystem::ErrorText(c.code), c.text) << c.code;
}

// Without a library failure there is nothing to report; without a stream or
// a music there is nothing to play.
TEST_F(CSoundSystemTest, ReportsAndPlaysNothingWithoutCause) {
    ScopedEnv driver("SDL_AUDIODRIVER", kNoAudioDriver);
    Outcome outcome = RunEngine([] {
        CSoundSystem sound;
        sound.Create(nullptr, 0, -1, 44100);
        // Create has succeeded, so the library's last code is BASS_OK and the call must return
        // without ending the program.
        CSoundSystem::ReportError("CSoundSystem::Test()");
        // No LoadMP3 has run, so the stream handle is still 0.
        sound.PlayMP3(0, 1);
        sound.PlayMod(1, 2, 1, -1);
        EXPECT_EQ(sound.m_hStream, 0u);
        EXPECT_EQ(sound.m_hMusic, 0u);
    });
    EXPECT_FALSE(outcome.exited) << outcome.stderrText;
    EXPECT_EQ(outcome.ErrorText(), "");
}

TEST_F(CSoundSystemTest, SilentOutputIsLoggedAndSaid) {
    ScopedEnv driver("SDL_AUDIODRIVER", kNoAudioDriver);
    CSoundSystem sound;
    testing::internal::CaptureStderr();
    sound.Create(nullptr, 0, -1, 44100);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sound.m_bInitialized, 1);
    // The size has to be set before BASS_GetInfo is called, as the library rejects a structure of
    // the wrong size.
    EXPECT_EQ(sound.m_Info.size, 44u);
    EXPECT_EQ(sound.m_Info.flags & BASS_INFO_SILENT, BASS_INFO_SILENT);
    EXPECT_TRUE(Contains(LogLines(), "playing on a silent output"));
    EXPECT_NE(said.find("playing on a silent output at real-time pace\n"), std::string::npos) << said;
}

// The soundtrack from a host file and from a memory image, played to its
// end on the disk driver: the recording is mpg123's decode of it.
TEST_F(CSoundSystemTest, PlaysTheSoundtrackReadThroughTheFileLayer) {
    Pcm reference = DecodeWithMpg123(s_mp3Path);
    SYSFILE_AddMemImage("soundtrack.mp3", s_mp3.data(), static_cast<uint32_t>(s_mp3.size()));
    const struct {
        int disk;
        std::string name;
    } sources[] = {{SYSFILE_DISK_HOST, s_mp3Path}, {SYSFILE_DISK_MEMORY, "soundtrack.mp3"}};
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        std::string recording = s_dir + "/soundtrack" + std::to_string(source.disk) + ".raw";
        ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        ScopedEnv file("SDL_DISKAUDIOFILE", recording.c_str());
        SYSFILE_ChangeDisk(source.disk, nullptr);
        {
            // The inner scope destroys the sound system, which closes the output, before the
            // recording is read.
            CSoundSystem sound;
            sound.Create(nullptr, 0, -1, 44100);
            uint32_t length = sound.LoadMP3(source.name.c_str(), BASS_SAMPLE_8BITS);
            // Lengths count bytes and Pcm counts 16-bit samples, hence the doubling: one second of
            // stereo is 88200 samples, or 176400 bytes.
            EXPECT_EQ(length, reference.size() * 2);
            EXPECT_EQ(sound.m_dwStreamLength, length);
            EXPECT_EQ(BASS_ChannelGetPosition(sound.m_hStream), 0u);
            sound.PlayMP3(0, 1);
            ASSERT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(sound.m_hStream) == length; }));
        }
        Pcm recorded = ReadPcm(recording);
        // The output records silence before PlayMP3 starts the stream, so the comparison first
        // finds where the sound begins. A difference of 1 allows for rounding between the two
        // decoders.
        size_t start = FindStart(recorded, 0, reference, 0);
        EXPECT_LE(MaxDifference(recorded, start, reference, 0, reference.size() / 2), 1);
    }
    SYSFILE_RemoveMemImage("soundtrack.mp3");
}

// A soundtrack is judged by its start: without MPEG audio that decodes
// there it is refused; damage in the middle loads, at the length the layer
// scans.
TEST_F(CSoundSystemTest, SoundtrackWithoutAGoodStartIsUnsupportedFormat) {
    ScopedEnv driver("SDL_AUDIODRIVER", kNoAudioDriver);
    // Plain text, a file cut off inside its first frame, and bytes of 0xFF, which look like an
    // MPEG sync pattern but never form a valid header.
    const std::string cases[] = {std::string(5000, 'x'), s_mp3.substr(0, 300), std::string(s_mp3.size(), '\xFF')};
    SYSFILE_ChangeDisk(SYSFILE_DISK_MEMORY, nullptr);
    for (const std::string& bytes : cases) {
        SYSFILE_AddMemImage("damaged.mp3", bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_EQ(FatalText([] {
                      CSoundSystem sound;
                      sound.Create(nullptr, 0, -1, 44100);
                      sound.LoadMP3("damaged.mp3", BASS_SAMPLE_8BITS);
                  }),
                  "CSoundSystem::LoadMP3() -> BASS_ERROR: Unsupported format");
        // Removed on each pass, since the next case adds its own bytes under the same name.
        SYSFILE_RemoveMemImage("damaged.mp3");
    }
    // The 1000 bytes overwritten from the middle on leave the start intact, and the start decides
    // whether the file loads.
    const std::string middle = Overwritten(s_mp3, s_mp3.size() / 2, 1000, 9);
    SYSFILE_AddMemImage("damaged.mp3", middle.data(), static_cast<uint32_t>(middle.size()));
    // An empty text means nothing fatal happened. The length must also exceed 176400 bytes, one
    // second of sound.
    EXPECT_EQ(FatalText([&] {
                  CSoundSystem sound;
                  sound.Create(nullptr, 0, -1, 44100);
                  uint32_t length = sound.LoadMP3("damaged.mp3", BASS_SAMPLE_8BITS);
                  EXPECT_EQ(length, BASS_StreamGetLength(sound.m_hStream));
                  EXPECT_GT(length, 176400u);
              }),
              "");
    SYSFILE_RemoveMemImage("damaged.mp3");
}

// Deactivation pauses the stream where it is and activation resumes it;
// once the sound system is gone, activation changes reach nothing.
TEST_F(CSoundSystemTest, ActivationPausesAndResumes) {
    ScopedEnv driver("SDL_AUDIODRIVER", kNoAudioDriver);
    SYSFILE_ChangeDisk(SYSFILE_DISK_HOST, nullptr);
    // Starting out active makes the later SYS_SetActive(0) a real change.
    SYS_SetActive(1);
    auto sound = std::make_unique<CSoundSystem>();
    sound->Create(nullptr, 0, -1, 44100);
    sound->LoadMP3(s_mp3Path.c_str(), BASS_SAMPLE_8BITS);
    // The handle is copied because it is still queried after the object is destroyed.
    HSTREAM stream = sound->m_hStream;
    sound->PlayMP3(0, 1);
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(stream) > 0; }));

    SYS_SetActive(0);
    DWORD paused = BASS_ChannelGetPosition(stream);
    // A stream still running would move on by about 26460 bytes in 150 ms (0.15 * 176400).
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(BASS_ChannelGetPosition(stream), paused);
    SYS_SetActive(1);
    EXPECT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(stream) > paused; }));

    sound.reset();
    // BASS_ERROR_INIT rather than BASS_ERROR_HANDLE shows that the destructor freed the whole
    // library, not just the stream.
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 0xFFFFFFFFu);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    // These calls have no expectation of their own: a handler still registered would run on a
    // destroyed object here.
    SYS_SetActive(0);
    SYS_SetActive(1);
}

}  // namespace
