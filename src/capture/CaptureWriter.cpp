// The three outputs: .mp4, .mkv, and a folder of PNG pictures with a WAV;
// the encoder module, with CaptureMedia.cpp.
#include "capture/CaptureWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}
#include <malloc.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "capture/CaptureMedia.h"
#include "platform/win32/platform.h"

namespace {

// From this size on (1280 x 720) FFV1 is set for large pictures.
const size_t kLargePixels = 1280 * 720;

// FFV1 codes each frame in slices, which its threads share: 4, and 16 for
// large pictures, where one encoder (the memory bound below) needs them to
// keep many cores busy. The count depends on the size only.
const size_t kSlices = 4;
const size_t kLargeSlices = 16;
// Every FFV1 encoder keeps a buffer for its worst-case frame, which it
// fills with zeros: about 148 bytes a pixel (71 MB at 800 x 600, 307 MB at
// 1920 x 1080). The encoders' buffers together stay within kLosslessBuffers,
// with one encoder at the least.
const size_t kLosslessBytesPerPixel = 148;
const size_t kLosslessBuffers = 100u << 20;

// x264 threads at most (its own choice is 1.5 a core) and frames of
// lookahead (its preset's are 30). x264 keeps about 4 bytes a pixel for
// each frame of its lookahead and 13 for each thread (8 and 27 MB at
// 1080p): 4 threads and 20 frames keep an 800 x 600 capture under 300 MB
// and a 1080p one under 600 MiB, and are as fast as 8 and 30 at 800 x 600.
const unsigned kMaxH264Threads = 4;
// With fewer cores than kMaxH264Threads, each thread x264 goes without
// buys this many more pictures waiting for it (4 bytes a pixel each), so
// that the show draws on while x264 catches up on busy cores: on two cores
// the frames are done about a tenth sooner, in less memory than four
// threads take.
const size_t kQueuedPerThread = 3;
const char kH264Options[] = "preset=fast:crf=18:profile=high:rc-lookahead=20";
// Threads of the colour conversion at most: more gain nothing at 1080p.
const unsigned kMaxConvertThreads = 8;
// The smallest block of memory that gets a mapping of its own: 1 MiB saves
// as much at 1080p, with a tenth more page faults (blocks Mesa takes anew
// each frame).
const int kOwnMapping = 2 << 20;

// A video file with its soundtrack. The pictures are encoded on worker
// threads while the show draws the next ones: H.264 on one (its frames
// depend on each other; x264 has threads of its own), FFV1 on one or more
// in turn, each coding a frame's slices on threads of its own. Every FFV1
// frame and slice is coded on its own, so the bytes are the same for any
// number of workers and threads.
class MovieWriter : public CaptureWriter {
public:
    bool Open(CaptureKind kind, const std::string& file, int width, int height, int fps);
    uint8_t* NextFrame() override;
    bool AddFrame() override;
    bool AddAudio(const int16_t* samples, size_t frames) override { return m_audio.AddAudio(samples, frames, m_error); }
    bool Finish() override;

private:
    bool OpenVideo(bool lossless, int width, int height, int fps);
    // Writes the packets of the oldest submission not yet written.
    bool CollectNext();
    bool Write(std::vector<AVPacket*>& packets);

    // Destroyed after the encoders that write into it.
    MediaFile m_file;
    std::vector<std::unique_ptr<VideoWorker>> m_workers;
    AudioEncoder m_audio;
    int64_t m_nSubmitted = 0;
    int64_t m_nCollected = 0;
};

bool MovieWriter::OpenVideo(bool lossless, int width, int height, int fps) {
    unsigned cores = PLAT_UsableCores();
    size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    bool large = pixels >= kLargePixels;
    size_t slices = large ? kLargeSlices : kSlices;
    size_t count =
        lossless ? std::max<size_t>(1, std::min(kLosslessBuffers / (kLosslessBytesPerPixel * pixels), cores / slices))
                 : 1;
    int threads = static_cast<int>(std::max<size_t>(1, std::min<size_t>(slices, cores / count)));
    for (size_t i = 0; i < count; i++) {
        m_workers.emplace_back(new VideoWorker);
        VideoEncoder& video = m_workers.back()->m_encoder;
        video.m_bGlobalHeader = m_file.WantsGlobalHeader();
        if (!video.Create(lossless ? "ffv1" : "libx264", lossless ? "FFV1" : "H.264", m_error)) return false;
        video.Configure(width, height, fps, lossless ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P);
        // FFV1 takes the pictures as they are read back (BGRA, its alpha
        // unused): no conversion, and no second copy of each frame.
        video.m_bDirect = lossless;
        video.m_nConvertThreads = static_cast<int>(std::min(cores, kMaxConvertThreads));
        AVCodecContext* context = video.Context();
        if (lossless) {
            // Every frame a key frame, its slices coded side by side.
            context->gop_size = 1;
            context->thread_count = threads;
            context->thread_type = FF_THREAD_SLICE;
        } else {
            // The pictures in the studio range of BT.601, as the conversion makes them.
            context->color_range = AVCOL_RANGE_MPEG;
            context->colorspace = AVCOL_SPC_SMPTE170M;
            context->color_primaries = AVCOL_PRI_SMPTE170M;
            context->color_trc = AVCOL_TRC_SMPTE170M;
            unsigned h264Threads = std::min(cores, kMaxH264Threads);
            context->thread_count = static_cast<int>(h264Threads);
            m_workers.back()->m_nQueued += kQueuedPerThread * (kMaxH264Threads - h264Threads);
        }
        // FFV1 version 3 in slices; H.264 for every player.
        std::string options = "level=3:slices=" + std::to_string(slices);
        if (!video.Open(lossless ? options.c_str() : kH264Options, m_error)) return false;
        m_workers.back()->Start();
    }
    return m_file.AddStream(m_workers[0]->m_encoder, m_error);
}

bool MovieWriter::Open(CaptureKind kind, const std::string& file, int width, int height, int fps) {
    bool lossless = kind == CaptureKind::kMkv;
    if (!m_file.Create(file, lossless ? "matroska" : "mp4", m_error)) return false;
    m_audio.m_pFile = &m_file;
    if (!OpenVideo(lossless, width, height, fps) ||
        !m_audio.Create(lossless ? "flac" : "aac", lossless ? "FLAC" : "AAC", m_error))
        return false;
    m_audio.Configure(lossless ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP, lossless ? 0 : 192000);
    return m_audio.Open("", m_error) && m_file.AddStream(m_audio, m_error) &&
           m_file.Begin(lossless ? "" : "movflags=+faststart", m_error);
}

uint8_t* MovieWriter::NextFrame() {
    // The producer waits when every worker's queue is full.
    if (m_nSubmitted - m_nCollected == static_cast<int64_t>(m_workers.size() * m_workers[0]->m_nQueued) &&
        !CollectNext())
        return nullptr;
    uint8_t* buffer = m_workers[m_nSubmitted % m_workers.size()]->Buffer();
    if (!buffer) m_error = "out of memory";
    return buffer;
}

bool MovieWriter::AddFrame() {
    m_workers[m_nSubmitted % m_workers.size()]->Submit(m_nSubmitted);
    m_nSubmitted++;
    return true;
}

bool MovieWriter::CollectNext() {
    std::vector<AVPacket*> packets;
    bool collected = m_workers[m_nCollected % m_workers.size()]->Collect(packets, m_error);
    m_nCollected++;
    return Write(packets) && collected;
}

// Writes the packets in order and frees them, also after a failure.
bool MovieWriter::Write(std::vector<AVPacket*>& packets) {
    VideoEncoder& video = m_workers[0]->m_encoder;
    bool written = true;
    for (AVPacket*& packet : packets) {
        if (written) {
            av_packet_rescale_ts(packet, video.Context()->time_base, video.m_pStream->time_base);
            packet->stream_index = video.m_pStream->index;
            written = m_file.Write(packet, m_error);
        }
        av_packet_free(&packet);
    }
    return written;
}

bool MovieWriter::Finish() {
    while (m_nCollected < m_nSubmitted)
        if (!CollectNext()) return false;
    for (std::unique_ptr<VideoWorker>& worker : m_workers) {
        worker->SubmitEnd();
        std::vector<AVPacket*> packets;
        bool flushed = worker->Collect(packets, m_error);
        if (!Write(packets) || !flushed) return false;
    }
    return m_audio.Flush(m_error) && m_file.End(m_error);
}

// Numbered PNG pictures, one per frame, and the sound as one WAV file in
// the pictures' folder.
class FramesWriter : public CaptureWriter {
public:
    // An unfinished capture leaves none of its pictures behind.
    ~FramesWriter() override {
        if (m_bFinished) return;
        for (int64_t frame = 0; frame < m_nWritten; frame++) remove(FrameName(frame).c_str());
    }
    bool Open(const std::string& pattern, int width, int height);
    uint8_t* NextFrame() override { return m_frame.data(); }
    bool AddFrame() override;
    bool AddAudio(const int16_t* samples, size_t frames) override { return m_audio.AddAudio(samples, frames, m_error); }
    bool Finish() override {
        m_bFinished =
            m_picture.Send(nullptr, m_error) && WritePictures() && m_audio.Flush(m_error) && m_sound.End(m_error);
        return m_bFinished;
    }

private:
    bool ParsePattern(const std::string& pattern);
    bool WritePictures();
    std::string FrameName(int64_t frame) const;

    std::string m_prefix;  // the pattern before and after its number
    std::string m_suffix;
    int m_nDigits = 0;
    int64_t m_nFrames = 0;
    int64_t m_nWritten = 0;
    bool m_bFinished = false;
    std::vector<uint8_t> m_frame;  // the next frame, bottom row first
    VideoEncoder m_picture;
    MediaFile m_sound;
    AudioEncoder m_audio;
};

// The pattern has one number, written "%d" or "%0Nd" (N digits at least).
bool FramesWriter::ParsePattern(const std::string& pattern) {
    size_t percent = pattern.find('%');
    if (percent == std::string::npos || pattern.find('%', percent + 1) != std::string::npos) return false;
    size_t at = percent + 1;
    if (at < pattern.size() && pattern[at] == '0') at++;
    size_t digits = at;
    while (at < pattern.size() && pattern[at] >= '0' && pattern[at] <= '9') at++;
    if (at >= pattern.size() || pattern[at] != 'd' || at - digits > 1) return false;
    m_nDigits = at > digits ? pattern[digits] - '0' : 0;
    m_prefix = pattern.substr(0, percent);
    m_suffix = pattern.substr(at + 1);
    return m_suffix.find('/') == std::string::npos;
}

std::string FramesWriter::FrameName(int64_t frame) const {
    char number[32];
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
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        m_error = "can't make the folder " + folder + ": " + strerror(errno);
        return false;
    }
    if (!m_picture.Create("png", "PNG", m_error) || !m_sound.Create(folder + "/soundtrack.wav", "wav", m_error))
        return false;
    m_audio.m_pFile = &m_sound;
    m_picture.Configure(width, height, 1, AV_PIX_FMT_RGB24);
    m_frame.resize(static_cast<size_t>(width) * 4 * static_cast<size_t>(height));
    if (!m_audio.Create("pcm_s16le", "PCM", m_error)) return false;
    m_audio.Configure(AV_SAMPLE_FMT_S16, 0);
    return m_picture.Open("", m_error) && m_audio.Open("", m_error) && m_sound.AddStream(m_audio, m_error) &&
           m_sound.Begin("", m_error);
}

bool FramesWriter::AddFrame() {
    ptrdiff_t rowBytes = static_cast<ptrdiff_t>(m_frame.size()) / m_picture.Context()->height;
    const uint8_t* top = m_frame.data() + m_frame.size() - static_cast<size_t>(rowBytes);
    return m_picture.AddFrame(top, -rowBytes, m_nFrames++, nullptr, m_error) && WritePictures();
}

// The pictures the encoder has given, in frame order (it encodes several
// at once), each under a temporary name that is then renamed.
bool FramesWriter::WritePictures() {
    for (AVPacket* packet : m_picture.m_packets) {
        std::string name = FrameName(m_nWritten++);
        std::string temporary = name + ".part";
        FILE* file = fopen(temporary.c_str(), "wb");
        size_t size = static_cast<size_t>(packet->size);
        bool written = file && fwrite(packet->data, 1, size, file) == size;
        if (file && fclose(file) != 0) written = false;
        if (!written || rename(temporary.c_str(), name.c_str()) != 0) {
            m_error = "can't write " + name + ": " + strerror(errno);
            remove(temporary.c_str());
            return false;
        }
    }
    m_picture.DropPackets();
    return true;
}

CaptureWriter* OpenWriter(CaptureKind kind, const char* file, int width, int height, int fps, std::string* error) {
    // The libraries' own errors only; the capture says what failed.
    av_log_set_level(AV_LOG_ERROR);
    // Blocks of kOwnMapping bytes and more get mappings of their own, which
    // go back to the system when freed. Left to itself, glibc raises that
    // bound to the largest block freed so far, so the large blocks that
    // come and go (Mesa's, each frame, and the encoders') settle in its
    // heaps, which keep the room they once had (at 1080p about 10 to 20 MiB
    // more at the peak).
    mallopt(M_MMAP_THRESHOLD, kOwnMapping);
    if (kind == CaptureKind::kFrames) {
        std::unique_ptr<FramesWriter> writer(new FramesWriter);
        if (writer->Open(file, width, height)) return writer.release();
        *error = writer->Error();
        return nullptr;
    }
    std::unique_ptr<MovieWriter> writer(new MovieWriter);
    if (writer->Open(kind, file, width, height, fps)) return writer.release();
    *error = writer->Error();
    return nullptr;
}

}  // namespace

const CaptureModule* Capture_Module() {
    static const CaptureModule s_module = {CAPTURE_MODULE_VERSION, OpenWriter};
    return &s_module;
}
