// The main of every test program: GoogleTest's, with the message-box seam
// installed, so that no test can wait for a person. A box that would be
// shown for real (on the test's screen, or asked at a terminal) fails the
// test with its text and is answered at once; a test that means to reach a
// box answers it through VELVANOR_MESSAGEBOX and asserts its text.
//
// A test program that needs a screen of its own size (velv_test's DISPLAY)
// runs itself again on a private Xvfb of that size when the display it was
// started on is missing or of another size, so it runs alone anywhere.
//
// A program whose every test that ran was skipped (GTEST_SKIP) and none
// failed ends with kAllSkipped, which velv_test gives CTest as the skip
// code; one that ran or failed any test ends as GoogleTest says.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/windows.h"

// "WxH": the screen the program needs, defined by the test program (a
// file velv_test writes); absent in programs that need none.
extern "C" const char g_szVelvTestScreen[] __attribute__((weak));

// "WxH" of the display named (TestScreen.cpp), or "" when none answers.
std::string DisplaySize();

namespace {

// The status of a death test's child that met such a box: no expected
// status, so the death test fails and shows the child's standard error.
constexpr int kBoxWouldWait = 86;

// The status of a program all of whose tests were skipped: CTest's
// SKIP_RETURN_CODE of every test program.
constexpr int kAllSkipped = VELV_SKIPPED_STATUS;

int AnswerWithoutAPerson(const char* text, const char* caption, UINT type) {
    if (testing::internal::InDeathTestChild()) {
        fprintf(stderr, "A message box would wait for a person: %s: %s\n", caption, text);
        fflush(stderr);
        _exit(kBoxWouldWait);
    }
    ADD_FAILURE() << "A message box would wait for a person: " << caption << ": " << text;
    return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
}

// Runs the program again under scripts/with-xvfb on a screen of its size,
// once; returns only when that cannot be done.
void RunOnItsOwnScreen(char** argv) {
    if (!g_szVelvTestScreen || getenv("VELV_TEST_OWN_SCREEN")) return;
    const std::string size = g_szVelvTestScreen;
    if (DisplaySize() == size) return;
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) return;
    self[length] = '\0';
    setenv("VELV_TEST_OWN_SCREEN", size.c_str(), 1);
    std::vector<char*> command{const_cast<char*>(VELV_WITH_XVFB), const_cast<char*>(size.c_str()), self};
    for (char** argument = argv + 1; *argument; argument++) command.push_back(*argument);
    command.push_back(nullptr);
    execv(VELV_WITH_XVFB, command.data());
    perror(VELV_WITH_XVFB);
}

}  // namespace

int main(int argc, char** argv) {
    RunOnItsOwnScreen(argv);
    testing::InitGoogleTest(&argc, argv);
    PLAT_SetBoxHandler(AnswerWithoutAPerson);
    const int status = RUN_ALL_TESTS();
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (status == 0 && unit.test_to_run_count() > 0 && unit.skipped_test_count() == unit.test_to_run_count())
        return kAllSkipped;
    return status;
}
