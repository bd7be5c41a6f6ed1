// velvimage decode: the PAM it writes holds the engine's decode; refused
// pictures end with the loader's message and a failure status.
#include <gtest/gtest.h>

#include <sstream>

#include "Commands.h"
#include "ImageTestSupport.h"
#include "TestSupport.h"

namespace {

// The tool's status and everything it printed.
CommandResult Velvimage(const std::vector<std::string>& arguments) {
    // Messages on standard error land in output too, so the tests can search there whichever
    // stream carries them.
    return RunCommand(CommandLine(VELVIMAGE_PROGRAM, arguments) + " 2>&1");
}

// The picture of a PAM file as written by velvimage.
Rgb ReadPam(const std::string& path) {
    std::istringstream in(ReadFile(path));
    Rgb rgb;
    std::string word, type;
    int maxval = 0;
    in >> word;
    EXPECT_EQ(word, "P7");
    // Header words come as keyword and value pairs, in any order. ENDHDR ends the text part, and a
    // header cut short ends the loop as well.
    while (in >> word && word != "ENDHDR") {
        if (word == "WIDTH") in >> rgb.width;
        if (word == "HEIGHT") in >> rgb.height;
        if (word == "DEPTH") in >> rgb.channels;
        if (word == "MAXVAL") in >> maxval;
        if (word == "TUPLTYPE") in >> type;
    }
    EXPECT_EQ(maxval, 255);
    EXPECT_EQ(type, rgb.channels == 4 ? "RGB_ALPHA" : "RGB");
    // Takes the one newline after ENDHDR, which the word reads leave in the stream; left there, it
    // would become the first pixel byte and shift the whole picture by one.
    in.get();
    // Stream buffer iterators skip no white space, so pixel bytes of 32 or 10 are kept.
    rgb.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return rgb;
}

TEST(Velvimage, WritesTheDecodeWithAlphaWhenThePictureHasIt) {
    const std::string dir = FixtureDir("png");
    for (const char* name : {"rgb8.png", "rgba8.png", "palette4.png"}) {
        SCOPED_TRACE(name);
        const std::string out = MakeTempDir() + "/out.pam";
        CommandResult run = Velvimage({"decode", dir + "/" + name, out});
        ASSERT_EQ(run.status, 0) << run.output;
        // Only rgba8.png is expected with four channels; palette4.png must come out as plain RGB.
        Rgb reference = ReferenceDecode(dir + "/" + name, std::string(name) == "rgba8.png" ? "RGBA" : "RGB");
        EXPECT_EQ(Difference(ReadPam(out), reference), "");
    }
}

TEST(Velvimage, FailuresPrintTheMessageAndFail) {
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/text.bin", "Gee, this is not a picture");
    const std::string out = dir + "/out.pam";
    CommandResult refused = Velvimage({"decode", dir + "/text.bin", out});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("BITMAP_Load::Unrecognized file type " + dir + "/text.bin"), std::string::npos)
        << refused.output;
    EXPECT_FALSE(FileExists(out));

    CommandResult unwritable = Velvimage({"decode", FixtureDir("png") + "/rgb8.png", dir + "/missing/out.pam"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.output.find("can't write"), std::string::npos);

    // Wrong usage (here a command other than decode, below a missing output path) gives status 2,
    // while a picture or file that fails gives 1.
    EXPECT_EQ(Velvimage({"convert", "a", "b"}).status, 2);

    EXPECT_EQ(Velvimage({"decode", "a"}).status, 2);
}

TEST(Velvimage, HelpInBothSpellings) {
    for (const char* help : {"-h", "--help"}) {
        CommandResult run = Velvimage({help});
        EXPECT_EQ(run.status, 0) << help;
        // The text must stand at the very start of the output: "usage: velvimage" is 16 characters
        // long.
        EXPECT_EQ(run.output.compare(0, 16, "usage: velvimage"), 0) << run.output;
    }
}

}  // namespace
