// Encoders and muxers over libavcodec, libavformat, libswscale and
// libswresample.
#include "capture/CaptureMedia.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/buffer.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>

#include "capture/CaptureWriter.h"

namespace {

const AVChannelLayout kStereo = AV_CHANNEL_LAYOUT_STEREO;
// Samples per frame for encoders that take any count (PCM).
const int kAnyFrameSize = 1024;

// "key=value:key=value" as a dictionary.
AVDictionary* Options(const char* text) {
    // Stays null for null or empty text, and FFmpeg takes a null dictionary as no options.
    // "a=1:b=2" gives two entries, which the caller has to free.
    AVDictionary* options = nullptr;
    if (text && *text) av_dict_parse_string(&options, text, "=", ":", 0);
    return options;
}

// The free of a buffer that only borrows its memory.
void KeepBuffer(void*, uint8_t*) {}

// FFmpeg reports failure as a negative code and often a count as a positive one, so a sample count
// passes here as success. error is left untouched then.
bool Check(int code, const std::string& what, std::string& error) {
    if (code >= 0) return true;
    error = what + ": " + Capture_ErrorText(code);
    return false;
}

}  // namespace

std::string Capture_ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

Encoder::~Encoder() {
    DropPackets();
    // These frees accept null, so an encoder whose Create failed halfway, or was never called, can
    // still be destroyed.
    av_packet_free(&m_pPacket);
    av_frame_free(&m_pFrame);
    avcodec_free_context(&m_pContext);
}

bool Encoder::Create(const char* name, const char* what, std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) {
        error = std::string("this FFmpeg has no ") + what + " encoder (" + name + ")";
        return false;
    }
    // Whatever was allocated before a failure stays in the members, and the destructor frees it.
    m_pContext = avcodec_alloc_context3(codec);
    m_pPacket = av_packet_alloc();
    m_pFrame = av_frame_alloc();
    if (m_pContext && m_pPacket && m_pFrame) return true;
    error = "out of memory";
    return false;
}

bool Encoder::Open(const char* options, std::string& error) {
    // The flag has to be set before avcodec_open2, which builds the headers. With m_pFile set, the
    // file must have been through Create already, since its muxer is asked here.
    if (m_bGlobalHeader || (m_pFile && m_pFile->WantsGlobalHeader())) m_pContext->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // No version strings or dates in the output: the same capture gives the
    // same bytes.
    m_pContext->flags |= AV_CODEC_FLAG_BITEXACT;
    AVDictionary* dictionary = Options(options);
    int code = avcodec_open2(m_pContext, nullptr, &dictionary);
    // avcodec_open2 takes out the entries it used and leaves the others, so the dictionary is
    // freed whether or not opening worked.
    av_dict_free(&dictionary);
    return Check(code, std::string("can't open the encoder ") + m_pContext->codec->name, error);
}

// One frame may give no packet or several, as encoders hold frames back. Reading until the encoder
// has nothing more also keeps it ready to accept the next frame.
bool Encoder::Send(AVFrame* frame, std::string& error) {
    int code = avcodec_send_frame(m_pContext, frame);
    if (!Check(code, std::string("encoder ") + m_pContext->codec->name, error)) return false;
    for (;;) {
        code = avcodec_receive_packet(m_pContext, m_pPacket);
        // EAGAIN means that the encoder wants more input, EOF that it is drained after a null
        // frame. Both are the normal end of the loop.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
        if (!Check(code, std::string("encoder ") + m_pContext->codec->name, error)) return false;
        bool written = true;
        if (m_pFile) {
            // The muxer may have changed the stream's time base when it wrote the header, so it is
            // read for each packet and the file's Begin must come first. From 1/60 to 1/15360, pts
            // 3 becomes 768.
            av_packet_rescale_ts(m_pPacket, m_pContext->time_base, m_pStream->time_base);
            m_pPacket->stream_index = m_pStream->index;
            written = m_pFile->Write(m_pPacket, error);
        } else {
            // m_pPacket is reused for the next packet, so the list gets a packet of its own that
            // refers to the same data.
            AVPacket* kept = av_packet_clone(m_pPacket);
            if (!kept) written = Check(AVERROR(ENOMEM), "packet", error);
            if (kept) m_packets.push_back(kept);
        }
        av_packet_unref(m_pPacket);
        if (!written) return false;
    }
}

void Encoder::DropPackets() {
    for (AVPacket*& packet : m_packets) av_packet_free(&packet);
    m_packets.clear();
}

VideoEncoder::~VideoEncoder() {
    av_frame_free(&m_pSource);
    sws_freeContext(m_pScaler);
}

// Create must have made the context. One tick of the time base is one frame, which is why pts can
// be a plain frame number: at 60 fps, pts 90 lies at 1.5 seconds.
void VideoEncoder::Configure(int width, int height, int fps, int pixelFormat) {
    AVCodecContext* context = Context();
    context->width = width;
    context->height = height;
    context->time_base = AVRational{1, fps};
    context->framerate = AVRational{fps, 1};
    context->pix_fmt = static_cast<AVPixelFormat>(pixelFormat);
    // Zero lets the codec choose its number of threads.
    context->thread_count = 0;
}

bool VideoEncoder::Open(const char* options, std::string& error) {
    if (!Encoder::Open(options, error)) return false;
    AVCodecContext* context = Context();
    m_pFrame->format = context->pix_fmt;
    m_pFrame->width = context->width;
    m_pFrame->height = context->height;
    // A picture in the encoder's format is lent to it as it is.
    if (m_bDirect) return true;
    // Only the converting path needs pixels of its own in m_pFrame; format and size must be set
    // before the buffer is requested.
    if (!Check(av_frame_get_buffer(m_pFrame, 0), "frame buffer", error)) return false;
    // The conversion splits each picture into bands of rows, one a thread;
    // the result does not depend on their number.
    m_pScaler = sws_alloc_context();
    m_pSource = av_frame_alloc();
    // Both sizes are equal, so only the pixel format changes. The options must be in place before
    // sws_init_context, and the chain stops at the first failure, so a null scaler is never given
    // an option.
    if (!m_pScaler || !m_pSource || av_opt_set_int(m_pScaler, "srcw", context->width, 0) < 0 ||
        av_opt_set_int(m_pScaler, "srch", context->height, 0) < 0 ||
        av_opt_set_int(m_pScaler, "src_format", AV_PIX_FMT_BGRA, 0) < 0 ||
        av_opt_set_int(m_pScaler, "dstw", context->width, 0) < 0 ||
        av_opt_set_int(m_pScaler, "dsth", context->height, 0) < 0 ||
        av_opt_set_int(m_pScaler, "dst_format", context->pix_fmt, 0) < 0 ||
        av_opt_set_int(m_pScaler, "sws_flags", SWS_POINT, 0) < 0 ||
        av_opt_set_int(m_pScaler, "threads", m_nConvertThreads, 0) < 0 ||
        sws_init_context(m_pScaler, nullptr, nullptr) < 0) {
        error = "no conversion from BGRA to the encoder's pixel format";
        return false;
    }
    // Only the description is fixed here; AddFrame fills in the buffer, data pointer and stride
    // for each picture.
    m_pSource->format = AV_PIX_FMT_BGRA;
    m_pSource->width = context->width;
    m_pSource->height = context->height;
    return true;
}

bool VideoEncoder::AddFrame(const uint8_t* pixels, ptrdiff_t stride, int64_t pts, AVBufferRef* holder,
                            std::string& error) {
    if (m_bDirect) {
        // The frame refers to the holder's buffer only while it is sent; the
        // encoder takes references of its own.
        m_pFrame->buf[0] = holder ? av_buffer_ref(holder) : nullptr;
        if (!m_pFrame->buf[0]) return Check(holder ? AVERROR(ENOMEM) : AVERROR(EINVAL), "frame buffer", error);
        m_pFrame->data[0] = const_cast<uint8_t*>(pixels);
        m_pFrame->linesize[0] = static_cast<int>(stride);
        m_pFrame->pts = pts;
        bool sent = Send(m_pFrame, error);
        // Drops only the reference taken above. If the encoder still needs the picture, its own
        // reference keeps the memory alive and out of the pool.
        av_buffer_unref(&m_pFrame->buf[0]);
        m_pFrame->data[0] = nullptr;
        return sent;
    }
    // The encoder may still hold the previous picture's buffer; in that case the frame gets a new
    // one instead of overwriting pixels in use.
    if (!Check(av_frame_make_writable(m_pFrame), "frame buffer", error)) return false;
    // The conversion keeps a reference to its source: a buffer over the
    // caller's picture that frees nothing, so that no copy is made.
    int height = Context()->height;
    // With a negative stride, pixels points at the top row, which lies last in memory, while the
    // buffer must start at the lowest address. For 3 rows and a stride of -16, lowest is -32 and
    // size is 48.
    ptrdiff_t lowest = stride < 0 ? stride * (height - 1) : 0;
    size_t size = static_cast<size_t>(stride < 0 ? -stride : stride) * static_cast<size_t>(height);
    m_pSource->buf[0] = av_buffer_create(const_cast<uint8_t*>(pixels) + lowest, size, KeepBuffer, nullptr, 0);
    m_pSource->data[0] = const_cast<uint8_t*>(pixels);
    m_pSource->linesize[0] = static_cast<int>(stride);
    int code = m_pSource->buf[0] ? sws_scale_frame(m_pScaler, m_pFrame, m_pSource) : AVERROR(ENOMEM);
    av_buffer_unref(&m_pSource->buf[0]);
    if (!Check(code, "colour conversion", error)) return false;
    m_pFrame->pts = pts;
    return Send(m_pFrame, error);
}

VideoWorker::~VideoWorker() {
    // No thread means that Start never ran, so there is no pool and no buffer to release.
    if (!m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Set under the lock, so that Run can't check the flag, miss the change and then sleep
        // through the notification.
        m_bQuit = true;
        m_changed.notify_all();
    }
    // Waits for a picture being encoded; jobs not yet begun are dropped. After this no other
    // thread uses the members, so the jobs are freed without the lock.
    m_thread.join();
    for (Job& job : m_jobs) {
        for (AVPacket*& packet : job.packets) av_packet_free(&packet);
        av_buffer_unref(&job.pixels);
    }
    av_buffer_unref(&m_pNext);
    // Freed once the encoder, destroyed next, lets go of its buffers.
    av_buffer_pool_uninit(&m_pPool);
}

// Needs the encoder configured and opened, as the size comes from its context. A picture of 4 by 3
// takes buffers of 48 bytes.
void VideoWorker::Start() {
    size_t rowBytes = static_cast<size_t>(m_encoder.Context()->width) * 4;
    m_pPool = av_buffer_pool_init(rowBytes * static_cast<size_t>(m_encoder.Context()->height), nullptr);
    // Comes last, because Run may use the encoder at once; from here on the owner must leave the
    // encoder alone.
    m_thread = std::thread(&VideoWorker::Run, this);
}

uint8_t* VideoWorker::Buffer() {
    // Calls before the next Submit return the same buffer. No lock is needed, since Run never
    // touches m_pNext.
    if (!m_pNext && m_pPool) m_pNext = av_buffer_pool_get(m_pPool);
    return m_pNext ? m_pNext->data : nullptr;
}

// Passes the reference from m_pNext to the job. Buffer must have returned non-null before, because
// Run takes a job without pixels for the end of the stream.
void VideoWorker::Submit(int64_t pts) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_jobs.emplace_back();
    m_jobs.back().pixels = m_pNext;
    m_pNext = nullptr;
    m_jobs.back().pts = pts;
    m_changed.notify_all();
}

void VideoWorker::SubmitEnd() {
    std::lock_guard<std::mutex> guard(m_lock);
    // A default job has null pixels, which makes Run send the encoder a null frame and so drain
    // the packets it held back.
    m_jobs.emplace_back();
    m_changed.notify_all();
}

// Blocks until the front job is done, so something must have been submitted that is not yet
// collected. The packets are appended and belong to the caller from then on, even when the result
// is false.
bool VideoWorker::Collect(std::vector<AVPacket*>& packets, std::string& error) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [this] { return !m_jobs.empty() && m_jobs.front().done; });
    Job& job = m_jobs.front();
    packets.insert(packets.end(), job.packets.begin(), job.packets.end());
    av_buffer_unref(&job.pixels);
    m_jobs.pop_front();
    m_changed.notify_all();
    // A failure sticks: every later call returns false with the first error, even for a job that
    // was encoded before it.
    if (m_bFailed) error = m_error;
    return !m_bFailed;
}

// The job's picture, its top row last.
bool VideoWorker::AddBottomUp(Job& job, std::string& error) {
    int height = m_encoder.Context()->height;
    // The pool's buffers are exactly rowBytes * height long, so the division is exact. With 48
    // bytes and 3 rows, a row has 16 bytes, the top row starts at offset 32 and the stride is -16.
    ptrdiff_t rowBytes = static_cast<ptrdiff_t>(job.pixels->size) / height;
    return m_encoder.AddFrame(job.pixels->data + rowBytes * (height - 1), -rowBytes, job.pts, job.pixels, error);
}

// Encodes outside the lock; only this thread touches the encoder once it
// has started, and the caller takes a job's packets once it is done.
void VideoWorker::Run() {
    std::unique_lock<std::mutex> guard(m_lock);
    size_t next = 0;  // the first job not done
    for (;;) {
        // The index is searched afresh on each wake, since Collect removes jobs from the front and
        // shifts the rest.
        m_changed.wait(guard, [this, &next] {
            next = 0;
            while (next < m_jobs.size() && m_jobs[next].done) next++;
            return next < m_jobs.size() || m_bQuit;
        });
        if (m_bQuit) return;
        Job& job = m_jobs[next];  // deque: stays in place while jobs are added or collected before it
        // Lets the caller submit and collect while the picture is encoded. The job can't be
        // removed meanwhile, as Collect takes only jobs marked done.
        guard.unlock();
        std::string error;
        bool encoded = job.pixels ? AddBottomUp(job, error) : m_encoder.Send(nullptr, error);
        guard.lock();
        // Leaves m_packets empty for the next job. The packets are those that came out during this
        // job and may belong to earlier pictures when the encoder delays its output.
        job.packets.swap(m_encoder.m_packets);
        if (!encoded && !m_bFailed) {
            m_bFailed = true;
            m_error = error;
        }
        job.done = true;
        m_changed.notify_all();
    }
}

AudioEncoder::~AudioEncoder() {
    // Both planes share one allocation that starts at the first, so this frees the second as well.
    if (m_apConverted[0]) av_freep(&m_apConverted[0]);
    av_audio_fifo_free(m_pFifo);
    swr_free(&m_pResampler);
}

void AudioEncoder::Configure(int sampleFormat, int64_t bitRate) {
    AVCodecContext* context = Context();
    context->sample_fmt = static_cast<AVSampleFormat>(sampleFormat);
    context->sample_rate = CAPTURE_RATE;
    context->time_base = AVRational{1, CAPTURE_RATE};
    av_channel_layout_copy(&context->ch_layout, &kStereo);
    // A bit rate of zero keeps the encoder's default.
    if (bitRate) context->bit_rate = bitRate;
}

bool AudioEncoder::Open(const char* options, std::string& error) {
    if (!Encoder::Open(options, error)) return false;
    AVCodecContext* context = Context();
    // The frame size is known only once the encoder is open; zero means that it takes any count.
    m_nFrameSize = context->frame_size > 0 ? context->frame_size : kAnyFrameSize;
    m_pFifo = av_audio_fifo_alloc(context->sample_fmt, 2, m_nFrameSize);
    m_pFrame->format = context->sample_fmt;
    m_pFrame->nb_samples = m_nFrameSize;
    av_channel_layout_copy(&m_pFrame->ch_layout, &context->ch_layout);
    m_pFrame->sample_rate = CAPTURE_RATE;
    // When the FIFO is null, Check does not run and error gets no text, so the next line supplies
    // it.
    if (!m_pFifo || !Check(av_frame_get_buffer(m_pFrame, 0), "audio frame", error)) {
        if (error.empty()) error = "out of memory";
        return false;
    }
    // The input already has this format. m_pResampler stays null, which tells AddAudio to pass
    // samples on unconverted.
    if (context->sample_fmt == AV_SAMPLE_FMT_S16) return true;
    AVChannelLayout input = kStereo;
    int code = swr_alloc_set_opts2(&m_pResampler, &context->ch_layout, context->sample_fmt, CAPTURE_RATE, &input,
                                   AV_SAMPLE_FMT_S16, CAPTURE_RATE, 0, nullptr);
    return Check(code, "sample conversion", error) && Check(swr_init(m_pResampler), "sample conversion", error);
}

// frames counts samples per channel. With a frame size of 1024, adding 1500 sends one frame and
// keeps 476; adding 1000 more sends another and keeps 452.
bool AudioEncoder::AddAudio(const int16_t* samples, size_t frames, std::string& error) {
    if (frames == 0) return true;
    int count = static_cast<int>(frames);
    void* planes[2] = {const_cast<int16_t*>(samples), nullptr};
    if (m_pResampler) {
        // The buffer only grows, so calls of similar size reuse it.
        if (count > m_nConvertedCapacity) {
            if (m_apConverted[0]) av_freep(&m_apConverted[0]);
            if (!Check(av_samples_alloc(m_apConverted, nullptr, 2, count, Context()->sample_fmt, 0), "audio buffer",
                       error))
                return false;
            m_nConvertedCapacity = count;
        }
        const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(samples)};
        // The rate is the same on both sides, so room for count samples is enough for the output.
        count = swr_convert(m_pResampler, m_apConverted, count, source, count);
        if (!Check(count, "sample conversion", error)) return false;
        planes[0] = m_apConverted[0];
        planes[1] = m_apConverted[1];
    }
    // The FIFO enlarges itself when needed, so a short write means that memory ran out.
    if (av_audio_fifo_write(m_pFifo, planes, count) < count) return Check(AVERROR(ENOMEM), "audio", error);
    return SendFrames(m_nFrameSize, error);
}

// Sends whole frames while at least atLeast samples wait (1: everything).
bool AudioEncoder::SendFrames(size_t atLeast, std::string& error) {
    while (av_audio_fifo_size(m_pFifo) >= static_cast<int>(atLeast) && av_audio_fifo_size(m_pFifo) > 0) {
        if (!Check(av_frame_make_writable(m_pFrame), "audio frame", error)) return false;
        int count = av_audio_fifo_size(m_pFifo);
        if (count > m_nFrameSize) count = m_nFrameSize;
        // Whole frames are read except when Flush passes 1 for atLeast: then the 452 samples left
        // of a 1024 frame go out as a short last one.
        m_pFrame->nb_samples = av_audio_fifo_read(m_pFifo, reinterpret_cast<void**>(m_pFrame->data), count);
        // The time base is one sample, so the pts is the number of samples sent before this frame.
        m_pFrame->pts = m_nSamples;
        m_nSamples += m_pFrame->nb_samples;
        if (!Send(m_pFrame, error)) return false;
    }
    return true;
}

// The end is sent only if the remaining samples went through. The encoder takes no audio after it.
bool AudioEncoder::Flush(std::string& error) { return SendFrames(1, error) && Send(nullptr, error); }

MediaFile::~MediaFile() {
    // m_bOpen without m_bDone means that the file was begun but never finished, so its partial
    // output is closed first and then removed.
    if (m_pContext && m_bOpen) avio_closep(&m_pContext->pb);
    avformat_free_context(m_pContext);
    if (m_bOpen && !m_bDone) remove(m_temporary.c_str());
}

bool MediaFile::Create(const std::string& path, const char* format, std::string& error) {
    m_path = path;
    m_temporary = path + ".part";
    // The muxer is chosen by format, since the name ends in ".part" and its extension says
    // nothing.
    int code = avformat_alloc_output_context2(&m_pContext, nullptr, format, m_temporary.c_str());
    if (!Check(code, std::string("no ") + format + " muxer", error)) return false;
    m_pContext->flags |= AVFMT_FLAG_BITEXACT;
    return true;
}

bool MediaFile::WantsGlobalHeader() const { return (m_pContext->oformat->flags & AVFMT_GLOBALHEADER) != 0; }

bool MediaFile::AddStream(Encoder& encoder, std::string& error) {
    AVStream* stream = avformat_new_stream(m_pContext, nullptr);
    if (!stream) return Check(AVERROR(ENOMEM), "stream", error);
    // Copies the parameters, including headers that the encoder made when it was opened, so Open
    // must come before this.
    if (!Check(avcodec_parameters_from_context(stream->codecpar, encoder.Context()), "stream", error)) return false;
    stream->time_base = encoder.Context()->time_base;
    stream->avg_frame_rate = encoder.Context()->framerate;
    // The stream belongs to the file's context, so the encoder must not send packets after the
    // file is destroyed.
    encoder.m_pStream = stream;
    return true;
}

// All streams must have been added, as the header describes them, and no packet may be written
// before it.
bool MediaFile::Begin(const char* options, std::string& error) {
    int code = avio_open(&m_pContext->pb, m_temporary.c_str(), AVIO_FLAG_WRITE);
    if (code < 0) {
        error = "can't write " + m_path + ": " + Capture_ErrorText(code);
        return false;
    }
    // Set before the header is written, so that a failure there still gets the temporary file
    // closed and removed by the destructor.
    m_bOpen = true;
    AVDictionary* dictionary = Options(options);
    code = avformat_write_header(m_pContext, &dictionary);
    av_dict_free(&dictionary);
    return Check(code, "can't write " + m_path, error);
}

bool MediaFile::Write(AVPacket* packet, std::string& error) {
    // The muxer holds packets back to interleave the streams by time and takes over the packet's
    // reference, leaving it blank for reuse.
    return Check(av_interleaved_write_frame(m_pContext, packet), "can't write " + m_path, error);
}

bool MediaFile::End(std::string& error) {
    // Writes out the packets still held for interleaving, so every encoder must have been flushed
    // before.
    if (!Check(av_write_trailer(m_pContext), "can't write " + m_path, error)) return false;
    // Closing writes the last buffered bytes, so a write error can first appear here; its code is
    // checked before the rename.
    int code = avio_closep(&m_pContext->pb);
    if (!Check(code, "can't write " + m_path, error)) return false;
    m_bOpen = false;
    // Renaming comes after everything is written and closed, so path never names a half-written
    // file. On failure the temporary file is removed here, because m_bOpen is already false and
    // the destructor would leave it.
    if (rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        error = "can't rename " + m_temporary + " to " + m_path;
        remove(m_temporary.c_str());
        return false;
    }
    m_bDone = true;
    return true;
}
