// Playback of the audio layer: what SDL's disk driver records is the decoded
// stream, positions count exactly what was recorded, pause and volume act on
// the sound; the silent output keeps real-time pace; a stream decoded as it
// plays gives the whole decode sample for sample, to exactly the length it
// reported, and again from the beginning when restarted; and the error codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "SoundFixtures.h"
#include "TestSupport.h"
#include "platform/bass/bass.h"
#include "platform/bass/bass_platform.h"

namespace {

std::string g_notice;
void KeepNotice(const char* text) { g_notice = text; }

class BassOutputTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = MakeTempDir();
        std::string mp3 = MakeMp3(s_dir, "sweep.mp3", SweepSignal());
        s_mp3 = ReadFile(mp3);
        s_reference = DecodeWithMpg123(mp3);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_dir); }
    void TearDown() override {
        BASS_Free();
        PLAT_BassSetNoticeHandler(nullptr);
        PLAT_BassFailInit(0);
        PLAT_BassDrive(nullptr);
    }

    // Opens the default output on the given SDL driver (recording to
    // m_recording for the disk driver) and starts it.
    void Open(const char* driver, const std::string& recording = "recording") {
        // One setting at a time: each restores what it found.
        m_file.reset();
        m_driver.reset();
        m_driver.reset(new ScopedEnv("SDL_AUDIODRIVER", driver));
        m_recording = s_dir + "/" + testing::UnitTest::GetInstance()->current_test_info()->name() + recording + ".raw";
        m_file.reset(new ScopedEnv("SDL_DISKAUDIOFILE", m_recording.c_str()));
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr)) << BASS_ErrorGetCode();
        ASSERT_TRUE(BASS_Start());
    }
    HSTREAM CreateStream() {
        return BASS_StreamCreateFile(TRUE, s_mp3.data(), 0, static_cast<DWORD>(s_mp3.size()), BASS_SAMPLE_8BITS);
    }
    DWORD ReferenceBytes() const { return static_cast<DWORD>(s_reference.size() * 2); }

    static std::string s_dir;
    static std::string s_mp3;
    static Pcm s_reference;
    std::unique_ptr<ScopedEnv> m_driver;
    std::unique_ptr<ScopedEnv> m_file;
    std::string m_recording;
};
std::string BassOutputTest::s_dir;
std::string BassOutputTest::s_mp3;
Pcm BassOutputTest::s_reference;

// Played, paused in the middle, resumed and played to the end: the recording
// holds the reference up to the paused position, silence while paused, then
// the rest of the reference.
TEST_F(BassOutputTest, RecordsTheStreamAndCountsWhatWasRecorded) {
    Open("disk");
    HSTREAM stream = CreateStream();
    ASSERT_NE(stream, 0u);
    ASSERT_EQ(BASS_StreamGetLength(stream), ReferenceBytes());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 0u);

    ASSERT_TRUE(BASS_StreamPlay(stream, TRUE, 0));
    // A quarter of a second in.
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(stream) >= 44100; }));
    ASSERT_TRUE(BASS_ChannelPause(stream));
    DWORD paused = BASS_ChannelGetPosition(stream);
    // Paused until the output has recorded a quarter of a second more (and
    // a period or two it had mixed before), however slowly it runs.
    const auto recorded = [&] {
        std::error_code error;
        auto size = std::filesystem::file_size(m_recording, error);
        return error ? 0 : static_cast<size_t>(size);
    };
    const size_t atPause = recorded();
    ASSERT_TRUE(WaitFor([&] { return recorded() >= atPause + (44100 / 4 + 8192) * 4; }, 60000));
    EXPECT_EQ(BASS_ChannelGetPosition(stream), paused);
    ASSERT_TRUE(BASS_ChannelResume(stream));
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(stream) == ReferenceBytes(); }));
    // And on until some silence after the end is recorded.
    const size_t atEnd = recorded();
    ASSERT_TRUE(WaitFor([&] { return recorded() >= atEnd + 8192 * 4; }, 60000));
    BASS_Free();

    Pcm recording = ReadPcm(m_recording);
    size_t before = paused / 4, total = s_reference.size() / 2;
    size_t start = FindStart(recording, 0, s_reference, 0);
    EXPECT_LE(MaxDifference(recording, start, s_reference, 0, before), 1);
    EXPECT_GE(SilentFrames(recording, start + before), 44100 / 4u);
    size_t resumed = FindStart(recording, start + before, s_reference, before);
    EXPECT_LE(MaxDifference(recording, resumed, s_reference, before, total - before), 1);
    EXPECT_GT(SilentFrames(recording, resumed + total - before), 0u);
}

TEST_F(BassOutputTest, StreamVolumeScalesTheRecording) {
    for (int volume : {50, 0}) {
        SCOPED_TRACE(volume);
        Open("disk", std::to_string(volume));
        ASSERT_TRUE(BASS_SetGlobalVolumes(100, -1, volume));
        HSTREAM stream = CreateStream();
        ASSERT_TRUE(BASS_StreamPlay(stream, TRUE, 0));
        ASSERT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(stream) >= 88200; }));
        DWORD played = BASS_ChannelGetPosition(stream);
        BASS_Free();

        Pcm recording = ReadPcm(m_recording);
        Pcm scaled = s_reference;
        const int gain = volume * 32768 / 100;
        for (int16_t& sample : scaled) sample = static_cast<int16_t>((sample * gain) >> 15);
        if (volume == 0) {
            EXPECT_EQ(SilentFrames(recording, 0), recording.size() / 2);
        } else {
            size_t start = FindStart(recording, 0, scaled, 0);
            EXPECT_LE(MaxDifference(recording, start, scaled, 0, played / 4), 1);
        }
    }
}

// Without any output device the silent output consumes at real-time pace:
// never ahead of the clock, not far behind it, and not at all while stopped.
TEST_F(BassOutputTest, SilentOutputKeepsRealTimePace) {
    PLAT_BassSetNoticeHandler(KeepNotice);
    g_notice.clear();
    Open(kNoAudioDriver);
    EXPECT_NE(g_notice.find("playing on a silent output"), std::string::npos) << g_notice;
    BASS_INFO info = {};
    info.size = sizeof(info);
    ASSERT_TRUE(BASS_GetInfo(&info));
    EXPECT_EQ(info.flags & BASS_INFO_SILENT, BASS_INFO_SILENT);

    HSTREAM stream = CreateStream();
    auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(BASS_StreamPlay(stream, TRUE, 0));
    // It plays on (a quarter of a second, however slowly), and never ahead
    // of real time.
    ASSERT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(stream) >= 176400 / 4; }, 30000));
    DWORD position = BASS_ChannelGetPosition(stream);
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_LE(position, elapsed * 176400 + 4096);

    ASSERT_TRUE(BASS_Stop());
    DWORD stopped = BASS_ChannelGetPosition(stream);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(BASS_ChannelGetPosition(stream), stopped);
    ASSERT_TRUE(BASS_Start());
    EXPECT_TRUE(WaitFor([&] { return BASS_ChannelGetPosition(stream) > stopped; }));
}

TEST_F(BassOutputTest, DeviceDescriptionsComeFromSdlAndStayValid) {
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    const char* first = nullptr;
    ASSERT_TRUE(BASS_GetDeviceDescription(0, &first));
    std::string text = first;
    EXPECT_FALSE(text.empty());
    const char* again = nullptr;
    ASSERT_TRUE(BASS_GetDeviceDescription(0, &again));
    EXPECT_EQ(first, again);
    int count = 1;
    while (BASS_GetDeviceDescription(count, &again)) count++;
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);

    // A device by number opens too.
    ScopedEnv file("SDL_DISKAUDIOFILE", (s_dir + "/device0.raw").c_str());
    ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr));
    BASS_Free();

    ScopedEnv none("SDL_AUDIODRIVER", kNoAudioDriver);
    EXPECT_FALSE(BASS_GetDeviceDescription(0, &again));
    EXPECT_EQ(text, first);
}

// Each call reports its own outcome; a success clears the code.
TEST_F(BassOutputTest, ErrorCodes) {
    BASS_INFO info = {};
    info.size = sizeof(info);
    EXPECT_FALSE(BASS_Start());
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    EXPECT_FALSE(BASS_GetInfo(&info));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    EXPECT_EQ(CreateStream(), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    EXPECT_FALSE(BASS_SetGlobalVolumes(100, -1, 100));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
    BASS_Free();
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);

    ScopedEnv driver("SDL_AUDIODRIVER", kNoAudioDriver);
    PLAT_BassSetNoticeHandler(KeepNotice);
    const struct {
        int device;
        DWORD freq;
        int code;
    } badInits[] = {{-1, 22050, BASS_ERROR_SPEED}, {-2, 44100, BASS_ERROR_DEVICE}, {0, 44100, BASS_ERROR_DEVICE}};
    for (const auto& c : badInits) {
        EXPECT_FALSE(BASS_Init(c.device, c.freq, 0, nullptr));
        EXPECT_EQ(BASS_ErrorGetCode(), c.code) << c.device << " " << c.freq;
    }
    PLAT_BassFailInit(BASS_ERROR_DRIVER);
    EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DRIVER);
    PLAT_BassFailInit(0);

    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_OK);
    EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    info.size = 40;
    EXPECT_FALSE(BASS_GetInfo(&info));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    info.size = sizeof(info);
    ASSERT_TRUE(BASS_GetInfo(&info));
    EXPECT_EQ(info.freq * info.chans * info.bits / 8, 176400u);
    EXPECT_FALSE(BASS_SetGlobalVolumes(101, -1, -1));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    EXPECT_EQ(BASS_StreamCreateFile(FALSE, "sweep.mp3", 0, 0, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
    EXPECT_EQ(BASS_StreamCreateFile(TRUE, s_mp3.data(), 0, 200, 0), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FORMAT);

    // No music handle is ever valid; an unknown stream handle neither.
    HMUSIC music = 0;
    EXPECT_EQ(BASS_ChannelGetPosition(music), 0xFFFFFFFFu);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_FALSE(BASS_MusicPlayEx(music, 0, -1, TRUE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_FALSE(BASS_ChannelStop(music));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_EQ(BASS_StreamGetLength(0x1234567), 0xFFFFFFFFu);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);

    HSTREAM stream = CreateStream();
    ASSERT_NE(stream, 0u);
    EXPECT_FALSE(BASS_ChannelPause(stream));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOPLAY);
    EXPECT_FALSE(BASS_ChannelResume(stream));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOPAUSE);
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_OK);

    // Freeing ends the streams.
    BASS_Free();
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 0xFFFFFFFFu);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
}

// The driven output of a capture: no device is opened or listed, a stream
// that starts is announced with its position and length, and positions move
// only by what is mixed, which is the decoded stream itself.
DWORD g_dwStartPosition = 1;
DWORD g_dwStartLength = 0;
void OnDrivenStart(DWORD position, DWORD length) {
    g_dwStartPosition = position;
    g_dwStartLength = length;
}

TEST_F(BassOutputTest, DrivenOutputMovesOnlyAsItIsMixed) {
    PLAT_BassDrive(OnDrivenStart);
    Open("disk", "driven");
    const char* description = nullptr;
    EXPECT_FALSE(BASS_GetDeviceDescription(0, &description));
    HSTREAM stream = CreateStream();
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_StreamPlay(stream, TRUE, 0));
    EXPECT_EQ(g_dwStartPosition, 0u);
    EXPECT_EQ(g_dwStartLength, ReferenceBytes());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(BASS_ChannelGetPosition(stream), 0u);

    Pcm mixed(2 * 1000);
    for (size_t part = 0; part < 2; part++) {
        PLAT_BassRender(reinterpret_cast<uint8_t*>(mixed.data()) + part * 2000, 2000);
        EXPECT_EQ(BASS_ChannelGetPosition(stream), (part + 1) * 2000u);
    }
    EXPECT_TRUE(std::equal(mixed.begin(), mixed.end(), s_reference.begin()));
    EXPECT_FALSE(std::filesystem::exists(m_recording));
}

// Everything a driven stream plays from where it is to its end, mixed in
// pieces of uneven sizes, each moving the position on by exactly its size;
// afterwards it stays at its end and adds silence.
Pcm RenderToTheEnd(HSTREAM stream) {
    const DWORD length = BASS_StreamGetLength(stream);
    Pcm played, piece;
    // Every piece plays at least one frame, so the loop ends by the length.
    for (size_t frames = 1; BASS_ChannelGetPosition(stream) < length && played.size() < length / 2;
         frames = frames * 5 % 7919) {
        const DWORD position = BASS_ChannelGetPosition(stream);
        piece.assign(std::min<size_t>(frames, (length - position) / 4) * 2, 0);
        PLAT_BassRender(reinterpret_cast<uint8_t*>(piece.data()), piece.size() * 2);
        EXPECT_EQ(BASS_ChannelGetPosition(stream), position + piece.size() * 2);
        played.insert(played.end(), piece.begin(), piece.end());
    }
    piece.assign(2 * 1000, 1);
    PLAT_BassRender(reinterpret_cast<uint8_t*>(piece.data()), 4000);
    EXPECT_EQ(SilentFrames(piece, 0), 1000u);
    EXPECT_EQ(BASS_ChannelGetPosition(stream), BASS_StreamGetLength(stream));
    return played;
}

// Every rate and channel count of the decoding tests, the show's own
// soundtrack, the soundtrack damaged at 62 s, and a stream whose sound ends
// long before its length (a file at 11025 Hz joined by one at four times its
// rate, which the scan counts at the first): the length reported at creation
// is what plays, silence past the sound included, and it is the whole decode
// to the sample. Of the damaged soundtrack, mpg123 plays the first 62 s and
// stops; the stream plays the soundtrack up to the frame the damage reaches,
// silence, and the rest.
TEST_F(BassOutputTest, StreamPlaysTheWholeDecodeToItsLength) {
    std::vector<std::string> files;
    for (const RateCase& c : RateCases()) files.push_back(MakeRateMp3(s_dir, c));
    files.push_back(VELV_SOUNDTRACK);
    const std::string damaged = s_dir + "/damaged soundtrack.mp3";
    WriteFile(damaged, Overwritten(ReadFile(VELV_SOUNDTRACK), 992000, 4000, 5));
    files.push_back(damaged);
    files.push_back(s_dir + "/joined.mp3");
    WriteFile(files.back(), ReadFile(files[4]) + ReadFile(files[0]));
    PLAT_BassDrive(OnDrivenStart);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::string mp3 = ReadFile(file);
        Pcm whole;
        ASSERT_EQ(DecodeWhole(mp3, whole), BASS_OK);
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr));
        HSTREAM stream = BASS_StreamCreateFile(TRUE, mp3.data(), 0, static_cast<DWORD>(mp3.size()), 0);
        ASSERT_NE(stream, 0u);
        EXPECT_EQ(BASS_StreamGetLength(stream), whole.size() * 2);
        ASSERT_TRUE(BASS_StreamPlay(stream, TRUE, 0));
        Pcm played = RenderToTheEnd(stream);
        EXPECT_EQ(played.size(), whole.size());
        EXPECT_TRUE(played == whole);
        BASS_Free();
        if (file == damaged) {
            const size_t good = DecodeWithMpg123(damaged).size() / 2 - 1152;
            EXPECT_GT(good, 61 * 44100u);
            EXPECT_LE(MaxDifference(played, 0, DecodeWithMpg123(VELV_SOUNDTRACK), 0, good), 1);
            EXPECT_GE(SilentFrames(played, good), 1152u);
            // And the rest of the soundtrack after it.
            EXPECT_GT(played.size(), 156 * 44100 * 2u);
            EXPECT_EQ(SilentFrames(played, 100 * 44100), 0u);
        }
    }
}

// Started again from the beginning, in the middle, paused and at the end:
// the same samples play again each time.
TEST_F(BassOutputTest, FlushPlaysTheSameSamplesAgain) {
    PLAT_BassDrive(OnDrivenStart);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr));
    HSTREAM stream = CreateStream();
    Pcm whole;
    ASSERT_EQ(DecodeWhole(s_mp3, whole), BASS_OK);
    Pcm part(2 * 30000);
    for (int pause : {0, 1}) {
        SCOPED_TRACE(pause);
        ASSERT_TRUE(BASS_StreamPlay(stream, TRUE, 0));
        PLAT_BassRender(reinterpret_cast<uint8_t*>(part.data()), part.size() * 2);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin()));
        if (pause) {
            ASSERT_TRUE(BASS_ChannelPause(stream));
        }
        ASSERT_TRUE(BASS_StreamPlay(stream, TRUE, 0));
        EXPECT_EQ(g_dwStartPosition, 0u);
        EXPECT_EQ(BASS_ChannelGetPosition(stream), 0u);
        EXPECT_TRUE(RenderToTheEnd(stream) == whole);
    }
    ASSERT_TRUE(BASS_StreamPlay(stream, TRUE, 0));
    EXPECT_TRUE(RenderToTheEnd(stream) == whole);
    // Without flush a stream at its end stays there.
    ASSERT_TRUE(BASS_StreamPlay(stream, FALSE, 0));
    EXPECT_EQ(g_dwStartPosition, BASS_StreamGetLength(stream));
}

}  // namespace
