/*
 * Encodes packed RGB to JPEG and decodes JPEG to packed pixels, both in memory through libjpeg,
 * whose standard error manager ends the process on a fatal error, so neither function returns a
 * failure.
 */
#include "BenchJpeg.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

std::string WriteJpeg(const uint8_t* rgb, int width, int height, int quality) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so it is set first; they also reset the quality,
    // which therefore follows.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_finish_compress has stored the final buffer and size; libjpeg allocated the buffer with
    // malloc, so it is copied and then freed here.
    std::string jpeg(reinterpret_cast<char*>(out), size);
    free(out);
    return jpeg;
}

JpegPicture DecodeJpeg(const void* data, size_t size) {
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, static_cast<const unsigned char*>(data), size);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    JpegPicture picture;
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    picture.channels = info.output_components;
    // Rows carry no padding: 800 pixels take 2400 bytes with 3 components, 800 in greyscale with
    // 1.
    const size_t stride = static_cast<size_t>(picture.width) * picture.channels;
    picture.pixels.reset(new uint8_t[stride * picture.height]);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = picture.pixels.get() + info.output_scanline * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return picture;
}
