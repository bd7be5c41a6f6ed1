// MP3s encoded by lame and decoded by mpg123, run from the test program.
// Where VELV_MP3_RECORD names a folder, what they gave is also kept there,
// under the names of RecordedMp3Name and RecordedDecodeName: the Windows
// build runs the decoding tests so to make what its own test programs,
// which cannot run lame or mpg123, read instead (Mp3FixturesWin.cpp).
#include <cstdio>
#include <cstdlib>

#include "Commands.h"
#include "SoundFixtures.h"
#include "TestSupport.h"

namespace {

void Record(const std::string& name, const std::string& bytes) {
    const char* folder = getenv("VELV_MP3_RECORD");
    if (folder && *folder) WriteFile(std::string(folder) + "/" + name, bytes);
}

}  // namespace

std::string MakeMp3(const std::string& dir, const std::string& name, const Signal& signal) {
    std::string wav = dir + "/" + name + ".wav";
    std::string mp3 = dir + "/" + name;
    WriteFile(wav, WavOf(signal));
    char rate[32];
    snprintf(rate, sizeof(rate), "%g", signal.rate / 1000.0);
    CommandOutput(CommandLine("lame", {"--quiet", "--resample", rate, wav, mp3}));
    Record(RecordedMp3Name(signal), ReadFile(mp3));
    return mp3;
}

// Into a file, not a pipe: where a damaged stream ends, mpg123 hands a pipe
// a little more than a file, and the tests count on what a file gets.
Pcm DecodeWithMpg123(const std::string& mp3) {
    std::string raw = mp3 + ".mpg123.raw";
    CommandOutput(CommandLine("mpg123", {"-q", "-e", "s16", "-s", mp3}) + " > " + ShellQuote(raw));
    Record(RecordedDecodeName(ReadFile(mp3)), ReadFile(raw));
    return ReadPcm(raw);
}
