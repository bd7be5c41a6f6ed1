// The Debian package as a user gets it, made and unpacked below
// VELV_PACKAGE_DIR by the test package_build: its files and control data,
// lintian's verdict, the menu entry and metainfo, the manual pages against
// the programs' --help, velvpack's bash completion, and the show played and
// captured by the unpacked program.
#include <glob.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "Commands.h"
#include "ProgramRunner.h"
#include "TestSupport.h"
#include "VelvVersion.h"

namespace {

const std::string kDir = VELV_PACKAGE_DIR;
const std::string kRoot = kDir + "/root";
const std::string kAppId = VELV_APP_ID;
const int kIconSizes[] = {16, 32, 48, 64, 128, 256};

// A command's result with its standard error in the output.
CommandResult RunMerged(const std::string& command) { return RunCommand("(" + command + ") 2>&1"); }

bool HasTool(const std::string& tool) { return RunMerged("command -v " + tool).status == 0; }

// The file of the package (velvanor, velvanor-capture) that package_build
// made, or "". Debug symbols are in PACKAGE-dbgsym, a .ddeb.
std::string PackageFile(const std::string& package = "velvanor") {
    glob_t found;
    std::string path;
    std::string suffix = package.size() > 7 && package.substr(package.size() - 7) == "-dbgsym" ? ".ddeb" : ".deb";
    if (glob((kDir + "/" + package + "_*" + suffix).c_str(), 0, nullptr, &found) == 0 && found.gl_pathc == 1)
        path = found.gl_pathv[0];
    globfree(&found);
    return path;
}

#define REQUIRE_PACKAGE() \
    if (PackageFile().empty()) GTEST_SKIP() << "no package was made (see the test package_build)"
#define REQUIRE_TOOL(tool, package) \
    if (!HasTool(tool)) GTEST_SKIP() << tool << " is missing (" << package << "; scripts/setup-deps installs it)"

// Where the theme icon of that size and name is installed.
std::string IconPath(int size, const std::string& name) {
    std::string folder = std::to_string(size) + "x" + std::to_string(size);
    return "/usr/share/icons/hicolor/" + folder + "/apps/" + name + ".png";
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The value of a "Key=value" line of a desktop entry, or "".
std::string DesktopValue(const std::string& entry, const std::string& key) {
    std::string lines = "\n" + entry;
    size_t start = lines.find("\n" + key + "=");
    if (start == std::string::npos) return "";
    start += key.size() + 2;
    return lines.substr(start, lines.find('\n', start) - start);
}

// The options a text names: words such as -p, -m5 or --scramble, between
// spaces, brackets, bars, commas, full stops and quotes.
std::set<std::string> OptionsIn(const std::string& text) {
    std::set<std::string> options;
    const std::string separators = " \t\n[]|,().'\"";
    size_t start = 0;
    while ((start = text.find_first_not_of(separators, start)) != std::string::npos) {
        size_t end = std::min(text.find_first_of(separators, start), text.size());
        std::string word = text.substr(start, end - start);
        size_t name = word.find_first_not_of('-');
        if (name >= 1 && name <= 2 && isalpha(static_cast<unsigned char>(word[name])) &&
            word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-") ==
                std::string::npos)
            options.insert(word);
        start = end;
    }
    return options;
}

}  // namespace

TEST(PackageFiles, NamedByVersionAndArchitectureAndHoldingEveryInstalledFile) {
    REQUIRE_PACKAGE();
    std::string architecture = CommandOutput("dpkg --print-architecture");
    architecture.erase(architecture.find_last_not_of('\n') + 1);
    struct Package {
        std::string name;
        std::vector<std::string> files;
    };
    std::vector<Package> packages = {
        {"velvanor",
         {"./usr/bin/velvanor", "./usr/bin/velvpack", "./usr/bin/velvimage", "./usr/share/velvanor/velv.rar",
          "./usr/share/applications/" + kAppId + ".desktop", "./usr/share/metainfo/" + kAppId + ".metainfo.xml",
          "./usr/share/man/man1/velvanor.1.gz", "./usr/share/man/man1/velvpack.1.gz",
          "./usr/share/man/man1/velvimage.1.gz", "./usr/share/bash-completion/completions/velvpack",
          "./usr/share/doc/velvanor/copyright", "./usr/share/doc/velvanor/changelog.gz"}},
        {"velvanor-capture",
         {"./usr/" VELV_CAPTURE_MODULE, "./usr/share/doc/velvanor-capture/copyright",
          "./usr/share/doc/velvanor-capture/changelog.gz"}},
    };
    for (int size : kIconSizes) packages[0].files.push_back("." + IconPath(size, kAppId));
    for (const Package& package : packages) {
        EXPECT_EQ(PackageFile(package.name), kDir + "/" + package.name + "_" VELV_VERSION "_" + architecture + ".deb");
        CommandResult listing = RunMerged("dpkg-deb -c " + ShellQuote(PackageFile(package.name)));
        ASSERT_EQ(listing.status, 0) << listing.output;
        for (const std::string& path : package.files)
            EXPECT_TRUE(Contains(listing.output, " " + path + "\n")) << package.name << ": " << path;
        // The show's package holds no part of the capture's encoders.
        if (package.name == "velvanor") {
            EXPECT_FALSE(Contains(listing.output, "velvanor-capture.so")) << listing.output;
        }
    }

    EXPECT_TRUE(ReadFile(kRoot + "/usr/share/velvanor/velv.rar") == ReadFile(VELV_ARCHIVE))
        << "the packaged archive is not the build's";
    // Each theme icon is a PNG of its folder's size (width and height in IHDR).
    for (int size : kIconSizes) {
        std::string png = ReadFile(kRoot + IconPath(size, kAppId));
        ASSERT_GE(png.size(), 24u) << size;
        auto word = [&](size_t at) {  // big-endian
            int value = 0;
            for (size_t i = at; i < at + 4; i++) value = value << 8 | static_cast<unsigned char>(png[i]);
            return value;
        };
        EXPECT_EQ(png.substr(1, 3), "PNG") << size;
        EXPECT_EQ(word(16), size);
        EXPECT_EQ(word(20), size);
    }
}

namespace {

// The value of a control field of a package file, or "".
std::string ControlField(const std::string& file, const std::string& field) {
    CommandResult value = RunMerged("dpkg-deb -f " + ShellQuote(file) + " " + field);
    EXPECT_EQ(value.status, 0) << value.output;
    return value.output.substr(0, value.output.find_last_not_of('\n') + 1);
}

// The package names a Depends or Recommends field lists, alternatives
// included, without their versions.
std::set<std::string> PackagesIn(const std::string& field) {
    std::set<std::string> names;
    const std::string separators = " ,|\n";
    for (size_t start = 0; (start = field.find_first_not_of(separators, start)) != std::string::npos;) {
        size_t end = std::min(field.find_first_of(separators, start), field.size());
        if (field[start] == '(')
            end = field.find(')', start) + 1;
        else
            names.insert(field.substr(start, end - start));
        start = end;
    }
    return names;
}

}  // namespace

// What each package depends on: the libraries its files link (through
// dpkg-shlibdeps) and those loaded by name at run time (the show's OpenGL
// through SDL, the capture's EGL); FFmpeg only through the capture.
TEST(PackageFiles, ControlDataNamesTheVersionAndEveryLibraryLinkedOrLoaded) {
    REQUIRE_PACKAGE();
    struct Expected {
        std::string package;
        std::vector<std::string> depends;
        std::vector<std::string> notDepends;
        std::string recommends;
    };
    const std::vector<Expected> table = {
        {"velvanor",
         {"libgl1", "libglx-mesa0", "libgl1-mesa-dri", "libsdl2-2.0-0", "libmpg123-0", "libjpeg62-turbo", "libpng16-16",
          "zlib1g", "libglu1-mesa", "libopengl0", "libc6"},
         {"libavcodec59", "libavformat59", "libswscale6", "libegl1", "velvanor-capture"},
         "velvanor-capture"},
        {"velvanor-capture",
         {"velvanor", "libegl1", "libegl-mesa0", "libavcodec59", "libavformat59", "libswscale6", "libswresample4",
          "libavutil57"},
         {},
         ""},
    };
    for (const Expected& expected : table) {
        const std::string file = PackageFile(expected.package);
        ASSERT_FALSE(file.empty()) << expected.package;
        EXPECT_EQ(ControlField(file, "Package"), expected.package);
        EXPECT_EQ(ControlField(file, "Version"), VELV_VERSION);
        EXPECT_EQ(ControlField(file, "Source"), "velvanor");
        const std::string field = ControlField(file, "Depends");
        const std::set<std::string> depends = PackagesIn(field);
        for (const std::string& name : expected.depends)
            EXPECT_TRUE(depends.count(name)) << expected.package << " does not depend on " << name << ": " << field;
        for (const std::string& name : expected.notDepends)
            EXPECT_FALSE(depends.count(name)) << expected.package << " depends on " << name << ": " << field;
        EXPECT_EQ(ControlField(file, "Recommends"), expected.recommends) << expected.package;
    }
    // The capture's encoders fit only the show of their own version.
    EXPECT_TRUE(Contains(ControlField(PackageFile("velvanor-capture"), "Depends"), "velvanor (= " VELV_VERSION ")"));
}

// Each program goes into its package stripped, with a link to its debug
// information, which the package's -dbgsym package holds by build id.
TEST(PackageFiles, DebugSymbolsOfEveryProgramAreInTheDebugPackages) {
    REQUIRE_PACKAGE();
    REQUIRE_TOOL("readelf", "binutils");
    const std::vector<std::string> programs = {"usr/bin/velvanor", "usr/bin/velvpack", "usr/bin/velvimage",
                                               "usr/" VELV_CAPTURE_MODULE};
    std::string listings;
    for (const char* package : {"velvanor-dbgsym", "velvanor-capture-dbgsym"}) {
        const std::string file = PackageFile(package);
        ASSERT_FALSE(file.empty()) << package << " was not made";
        EXPECT_EQ(ControlField(file, "Section"), "debug");
        listings += RunMerged("dpkg-deb -c " + ShellQuote(file)).output;
    }
    for (const std::string& program : programs) {
        const std::string path = ShellQuote(kRoot + "/" + program);
        CommandResult sections = RunMerged("readelf -S -W " + path);
        ASSERT_EQ(sections.status, 0) << sections.output;
        EXPECT_FALSE(Contains(sections.output, ".debug_info")) << program << " is not stripped";
        EXPECT_FALSE(Contains(sections.output, ".symtab")) << program << " is not stripped";
        EXPECT_TRUE(Contains(sections.output, ".gnu_debuglink")) << program;
        std::string notes = RunMerged("readelf -n " + path).output;
        size_t at = notes.find("Build ID: ");
        ASSERT_NE(at, std::string::npos) << notes;
        std::string id = notes.substr(at + 10, notes.find('\n', at) - at - 10);
        ASSERT_GT(id.size(), 2u);
        EXPECT_TRUE(Contains(listings, "./usr/lib/debug/.build-id/" + id.substr(0, 2) + "/" + id.substr(2) + ".debug"))
            << program << " (build id " << id << ") has no debug information in\n"
            << listings;
    }
}

// Lintian finds no error in any package, and no hardening note in the
// programs (Debian's build flags: fortified functions, bind now) when the
// build has those flags (sanitizer builds do not).
TEST(Lintian, FindsNoErrorAndNoHardeningNote) {
    REQUIRE_PACKAGE();
    REQUIRE_TOOL("lintian", "lintian");
    std::string files;
    for (const char* package : {"velvanor", "velvanor-capture", "velvanor-dbgsym", "velvanor-capture-dbgsym"})
        files += " " + ShellQuote(PackageFile(package));
    CommandResult lint = RunMerged("lintian --fail-on error --tag-display-limit 0 --display-info" + files);
    EXPECT_EQ(lint.status, 0) << lint.output;
    EXPECT_FALSE(Contains("\n" + lint.output, "\nE: ")) << lint.output;
    if (VELV_HARDENED) {
        EXPECT_FALSE(Contains(lint.output, " hardening-")) << lint.output;
    }
}

TEST(DesktopEntry, ValidatesAndStartsTheShowWithItsIcon) {
    REQUIRE_PACKAGE();
    REQUIRE_TOOL("desktop-file-validate", "desktop-file-utils");
    std::string path = kRoot + "/usr/share/applications/" + kAppId + ".desktop";
    CommandResult check = RunMerged("desktop-file-validate " + ShellQuote(path));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output, "");

    std::string entry = ReadFile(path);
    EXPECT_EQ(DesktopValue(entry, "Type"), "Application");
    EXPECT_EQ(DesktopValue(entry, "Exec"), "velvanor");
    EXPECT_TRUE(FileExists(kRoot + "/usr/bin/" + DesktopValue(entry, "Exec")));
    std::string icon = DesktopValue(entry, "Icon");
    for (int size : kIconSizes) EXPECT_TRUE(FileExists(kRoot + IconPath(size, icon))) << size;
}

TEST(DesktopEntry, MetainfoValidatesAndNamesTheEntryAndTheRelease) {
    REQUIRE_PACKAGE();
    REQUIRE_TOOL("appstreamcli", "appstream");
    std::string path = kRoot + "/usr/share/metainfo/" + kAppId + ".metainfo.xml";
    CommandResult check = RunMerged("appstreamcli validate --no-net " + ShellQuote(path));
    EXPECT_EQ(check.status, 0) << check.output;
    std::string metainfo = ReadFile(path);
    EXPECT_TRUE(Contains(metainfo, "<id>" + kAppId + "</id>"));
    EXPECT_TRUE(Contains(metainfo, "<launchable type=\"desktop-id\">" + kAppId + ".desktop</launchable>"));
    EXPECT_TRUE(Contains(metainfo, "<release version=\"" VELV_VERSION "\"")) << metainfo;
}

namespace {

struct Page {
    const char* program;
    // Commands whose output lists options: each option must be in the page.
    std::vector<std::string> helpArguments;
};

void PrintTo(const Page& page, std::ostream* out) { *out << page.program; }

class ManualPages : public testing::TestWithParam<Page> {};

}  // namespace

TEST_P(ManualPages, RenderWithoutWarningsAndDescribeEveryOptionOfHelp) {
    REQUIRE_PACKAGE();
    REQUIRE_TOOL("man", "man-db");
    const Page& page = GetParam();
    const std::string program = kRoot + "/usr/bin/" + page.program;
    const std::string file = kRoot + "/usr/share/man/man1/" + page.program + ".1.gz";

    CommandResult warnings = RunMerged("MANWIDTH=80 man --warnings=all -l " + ShellQuote(file) + " > /dev/null");
    EXPECT_EQ(warnings.status, 0) << warnings.output;
    EXPECT_EQ(warnings.output, "");
    // Wide lines, so that no option is hyphenated across two.
    CommandResult rendered = RunMerged("MANWIDTH=250 man -l " + ShellQuote(file));
    ASSERT_EQ(rendered.status, 0) << rendered.output;
    EXPECT_TRUE(Contains(rendered.output, "Velvanor " VELV_VERSION)) << "the page does not name the version";

    CommandResult version = RunMerged(ShellQuote(program) + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, std::string(page.program) + " " VELV_VERSION "\n");
    CommandResult help = RunMerged(ShellQuote(program) + " --help");
    EXPECT_EQ(help.status, 0) << help.output;

    std::set<std::string> options;
    for (const std::string& arguments : page.helpArguments)
        for (const std::string& name : OptionsIn(RunMerged(ShellQuote(program) + " " + arguments).output))
            options.insert(name);
    EXPECT_TRUE(options.count("--help") && options.count("--version")) << help.output;
    const std::set<std::string> described = OptionsIn(rendered.output);
    for (const std::string& name : options)
        EXPECT_TRUE(described.count(name)) << name << " of " << page.program << "'s help is not in its manual page";
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ManualPages,
    testing::Values(Page{"velvanor", {"--help"}},
                    Page{"velvpack", {"--help", "create --help", "list --help", "test --help", "extract --help"}},
                    Page{"velvimage", {"--help"}}),
    [](const testing::TestParamInfo<Page>& page) { return std::string(page.param.program); });

namespace {

struct CompletionCase {
    const char* line;  // what is typed before the cursor
    std::vector<std::string> offered;
    std::vector<std::string> notOffered;
};

// What bash offers at the end of line in folder, with bash-completion and
// the package's completion for velvpack loaded.
std::set<std::string> Completions(const std::string& line, const std::string& folder) {
    std::string script = "cd " + ShellQuote(folder) +
                         " && . /usr/share/bash-completion/bash_completion"
                         " && . " +
                         ShellQuote(kRoot + "/usr/share/bash-completion/completions/velvpack") +
                         " && COMP_LINE=" + ShellQuote(line) +
                         " && COMP_POINT=${#COMP_LINE}"
                         " && read -ra COMP_WORDS <<< \"$COMP_LINE\""
                         " && { [ \"${COMP_LINE% }\" = \"$COMP_LINE\" ] || COMP_WORDS+=(''); }"
                         " && COMP_CWORD=$((${#COMP_WORDS[@]} - 1))"
                         " && _velvpack velvpack \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\""
                         " && printf '%s\\n' \"${COMPREPLY[@]}\"";
    CommandResult result = RunMerged("bash -c " + ShellQuote(script));
    EXPECT_EQ(result.status, 0) << result.output;
    std::set<std::string> words;
    size_t start = 0;
    for (size_t end; (end = result.output.find('\n', start)) != std::string::npos; start = end + 1)
        if (end > start) words.insert(result.output.substr(start, end - start));
    return words;
}

void PrintTo(const CompletionCase& line, std::ostream* out) { *out << '"' << line.line << '"'; }

class Completion : public testing::TestWithParam<CompletionCase> {};

}  // namespace

TEST_P(Completion, OffersCommandsOptionsAndFiles) {
    REQUIRE_PACKAGE();
    if (!FileExists("/usr/share/bash-completion/bash_completion"))
        GTEST_SKIP() << "bash-completion is missing (scripts/setup-deps installs it)";
    std::string folder = MakeTempDir();
    WriteFile(folder + "/show.rar", "");
    WriteFile(folder + "/notes.txt", "");
    CommandOutput("mkdir " + ShellQuote(folder + "/pictures"));

    std::set<std::string> offered = Completions(GetParam().line, folder);
    std::string all;
    for (const std::string& word : offered) all += word + " ";
    for (const std::string& word : GetParam().offered) EXPECT_TRUE(offered.count(word)) << word << " not in: " << all;
    for (const std::string& word : GetParam().notOffered) EXPECT_FALSE(offered.count(word)) << word << " in: " << all;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Completion,
    testing::Values(CompletionCase{"velvpack ", {"create", "list", "test", "extract", "x", "--help", "--version"}, {}},
                    CompletionCase{"velvpack ex", {"extract"}, {"create"}},
                    CompletionCase{
                        "velvpack create -", {"-m0", "-m5", "-mm", "-s", "-p", "-P", "--scramble", "-C"}, {"-o"}},
                    CompletionCase{"velvpack list -", {"-v"}, {"-p", "-m3"}},
                    CompletionCase{"velvpack x -", {"-p", "-f", "-o"}, {"-v"}},
                    // The archive: .rar files and folders; after it any file.
                    CompletionCase{"velvpack test ", {"show.rar", "pictures"}, {"notes.txt"}},
                    CompletionCase{"velvpack extract -p secret -o pictures ", {"show.rar"}, {"notes.txt", "secret"}},
                    CompletionCase{"velvpack extract show.rar ", {"notes.txt", "show.rar"}, {}},
                    CompletionCase{"velvpack create -C ", {"pictures"}, {"notes.txt", "show.rar"}},
                    CompletionCase{"velvpack extract -o ", {"pictures"}, {"notes.txt", "show.rar"}},
                    CompletionCase{"velvpack create -p ", {}, {"notes.txt", "show.rar"}}),
    [](const testing::TestParamInfo<CompletionCase>& line) { return "Line" + std::to_string(line.index); });

// The menu entry's program, unpacked from the package and started from
// another folder, finds the packaged archive beside its folder and plays.
TEST(PackagedShow, FindsItsArchiveShowsThePicturesAndEndsWithEscape) {
    REQUIRE_PACKAGE();
    std::string exec = DesktopValue(ReadFile(kRoot + "/usr/share/applications/" + kAppId + ".desktop"), "Exec");
    std::string folder = MakeTempDir();
    ProgramRunner program(kRoot + "/usr/bin/" + exec, folder);
    program.Start({"-Debug"});
    std::set<std::string> shown;
    EXPECT_TRUE(WaitFor(
        [&] {
            shown.insert(ShownPicture());
            return shown.count("2.jpg") || !program.Running();
        },
        60000))
        << "the first picture never showed\n"
        << program.StandardError();
    EXPECT_TRUE(Contains(ReadFile(folder + "/Debug.log"),
                         "SYSFILE_OpenPackFile( " + kRoot + "/usr/bin/../share/velvanor/velv.rar )"));
    TypeKey("Escape");
    EXPECT_EQ(program.Wait(10000), 0) << program.StandardError();
}

// The unpacked program loads the capture's encoder module from the
// package's private library folder.
TEST(PackagedShow, CapturesThroughTheEncoderModuleOfThePackage) {
    REQUIRE_PACKAGE();
    std::string folder = MakeTempDir();
    ProgramRunner program(kRoot + "/usr/bin/velvanor", folder);
    {
        ScopedEnv display("DISPLAY", nullptr);
        program.Start({"--capture", "show.mkv", "--fps", "2", "--size", "32x24", "--from", "3", "--to", "4"});
    }
    EXPECT_EQ(program.Wait(120000), 0) << program.StandardError();
    EXPECT_FALSE(ReadFile(folder + "/show.mkv").empty());
}

namespace {

const std::string kMinimalDebian = VELV_MINIMAL_DEBIAN;
const std::string kSystem = kDir + "/minimal-system";

// A minimal Debian 12 system (essential packages and apt) made by
// scripts/minimal-debian, into which apt installs both packages, without
// their recommendations, from the archive (the downloads that the archive
// no longer has leave the cache). The tests then run the
// installed program there, on the test's X display.
class MinimalSystem : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_skipped.clear();
        s_install = RunMerged(ShellQuote(kMinimalDebian) + " make " + ShellQuote(kSystem));
        if (s_install.status == 77) {
            s_skipped = s_install.output;
            return;
        }
        if (s_install.status != 0) return;
        CommandOutput("mkdir -p " + ShellQuote(kSystem + "/root/debs") + " && cp " +
                      ShellQuote(PackageFile("velvanor")) + " " + ShellQuote(PackageFile("velvanor-capture")) + " " +
                      ShellQuote(kSystem + "/root/debs/"));
        s_install = InSystem(
            "apt-get -q update && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "
            "/root/debs/velvanor_*.deb /root/debs/velvanor-capture_*.deb && apt-get -q autoclean");
    }
    // The system goes with the last test, unless one failed.
    static void TearDownTestSuite() {
        if (!testing::UnitTest::GetInstance()->current_test_suite()->Failed())
            RunCommand("rm -rf " + ShellQuote(kSystem));
    }
    void SetUp() override {
        REQUIRE_PACKAGE();
        if (!s_skipped.empty()) GTEST_SKIP() << s_skipped;
        ASSERT_EQ(s_install.status, 0) << s_install.output;
    }

    // Runs a shell command as root in the system.
    static CommandResult InSystem(const std::string& command) {
        return RunMerged(ShellQuote(kMinimalDebian) + " run " + ShellQuote(kSystem) + " sh -c " + ShellQuote(command));
    }
    // A capture of the second from 3 s into folder/show.mkv by the
    // installed program; its exit status.
    static int Capture(ProgramRunner& program) {
        {
            ScopedEnv display("DISPLAY", nullptr);
            program.Start({"run", kSystem, "velvanor", "--capture", "show.mkv", "--fps", "2", "--size", "64x48",
                           "--from", "3", "--to", "4"});
        }
        return program.Wait(120000);
    }

    static CommandResult s_install;
    static std::string s_skipped;
};

CommandResult MinimalSystem::s_install;
std::string MinimalSystem::s_skipped;

}  // namespace

// Both packages install with apt's dependency resolution alone, and bring
// the libraries the programs load by name.
TEST_F(MinimalSystem, AptInstallsBothPackagesAndWhatTheyLoad) {
    CommandResult installed = InSystem(
        "dpkg-query -W -f='${Package} ${db:Status-Abbrev}\\n' velvanor velvanor-capture libgl1 libglx-mesa0 "
        "libgl1-mesa-dri libegl1 libegl-mesa0");
    EXPECT_EQ(installed.status, 0) << installed.output;
    for (const char* package :
         {"velvanor", "velvanor-capture", "libgl1", "libglx-mesa0", "libgl1-mesa-dri", "libegl1", "libegl-mesa0"})
        EXPECT_TRUE(Contains(installed.output, std::string(package) + " ii \n")) << package << ":\n"
                                                                                 << installed.output;
    CommandResult check = InSystem("apt-get check && dpkg --verify velvanor velvanor-capture");
    EXPECT_EQ(check.status, 0) << check.output;
}

// The installed show, started as the menu entry starts it, plays from the
// installed archive with sound, shows a picture and ends with Escape.
TEST_F(MinimalSystem, PlaysTheShowAndEndsWithEscape) {
    std::string folder = MakeTempDir();
    ProgramRunner program(kMinimalDebian, folder);
    program.Start({"run", kSystem, "velvanor", "-Debug"});
    std::string shown;
    EXPECT_TRUE(WaitFor(
        [&] {
            shown = ShownPicture();
            return (!shown.empty() && shown != "velv.jpg") || !program.Running();
        },
        60000))
        << "no picture showed\n"
        << program.StandardError();
    EXPECT_TRUE(program.Running()) << program.StandardError();
    EXPECT_TRUE(WaitFor([&] { return program.RecordedSeconds() > 0.5; }, 30000)) << "no sound was played";
    TypeKey("Escape");
    EXPECT_EQ(program.Wait(10000), 0) << program.StandardError();
    EXPECT_TRUE(
        Contains(ReadFile(folder + "/Debug.log"), "SYSFILE_OpenPackFile( /usr/bin/../share/velvanor/velv.rar )"))
        << ReadFile(folder + "/Debug.log");
}

TEST_F(MinimalSystem, CapturesAVideoThatFfprobeReads) {
    REQUIRE_TOOL("ffprobe", "ffmpeg");
    std::string folder = MakeTempDir();
    ProgramRunner program(kMinimalDebian, folder);
    ASSERT_EQ(Capture(program), 0) << program.StandardError();
    CommandResult probe = RunMerged(
        "ffprobe -v error -show_entries stream=codec_name,width,height:format=duration -of "
        "compact=p=0 " +
        ShellQuote(folder + "/show.mkv"));
    EXPECT_EQ(probe.status, 0) << probe.output;
    EXPECT_EQ(probe.output, "codec_name=ffv1|width=64|height=48\ncodec_name=flac\nduration=1.000000\n");
}

// With EGL or its Mesa driver gone, a capture says which and writes
// nothing; without the capture's package, it names the package.
TEST_F(MinimalSystem, ACaptureWithoutItsLibrariesOrPackageSaysWhatIsMissing) {
    struct Missing {
        const char* library;  // hidden in the library folder, or null
        std::string text;     // a line of standard error
    };
    const Missing table[] = {
        {"libEGL.so.1",
         "Error occured!: Can't draw off screen: libEGL.so.1 can't be loaded (libEGL.so.1: cannot open shared object "
         "file: No such file or directory); drawing off screen needs EGL (Debian: the packages libegl1 and "
         "libegl-mesa0)\n"},
        {"libEGL_mesa.so.0",
         "Error occured!: Can't draw off screen: OpenGL over EGL is not available (Could not find a valid EGL device "
         "to "
         "initialize); drawing off screen needs Mesa's EGL driver (Debian: the package libegl-mesa0)\n"},
        {nullptr,
         "velvanor: --capture needs the package velvanor-capture, which is not installed (no /usr/" VELV_CAPTURE_MODULE
         "): apt install velvanor-capture\n"},
    };
    for (const Missing& missing : table) {
        const std::string name = missing.library ? missing.library : "velvanor-capture";
        SCOPED_TRACE(name);
        const std::string library = "\"$(dirname /usr/lib/*/libc.so.6)\"/" + name;
        CommandResult hidden =
            InSystem(missing.library ? "mv " + library + " /root/hidden" : "dpkg -r velvanor-capture");
        ASSERT_EQ(hidden.status, 0) << hidden.output;
        std::string folder = MakeTempDir();
        ProgramRunner program(kMinimalDebian, folder);
        EXPECT_EQ(Capture(program), 1);
        EXPECT_TRUE(Contains(program.StandardError(), missing.text)) << program.StandardError();
        EXPECT_FALSE(Contains(program.StandardError(), "Failed to init opengl window"));
        EXPECT_FALSE(FileExists(folder + "/show.mkv"));
        if (missing.library) {
            CommandResult back = InSystem("mv /root/hidden " + library);
            ASSERT_EQ(back.status, 0) << back.output;
        } else {
            // The show stays: it only recommends the capture.
            EXPECT_TRUE(Contains(InSystem("dpkg-query -W -f='${db:Status-Abbrev}' velvanor").output, "ii"));
        }
    }
}
