// MP3 decoding of the audio layer: the same sound as an independent decoder,
// every rate and channel count at 44100 Hz stereo, exactly the length the
// scan reported whatever the decoding gives, and refusal of what is not MPEG
// audio.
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

TEST_F(BassDecodeTest, DecodesTheSameSoundAsMpg123) {
    std::string mp3 = MakeMp3(s_dir, "sweep.mp3", SweepSignal());
    Pcm reference = DecodeWithMpg123(mp3);
    Pcm pcm;
    ASSERT_EQ(DecodeWhole(ReadFile(mp3), pcm), BASS_OK);
    ASSERT_EQ(pcm.size(), reference.size());
    EXPECT_LE(MaxDifference(pcm, 0, reference, 0, pcm.size() / 2), 1);
}

class BassDecodeRateTest : public BassDecodeTest, public testing::WithParamInterface<RateCase> {};

// Length, pitch and level survive the conversion; mono plays on both sides.
TEST_P(BassDecodeRateTest, ConvertsToStereoAtTheOutputRate) {
    const RateCase& c = GetParam();
    std::string mp3 = MakeRateMp3(s_dir, c);
    Pcm pcm;
    ASSERT_EQ(DecodeWhole(ReadFile(mp3), pcm), BASS_OK);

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

INSTANTIATE_TEST_SUITE_P(Rates, BassDecodeRateTest, testing::ValuesIn(RateCases()),
                         [](const testing::TestParamInfo<RateCase>& test) { return RateCaseName(test.param); });

// Where the scan and the decoding disagree, the decoder still hands out
// exactly the scanned length, in pieces of any size. Two files of different
// rates joined: the scan counts the second one's samples as if at the first
// rate, so more than are decoded; the first file's sound plays as it does
// alone and silence makes up the rest. Damaged bytes: the decoding may find
// more frames than the scan; it stops at the length.
TEST_F(BassDecodeTest, HandsOutExactlyTheScannedLength) {
    std::string first = ReadFile(MakeRateMp3(s_dir, RateCases()[0]));
    std::string second = ReadFile(MakeRateMp3(s_dir, RateCases()[1]));
    Pcm alone;
    ASSERT_EQ(DecodeWhole(first, alone), BASS_OK);
    std::string damaged = second;
    std::mt19937 random(3);
    for (int i = 0; i < 50; i++) damaged[400 + random() % (damaged.size() - 400)] = static_cast<char>(random());

    const struct {
        const char* what;
        std::string bytes;
        bool joined;
    } cases[] = {{"joined rates", first + second, true}, {"damaged", damaged, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BassDecoder decoder;
        ASSERT_EQ(decoder.Open(c.bytes.data(), c.bytes.size()), BASS_OK);
        Pcm pcm;
        const int16_t* samples;
        for (size_t piece = 1; size_t frames = decoder.Next(piece, samples); piece = piece * 7 % 5003) {
            ASSERT_LE(frames, piece);
            pcm.insert(pcm.end(), samples, samples + frames * 2);
        }
        EXPECT_EQ(pcm.size() / 2, decoder.Length());
        EXPECT_EQ(decoder.Position(), decoder.Length());
        EXPECT_EQ(decoder.Next(100, samples), 0u);
        if (c.joined) {
            ASSERT_GT(pcm.size(), alone.size() + 2 * 2000);
            EXPECT_TRUE(std::equal(alone.begin(), alone.end(), pcm.begin()));
            EXPECT_EQ(SilentFrames(pcm, pcm.size() / 2 - 2000), 2000u);
        }
    }
}

TEST_F(BassDecodeTest, RefusesWhatIsNotMpegAudio) {
    std::string mp3 = ReadFile(MakeMp3(s_dir, "short.mp3", Signal{44100, 2, 0.5, 440, 660, false}));
    std::string wav = ReadFile(s_dir + "/short.mp3.wav");
    std::mt19937 random(7);
    std::string noise(65536, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string junk(2048, '\0');
    for (size_t i = 0; i < junk.size(); i++) junk[i] = static_cast<char>(i);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", std::string(4000, 'x') + "not a sound at all"},
        {"noise", noise},
        {"wav", wav},
        {"first frame header only", mp3.substr(0, 300)},
        // Decoding would lose the frames there: refused before it plays.
        {"junk in the middle", mp3.substr(0, mp3.size() / 2) + junk + mp3.substr(mp3.size() / 2)},
    };
    for (const auto& c : cases) {
        Pcm pcm(8, 1);
        EXPECT_EQ(DecodeWhole(c.bytes, pcm), BASS_ERROR_FORMAT) << c.what;
        EXPECT_TRUE(pcm.empty()) << c.what;
    }
}

}  // namespace
