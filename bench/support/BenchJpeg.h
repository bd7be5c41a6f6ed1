// JPEG through libjpeg alone: the writer of the benchmarks' pictures, and
// the plain decode they measure the engine's loader against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Red, green, blue rows of width × height pixels as a baseline JPEG.
std::string WriteJpeg(const uint8_t* rgb, int width, int height, int quality);

struct JpegPicture {
    std::unique_ptr<uint8_t[]> pixels;  // rows packed, top row first
    int width = 0;
    int height = 0;
    int channels = 0;
};

// Decodes the whole picture into a new buffer, one scanline at a time.
JpegPicture DecodeJpeg(const void* data, size_t size);
