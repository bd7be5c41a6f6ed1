// Responders: order, registration during a dispatch, nesting, limits, and
// what shutdown leaves.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "TestSupport.h"
#include "system/System.h"

namespace {

// Shared by all responders in this file. Its letters show both which responders ran and in what
// order, so SetUp clears it.
std::string g_calls;

// Responders that record their letter when called.
template <char Letter>
void Record(void*) {
    g_calls += Letter;
}

class Events : public testing::Test {
protected:
    void SetUp() override {
        EnsureEngine();
        g_calls.clear();
    }
    // Every test leaves empty tables behind.
    void TearDown() override { SYS_Shutdown(); }
};

const uint32_t kCode = SYS_EV_DISPLAYMODE;

}  // namespace

TEST_F(Events, RespondersRunByPriorityThenRegistration) {
    // Lower numbers run first and equal ones keep their order of registration: d at 0, then a, b
    // and e at 1, then c at 3.
    SYS_AddResponder(Record<'a'>, kCode, 1);
    SYS_AddResponder(Record<'b'>, kCode, 1);
    SYS_AddResponder(Record<'c'>, kCode, 3);
    SYS_AddResponder(Record<'d'>, kCode, 0);
    SYS_AddResponder(Record<'e'>, kCode, 1);
    SYS_SendEvent(kCode, nullptr);
    EXPECT_EQ(g_calls, "dabec");
}

TEST_F(Events, ACallbackIsRegisteredOnceForOneCode) {
    SYS_AddResponder(Record<'a'>, kCode, 5);
    SYS_AddResponder(Record<'a'>, kCode, 0);
    // Neither the second priority nor the second code takes effect: the two events sent below add
    // one 'a' between them, not two or three.
    SYS_AddResponder(Record<'a'>, SYS_EV_KEYDOWN, 0);
    EXPECT_TRUE(SYS_IsResponder(Record<'a'>));
    SYS_SendEvent(kCode, nullptr);
    SYS_SendEvent(SYS_EV_KEYDOWN, nullptr);
    EXPECT_EQ(g_calls, "a");
    // Removal names only the callback, with no code or priority.
    SYS_RemoveResponder(Record<'a'>);
    EXPECT_FALSE(SYS_IsResponder(Record<'a'>));
    SYS_SendEvent(kCode, nullptr);
    EXPECT_EQ(g_calls, "a");
}

namespace {

// Limits the changes to the first dispatch. Without it the second event would register 'n' again
// and try to remove 'z', which is already gone.
bool g_bChanged = false;

void AddDuringDispatch(void*) {
    g_calls += 'x';
    if (g_bChanged) return;
    g_bChanged = true;
    SYS_AddResponder(Record<'n'>, kCode, 0);
    SYS_RemoveResponder(Record<'z'>);
}

}  // namespace

TEST_F(Events, ChangesDuringADispatchWaitForItsEnd) {
    g_bChanged = false;
    SYS_AddResponder(AddDuringDispatch, kCode, 1);
    SYS_AddResponder(Record<'z'>, kCode, 2);
    SYS_SendEvent(kCode, nullptr);
    // The new responder is not called for the event under way; the removed
    // one still is, since its row came later.
    EXPECT_EQ(g_calls, "xz");
    // Both changes have taken effect by the time the outermost SYS_SendEvent returns.
    EXPECT_TRUE(SYS_IsResponder(Record<'n'>));
    EXPECT_FALSE(SYS_IsResponder(Record<'z'>));
    g_calls.clear();
    SYS_SendEvent(kCode, nullptr);
    // 'n' has priority 0 and so runs before 'x' at 1; 'z' is no longer called.
    EXPECT_EQ(g_calls, "nx");
}

namespace {

// The current depth of Nest calls, and the greatest depth seen. Each call takes back its own
// increment, so g_depth is 0 again once the outermost call returns.
int g_depth = 0;
int g_deepest = 0;

void Nest(void*) {
    g_depth++;
    if (g_depth > g_deepest) g_deepest = g_depth;
    // The bound of 40 lies above the engine's limit, so the engine is what stops the nesting, yet
    // the recursion would still end if it did not.
    if (g_depth < 40) SYS_SendEvent(SYS_EV_KEYUP, nullptr);
    // A registration inside the innermost dispatch waits for the outermost.
    if (g_depth == 24) SYS_AddResponder(Record<'q'>, SYS_EV_KEYDOWN, 0);
    g_depth--;
}

}  // namespace

TEST_F(Events, NestingStopsAtTwentyFourDispatches) {
    // With "no" the prompt returns, so every Nest call unwinds and restores g_depth.
    ScopedEnv answer("VELVANOR_MESSAGEBOX", "no");
    SYS_AddResponder(Nest, SYS_EV_KEYUP, 0);
    g_deepest = 0;
    // Dispatches 1 to 24 each call Nest. The send made by the 24th call is refused, and since each
    // level sends once, there is exactly one prompt.
    Outcome outcome = RunEngine([] { SYS_SendEvent(SYS_EV_KEYUP, nullptr); });
    EXPECT_EQ(g_deepest, SYS_MAX_NESTING);
    EXPECT_EQ(outcome.stderrText, "Error occured!: SYS_SendEvent:: MAX Event Nesting 1 Code\nExit the programm?\n");
    EXPECT_TRUE(SYS_IsResponder(Record<'q'>));
    // The stamps are back in order: a new responder is called at once.
    SYS_AddResponder(Record<'r'>, SYS_EV_KEYDOWN, 1);
    SYS_SendEvent(SYS_EV_KEYDOWN, nullptr);
    // 'q' was registered during the nested dispatch at priority 0, so it comes before 'r' at 1.
    EXPECT_EQ(g_calls, "qr");
}

namespace {

// Twenty-one distinct responders.
template <int N>
void Numbered(void*) {
    g_calls += static_cast<char>('A' + N);
}

// The fold over the comma operator registers them from left to right, so the letters come out in
// ascending order.
template <int... N>
void AddNumbered(std::integer_sequence<int, N...>) {
    (SYS_AddResponder(Numbered<N>, kCode, 0), ...);
}

}  // namespace

TEST_F(Events, AFullListRefusesTheTwentyFirstResponder) {
    ScopedEnv answer("VELVANOR_MESSAGEBOX", "no");
    // The numbers run from 0 to 20. The first twenty fill the list and give 'A' to 'T'; number 20,
    // which would add 'U', is refused with a prompt.
    Outcome outcome = RunEngine([] { AddNumbered(std::make_integer_sequence<int, 21>()); });
    EXPECT_EQ(outcome.stderrText,
              "Error occured!: SYS_AddResponder: Limit of 20 responders exceeded!\nExit the programm?\n");
    SYS_SendEvent(kCode, nullptr);
    EXPECT_EQ(g_calls, "ABCDEFGHIJKLMNOPQRST");
}

TEST_F(Events, RemovingAnUnknownResponderIsPrompted) {
    ScopedEnv answer("VELVANOR_MESSAGEBOX", "no");
    Outcome outcome = RunEngine([] { SYS_RemoveResponder(Record<'u'>); });
    // The address differs between runs, so only the text before it is compared; the second check
    // makes sure the "0x" is not printed twice.
    EXPECT_EQ(outcome.stderrText.rfind("Error occured!: SYS_RemoveResponder: Cannot find responder 0x", 0), 0u);
    EXPECT_EQ(outcome.stderrText.find("0x0x"), std::string::npos);
}

TEST_F(Events, AnEmptyListIsSentToNobodyEvenFromAWorkerThread) {
    // This responder listens to another code, so the list for the mouse event stays empty and
    // nothing is recorded.
    SYS_AddResponder(Record<'a'>, kCode, 0);
    std::thread worker([] { SYS_SendEvent(SYS_EV_MOUSEMOVE, nullptr); });
    worker.join();
    EXPECT_EQ(g_calls, "");
}

TEST_F(Events, ShutdownSendsItsEventThenLeavesNoResponder) {
    SYS_AddResponder(Record<'s'>, SYS_EV_SHUTDOWN, 0);
    SYS_AddResponder(Record<'a'>, kCode, 0);
    SYS_Shutdown();
    EXPECT_EQ(g_calls, "s");
    EXPECT_FALSE(SYS_IsResponder(Record<'a'>));
    // Neither event finds a responder any more. TearDown then calls SYS_Shutdown a second time, on
    // tables that are already empty.
    SYS_SendEvent(kCode, nullptr);
    SYS_SendEvent(SYS_EV_SHUTDOWN, nullptr);
    EXPECT_EQ(g_calls, "s");
}

TEST_F(Events, ActivationIsSentWithTheNewStateBeforeItIsStored) {
    // Static, because a lambda without captures is needed for the conversion to a plain function
    // pointer. The value -1 means that the responder has not been called.
    static int seenPayload = -1;
    static int seenStored = -1;
    // Starts from the inactive state, so that the later call with 1 is a real change.
    SYS_SetActive(0);
    SYS_AddResponder(
        [](void* data) {
            seenPayload = *static_cast<int*>(data);
            seenStored = SYS_IsActive();
        },
        SYS_EV_ACTIVATE, 0);
    SYS_SetActive(1);
    EXPECT_EQ(seenPayload, 1);
    // The responder still read the old state from SYS_IsActive, while its payload already held the
    // new one.
    EXPECT_EQ(seenStored, 0);
    EXPECT_EQ(SYS_IsActive(), 1);
    seenPayload = -1;
    // Setting the state it already has sends no event, so the payload stays at -1.
    SYS_SetActive(1);
    EXPECT_EQ(seenPayload, -1);
}
