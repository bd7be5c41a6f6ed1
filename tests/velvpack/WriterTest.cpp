// The archive layout the writer produces, the scrambled form, file times,
// code lengths, and the compression reached on the corpus.
#include <gtest/gtest.h>

#include <filesystem>

#include "PackTestSupport.h"
#include "RarEncoder.h"
#include "RarHuffman.h"
#include "TestSupport.h"
#include "files/rar/Rar_Crypt.h"
#include "files/rar/Rar_Scramble.h"

namespace {

std::vector<PackFile> LayoutFiles() {
    return {{"docs/readme.txt", TextBytes(5000, 1)}, {"noise.bin", NoiseBytes(3000, 2)}, {"empty", ""}, {"one", "x"}};
}

class ArchiveLayout : public testing::TestWithParam<RAR_WRITEOPTIONS> {};

// Headers filled as third-party readers expect them for version 2.0 members.
TEST_P(ArchiveLayout, HeadersAreComplete) {
    const RAR_WRITEOPTIONS& options = GetParam();
    const std::vector<PackFile> files = LayoutFiles();
    std::vector<RarBlock> blocks;
    ASSERT_TRUE(WalkArchive(BuildArchive(files, options), &blocks));
    ASSERT_EQ(blocks.size(), files.size() + 1);
    const int level = options.nLevel;
    const bool solid = options.bSolid;

    EXPECT_EQ(blocks[0].type, 0x73);
    EXPECT_EQ(blocks[0].flags, solid ? 0x0008 : 0);
    EXPECT_TRUE(blocks[0].checkValueOk);
    const bool encrypted = !options.password.empty();
    for (size_t i = 0; i < files.size(); i++) {
        const RarBlock& block = blocks[i + 1];
        const std::string& bytes = files[i].bytes;
        SCOPED_TRACE(files[i].name);
        EXPECT_EQ(block.type, 0x74);
        EXPECT_TRUE(block.checkValueOk);
        EXPECT_TRUE(block.flags & 0x8000);
        EXPECT_EQ((block.flags >> 5) & 7, 4) << "dictionary size 1 MB";
        EXPECT_EQ((block.flags & 0x0004) != 0, encrypted);
        // A solid member continues the one before, but for an empty one,
        // which starts over.
        EXPECT_EQ((block.flags & 0x0010) != 0, solid && i > 0 && !bytes.empty());
        EXPECT_EQ(block.version, 20);
        EXPECT_EQ(block.host, 0);
        EXPECT_EQ(block.attributes, 0x20u);
        EXPECT_EQ(block.fileTime, 0x5A2B3C4Du);
        EXPECT_EQ(block.unpackedSize, bytes.size());
        EXPECT_EQ(block.fileCrc, RAR_CRC32(bytes.data(), bytes.size()));
        EXPECT_EQ(block.packedSize, block.data.size());
        if (encrypted) {
            EXPECT_EQ(block.packedSize % 16, 0u);
        }
        // Only the text shrinks; the rest is stored, unless the solid window needs it.
        const bool stored = level == 0 || (!solid && i > 0);
        EXPECT_EQ(block.method, stored ? 0x30 : 0x30 + level);
        if (stored && !encrypted) {
            EXPECT_EQ(block.data, bytes);
        }
    }
    EXPECT_EQ(blocks[1].name, "docs\\readme.txt");
}

INSTANTIATE_TEST_SUITE_P(Modes, ArchiveLayout,
                         testing::Values(RAR_WRITEOPTIONS{0, false, 0, false, ""},
                                         RAR_WRITEOPTIONS{3, false, 0, false, ""},
                                         RAR_WRITEOPTIONS{5, false, 0, true, ""},
                                         RAR_WRITEOPTIONS{0, false, 0, false, "pw"},
                                         RAR_WRITEOPTIONS{2, false, 0, true, "pw"}));

// A writer used again starts each archive over: the second archive is the
// one a new writer makes, whatever the first one left in the encoder.
TEST(ArchiveLayout, AWriterStartsEveryArchiveOver) {
    const RAR_WRITEOPTIONS modes[] = {
        {3, false, 0, true, ""}, {5, false, 0, false, "pw"}, {2, true, 0, true, ""}, {4, true, 2, false, "", true}};
    const std::vector<PackFile> before = {{"noise.bin", NoiseBytes(3000, 7)}, {"text", TextBytes(4000, 8)}};
    for (const RAR_WRITEOPTIONS& options : modes) {
        SCOPED_TRACE(testing::Message() << "level " << options.nLevel << (options.bSolid ? " solid" : "")
                                        << (options.bMultimedia ? " multimedia" : ""));
        CRarWriter writer(options);
        BuildArchive(before, &writer);
        EXPECT_TRUE(BuildArchive(LayoutFiles(), &writer) == BuildArchive(LayoutFiles(), options));
    }
}

// The scrambled form is a prefix without the marker, the marker, then the
// plain archive with the addend taken off every byte.
TEST(Scramble, IsThePlainArchiveShifted) {
    RAR_WRITEOPTIONS options;
    options.nLevel = 3;
    options.bSolid = true;
    const std::string plain = BuildArchive(LayoutFiles(), options);
    options.bScramble = true;
    const std::string scrambled = BuildArchive(LayoutFiles(), options);

    const char marker = static_cast<char>(VELV_SCRAMBLE_MARKER);
    const size_t at = scrambled.find(marker);
    ASSERT_NE(at, std::string::npos);
    ASSERT_LT(at, 256u);
    ASSERT_NE(scrambled[0], 'R');
    ASSERT_EQ(scrambled.size(), at + 1 + plain.size());
    std::string shifted = scrambled.substr(at + 1);
    for (char& c : shifted) c = static_cast<char>(c + VELV_SCRAMBLE_ADDEND);
    EXPECT_TRUE(shifted == plain);
}

TEST(DosTime, LocalTimeInDosForm) {
    ScopedEnv zone("TZ", "UTC");
    tzset();
    // 2023-11-14 22:13:20
    EXPECT_EQ(RAR_DosTime(1700000000), 43u << 25 | 11u << 21 | 14u << 16 | 22u << 11 | 13u << 5 | 10u);
    // Times before 1980 have no DOS form: the earliest one stands in.
    EXPECT_EQ(RAR_DosTime(0), 1u << 21 | 1u << 16);
    EXPECT_EQ(RAR_DosTime(-5), 1u << 21 | 1u << 16);
}

// Every code is at most 15 bits and the code is complete, whatever the counts.
TEST(CodeLengths, LimitedAndComplete) {
    std::vector<std::vector<uint32_t>> cases;
    std::vector<uint32_t> fibonacci = {1, 1};
    while (fibonacci.size() < 40)
        fibonacci.push_back(fibonacci[fibonacci.size() - 1] + fibonacci[fibonacci.size() - 2]);
    cases.push_back(fibonacci);
    cases.push_back(std::vector<uint32_t>(298, 0));     // nothing counted
    cases.push_back({0, 0, 7, 0});                      // one symbol
    cases.push_back(std::vector<uint32_t>(257, 1000));  // flat
    std::vector<uint32_t> skewed(298, 1);
    skewed[32] = 4000000000u;
    cases.push_back(skewed);
    for (const std::vector<uint32_t>& counts : cases) {
        std::vector<uint8_t> lengths(counts.size());
        RARHUFF_BuildLengths(counts.data(), static_cast<int>(counts.size()), 15, lengths.data());
        uint64_t kraft = 0;
        int used = 0;
        for (size_t s = 0; s < counts.size(); s++) {
            ASSERT_LE(lengths[s], 15);
            if (counts[s]) {
                EXPECT_GT(lengths[s], 0) << "counted symbol " << s << " has no code";
            }
            if (lengths[s]) {
                kraft += 1u << (15 - lengths[s]);
                used++;
            }
        }
        EXPECT_GE(used, 2);
        EXPECT_EQ(kraft, 1u << 15);
    }
}

uint32_t CorpusPackedSize(const std::string& archive, const std::string& member) {
    std::vector<RarBlock> blocks;
    if (!WalkArchive(ReadFile(archive), &blocks)) return 0;
    for (const RarBlock& block : blocks)
        if (block.type == 0x74 && block.name == member) return block.packedSize;
    return 0;
}

// On the corpus sample, the best level and multimedia mode come within 5 %
// of what the original archiver reached, and still extract.
TEST(CompressionTarget, WithinFivePercentOfTheOriginalArchiver) {
    const std::string corpus = CorpusDir("rar");
    if (corpus.empty()) GTEST_SKIP() << "the conformance corpus is absent";
    const std::string sample = ReadFile(corpus + "/etalon.bin");
    ASSERT_EQ(sample.size(), 16384u);
    const std::string dir = MakeTempDir();
    for (bool multimedia : {false, true}) {
        RAR_WRITEOPTIONS options;
        options.nLevel = multimedia ? 3 : 5;
        options.bMultimedia = multimedia;
        const std::vector<PackFile> files = {{"etalon.bin", sample}};
        const std::string archive = BuildArchive(files, options);
        std::vector<RarBlock> blocks;
        ASSERT_TRUE(WalkArchive(archive, &blocks));
        const uint32_t ours = blocks[1].packedSize;
        const uint32_t theirs = CorpusPackedSize(corpus + "/test_v2.rar", multimedia ? "pMM.bin" : "p5.bin");
        ASSERT_GT(theirs, 0u);
        printf("%s: %u bytes, the original archiver %u bytes (%.1f %%)\n", multimedia ? "-mm" : "-m5", ours, theirs,
               100.0 * ours / theirs);
        EXPECT_LE(ours * 100u, theirs * 105u);
        WriteFile(dir + "/etalon.rar", archive);
        EXPECT_EQ(UnarMismatch(dir + "/etalon.rar", "", files), "");
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
