// MP3 decoding of the audio layer: the same sound as an independent decoder,
// every rate and channel count at 44100 Hz stereo, and refusal of what is
// not MPEG audio.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "SoundFixtures.h"
#include "TestSupport.h"
#include "platform/bass/BassDecode.h"
#include "platform/bass/bass.h"

namespace {

class BassDecodeTest : public testing::Test {
protected:
    static void SetUpTestSuite() { s_dir = MakeTempDir(); }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_dir); }
    static std::string s_dir;
};
std::string BassDecodeTest::s_dir;

int Decode(const std::string& bytes, Pcm& pcm) { return Bass_DecodeMP3(bytes.data(), bytes.size(), pcm); }

TEST_F(BassDecodeTest, DecodesTheSameSoundAsMpg123) {
    std::string mp3 = MakeMp3(s_dir, "sweep.mp3", SweepSignal());
    Pcm reference = DecodeWithMpg123(mp3);
    Pcm pcm;
    ASSERT_EQ(Decode(ReadFile(mp3), pcm), BASS_OK);
    ASSERT_EQ(pcm.size(), reference.size());
    EXPECT_LE(MaxDifference(pcm, 0, reference, 0, pcm.size() / 2), 1);
}

struct RateCase {
    int rate;
    int channels;
    double leftHz;
    double rightHz;
};

class BassDecodeRateTest : public BassDecodeTest, public testing::WithParamInterface<RateCase> {};

// Length, pitch and level survive the conversion; mono plays on both sides.
TEST_P(BassDecodeRateTest, ConvertsToStereoAtTheOutputRate) {
    const RateCase& c = GetParam();
    const double seconds = 1.0;
    std::string name = "tone" + std::to_string(c.rate) + "x" + std::to_string(c.channels) + ".mp3";
    std::string mp3 = MakeMp3(s_dir, name, Signal{c.rate, c.channels, seconds, c.leftHz, c.rightHz, false});
    Pcm pcm;
    ASSERT_EQ(Decode(ReadFile(mp3), pcm), BASS_OK);

    // As long as mpg123's decode at the file's own rate.
    size_t frames = pcm.size() / 2;
    double nativeFrames = static_cast<double>(DecodeWithMpg123(mp3).size() / c.channels);
    EXPECT_NEAR(static_cast<double>(frames), nativeFrames * 44100 / c.rate, 2);
    // Half a second from the middle: two sign changes per period.
    EXPECT_NEAR(ZeroCrossings(pcm, 0, 11025, 22050), c.leftHz, 3);
    EXPECT_NEAR(ZeroCrossings(pcm, 1, 11025, 22050), c.channels == 1 ? c.leftHz : c.rightHz, 3);
    EXPECT_NEAR(ChannelRms(pcm, 0), 12000 / sqrt(2.0), 1000);
    if (c.channels == 1) {
        size_t differing = 0;
        for (size_t i = 0; i < frames; i++) differing += pcm[2 * i] != pcm[2 * i + 1];
        EXPECT_EQ(differing, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, BassDecodeRateTest,
                         testing::Values(RateCase{44100, 1, 1000, 0}, RateCase{48000, 2, 1000, 1500},
                                         RateCase{32000, 1, 440, 0}, RateCase{22050, 2, 800, 300},
                                         RateCase{11025, 1, 500, 0}),
                         [](const testing::TestParamInfo<RateCase>& test) {
                             return std::to_string(test.param.rate) + (test.param.channels == 1 ? "Mono" : "Stereo");
                         });

TEST_F(BassDecodeTest, RefusesWhatIsNotMpegAudio) {
    std::string mp3 = ReadFile(MakeMp3(s_dir, "short.mp3", Signal{44100, 2, 0.5, 440, 660, false}));
    std::string wav = ReadFile(s_dir + "/short.mp3.wav");
    std::mt19937 random(7);
    std::string noise(65536, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", std::string(4000, 'x') + "not a sound at all"},
        {"noise", noise},
        {"wav", wav},
        {"first frame header only", mp3.substr(0, 300)},
    };
    for (const auto& c : cases) {
        Pcm pcm(8, 1);
        EXPECT_EQ(Decode(c.bytes, pcm), BASS_ERROR_FORMAT) << c.what;
        EXPECT_TRUE(pcm.empty()) << c.what;
    }
}

}  // namespace
