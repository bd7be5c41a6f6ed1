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

// The package file package_build made, or "".
std::string PackageFile() {
    glob_t found;
    std::string path;
    if (glob((kDir + "/velvanor_*.deb").c_str(), 0, nullptr, &found) == 0 && found.gl_pathc == 1)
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
    EXPECT_EQ(PackageFile(), kDir + "/velvanor_" VELV_VERSION "_" + architecture + ".deb");

    CommandResult listing = RunMerged("dpkg-deb -c " + ShellQuote(PackageFile()));
    ASSERT_EQ(listing.status, 0) << listing.output;
    std::vector<std::string> expected = {
        "./usr/bin/velvanor",
        "./usr/bin/velvpack",
        "./usr/bin/velvimage",
        "./usr/" VELV_CAPTURE_MODULE,
        "./usr/share/velvanor/velv.rar",
        "./usr/share/applications/" + kAppId + ".desktop",
        "./usr/share/metainfo/" + kAppId + ".metainfo.xml",
        "./usr/share/man/man1/velvanor.1.gz",
        "./usr/share/man/man1/velvpack.1.gz",
        "./usr/share/man/man1/velvimage.1.gz",
        "./usr/share/bash-completion/completions/velvpack",
        "./usr/share/doc/velvanor/copyright",
        "./usr/share/doc/velvanor/changelog.gz",
    };
    for (int size : kIconSizes) expected.push_back("." + IconPath(size, kAppId));
    for (const std::string& path : expected) EXPECT_TRUE(Contains(listing.output, " " + path + "\n")) << path;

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

TEST(PackageFiles, ControlDataNamesTheVersionAndTheLibrariesTheProgramsLink) {
    REQUIRE_PACKAGE();
    CommandResult control = RunMerged("dpkg-deb -f " + ShellQuote(PackageFile()) + " Package Version Depends");
    ASSERT_EQ(control.status, 0) << control.output;
    EXPECT_TRUE(Contains(control.output, "Package: velvanor\n")) << control.output;
    EXPECT_TRUE(Contains(control.output, "Version: " VELV_VERSION "\n")) << control.output;
    // FFmpeg's libraries through the capture's encoder module.
    for (const char* library : {"libsdl2-2.0-0", "libmpg123-0", "libjpeg62-turbo", "libpng16-16", "zlib1g", "libglu1",
                                "libopengl0", "libc6", "libavcodec", "libavformat", "libswscale"})
        EXPECT_TRUE(Contains(control.output, library)) << library << " missing from\n" << control.output;
}

TEST(Lintian, FindsNoError) {
    REQUIRE_PACKAGE();
    REQUIRE_TOOL("lintian", "lintian");
    CommandResult lint = RunMerged("lintian --fail-on error --no-tag-display-limit " + ShellQuote(PackageFile()));
    EXPECT_EQ(lint.status, 0) << lint.output;
    EXPECT_FALSE(Contains("\n" + lint.output, "\nE: ")) << lint.output;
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
