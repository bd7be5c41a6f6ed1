// Loads on several threads at once: the engine prepares pictures on helper
// threads while the main thread may load another one, so each load and each
// conversion keeps its state to itself. Two different pictures of one
// format, loaded and converted at the same moment on two threads, give what
// each gives alone (the sanitizer builds also see any shared state).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "files/Sys_File.h"
#include "files/Sys_FileMem.h"
#include "system/System.h"

namespace {

struct Pair {
    const char* group;
    const char* first;
    const char* second;
};

const Pair kPairs[] = {
    {"jpg", "colour.jpg", "grey.jpg"}, {"png", "flatrgba.png", "interlaced.png"},
    {"bmp", "rle8.bmp", "rgb24.bmp"},  {"tga", "rgb_bl_rle.tga", "palette.tga"},
    {"pcx", "pal64.pcx", "rgb33.pcx"}, {"gif", "large.gif", "tall.gif"},
};

// One load of a registered memory image, converted to 32-bit pixels on the
// way (an 8-bit picture through its palette), as a helper thread does it.
struct Load {
    const char* name;
    std::string rows;  // the converted rows, with the alpha plane after them
};

void LoadAndConvert(void* data) {
    Load* load = static_cast<Load*>(data);
    SYS_FILEMEM file;
    file.Open(load->name);
    Picture picture, converted;
    BITMAP_Load(&file, &picture.image);
    BITMAP_SetPixelFormat(&converted.image, 32, 0, 0xFF0000, 0x00FF00, 0x0000FF, 1);
    BITMAP_Convert(&picture.image, &converted.image, 0);
    load->rows = PackedRows(converted.image);
    if (converted.image.alpha)
        load->rows.append(reinterpret_cast<const char*>(converted.image.alpha),
                          static_cast<size_t>(converted.image.width) * converted.image.height);
}

// The load's result as deferred work, as the helpers run it: "" when it
// met an error.
std::string RunDeferredLoad(Load* load) {
    SYS_KEPTLINES log = {nullptr, 0, 0};
    const int done = SYS_RunDeferred(LoadAndConvert, load, &log);
    SYS_FreeKeptLines(&log);
    return done ? load->rows : "";
}

TEST(Threads, TwoPicturesLoadedAtOnceComeOutAsAlone) {
    EnsureEngine();
    for (const Pair& pair : kPairs) {
        SCOPED_TRACE(pair.first);
        const std::string bytes[2] = {ReadFile(FixtureDir(pair.group) + "/" + pair.first),
                                      ReadFile(FixtureDir(pair.group) + "/" + pair.second)};
        const char* names[2] = {pair.first, pair.second};
        std::string alone[2];
        for (int i = 0; i < 2; i++) {
            SYSFILE_AddMemImage(names[i], bytes[i].data(), static_cast<uint32_t>(bytes[i].size()));
            Load load = {names[i], ""};
            alone[i] = RunDeferredLoad(&load);
            ASSERT_FALSE(alone[i].empty()) << names[i];
        }
        for (int round = 0; round < 40; round++) {
            Load loads[2] = {{names[0], ""}, {names[1], ""}};
            std::string results[2];
            // Both threads start their load when both are there.
            std::atomic<int> ready(0);
            auto work = [&](int i) {
                ready++;
                while (ready.load() < 2) std::this_thread::yield();
                results[i] = RunDeferredLoad(&loads[i]);
            };
            std::thread other(work, 1);
            work(0);
            other.join();
            EXPECT_TRUE(results[0] == alone[0]) << "round " << round << ": " << names[0];
            EXPECT_TRUE(results[1] == alone[1]) << "round " << round << ": " << names[1];
        }
        for (const char* name : names) SYSFILE_RemoveMemImage(name);
    }
}

}  // namespace
