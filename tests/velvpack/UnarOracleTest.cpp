// Every kind of archive the writer makes (but the scrambled form, which only
// the engine reads) extracts with a third-party extractor, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "PackTestSupport.h"
#include "TestSupport.h"

namespace {

// One archive form to try. The label becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct OracleCase {
    const char* label;
    RAR_WRITEOPTIONS options;  // level, multimedia, channels, solid, password
};

const OracleCase kCases[] = {
    {"stored", {0, false, 0, false, ""}},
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
};

class UnarOracle : public testing::TestWithParam<OracleCase> {};

// Packs 8 varied and 30 similar files into one archive, so solid cases carry their state across
// empty, tiny and large members.
TEST_P(UnarOracle, ExtractsEveryFile) {
    const RAR_WRITEOPTIONS& options = GetParam().options;
    std::vector<PackFile> files = VarietyFiles();
    for (const PackFile& file : ManyFiles(30)) files.push_back(file);

    const std::string dir = MakeTempDir();
    const std::string archive = dir + "/test.rar";
    WriteFile(archive, BuildArchive(files, options));
    // EXPECT rather than ASSERT lets a failed comparison go on to the removal of the folder below.
    EXPECT_EQ(UnarMismatch(archive, options.password, files), "");
    if (!options.password.empty()) {
        // Any reported problem will do here: unar may give up with an error, or write files whose
        // bytes differ.
        EXPECT_NE(UnarMismatch(archive, "wrong", files), "") << "extracts with a wrong password";
    }
    std::filesystem::remove_all(dir);
}

// Makes one test for each row of kCases, named after its label instead of its index, so a failure
// names the archive form.
INSTANTIATE_TEST_SUITE_P(AllModes, UnarOracle, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<OracleCase>& info) { return info.param.label; });

}  // namespace
