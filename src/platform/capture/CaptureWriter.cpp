// The three outputs: .mp4, .mkv, and a folder of PNG pictures with a WAV.
#include "CaptureWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CaptureMedia.h"

namespace {

// Writes captured pictures and 16-bit sound to disk, with the ending of the file name choosing the
// form. Capture_OpenWriter gets the kind from Capture_KindOf, opens one of the two writers and
// returns it ready for use, or null with the error text. The caller then feeds AddFrame and
// AddAudio and ends with Finish, which drains what the encoders still hold before it ends the
// files. Each writer hands its one m_error to its encoders and files and joins the steps with &&,
// so the first failure stops the chain and leaves its message there.
bool EndsWith(const std::string& text, const char* end) {
    size_t length = strlen(end);
    // The name must be longer than the ending: "clip.MP4" matches ".mp4" whatever the case, a bare
    // ".mp4" does not.
    return text.size() > length && strcasecmp(text.c_str() + text.size() - length, end) == 0;
}

// A video file with its soundtrack.
class MovieWriter : public CaptureWriter {
public:
    bool Open(CaptureKind kind, const std::string& file, int width, int height, int fps);
    bool AddFrame(const uint8_t* pixels, ptrdiff_t stride) override { return m_video.AddFrame(pixels, stride, m_error); }
    bool AddAudio(const int16_t* samples, size_t frames) override {
        return m_audio.AddAudio(samples, frames, m_error);
    }
    bool Finish() override {
        // Null in place of a frame drains the pictures the encoder still holds. Both encoders must
        // be empty before End, since nothing can be added to a finished file.
        return m_video.Send(nullptr, m_error) && m_audio.Flush(m_error) && m_file.End(m_error);
    }

private:
    // Destroyed after the encoders that write into it.
    MediaFile m_file;
    VideoEncoder m_video;
    AudioEncoder m_audio;
};

bool MovieWriter::Open(CaptureKind kind, const std::string& file, int width, int height, int fps) {
    bool lossless = kind == CaptureKind::kMkv;
    if (!m_file.Create(file, lossless ? "matroska" : "mp4", m_error)) return false;
    m_video.m_pFile = m_audio.m_pFile = &m_file;
    if (!m_video.Create(lossless ? "ffv1" : "libx264", lossless ? "FFV1" : "H.264", m_error) ||
        !m_audio.Create(lossless ? "flac" : "aac", lossless ? "FLAC" : "AAC", m_error))
        return false;
    m_video.Configure(width, height, fps, lossless ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P);
    m_audio.Configure(lossless ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP, lossless ? 0 : 192000);
    if (!lossless) {
        // The pictures in the studio range of BT.601, as the conversion makes them.
        AVCodecContext* context = m_video.Context();
        // These fields are set between Create and Open because the encoder reads them when it is
        // opened.
        context->color_range = AVCOL_RANGE_MPEG;
        context->colorspace = AVCOL_SPC_SMPTE170M;
        context->color_primaries = AVCOL_PRI_SMPTE170M;
        context->color_trc = AVCOL_TRC_SMPTE170M;
    }
    // FFV1 version 3 codes slices on every core; H.264 for every player.
    const char* videoOptions = lossless ? "level=3:slices=16" : "preset=fast:crf=18:profile=high";
    // The order matters: a stream takes its parameters from an opened encoder, and the header that
    // Begin writes describes both streams. The faststart flag moves the MP4 index to the front, so
    // that a player can start before it has the whole file.
    return m_video.Open(videoOptions, m_error) && m_audio.Open("", m_error) && m_file.AddStream(m_video, m_error) &&
           m_file.AddStream(m_audio, m_error) && m_file.Begin(lossless ? "" : "movflags=+faststart", m_error);
}

// Numbered PNG pictures, one per frame, and the sound as one WAV file in
// the pictures' folder.
class FramesWriter : public CaptureWriter {
public:
    bool Open(const std::string& pattern, int width, int height);
    bool AddFrame(const uint8_t* pixels, ptrdiff_t stride) override;
    bool AddAudio(const int16_t* samples, size_t frames) override {
        return m_audio.AddAudio(samples, frames, m_error);
    }
    bool Finish() override {
        // Draining the encoder can release the last pictures, so WritePictures has to follow it;
        // without that call they would stay in m_packets.
        return m_picture.Send(nullptr, m_error) && WritePictures() && m_audio.Flush(m_error) && m_sound.End(m_error);
    }

private:
    bool ParsePattern(const std::string& pattern);
    bool WritePictures();
    std::string FrameName(int64_t frame) const;

    std::string m_prefix;  // the pattern before and after its number
    std::string m_suffix;
    int m_nDigits = 0;
    // Also the number of the next picture, so numbering starts at 0.
    int64_t m_nWritten = 0;
    VideoEncoder m_picture;
    MediaFile m_sound;
    AudioEncoder m_audio;
};

// The pattern has one number, written "%d" or "%0Nd" (N digits at least).
bool FramesWriter::ParsePattern(const std::string& pattern) {
    size_t percent = pattern.find('%');
    if (percent == std::string::npos || pattern.find('%', percent + 1) != std::string::npos) return false;
    size_t at = percent + 1;
    // For "frames/%05d.png" percent is 7, the 0 at 8 is skipped and the digit at 9 gives m_nDigits
    // = 5, with "frames/" and ".png" around it. "%d" leaves m_nDigits at 0, and "%012d" is refused
    // because the width may have one digit only.
    if (at < pattern.size() && pattern[at] == '0') at++;
    size_t digits = at;
    while (at < pattern.size() && pattern[at] >= '0' && pattern[at] <= '9') at++;
    if (at >= pattern.size() || pattern[at] != 'd' || at - digits > 1) return false;
    m_nDigits = at > digits ? pattern[digits] - '0' : 0;
    m_prefix = pattern.substr(0, percent);
    m_suffix = pattern.substr(at + 1);
    // Open takes the folder from the part before the number, so the number must stand in the last
    // part of the path.
    return m_suffix.find('/') == std::string::npos;
}

std::string FramesWriter::FrameName(int64_t frame) const {
    char number[32];
    // The width is a minimum: with 5 digits frame 12 becomes "00012", while frame 123456 keeps its
    // six digits.
    snprintf(number, sizeof(number), "%0*lld", m_nDigits, static_cast<long long>(frame));
    return m_prefix + number + m_suffix;
}

bool FramesWriter::Open(const std::string& pattern, int width, int height) {
    if (!ParsePattern(pattern)) {
        m_error = "the picture names " + pattern + " need one number, as in frames/%05d.png";
        return false;
    }
    size_t slash = m_prefix.rfind('/');
    std::string folder = slash == std::string::npos ? "." : m_prefix.substr(0, slash);
    // Makes one level only, so the parents must exist. A folder left by an earlier run is used
    // again, and pictures of the same name in it are replaced.
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        m_error = "can't make the folder " + folder + ": " + strerror(errno);
        return false;
    }
    if (!m_picture.Create("png", "PNG", m_error) || !m_sound.Create(folder + "/soundtrack.wav", "wav", m_error))
        return false;
    m_audio.m_pFile = &m_sound;
    // Pictures carry no timing, so a fixed rate of 1 serves. Unlike the audio encoder, this one
    // gets no m_pFile: its packets are collected from m_packets by WritePictures.
    m_picture.Configure(width, height, 1, AV_PIX_FMT_RGB24);
    if (!m_audio.Create("pcm_s16le", "PCM", m_error)) return false;
    m_audio.Configure(AV_SAMPLE_FMT_S16, 0);
    return m_picture.Open("", m_error) && m_audio.Open("", m_error) && m_sound.AddStream(m_audio, m_error) &&
           m_sound.Begin("", m_error);
}

bool FramesWriter::AddFrame(const uint8_t* pixels, ptrdiff_t stride) {
    return m_picture.AddFrame(pixels, stride, m_error) && WritePictures();
}

// The pictures the encoder has given, in frame order (it encodes several
// at once), each under a temporary name that is then renamed.
bool FramesWriter::WritePictures() {
    for (const std::vector<uint8_t>& packet : m_picture.m_packets) {
        std::string name = FrameName(m_nWritten++);
        std::string temporary = name + ".part";
        FILE* file = fopen(temporary.c_str(), "wb");
        bool written = file && fwrite(packet.data(), 1, packet.size(), file) == packet.size();
        // Buffered bytes may reach the disk only at fclose, so a full disk can show up here
        // although fwrite succeeded.
        if (file && fclose(file) != 0) written = false;
        // The rename comes after the close, so a picture under its final name is complete.
        if (!written || rename(temporary.c_str(), name.c_str()) != 0) {
            m_error = "can't write " + name + ": " + strerror(errno);
            remove(temporary.c_str());
            return false;
        }
    }
    m_picture.m_packets.clear();
    return true;
}

}  // namespace

CaptureKind Capture_KindOf(const std::string& file) {
    if (EndsWith(file, ".mp4")) return CaptureKind::kMp4;
    if (EndsWith(file, ".mkv")) return CaptureKind::kMkv;
    // A .png name without a number can't hold a series of frames, so it is no capture kind.
    if (EndsWith(file, ".png") && file.find('%') != std::string::npos) return CaptureKind::kFrames;
    return CaptureKind::kNone;
}

std::unique_ptr<CaptureWriter> Capture_OpenWriter(const std::string& file, int width, int height, int fps,
                                                  std::string& error) {
    // The libraries' own errors only; the capture says what failed.
    av_log_set_level(AV_LOG_ERROR);
    CaptureKind kind = Capture_KindOf(file);
    if (kind == CaptureKind::kFrames) {
        std::unique_ptr<FramesWriter> writer(new FramesWriter);
        if (writer->Open(file, width, height)) return writer;
        // The text is copied out here because the writer that holds it is destroyed on return.
        error = writer->Error();
        return nullptr;
    }
    std::unique_ptr<MovieWriter> writer(new MovieWriter);
    if (writer->Open(kind, file, width, height, fps)) return writer;
    error = writer->Error();
    return nullptr;
}
