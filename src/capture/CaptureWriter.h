// Where the captured frames and sound go: a video file with its soundtrack
// (.mp4: H.264 and AAC, .mkv: FFV1 and FLAC) or a folder of numbered PNG
// pictures with the sound as a WAV file. Every file is written under a
// temporary name and gets its final name only once it is complete; a writer
// destroyed before Finish removes what it left unfinished. The writers live
// in the encoder module (velvanor-capture.so, the code over FFmpeg's
// libraries), which the program loads for a capture only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/bass/bass_format.h"

// The writers take the sound as the audio layer puts it out.
#define CAPTURE_RATE BASS_OUTPUT_RATE

class CaptureWriter {
public:
    virtual ~CaptureWriter() = default;
    // Where the next frame goes: width x height pixels of 4 bytes, BGRA
    // (the order Mesa stores them in, so read back as they are; the fourth
    // byte unused), the bottom row first, rows of width * 4 bytes, as
    // glReadPixels writes them. The memory is the writer's, so the frame is
    // read back straight into the encoders' queue. It may wait for the
    // encoders to make room; null with the error set after a failure.
    virtual uint8_t* NextFrame() = 0;
    // Takes the frame written where NextFrame said.
    virtual bool AddFrame() = 0;
    // Interleaved 16-bit stereo samples at 44100 Hz.
    virtual bool AddAudio(const int16_t* samples, size_t frames) = 0;
    // Flushes the encoders and gives the output its final name.
    virtual bool Finish() = 0;
    // What went wrong, after a false result.
    const std::string& Error() const { return m_error; }

protected:
    std::string m_error;
};

// The kind of output a file name asks for; kNone for an unknown one.
enum class CaptureKind { kNone, kMp4, kMkv, kFrames };
CaptureKind Capture_KindOf(const std::string& file);

// Opens the output of file at that size and frame rate; null with error set
// when it cannot be written, an encoder is missing or the encoder module
// cannot be loaded. The first call loads the module, which stays loaded.
std::unique_ptr<CaptureWriter> Capture_OpenWriter(const std::string& file, int width, int height, int fps,
                                                  std::string& error);

// The encoder module's one entry point, looked up by kCaptureModuleEntry:
// the module's table of calls. The table's first member is the version it
// was built with, so that the program refuses a module of another build
// before it calls anything of it. A change of the table or of what its
// calls take and do is a new CAPTURE_MODULE_VERSION.
#define CAPTURE_MODULE_VERSION 3
struct CaptureModule {
    int version;  // always first
    // The writer of that kind (owned by the caller), or null with error set.
    CaptureWriter* (*openWriter)(CaptureKind kind, const char* file, int width, int height, int fps,
                                 std::string* error);
};
extern "C" __attribute__((visibility("default"))) const CaptureModule* Capture_Module();
inline constexpr char kCaptureModuleEntry[] = "Capture_Module";
