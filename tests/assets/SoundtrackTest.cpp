// The default soundtrack "from orlesk.mp3": a 157-second MP3 at 44100 Hz
// stereo, decoded here by the mpg123 program, whose bars start on the
// picture changes of the show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Commands.h"
#include "TestSupport.h"

namespace {

constexpr int kRate = 44100;

const std::string kSoundtrack = std::string(VELV_ASSET_DIR) + "/from orlesk.mp3";

// The show's picture changes, seconds of stream time, typed again here on
// purpose: the soundtrack is checked against the table as the show has it,
// not against what the generator read.
const double kPictureChanges[] = {
    1.775,  3.501,  5.21,   6.914,  10.35,  13.778, 15.501, 17.213, 18.927, 20.641, 23.612,
    25.907, 28.297, 32.718, 36.219, 39.761, 43.467, 46.811, 53.33,  55.935, 58.53,  61.049,
    63.633, 66.282, 68.816, 71.389, 73.979, 76.61,  78.804, 81.104, 86.758, 93.529,
};

// Interleaved 16-bit stereo as mpg123 decodes it (gapless, the default).
std::vector<int16_t> DecodeWithMpg123(const std::string& path) {
    const std::string bytes = RunCommand(CommandLine("mpg123", {"-q", "-s", path})).output;
    std::vector<int16_t> pcm(bytes.size() / sizeof(int16_t));
    memcpy(pcm.data(), bytes.data(), pcm.size() * sizeof(int16_t));
    return pcm;
}

class SoundtrackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_pcm = new std::vector<int16_t>(DecodeWithMpg123(kSoundtrack)); }
    static void TearDownTestSuite() { delete s_pcm; }
    static const std::vector<int16_t>& Pcm() { return *s_pcm; }
    static size_t Frames() { return s_pcm->size() / 2; }
    static float Mono(size_t frame) { return 0.5f * ((*s_pcm)[2 * frame] + (*s_pcm)[2 * frame + 1]); }

private:
    static std::vector<int16_t>* s_pcm;
};

std::vector<int16_t>* SoundtrackTest::s_pcm = nullptr;

TEST_F(SoundtrackTest, IsAConstantRateMp3At44100HzStereo) {
    const std::string mp3 = ReadFile(kSoundtrack);
    ASSERT_GT(mp3.size(), 4u);
    const auto b = [&](size_t i) { return static_cast<uint8_t>(mp3[i]); };
    EXPECT_EQ(b(0), 0xFF) << "no ID3 tag before the first frame";
    EXPECT_EQ(b(1), 0xFB) << "MPEG-1 layer III";
    EXPECT_EQ(b(2) & 0xF0, 0x90) << "128 kbit/s";
    EXPECT_EQ(b(2) & 0x0C, 0x00) << "44100 Hz";
    EXPECT_EQ(b(3) & 0xC0, 0x40) << "joint stereo";
    // The Info tag in the first frame lets decoders drop the encoder's delay.
    EXPECT_EQ(mp3.substr(36, 4), "Info");
}

// Gapless decoding gives back exactly the samples that were encoded: the
// music's time 0 is stream position 0.
TEST_F(SoundtrackTest, LastsExactly157SecondsWhenDecodedGaplessly) {
    EXPECT_EQ(Frames(), static_cast<size_t>(157 * kRate));
}

TEST_F(SoundtrackTest, PlaysAtAHealthyLevelThroughout) {
    ASSERT_GT(Frames(), static_cast<size_t>(150 * kRate));
    double energy = 0;
    int peak = 0;
    for (int16_t s : Pcm()) {
        energy += static_cast<double>(s) * s;
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    const double rmsDb = 10 * std::log10(energy / Pcm().size() / (32768.0 * 32768.0));
    EXPECT_GT(rmsDb, -20.0);
    EXPECT_LT(rmsDb, -10.0);
    EXPECT_LT(peak, 32767) << "nothing clips";
    // No second of the piece is silent, up to the fade at its end.
    for (size_t second = 0; second < 155; ++second) {
        double e = 0;
        for (size_t i = second * kRate; i < (second + 1) * kRate; ++i) e += Mono(i) * Mono(i);
        EXPECT_GT(10 * std::log10(e / kRate / (32768.0 * 32768.0)), -40.0) << "second " << second;
    }
}

// A strike shows as a jump in the energy of the signal's first difference,
// which stresses attacks over held notes. For each change the test looks
// for the biggest jump within 40 ms of it.
TEST_F(SoundtrackTest, StrikesOnEveryPictureChange) {
    constexpr int kWindow = 88;  // 2 ms
    std::vector<double> energy(Frames() / kWindow);
    float previous = 0;
    for (size_t w = 0; w < energy.size(); ++w) {
        for (int k = 0; k < kWindow; ++k) {
            const float m = Mono(w * kWindow + k);
            energy[w] += (m - previous) * (m - previous);
            previous = m;
        }
    }
    for (double change : kPictureChanges) {
        const int centre = static_cast<int>(change * kRate / kWindow);
        double bestRise = 0;
        int best = centre;
        for (int w = centre - 20; w <= centre + 20; ++w) {
            double before = 0;
            for (int k = w - 18; k < w - 3; ++k) before += energy[k];
            const double rise = energy[w] / (before / 15 + 1e-9);
            if (rise > bestRise) {
                bestRise = rise;
                best = w;
            }
        }
        const double offsetMs = (best * kWindow - change * kRate) * 1000.0 / kRate;
        EXPECT_NEAR(offsetMs, 0.0, 10.0) << "change at " << change;
        EXPECT_GT(bestRise, 10.0) << "change at " << change;
    }
}

}  // namespace
