// Where the program finds the capture's encoder module: a copy of the
// program in a folder of its own, with the module in the installed place
// (../lib/velvanor/ from bin/), or not there, or broken, or of another
// version (a stale one, left from another build). A module in the
// working folder or on LD_LIBRARY_PATH is never taken; a capture without its
// module says what is missing in one line, ends with status 1 and writes
// nothing; so does one that cannot load EGL, naming the library.
#include <gtest/gtest.h>

#include <string>

#include "Commands.h"
#include "ProgramRunner.h"
#include "TestSupport.h"

namespace {

const std::string kModule = VELV_CAPTURE_MODULE_NAME;

enum class Place { kNowhere, kBroken, kInstalled, kStale };

struct Layout {
    const char* name;
    Place module;
    int status;
    const char* failure;  // what the loader says after the module's path, where the error gives it
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void Copy(const std::string& from, const std::string& to) {
    CommandResult copy = RunCommand("mkdir -p " + ShellQuote(to.substr(0, to.rfind('/'))) + " && cp " +
                                    ShellQuote(from) + " " + ShellQuote(to));
    ASSERT_EQ(copy.status, 0) << from << " -> " << to;
}

class CaptureModule : public testing::TestWithParam<Layout> {};

}  // namespace

TEST_P(CaptureModule, IsFoundFromTheProgramsFolderOnlyAndItsAbsenceEndsTheCapture) {
    const Layout& layout = GetParam();
    const std::string root = MakeTempDir();
    const std::string bin = root + "/bin";
    const std::string work = root + "/work";
    Copy(VELVANOR_PROGRAM, bin + "/velvanor");
    Copy(VELV_ARCHIVE, bin + "/velv.rar");
    // A working module in the working folder and on the search path: the
    // program must not take it.
    Copy(VELV_CAPTURE_MODULE, work + "/" + kModule);
    const std::string installed = bin + "/" VELV_CAPTURE_MODULE_FROM_BIN + kModule;
    if (layout.module == Place::kInstalled) Copy(VELV_CAPTURE_MODULE, installed);
    if (layout.module == Place::kStale) Copy(VELV_STALE_CAPTURE_MODULE, installed);
    if (layout.module == Place::kBroken) WriteFile(bin + "/" + kModule, std::string(256, 'x'));

    ProgramRunner program(bin + "/velvanor", work);
    program.AddEnvironment("LD_LIBRARY_PATH=" + work);
    {
        ScopedEnv display("DISPLAY", nullptr);
        ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        program.Start({"--capture", "out.mkv", "--fps", "2", "--size", "32x24", "--from", "3", "--to", "4"});
    }
    int status = program.Wait(120000);
    std::string errors = program.StandardError();
    EXPECT_EQ(status, layout.status) << errors;
    if (layout.status == 0) {
        EXPECT_FALSE(ReadFile(work + "/out.mkv").empty()) << errors;
    } else {
        std::string expected = "velvanor: can't load the capture's encoder module: ";
        // No module anywhere: the user is told which package brings it,
        // and where it would be (bin/../lib/... as root/lib/...).
        const std::string fromBin = VELV_CAPTURE_MODULE_FROM_BIN;
        ASSERT_EQ(fromBin.substr(0, 3), "../");
        if (layout.module == Place::kNowhere)
            expected = "velvanor: --capture needs the package velvanor-capture, which is not installed (no " + root +
                       "/" + fromBin.substr(3) + kModule + "): apt install velvanor-capture";
        else if (layout.module == Place::kStale)
            expected += installed + ": " + layout.failure;
        else
            expected += bin + "/" + kModule + ": " + layout.failure;
        EXPECT_EQ(errors, expected + "\n");
        EXPECT_FALSE(FileExists(work + "/out.mkv"));
    }
    EXPECT_FALSE(FileExists(work + "/out.mkv.part"));
    // The copies go; a failed case keeps them to look at.
    if (!HasFailure()) RunCommand("rm -rf " + ShellQuote(root));
}

INSTANTIATE_TEST_SUITE_P(Layouts, CaptureModule,
                         testing::Values(Layout{"Installed", Place::kInstalled, 0, ""},
                                         Layout{"Missing", Place::kNowhere, 1, ""},
                                         Layout{"NotAModule", Place::kBroken, 1, "invalid ELF header"},
                                         Layout{"Stale", Place::kStale, 1, "version 4, the program's is 3"}),
                         [](const testing::TestParamInfo<Layout>& layout) { return std::string(layout.param.name); });

// Where the EGL library that drawing off screen needs cannot be loaded
// (here the one SDL_VIDEO_EGL_DRIVER names), a capture says so and which
// library it is, not that a window failed, and writes nothing.
TEST(CaptureWithoutEgl, SaysWhichLibraryIsMissing) {
    const std::string work = MakeTempDir();
    const std::string missing = work + "/no/libEGL.so.1";
    ProgramRunner program(VELVANOR_PROGRAM, work);
    program.AddEnvironment("SDL_VIDEO_EGL_DRIVER=" + missing);
    {
        ScopedEnv display("DISPLAY", nullptr);
        ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        program.Start({"--capture", "out.mkv", "--fps", "2", "--size", "32x24", "--from", "3", "--to", "4"});
    }
    EXPECT_EQ(program.Wait(120000), 1);
    const std::string errors = program.StandardError();
    EXPECT_TRUE(Contains(errors, "Error occured!: Can't draw off screen: " + missing + " can't be loaded (" + missing +
                                     ": cannot open shared object file: No such file or directory); drawing off "
                                     "screen needs EGL (Debian: the packages libegl1 and libegl-mesa0)\n"))
        << errors;
    EXPECT_FALSE(Contains(errors, "Failed to init opengl window")) << errors;
    EXPECT_FALSE(FileExists(work + "/out.mkv"));
    EXPECT_FALSE(FileExists(work + "/out.mkv.part"));
}
