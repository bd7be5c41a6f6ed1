// Recording a show into a video file, frame by frame at exact times, without
// a screen. The capture sits below the show: it drives the audio library's
// clock (frame n is drawn at stream time from + n / fps), takes each frame
// from the buffer swap, and hands the frames and the decoded soundtrack of
// each frame's span to the encoder. When the last frame is in, the file is
// completed and every window is asked to close, so the program ends the way
// it always ends.
#pragma once

struct PLAT_CAPTURE {
    const char* file;  // null: no capture asked for
    int fps;
    int width;
    int height;
    double from;  // seconds of stream time
    double to;
    bool toGiven;  // false: to is the default end
};

// Reads the capture options among argv[first] onwards: --capture FILE,
// --fps N (default 60), --size WxH (default 800x600), --from SECONDS
// (default 0) and --to SECONDS (default end), each also as --fps=N. Plain
// words are left alone; any other argument that begins with "--" is an
// unknown option. 0 when they are right; after saying what is wrong on
// standard error, 2 for an unknown option (the caller shows its usage), 1
// for anything else.
int PLAT_CaptureOptions(int argc, char* argv[], int first, double end, PLAT_CAPTURE* capture);

// Starts the capture: off-screen drawing at the capture's size, the audio
// driven by the frames, the output opened under a temporary name. False
// after saying why on standard error (the output cannot be written, an
// encoder is missing).
bool PLAT_CaptureBegin(const PLAT_CAPTURE* capture);
