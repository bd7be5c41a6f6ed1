// Every kind of archive the writer makes extracts byte for byte through the
// engine's reader and, but for the scrambled form that only the engine reads,
// through a third-party extractor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "PackTestSupport.h"
#include "TestSupport.h"
#include "files/rar/Rar_Reader.h"

namespace {

struct RoundTripCase {
    const char* label;
    RAR_WRITEOPTIONS options;  // level, multimedia, channels, solid, password, scrambled
};

const RoundTripCase kCases[] = {
    {"stored", {0, false, 0, false, ""}},
    {"stored_solid", {0, false, 0, true, ""}},
    {"level1", {1, false, 0, false, ""}},
    {"level2", {2, false, 0, false, ""}},
    {"level3", {3, false, 0, false, ""}},
    {"level4", {4, false, 0, false, ""}},
    {"level5", {5, false, 0, false, ""}},
    {"level1_solid", {1, false, 0, true, ""}},
    {"level5_solid", {5, false, 0, true, ""}},
    {"multimedia", {3, true, 0, false, ""}},
    {"multimedia_solid", {3, true, 0, true, ""}},
    {"multimedia_2_channels", {3, true, 2, false, ""}},
    {"stored_encrypted", {0, false, 0, false, "Pass word"}},
    {"level3_encrypted", {3, false, 0, false, "secret"}},
    {"level4_solid_encrypted", {4, false, 0, true, "qubitfen"}},
    {"multimedia_solid_encrypted", {2, true, 0, true, "k"}},
    {"level3_scrambled", {3, false, 0, false, "", true}},
    {"level5_solid_encrypted_scrambled", {5, false, 0, true, "pw", true}},
    {"multimedia_solid_scrambled", {3, true, 0, true, "", true}},
};

// Extracts every file through the engine's reader; "" or what went wrong.
std::string EngineMismatch(const std::string& archive, const std::string& password,
                           const std::vector<PackFile>& files) {
    for (const PackFile& file : files) {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!RAR_ExtractMember(&data, &size, file.name.c_str(), archive.c_str(), password.c_str()))
            return file.name + " does not extract";
        const bool same = std::string(reinterpret_cast<char*>(data), size) == file.bytes;
        free(data);
        if (!same) return file.name + " differs";
    }
    return "";
}

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, EveryFileExtracts) {
    const RAR_WRITEOPTIONS& options = GetParam().options;
    std::vector<PackFile> files = VarietyFiles();
    for (const PackFile& file : ManyFiles(30)) files.push_back(file);

    const std::string dir = MakeTempDir();
    const std::string archive = dir + "/test.rar";
    WriteFile(archive, BuildArchive(files, options));
    EXPECT_EQ(EngineMismatch(archive, options.password, files), "");
    if (!options.bScramble) {
        EXPECT_EQ(UnarMismatch(archive, options.password, files), "");
    }
    if (!options.password.empty()) {
        EXPECT_NE(EngineMismatch(archive, "wrong", files), "") << "extracts with a wrong password";
        if (!options.bScramble) {
            EXPECT_NE(UnarMismatch(archive, "wrong", files), "") << "extracts with a wrong password";
        }
    }
    std::filesystem::remove_all(dir);
}

// Inputs are packed in pieces through a buffer of three windows that slides
// down: members far longer than it, with copies from nearly a window back
// across every slide, and a solid run that slides within later members.
TEST(RoundTripLong, MembersLongerThanTheBuffer) {
    const std::string text = TextBytes(900000, 7);
    std::string longer;
    for (uint32_t seed = 0; longer.size() < (7u << 20); seed++) longer += text + NoiseBytes(100000 + seed * 977, seed);
    const std::vector<PackFile> files = {{"long.bin", longer}, {"after.bin", longer.substr(123457, 2500000)}};
    const RAR_WRITEOPTIONS cases[] = {
        {1, false, 0, false, ""}, {4, false, 0, false, ""}, {3, false, 0, true, ""}, {3, true, 0, true, ""}};
    for (const RAR_WRITEOPTIONS& options : cases) {
        SCOPED_TRACE(std::to_string(options.nLevel) + (options.bMultimedia ? " multimedia" : "") +
                     (options.bSolid ? " solid" : ""));
        const std::string dir = MakeTempDir();
        const std::string archive = dir + "/long.rar";
        WriteFile(archive, BuildArchive(files, options));
        EXPECT_EQ(EngineMismatch(archive, "", files), "");
        EXPECT_EQ(UnarMismatch(archive, "", files), "");
        std::filesystem::remove_all(dir);
    }
}

INSTANTIATE_TEST_SUITE_P(AllModes, RoundTrip, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RoundTripCase>& test) { return test.param.label; });

}  // namespace
