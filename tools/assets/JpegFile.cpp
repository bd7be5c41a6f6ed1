/*
 * Converts between RGB pixels and JPEG data held in memory, one scanline at a time through
 * libjpeg. Both directions install an ErrorManager and a setjmp point before creating the libjpeg
 * object, so a fatal error at any later step comes back to one place that releases the object and
 * throws.
 */
#include "JpegFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace assets {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// jump back to the caller, which turns the message into an exception.
struct ErrorManager {
    // Must stay the first member: libjpeg only knows a pointer to pub, and OnError casts it back
    // to the whole struct.
    jpeg_error_mgr pub;
    jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    manager->pub.format_message(info, manager->message);
    longjmp(manager->escape, 1);
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const RgbImage& image, int quality) {
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = OnError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.escape)) {
        jpeg_destroy_compress(&info);
        free(buffer);
        throw std::runtime_error(std::string("JPEG encoding failed: ") + errors.message);
    }
    jpeg_create_compress(&info);
    // libjpeg allocates this buffer and replaces it as the output grows; it belongs to the caller,
    // who has to free it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set before, and the quality after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Huffman tables fitted to this picture make the file smaller at the cost of an extra pass.
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    const size_t stride = static_cast<size_t>(image.width) * 3;
    // libjpeg advances next_scanline itself; rgb must hold height rows of width * 3 bytes without
    // padding.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.rgb.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Buffer and size are final only after jpeg_finish_compress.
    std::vector<uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    free(buffer);
    return bytes;
}

RgbImage DecodeJpeg(const std::vector<uint8_t>& bytes) {
    jpeg_decompress_struct info;
    ErrorManager errors;
    RgbImage image;  // declared before setjmp, so a jump back does not skip its destructor
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = OnError;
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&info);
        throw std::runtime_error(std::string("JPEG decoding failed: ") + errors.message);
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header picks a default output space, so this choice must come after it and before
    // the start; a greyscale file then also gives three bytes per pixel.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // The output size is settled by jpeg_start_decompress, so the pixels cannot be allocated
    // earlier.
    image.width = static_cast<int>(info.output_width);
    image.height = static_cast<int>(info.output_height);
    const size_t stride = static_cast<size_t>(image.width) * 3;
    image.rgb.resize(stride * image.height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.rgb.data() + info.output_scanline * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

}  // namespace assets
