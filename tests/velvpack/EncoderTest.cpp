// The compressor's best level: the match finder runs on a thread of its own
// for long chunks, and the first chunk of a member is parsed twice. Neither
// may make the packed bytes depend on anything but the input: not on the
// run, nor on the pieces it arrives in.
#include <gtest/gtest.h>

#include "PackTestSupport.h"
#include "RarEncoder.h"

namespace {

std::vector<uint8_t> Input() {
    // Text, noise and a copy of the text far back: two chunks long enough
    // for the thread, matches across them.
    const std::string text = TextBytes(200000, 11);
    const std::string all = text + NoiseBytes(30000, 12) + TextBytes(100000, 13) + text.substr(1000, 100000);
    return std::vector<uint8_t>(all.begin(), all.end());
}

std::vector<uint8_t> InPieces(const std::vector<uint8_t>& input, size_t piece) {
    RAR_ENCODEOPTIONS options;
    options.nLevel = 5;
    CRarEncoder encoder(options);
    encoder.Begin(false, input.size());
    std::vector<uint8_t> packed;
    for (size_t at = 0; at < input.size(); at += piece) {
        encoder.Feed(input.data() + at, std::min(piece, input.size() - at));
        encoder.TakeOutput(&packed);
    }
    encoder.Finish(false);
    encoder.TakeOutput(&packed);
    return packed;
}

TEST(BestLevel, TheSameBytesHoweverTheInputArrives) {
    const std::vector<uint8_t> input = Input();
    RAR_ENCODEOPTIONS options;
    options.nLevel = 5;
    const std::vector<uint8_t> once = CRarEncoder(options).Encode(input.data(), input.size(), false, false);
    ASSERT_LT(once.size(), input.size() / 2);
    for (int run = 0; run < 3; run++)
        EXPECT_EQ(CRarEncoder(options).Encode(input.data(), input.size(), false, false), once);
    for (size_t piece : {size_t{1000}, size_t{100000}}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(InPieces(input, piece), once);
    }
}

}  // namespace
