// The main of the test programs under Wine: GoogleTest's, with the
// message-box seam answering every box at once, as the Linux layer answers
// a box where no display and no terminal is (OK; Yes to a question, and
// standard error says so): under CTest no person answers the real box.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/win32/windows.h"

namespace {

int AnswerWithoutAPerson(const char*, const char* caption, UINT type) {
    if ((type & 0xF) != MB_YESNO) return IDOK;
    fprintf(stderr, "%s: answered Yes (no box could be shown and no terminal to ask)\n", caption);
    return IDYES;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    PLAT_SetBoxHandler(AnswerWithoutAPerson);
    return RUN_ALL_TESTS();
}
