// The MP3s and mpg123's decodes of the Windows build's test programs, which
// cannot run lame or mpg123: the build records them beforehand, with the
// Linux build's decoding tests (Mp3Fixtures.cpp), in VELV_MP3_RECORD_DIR.
#include <gtest/gtest.h>

#include "SoundFixtures.h"
#include "TestSupport.h"

namespace {

// The path of the recorded file of that name; "" and a failure when there
// is none.
std::string Recorded(const std::string& name, const std::string& what) {
    const std::string path = VELV_MP3_RECORD_DIR "/" + name;
    if (FileExists(path)) return path;
    ADD_FAILURE() << "nothing recorded for " << what << " (" << path
                  << "): there is only what the Linux build's decoding tests made";
    return "";
}

}  // namespace

std::string MakeMp3(const std::string& dir, const std::string& name, const Signal& signal) {
    std::string mp3 = dir + "/" + name;
    WriteFile(mp3 + ".wav", WavOf(signal));
    const std::string recorded = Recorded(RecordedMp3Name(signal), "lame's encoding of " + name);
    WriteFile(mp3, recorded.empty() ? "" : ReadFile(recorded));
    return mp3;
}

Pcm DecodeWithMpg123(const std::string& mp3) {
    const std::string recorded = Recorded(RecordedDecodeName(ReadFile(mp3)), "mpg123's decode of " + mp3);
    return recorded.empty() ? Pcm() : ReadPcm(recorded);
}
