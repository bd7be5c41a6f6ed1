// FFmpeg's encoders and muxers as the capture writers use them: an output
// file with its streams, written under a temporary name, and an encoder per
// stream that takes the capture's pictures or samples.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVBufferPool;
struct AVBufferRef;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct AVAudioFifo;
struct SwrContext;
struct SwsContext;

// FFmpeg's text for an error code.
std::string Capture_ErrorText(int code);

class MediaFile;

// One encoder: its context, the frame it fills and the packets it gives.
// Packets go to the stream of a media file, or, without one, to a sink the
// owner reads (PNG pictures).
class Encoder {
public:
    Encoder() = default;
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // Finds the encoder by name and makes its context; false with error set
    // when this FFmpeg lacks it.
    bool Create(const char* name, const char* what, std::string& error);
    AVCodecContext* Context() { return m_pContext; }
    // Opens the encoder with the options ("key=value:key=value", may be
    // empty) and makes its frame.
    bool Open(const char* options, std::string& error);
    // Sends the frame (or, null, the end) and passes on every packet: to
    // the media file's stream when there is one, else into m_packets.
    bool Send(AVFrame* frame, std::string& error);
    // Frees the packets m_packets holds.
    void DropPackets();

    AVFrame* m_pFrame = nullptr;
    MediaFile* m_pFile = nullptr;
    // The codec headers apart, for a file the packets are written to later.
    bool m_bGlobalHeader = false;
    AVStream* m_pStream = nullptr;
    std::vector<AVPacket*> m_packets;  // owned

private:
    AVCodecContext* m_pContext = nullptr;
    AVPacket* m_pPacket = nullptr;
};

// Pictures in BGRA converted to the encoder's pixel format, or pictures
// already in it, which it takes as they are.
class VideoEncoder : public Encoder {
public:
    ~VideoEncoder();
    // Sets the size, rate and pixel format before Open.
    void Configure(int width, int height, int fps, int pixelFormat);
    bool Open(const char* options, std::string& error);
    // The picture as frame number pts. A picture in the encoder's format
    // (m_bDirect) is not copied: holder, the buffer it lies in, must be
    // given, since the encoder may keep a reference to it for a while. Null
    // holder for a picture to convert, which is not kept.
    bool AddFrame(const uint8_t* pixels, ptrdiff_t stride, int64_t pts, AVBufferRef* holder, std::string& error);

    // Threads of the colour conversion (set before Open).
    int m_nConvertThreads = 1;
    // The pictures come in the encoder's pixel format (set before Open).
    bool m_bDirect = false;

private:
    SwsContext* m_pScaler = nullptr;
    AVFrame* m_pSource = nullptr;  // describes the caller's picture
};

// A video encoder on a thread of its own, which converts and encodes the
// pictures handed to it while the caller goes on: the caller writes each
// picture into a buffer of the worker's and hands it over (at most
// m_nQueued of them uncollected), and later takes the packets each one
// gave, in the order they were handed over. The buffers come from a pool
// and go back to it once the job is collected and the encoder holds no
// reference to them.
class VideoWorker {
public:
    ~VideoWorker();
    VideoEncoder m_encoder;  // configured and opened by the owner
    size_t m_nQueued = 2;    // set by the owner before Start
    void Start();
    // The buffer of the next submission: the picture bottom row first, rows
    // of width * 4 bytes. Fewer than m_nQueued submissions may be uncollected.
    // Null when out of memory.
    uint8_t* Buffer();
    // Hands the buffer over as frame number pts.
    void Submit(int64_t pts);
    // Hands over the end of the stream.
    void SubmitEnd();
    // Waits for the oldest uncollected submission and takes its packets;
    // false with error when encoding failed.
    bool Collect(std::vector<AVPacket*>& packets, std::string& error);

private:
    struct Job {
        AVBufferRef* pixels = nullptr;  // the picture, bottom row first; null for the end
        int64_t pts = 0;
        std::vector<AVPacket*> packets;  // what it gave, once done
        bool done = false;
    };
    void Run();
    bool AddBottomUp(Job& job, std::string& error);

    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;           // uncollected, oldest first
    AVBufferPool* m_pPool = nullptr;  // picture buffers
    AVBufferRef* m_pNext = nullptr;   // Buffer's, until submitted
    bool m_bQuit = false;
    bool m_bFailed = false;
    std::string m_error;
};

// 16-bit stereo at 44100 Hz to the encoder's sample format, in the
// encoder's frame size.
class AudioEncoder : public Encoder {
public:
    ~AudioEncoder();
    void Configure(int sampleFormat, int64_t bitRate);
    bool Open(const char* options, std::string& error);
    bool AddAudio(const int16_t* samples, size_t frames, std::string& error);
    // Encodes what is left and the end.
    bool Flush(std::string& error);

private:
    bool SendFrames(size_t atLeast, std::string& error);

    SwrContext* m_pResampler = nullptr;
    AVAudioFifo* m_pFifo = nullptr;
    int m_nFrameSize = 0;
    int64_t m_nSamples = 0;
    // Converted samples, planar: one allocation, both planes.
    uint8_t* m_apConverted[2] = {nullptr, nullptr};
    int m_nConvertedCapacity = 0;
};

// An output file of a muxer, written under path + ".part" and renamed to
// path by End; removed when destroyed before.
class MediaFile {
public:
    ~MediaFile();
    bool Create(const std::string& path, const char* format, std::string& error);
    // Whether the muxer wants the codec headers apart (set before Open).
    bool WantsGlobalHeader() const;
    // Adds the opened encoder's stream.
    bool AddStream(Encoder& encoder, std::string& error);
    // Opens the temporary file and writes the header.
    bool Begin(const char* options, std::string& error);
    bool Write(AVPacket* packet, std::string& error);
    bool End(std::string& error);

private:
    AVFormatContext* m_pContext = nullptr;
    std::string m_path;
    std::string m_temporary;
    bool m_bOpen = false;
    bool m_bDone = false;
};
