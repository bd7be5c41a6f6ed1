// Engine objects that are checked for null after their allocation: a failed
// allocation ends in that check's assertion, not in an uncaught exception.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>

#include "TestSupport.h"
#include "display/COpenGLDevice.h"
#include "render/GL3D_Texture.h"
#include "show/CTimer.h"
#include "system/System.h"

namespace {

// The case bodies set this and nothing resets it. Each body runs in the child process of
// EXPECT_EXIT, so the test program's own allocations go on working.
bool g_bFailNothrowNew = false;

}  // namespace

// Every non-throwing allocation fails while g_bFailNothrowNew is set.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (g_bFailNothrowNew) return nullptr;
    // The plain form reports failure by throwing, and an exception leaving this noexcept function
    // would end the program, so it is turned into null here.
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {

struct AllocationCase {
    const char* name;
    void (*body)();
    // Part of a regular expression, so the dots in the cases are escaped; it has to match the end
    // of the path, just before ", Line".
    const char* file;
};

void DeviceWindow() {
    auto* device = new COpenGLDevice;
    // Raised only after the construction, so the first failure falls inside SetFullScreen.
    g_bFailNothrowNew = true;
    device->SetFullScreen(800, 600, 32, 16, nullptr);
}

void TimerRegistry() {
    // Raised before the constructor runs, because the constructor's own allocation is the one
    // under test.
    g_bFailNothrowNew = true;
    CTimer timer;
}

void TextureRegistry() {
    g_bFailNothrowNew = true;
    GL3D_TEXTURE texture;
}

class FailedAllocation : public testing::TestWithParam<AllocationCase> {};

}  // namespace

TEST_P(FailedAllocation, EndsInTheAssertion) {
    EnsureEngine();
    ScopedEnv answer("VELVANOR_MESSAGEBOX", "yes");
    EXPECT_EXIT(GetParam().body(), testing::ExitedWithCode(1),
                std::string("Error occured!: Assertion failed! -> File .*") + GetParam().file + ", Line [0-9]+\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedAllocation,
                         testing::Values(AllocationCase{"DeviceWindow", DeviceWindow, "COpenGLDevice\\.cpp"},
                                         AllocationCase{"TimerRegistry", TimerRegistry, "CTimer\\.cpp"},
                                         AllocationCase{"TextureRegistry", TextureRegistry, "GL3D_Texture\\.cpp"}),
                         [](const testing::TestParamInfo<AllocationCase>& test) {
                             return std::string(test.param.name);
                         });
