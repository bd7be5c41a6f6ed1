// The main of every test program: GoogleTest's, with the message-box seam
// installed, so that no test can wait for a person. A box that would be
// shown for real (on the test's screen, or asked at a terminal) fails the
// test with its text and is answered at once; a test that means to reach a
// box answers it through VELVANOR_MESSAGEBOX and asserts its text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "platform/win32/windows.h"

namespace {

// The status of a death test's child that met such a box: no expected
// status, so the death test fails and shows the child's standard error.
constexpr int kBoxWouldWait = 86;

int AnswerWithoutAPerson(const char* text, const char* caption, UINT type) {
    if (testing::internal::InDeathTestChild()) {
        fprintf(stderr, "A message box would wait for a person: %s: %s\n", caption, text);
        fflush(stderr);
        _exit(kBoxWouldWait);
    }
    ADD_FAILURE() << "A message box would wait for a person: " << caption << ": " << text;
    return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    PLAT_SetBoxHandler(AnswerWithoutAPerson);
    return RUN_ALL_TESTS();
}
