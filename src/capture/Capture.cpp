// The capture: its options, the clock it drives, the frames it takes from
// the buffer swap, the progress line and the end.
#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture/CaptureWriter.h"
#include "capture/capture.h"
#include "platform/bass/bass_platform.h"
#include "platform/win32/platform.h"

namespace {

const int kDefaultFps = 60;
const int kMaxFps = 240;
const int kDefaultWidth = 800;
const int kDefaultHeight = 600;
const int kMinSide = 16;
const int kMaxSide = 8192;
// Stream positions are 32-bit byte counts: about 6.7 hours. Later times
// are past the end of any soundtrack.
const double kMaxSeconds = 24000.0;
const auto kProgressPeriod = std::chrono::milliseconds(250);

using Clock = std::chrono::steady_clock;

void Say(const std::string& text) { fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str()); }

// A stream time in seconds: any number from 0, however large (a capture
// ends at the soundtrack's end at the latest); false after saying what is
// wrong with it.
bool ParseSeconds(const std::string& given, const char* text, double* value) {
    char* end = nullptr;
    double parsed = strtod(text, &end);
    if (end == text || *end || std::isnan(parsed)) {
        Say(given + ": not a number of seconds");
        return false;
    }
    if (parsed < 0) {
        Say(given + ": before the show's start; give seconds from 0");
        return false;
    }
    *value = parsed;
    return true;
}

bool ParseWhole(const char* text, long low, long high, int* value) {
    char* end = nullptr;
    errno = 0;
    long parsed = strtol(text, &end, 10);
    if (errno || end == text || *end || parsed < low || parsed > high) return false;
    *value = static_cast<int>(parsed);
    return true;
}

bool ParseSize(const char* text, int* width, int* height) {
    const char* x = strchr(text, 'x');
    if (!x) return false;
    std::string first(text, x);
    if (!ParseWhole(first.c_str(), kMinSide, kMaxSide, width) || !ParseWhole(x + 1, kMinSide, kMaxSide, height))
        return false;
    return *width % 2 == 0 && *height % 2 == 0;
}

// One option with its value, given as the text says ("--fps 30" or
// "--fps=30"); false after saying what is wrong.
bool ParseOption(const std::string& option, const char* value, const std::string& given, PLAT_CAPTURE* capture) {
    if (!value) {
        Say(option + " needs a value");
        return false;
    }
    std::string quoted = given + ": ";
    if (option == "--capture") {
        capture->file = value;
        if (Capture_KindOf(value) != CaptureKind::kNone) return true;
        Say(quoted +
            "the file name must end in .mp4 (H.264 and AAC), .mkv (lossless FFV1 and FLAC) or be "
            "numbered pictures such as frames/%05d.png");
        return false;
    }
    if (option == "--fps") {
        if (ParseWhole(value, 1, kMaxFps, &capture->fps)) return true;
        Say(quoted + "frames per second must be a whole number from 1 to " + std::to_string(kMaxFps));
        return false;
    }
    if (option == "--size") {
        if (ParseSize(value, &capture->width, &capture->height)) return true;
        Say(quoted + "the size must be WIDTHxHEIGHT, both even numbers from " + std::to_string(kMinSide) + " to " +
            std::to_string(kMaxSide));
        return false;
    }
    if (option == "--to") capture->toGiven = true;
    return ParseSeconds(given, value, option == "--from" ? &capture->from : &capture->to);
}

bool IsOption(const std::string& argument) {
    return argument == "--capture" || argument == "--fps" || argument == "--size" || argument == "--from" ||
           argument == "--to";
}

class Capture {
public:
    bool Begin(const PLAT_CAPTURE& settings);
    void OnStart(DWORD position, DWORD length);
    void OnSwap(int width, int height);
    [[noreturn]] void OnExit(int code);

private:
    [[noreturn]] void Fail(const std::string& text);
    // The first sample of frame's span.
    int64_t SampleOf(int64_t frame) const { return m_nFromSample + frame * CAPTURE_RATE / m_nFps; }
    void Render(int64_t samples, bool keep);
    void Progress();
    void Summary();
    void End();
    static double Since(Clock::time_point& mark);

    std::string m_file;
    int m_nFps = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int64_t m_nFromSample = 0;
    int64_t m_nEndSample = 0;
    int64_t m_nFrames = 0;
    int64_t m_nDone = 0;
    bool m_bToGiven = false;
    bool m_bStarted = false;
    bool m_bFinished = false;
    bool m_bProgress = false;
    Clock::time_point m_start;
    Clock::time_point m_lastProgress;
    // Where the time goes: the show's drawing (until the renderer is done),
    // reading the picture back, and handing it and the sound to the encoders.
    Clock::time_point m_mark;
    double m_dDrawing = 0;
    double m_dReading = 0;
    double m_dEncoding = 0;
    std::unique_ptr<CaptureWriter> m_pWriter;
    std::vector<int16_t> m_samples;
    PLAT_EXITHANDLER m_pfnPreviousExit = nullptr;
};

Capture g_capture;

void OnStreamStart(DWORD position, DWORD length) { g_capture.OnStart(position, length); }
void OnSwapBuffers(int width, int height) { g_capture.OnSwap(width, height); }
void OnProcessExit(int code) { g_capture.OnExit(code); }

bool Capture::Begin(const PLAT_CAPTURE& settings) {
    m_file = settings.file;
    m_nFps = settings.fps;
    m_nWidth = settings.width;
    m_nHeight = settings.height;
    m_nFromSample = std::llround(std::min(settings.from, kMaxSeconds) * CAPTURE_RATE);
    m_nEndSample = std::llround(std::min(settings.to, kMaxSeconds) * CAPTURE_RATE);
    m_bToGiven = settings.toGiven;
    std::string error;
    m_pWriter = Capture_OpenWriter(m_file, m_nWidth, m_nHeight, m_nFps, error);
    if (!m_pWriter) {
        Say(error);
        return false;
    }
    PLAT_SetOffScreen(m_nWidth, m_nHeight);
    PLAT_BassDrive(OnStreamStart);
    PLAT_SetSwapHook(OnSwapBuffers);
    m_pfnPreviousExit = PLAT_SetExitHandler(OnProcessExit);
    m_bProgress = isatty(STDERR_FILENO) == 1;
    return true;
}

// Mixes the next samples of the soundtrack, into m_samples when kept.
void Capture::Render(int64_t samples, bool keep) {
    const int64_t kChunk = CAPTURE_RATE;
    while (samples > 0) {
        int64_t count = keep || samples < kChunk ? samples : kChunk;
        m_samples.resize(static_cast<size_t>(count) * 2);
        PLAT_BassRender(reinterpret_cast<uint8_t*>(m_samples.data()), static_cast<size_t>(count) * BASS_FRAME_BYTES);
        samples -= count;
    }
}

// The first stream that plays sets the clock going: it is moved on to the
// capture's start, and the capture ends at its end at the latest.
void Capture::OnStart(DWORD position, DWORD length) {
    if (m_bStarted) return;
    m_bStarted = true;
    int64_t lengthSamples = length / BASS_FRAME_BYTES;
    const std::string pastTheEnd =
        "is past the end of the soundtrack (" + std::to_string(lengthSamples / CAPTURE_RATE) + " s)";
    if (m_nFromSample >= lengthSamples) Fail("--from " + pastTheEnd);
    if (m_nEndSample > lengthSamples) {
        if (m_bToGiven) Say("capture: --to " + pastTheEnd + "; the capture ends there");
        m_nEndSample = lengthSamples;
    }
    m_nFrames = ((m_nEndSample - m_nFromSample) * m_nFps + CAPTURE_RATE - 1) / CAPTURE_RATE;
    Render(m_nFromSample - position / BASS_FRAME_BYTES, false);
    m_start = m_lastProgress = m_mark = Clock::now();
}

// Seconds since the mark, which moves on to now.
double Capture::Since(Clock::time_point& mark) {
    Clock::time_point now = Clock::now();
    double seconds = std::chrono::duration<double>(now - mark).count();
    mark = now;
    return seconds;
}

// Each frame: the picture as drawn, then the sound of its span, which moves
// the clock on to the next frame's time.
void Capture::OnSwap(int width, int height) {
    if (!m_bStarted || m_bFinished) return;
    if (width != m_nWidth || height != m_nHeight)
        Fail("the show draws " + std::to_string(width) + "x" + std::to_string(height) + ", not the capture's " +
             std::to_string(m_nWidth) + "x" + std::to_string(m_nHeight));
    glFinish();
    m_dDrawing += Since(m_mark);
    // Waiting for the encoders to take a frame counts as encoding.
    uint8_t* pixels = m_pWriter->NextFrame();
    if (!pixels) Fail(m_pWriter->Error());
    m_dEncoding += Since(m_mark);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    m_dReading += Since(m_mark);
    if (!m_pWriter->AddFrame()) Fail(m_pWriter->Error());
    Render(SampleOf(m_nDone + 1) - SampleOf(m_nDone), true);
    if (!m_pWriter->AddAudio(m_samples.data(), m_samples.size() / 2)) Fail(m_pWriter->Error());
    m_nDone++;
    if (m_nDone == m_nFrames) End();
    m_dEncoding += Since(m_mark);
    if (m_nDone == m_nFrames)
        Summary();
    else
        Progress();
}

// The file is complete: every window is asked to close, so the program
// ends through its own shutdown.
void Capture::End() {
    if (!m_pWriter->Finish()) Fail(m_pWriter->Error());
    m_bFinished = true;
    m_pWriter.reset();
    if (!PLAT_CloseWindows()) PLAT_Exit(0);
}

void Capture::Progress() {
    if (!m_bProgress) return;
    Clock::time_point now = Clock::now();
    if (now - m_lastProgress < kProgressPeriod) return;
    m_lastProgress = now;
    double seconds = std::chrono::duration<double>(now - m_start).count();
    double rate = seconds > 0 ? m_nDone / seconds : 0;
    long left = rate > 0 ? std::lround((m_nFrames - m_nDone) / rate) : 0;
    fprintf(stderr, "\r%s: capturing frame %lld of %lld, %.1f frames/s (%.2fx real time), %ld:%02ld left ",
            program_invocation_short_name, static_cast<long long>(m_nDone), static_cast<long long>(m_nFrames), rate,
            rate / m_nFps, left / 60, left % 60);
    fflush(stderr);
}

// The last line: how fast, and where the time went.
void Capture::Summary() {
    if (!m_bProgress) return;
    double seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
    double rate = seconds > 0 ? m_nDone / seconds : 0;
    double total = m_dDrawing + m_dReading + m_dEncoding;
    if (total <= 0) total = 1;
    fprintf(stderr,
            "\r%s: captured %lld frames in %.2f s, %.1f frames/s (%.2fx real time): drawing %.0f%%, "
            "read-back %.0f%%, encoding %.0f%%\n",
            program_invocation_short_name, static_cast<long long>(m_nDone), seconds, rate, rate / m_nFps,
            100 * m_dDrawing / total, 100 * m_dReading / total, 100 * m_dEncoding / total);
}

// Removes the unfinished output, says so and ends with status 1.
void Capture::Fail(const std::string& text) {
    if (m_bProgress && m_nDone) fprintf(stderr, "\n");
    Say("capture: " + text);
    m_pWriter.reset();
    m_bFinished = true;
    PLAT_Exit(1);
}

// Any way out before the file is complete (a fatal error, a close request)
// leaves no output behind and ends with status 1.
void Capture::OnExit(int code) {
    if (!m_bFinished) {
        m_bFinished = true;
        m_pWriter.reset();
        Say("capture: ended before its end; " + m_file + " was not written");
        if (code == 0) code = 1;
    }
    if (m_pfnPreviousExit) m_pfnPreviousExit(code);
    exit(code);
}

}  // namespace

int PLAT_CaptureOptions(int argc, char* argv[], int first, double end, PLAT_CAPTURE* capture) {
    *capture = PLAT_CAPTURE{nullptr, kDefaultFps, kDefaultWidth, kDefaultHeight, 0.0, end, false};
    bool any = false;
    std::string from;
    for (int i = first; i < argc; i++) {
        const std::string argument = argv[i];
        if (argument.compare(0, 2, "--") != 0) continue;
        const size_t equals = argument.find('=');
        const std::string option = argument.substr(0, equals);
        if (!IsOption(option)) {
            Say(argument + ": unknown option");
            return 2;
        }
        any = true;
        const char* value = equals != std::string::npos ? argv[i] + equals + 1 : i + 1 < argc ? argv[++i] : nullptr;
        const std::string given = equals != std::string::npos || !value ? argument : option + " " + value;
        if (option == "--from") from = given;
        if (!ParseOption(option, value, given, capture)) return 1;
    }
    if (any && !capture->file) {
        Say("--fps, --size, --from and --to go with --capture FILE");
        return 1;
    }
    if (capture->file && capture->to <= capture->from) {
        if (capture->toGiven) {
            Say("--to must be later than --from");
        } else {
            char seconds[32];
            snprintf(seconds, sizeof(seconds), "%g", end);
            Say(from + ": not before the capture's default end (" + seconds + " s); give --to as well");
        }
        return 1;
    }
    return 0;
}

bool PLAT_CaptureBegin(const PLAT_CAPTURE* capture) { return g_capture.Begin(*capture); }
