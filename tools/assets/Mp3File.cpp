/*
 * Feeds interleaved stereo samples to LAME in chunks and collects the MP3 stream in memory. The
 * order matters: settings before lame_init_params, then the chunks, then the flush, and last the
 * Info tag, which overwrites the first frame.
 */
#include "Mp3File.h"

#include <lame/lame.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "Synth.h"

namespace assets {

namespace {

struct LameCloser {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};

// LAME returns negative numbers for errors; zero and above are successes or byte counts.
void Check(int result, const char* what) {
    if (result < 0)
        throw std::runtime_error(std::string("MP3 encoding failed in ") + what + " (" + std::to_string(result) + ")");
}

}  // namespace

std::vector<uint8_t> EncodeMp3(const Stereo16& pcm) {
    std::unique_ptr<lame_global_flags, LameCloser> lame(lame_init());
    if (!lame) throw std::runtime_error("cannot initialise the MP3 encoder");
    lame_global_flags* flags = lame.get();
    lame_set_in_samplerate(flags, kSampleRate);
    lame_set_out_samplerate(flags, kSampleRate);
    lame_set_num_channels(flags, 2);
    lame_set_mode(flags, JOINT_STEREO);
    lame_set_VBR(flags, vbr_off);
    lame_set_brate(flags, 128);
    lame_set_quality(flags, 5);
    lame_set_bWriteVbrTag(flags, 1);
    // An automatic ID3v2 tag would come before the first frame, and the Info tag below would then
    // be copied over the wrong bytes.
    lame_set_write_id3tag_automatic(flags, 0);
    Check(lame_init_params(flags), "lame_init_params");

    std::vector<uint8_t> mp3;
    const int chunk = 1152 * 32;  // frames per call
    // LAME's worst case of 1.25 bytes per frame plus 7200: 36864 frames need 53280 bytes.
    std::vector<uint8_t> buffer(static_cast<size_t>(chunk) * 5 / 4 + 7200);
    const size_t frames = pcm.size() / 2;
    for (size_t done = 0; done < frames; done += chunk) {
        // The last chunk is shorter: 100000 frames go in as 36864, 36864 and 26272.
        const int count = static_cast<int>(std::min<size_t>(chunk, frames - done));
        // lame takes a non-const pointer but does not write through it.
        short* samples = const_cast<short*>(pcm.data() + 2 * done);
        const int bytes =
            lame_encode_buffer_interleaved(flags, samples, count, buffer.data(), static_cast<int>(buffer.size()));
        // Zero bytes is normal here, since the encoder may hold samples back until later calls or
        // the flush.
        Check(bytes, "lame_encode_buffer_interleaved");
        mp3.insert(mp3.end(), buffer.begin(), buffer.begin() + bytes);
    }
    const int bytes = lame_encode_flush(flags, buffer.data(), static_cast<int>(buffer.size()));
    Check(bytes, "lame_encode_flush");
    mp3.insert(mp3.end(), buffer.begin(), buffer.begin() + bytes);

    // The encoder wrote a placeholder for the Info tag as its first frame;
    // now that the totals are known, put the real tag in its place.
    const size_t tagSize = lame_get_lametag_frame(flags, buffer.data(), buffer.size());
    // A size above the buffer's is the room LAME would need, with nothing copied.
    if (tagSize == 0 || tagSize > buffer.size() || tagSize > mp3.size())
        throw std::runtime_error("MP3 encoder gave no Info tag");
    std::copy(buffer.begin(), buffer.begin() + tagSize, mp3.begin());
    return mp3;
}

}  // namespace assets
