// Checked memory: markers, the three release failures and the log lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "TestSupport.h"
#include "system/System.h"

namespace {

class Memory : public testing::Test {
protected:
    void SetUp() override {
        EnsureEngine();
        m_path = MakeTempDir() + "/memory.log";
        SYS_CreateLog(m_path.c_str());
    }
    void TearDown() override { SYS_CloseLog(); }
    std::string LastLogLine() { return ReadLines(m_path).back().substr(12); }
    std::string m_path;
};

}  // namespace

TEST_F(Memory, AllocationLogReportsTheMarkerBytesAndReleaseClearsTheVariable) {
    void* block = SYS_SafeMalloc(16, "a.cpp", 1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
    const std::string prefix = "Allocating 20 bytes 0x";
    std::string allocated = LastLogLine();
    ASSERT_EQ(allocated.rfind(prefix, 0), 0u);
    std::string address = allocated.substr(prefix.size());
    EXPECT_EQ(address.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    memset(block, 0xAB, 16);
    SYS_SafeFree(&block, "a.cpp", 2);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(LastLogLine(), "Free memory 0x" + address);
}

// A block wider than the data its log line names: the whole block is the
// caller's, the log names the data.
TEST_F(Memory, WiderBlockLogsTheSizeItIsNamedFor) {
    void* block = SYS_SafeMallocAs(32, 24, "a.cpp", 1);
    ASSERT_NE(block, nullptr);
    const std::string prefix = "Allocating 28 bytes 0x";
    std::string allocated = LastLogLine();
    ASSERT_EQ(allocated.rfind(prefix, 0), 0u);
    memset(block, 0xAB, 32);
    SYS_SafeFree(&block, "a.cpp", 2);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(LastLogLine(), "Free memory 0x" + allocated.substr(prefix.size()));
}

TEST_F(Memory, ZeroBytesGiveAValidBlock) {
    void* block = SYS_SafeMalloc(0, nullptr, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(LastLogLine().rfind("Allocating 4 bytes 0x", 0), 0u);
    SYS_SafeFree(&block, nullptr, 0);
    EXPECT_EQ(block, nullptr);
}

struct ReleaseCase {
    const char* name;
    const char* text;
};

TEST_F(Memory, FailedReleasesArePromptedAndLeaveTheBlockAlone) {
    ScopedEnv answer("VELVANOR_MESSAGEBOX", "no");
    void* released = SYS_SafeMalloc(8, "a.cpp", 1);
    void* nulled = released;
    SYS_SafeFree(&nulled, "a.cpp", 2);
    // A plain block with room in front, so the marker read stays inside it.
    auto* plainBlock = static_cast<unsigned char*>(calloc(1, 32));
    void* plain = plainBlock + 16;

    EXPECT_EQ(RunEngine([&] { SYS_SafeFree(&nulled, "b.cpp", 3); }).stderrText,
              "Error occured!: SYS_SafeFree: Attempt to free null pointer in b.cpp, Line 3\nExit the programm?\n");
    EXPECT_EQ(RunEngine([&] { SYS_SafeFree(&plain, nullptr, 4); }).stderrText,
              "Error occured!: SYS_SafeFree: Attempt to free non-SafeMalloc'ed pointer in NULL, Line 4\n"
              "Exit the programm?\n");
    EXPECT_EQ(plain, plainBlock + 16);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Reading a released block's marker is only possible while the heap has
    // not reused it, and is exactly what AddressSanitizer and ThreadSanitizer
    // forbid.
    EXPECT_EQ(RunEngine([&] { SYS_SafeFree(&released, "c.cpp", 5); }).stderrText,
              "Error occured!: SYS_SafeFree: Attempt to free pointer twice in c.cpp, Line 5\nExit the programm?\n");
#endif
    free(plainBlock);
}
