// MP3 decoding of the audio layer: the same sound as an independent decoder,
// every rate and channel count at 44100 Hz stereo, exactly the length the
// scan reported whatever the decoding gives, and refusal of what is not MPEG
// audio.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "SoundFixtures.h"
#include "TestSupport.h"
#include "platform/bass/bass.h"
#include "platform/portable/bass/BassDecode.h"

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
// rate. A second at 48000 Hz after one at 44100 Hz: the first file's sound
// plays as it does alone, and silence makes up the rest. A second at four
// times the first one's rate: the length is over five seconds, the sound
// about two, and all the rest is silence. Damaged bytes: the decoding may find
// more frames than the scan; it stops at the length.
TEST_F(BassDecodeTest, HandsOutExactlyTheScannedLength) {
    std::string first = ReadFile(MakeRateMp3(s_dir, RateCases()[0]));
    std::string second = ReadFile(MakeRateMp3(s_dir, RateCases()[1]));
    std::string slow = ReadFile(MakeRateMp3(s_dir, RateCases()[4]));
    ASSERT_EQ(RateCases()[4].rate * 4, RateCases()[0].rate);
    Pcm alone;
    ASSERT_EQ(DecodeWhole(first, alone), BASS_OK);
    std::string damaged = second;
    std::mt19937 random(3);
    for (int i = 0; i < 50; i++) damaged[400 + random() % (damaged.size() - 400)] = static_cast<char>(random());
    // Two seconds of sound, and what of the second file's encoder delay,
    // padding and header frame a joined stream keeps: gone by 2.5 s.
    const size_t kSound = 5 * 44100 / 2;

    const struct {
        const char* what;
        std::string bytes;
        bool joined;
        bool faster;
    } cases[] = {{"joined rates", first + second, true, false},
                 {"joined at four times the rate", slow + first, false, true},
                 {"damaged", damaged, false, false}};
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
        const size_t frames = pcm.size() / 2;
        EXPECT_EQ(frames, decoder.Length());
        EXPECT_EQ(decoder.Position(), decoder.Length());
        EXPECT_EQ(decoder.Next(100, samples), 0u);
        if (c.joined) {
            ASSERT_GT(pcm.size(), alone.size() + 2 * 2000);
            EXPECT_TRUE(std::equal(alone.begin(), alone.end(), pcm.begin()));
            EXPECT_EQ(SilentFrames(pcm, frames - 2000), 2000u);
        }
        if (c.faster) {
            ASSERT_GT(frames, kSound + 2 * 44100u);
            EXPECT_GT(ZeroCrossings(pcm, 0, kSound - 44100, 22050), 400u);
            EXPECT_EQ(SilentFrames(pcm, kSound), frames - kSound);
        }
    }
}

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
        {"empty", ""}, {"text", std::string(4000, 'x') + "not a sound at all"}, {"noise", noise},
        {"wav", wav},  {"first frame header only", mp3.substr(0, 300)},
    };
    for (const auto& c : cases) {
        Pcm pcm(8, 1);
        EXPECT_EQ(DecodeWhole(c.bytes, pcm), BASS_ERROR_FORMAT) << c.what;
        EXPECT_TRUE(pcm.empty()) << c.what;
    }
}

// Damage in the middle of a stream that starts well. Up to the MP3 frame the
// damage reaches, the sound is what mpg123 plays before it stops there; that
// frame and those found only by skipping damaged bytes are silence; then the
// rest of the sound plays as in the whole file, moved up by the frames lost,
// after one frame that fades in. The length is what the scan finds: the
// damaged bytes count for nothing. Damaged to the end: silence to the length.
TEST_F(BassDecodeTest, DamageInTheMiddleBecomesSilence) {
    const size_t kFrame = 1152;   // samples of an MP3 frame at 44100 Hz
    const size_t kDamage = 1000;  // bytes, about two and a half frames of 417 at 128 kbit/s
    std::string mp3 = ReadFile(MakeMp3(s_dir, "sweep.mp3", SweepSignal()));
    Pcm whole;
    ASSERT_EQ(DecodeWhole(mp3, whole), BASS_OK);
    const size_t wholeFrames = whole.size() / 2, middle = mp3.size() / 2;
    int peak = 0;
    for (int16_t sample : whole) peak = std::max(peak, std::abs(sample));
    std::string junk(2048, '\0');
    for (size_t i = 0; i < junk.size(); i++) junk[i] = static_cast<char>(i);
    const struct {
        const char* what;
        std::string bytes;
        bool toTheEnd;
    } cases[] = {
        {"overwritten", Overwritten(mp3, middle, kDamage, 11), false},
        {"zeros", mp3.substr(0, middle) + std::string(kDamage, '\0') + mp3.substr(middle + kDamage), false},
        {"cut", mp3.substr(0, middle) + mp3.substr(middle + kDamage), false},
        {"junk inserted", mp3.substr(0, middle) + junk + mp3.substr(middle), false},
        {"overwritten to the end", Overwritten(mp3, middle, mp3.size(), 12), true},
    };
    // mpg123 stops at damage it cannot skip within its limit.
    std::string stopping = s_dir + "/damaged.mp3";
    WriteFile(stopping, cases[0].bytes);
    const size_t good = DecodeWithMpg123(stopping).size() / 2 - kFrame;
    ASSERT_GT(good, wholeFrames / 2 - 3 * kFrame);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pcm pcm;
        ASSERT_EQ(DecodeWhole(c.bytes, pcm), BASS_OK);
        const size_t frames = pcm.size() / 2;
        EXPECT_LE(MaxDifference(pcm, 0, whole, 0, good), 1);
        size_t silent = SilentFrames(pcm, good);
        if (c.toTheEnd) {
            EXPECT_EQ(silent, frames - good);
            EXPECT_LT(frames, wholeFrames);
            continue;
        }
        // The frames the damage holds or reaches, and one on each side.
        EXPECT_GE(silent, kFrame);
        EXPECT_LE(silent, (kDamage / 417 + 4) * kFrame);
        EXPECT_NEAR(static_cast<double>(frames), static_cast<double>(wholeFrames), (kDamage / 417 + 4.0) * kFrame);
        // The rest, found in the whole sound near where it would be.
        const size_t resumed = good + silent + kFrame;
        size_t at = 0;
        int best = 65536;
        for (size_t from = resumed - 2 * kFrame; from < resumed + 8 * kFrame; from++) {
            int difference = MaxDifference(pcm, resumed, whole, from, kFrame);
            if (difference < best) {
                best = difference;
                at = from;
            }
        }
        size_t rest = std::min(frames - resumed, wholeFrames - at);
        ASSERT_GT(rest, wholeFrames / 3);
        EXPECT_LE(MaxDifference(pcm, resumed, whole, at, rest - kFrame), 1);
        // Fading in, as it lacks the frame it overlaps with: about as loud as
        // the sound, nowhere near the noise a damaged frame decodes to.
        int loudest = 0;
        for (size_t i = (good + silent) * 2; i < resumed * 2; i++) loudest = std::max(loudest, std::abs(pcm[i]));
        EXPECT_LE(loudest, peak + peak / 4);
    }
}

}  // namespace
