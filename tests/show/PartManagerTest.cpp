// The part manager: intervals, walks, the table limit and ownership.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "show/CPartMananger.h"

namespace {

// Every RecordingPart appends here, even from its destructor. Stack parts die after a test's last
// statement, so their "~" entries outlast it and each test that checks the log clears it first.
std::vector<std::string> g_events;

class RecordingPart : public CPart {
public:
    explicit RecordingPart(std::string name) : m_name(std::move(name)) {}
    ~RecordingPart() override { g_events.push_back("~" + m_name); }
    void Render(uint32_t position, float delta) override {
        // to_string gives six decimals, so 2.0f becomes "2.000000" and the first three characters
        // leave "2.0".
        g_events.push_back(m_name + "@" + std::to_string(position) + "/" + std::to_string(delta).substr(0, 3));
    }
    void Reset() override { g_events.push_back("reset " + m_name); }

private:
    std::string m_name;
};

}  // namespace

TEST(PartManager, PartsDrawInsideTheirHalfOpenIntervalInRegistrationOrder) {
    g_events.clear();
    CPartMananger manager;
    RecordingPart show("show"), later("later"), never("never");
    manager.AddPart(&show, 0, 108000, 0);
    manager.AddPart(&later, 100, 200, 0);
    manager.AddPart(&never, 50, 50, 0);
    // At 150 two intervals overlap and registration order decides; 107999 is the last position
    // inside show's interval, and 108000 draws nothing.
    for (uint32_t position : {0u, 150u, 107999u, 108000u}) manager.RenderParts(position, 2.0f);
    EXPECT_EQ(g_events, (std::vector<std::string>{"show@0/2.0", "show@150/2.0", "later@150/2.0", "show@107999/2.0"}));
    g_events.clear();
    manager.ResetParts();
    EXPECT_EQ(g_events, (std::vector<std::string>{"reset show", "reset later", "reset never"}));
    g_events.clear();
}

TEST(PartManager, TheManagerDestroysOnlyTheOwnedParts) {
    g_events.clear();
    RecordingPart kept("kept");
    {
        // The inner scope ends the manager before the check, while kept is still alive and has
        // logged nothing.
        CPartMananger manager;
        manager.AddPart(new RecordingPart("owned"), 0, 1, 1);
        manager.AddPart(&kept, 0, 1, 0);
    }
    EXPECT_EQ(g_events, std::vector<std::string>{"~owned"});
    g_events.clear();
}

TEST(PartManager, SixtyFourPartsAtMost) {
    EnsureEngine();
    CPartMananger manager;
    RecordingPart part("p");
    std::string text = FatalText([&] {
        // The same part fills every slot, so repeats count separately; the final 0 keeps the
        // manager from deleting a stack object.
        for (int i = 0; i < PART_MAX_PARTS; i++) manager.AddPart(&part, 0, 1, 0);
        manager.AddPart(&part, 0, 1, 0);
    });
    EXPECT_EQ(text, "CPartMananger::AddPart() -> Maximum is exceeded!");
    EXPECT_EQ(manager.m_nParts, PART_MAX_PARTS);
    // The table is still full, yet the null part's assertion is reported, not the limit. rfind
    // from 0 matches only the prefix.
    EXPECT_EQ(FatalText([&] { manager.AddPart(nullptr, 0, 1, 0); }).rfind("Assertion failed! -> File ", 0), 0u);
    g_events.clear();
}
