// The kernel part of the win32 layer: clocks, events, threads, last-error
// texts and message boxes with their setting.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "TestSupport.h"
#include "platform/win32/windows.h"

TEST(Clock, TickCountWrapsAfter32Bits) {
    FakeClock clock(0xFFFFFFFFull + 6);
    EXPECT_EQ(GetTickCount(), 5u);
    EXPECT_EQ(timeGetTime(), 5u);
    LARGE_INTEGER count, frequency;
    ASSERT_TRUE(QueryPerformanceCounter(&count));
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(count.QuadPart / (frequency.QuadPart / 1000), static_cast<int64_t>(0xFFFFFFFFull + 6));
}

TEST(Events, AutoResetReleasesOneWaitManualResetStaysSignalled) {
    HANDLE autoEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE manualEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(autoEvent && manualEvent);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(autoEvent));
    EXPECT_EQ(WaitForSingleObject(autoEvent, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 5), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(autoEvent));
    EXPECT_TRUE(CloseHandle(manualEvent));
    EXPECT_FALSE(CloseHandle(autoEvent));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_FAILED);
}

namespace {

std::atomic<int> g_threadValue{0};

DWORD SignalFromThread(LPVOID parameter) {
    g_threadValue = 42;
    SetEvent(parameter);
    return 0;
}

}  // namespace

TEST(Threads, ThreadRunsItsBodyAndCloseWaitsForIt) {
    HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, SignalFromThread, done, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_NORMAL));
    EXPECT_EQ(ResumeThread(thread), 0u);
    EXPECT_EQ(WaitForSingleObject(done, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(g_threadValue, 42);
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_TRUE(CloseHandle(done));
    EXPECT_FALSE(SetThreadPriority(thread, THREAD_PRIORITY_NORMAL));
}

TEST(LastError, SystemTextEndsWithCarriageReturnLineFeed) {
    char* text = nullptr;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                                  ERROR_FILE_NOT_FOUND, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                  reinterpret_cast<LPSTR>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "The system cannot find the file specified.\r\n");
    EXPECT_EQ(length, strlen(text));
    EXPECT_EQ(LocalFree(text), nullptr);
    EXPECT_FALSE(SetCurrentDirectoryA("/no/such/directory/here"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

struct BoxCase {
    const char* setting;
    const char* display;
    UINT type;
    int answer;
};

class MessageBoxAnswers : public testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxAnswers, AnswerFollowsSettingThenDisplay) {
    const BoxCase& box = GetParam();
    ScopedEnv setting("VELVANOR_MESSAGEBOX", box.setting);
    ScopedEnv display("DISPLAY", box.display);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    testing::internal::CaptureStderr();
    int answer = MessageBoxA(nullptr, "Line one\nline two", "Caption", box.type);
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, box.answer);
    EXPECT_EQ(written, "Caption: Line one\nline two\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, MessageBoxAnswers,
                         testing::Values(BoxCase{"yes", nullptr, MB_YESNO, IDYES},
                                         BoxCase{"no", nullptr, MB_YESNO, IDNO},
                                         BoxCase{"NO", ":99", MB_YESNO | MB_ICONERROR, IDNO},
                                         BoxCase{"no", nullptr, MB_OK, IDOK},
                                         BoxCase{nullptr, nullptr, MB_YESNO, IDYES},
                                         BoxCase{"maybe", nullptr, MB_YESNO, IDYES},
                                         BoxCase{nullptr, nullptr, MB_OK | MB_ICONERROR, IDOK}));

TEST(ExitSeam, HandlerSeesTheCodeAndNormalExitUsesIt) {
    int seen = -1;
    try {
        ExitTrap trap;
        PLAT_Exit(3);
    } catch (const ExitRequest& request) {
        seen = request.code;
    }
    EXPECT_EQ(seen, 3);
    EXPECT_EXIT(PLAT_Exit(4), testing::ExitedWithCode(4), "");
}
