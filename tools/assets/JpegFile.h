// Baseline JFIF JPEG encoding and decoding of 8-bit RGB pictures.
#pragma once

#include <cstdint>
#include <vector>

namespace assets {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // rows top first, red first
};

// A baseline JPEG with a JFIF APP0 segment first, so "JFIF" sits at offset 6.
std::vector<uint8_t> EncodeJpeg(const RgbImage& image, int quality);
// Throws std::runtime_error with libjpeg's message on a damaged picture.
RgbImage DecodeJpeg(const std::vector<uint8_t>& bytes);

}  // namespace assets
