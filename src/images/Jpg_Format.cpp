// JPEG files through libjpeg: the whole file is read into memory, fed to
// the decompressor through a source of our own, and decoded row by row
// into 8-bit grey (with a grey-ramp palette) or 24-bit red, green, blue.
#include "images/Jpg_Format.h"

#include <jerror.h>

#include <cstring>

#include "system/System.h"

namespace {

const uint32_t kChunkSize = 65536;

struct JPG_SOURCE {
    jpeg_source_mgr pub;
    FILE* stream;  // unused: the data lies in memory
    JOCTET* buffer;
    boolean startOfFile;
    const uint8_t* data;
    uint32_t position;
    uint32_t size;
};

// The standard error manager, with errors reported through the engine and
// warnings logged.
struct JPG_ERROR {
    jpeg_error_mgr pub;
    SYS_FILE* file;
    uint8_t* data;  // the file buffer, released when an error ends the load
};

JPG_SOURCE* SourceOf(j_decompress_ptr cinfo) { return reinterpret_cast<JPG_SOURCE*>(cinfo->src); }

void InitSource(j_decompress_ptr cinfo) { SourceOf(cinfo)->startOfFile = TRUE; }

// Copies the next chunk into the buffer. At the end of the data an EOI
// marker stands in for the rest, after a warning.
boolean FillInput(j_decompress_ptr cinfo) {
    JPG_SOURCE* source = SourceOf(cinfo);
    uint32_t count = source->size - source->position;
    if (count > kChunkSize) count = kChunkSize;
    if (count) {
        memcpy(source->buffer, source->data + source->position, count);
        source->position += count;
    } else {
        if (source->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = count;
    source->startOfFile = FALSE;
    return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    JPG_SOURCE* source = SourceOf(cinfo);
    while (count > static_cast<long>(source->pub.bytes_in_buffer)) {
        count -= static_cast<long>(source->pub.bytes_in_buffer);
        FillInput(cinfo);
    }
    source->pub.next_input_byte += count;
    source->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

JPG_ERROR* ErrorOf(j_common_ptr cinfo) { return reinterpret_cast<JPG_ERROR*>(cinfo->err); }

// Releases the decompressor and the file buffer before a fatal error.
void Abandon(j_common_ptr cinfo) {
    JPG_ERROR* error = ErrorOf(cinfo);
    jpeg_destroy(cinfo);
    if (error->data) SYS_SAFEFREE(error->data);
}

// Abandons the load when a fatal error that did not abandon it first ends
// it early (a picture too large for the memory left), provided the error
// unwinds (the exit seam). Abandoning twice does nothing more.
struct JPG_GUARD {
    j_common_ptr cinfo;
    ~JPG_GUARD() {
        if (cinfo) Abandon(cinfo);
    }
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    SYS_FILE* file = ErrorOf(cinfo)->file;
    Abandon(cinfo);
    SYS_Error("JPG_Load:: %s (%s)", text, file->FileName);
}

void OutputMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    SYS_Log("JPG_Load:: %s (%s)", text, ErrorOf(cinfo)->file->FileName);
}

void SetFormat(SYS_FILE* file, j_decompress_ptr cinfo, gBITMAP* image) {
    memset(image, 0, sizeof(*image));
    image->width = static_cast<int32_t>(cinfo->image_width);
    image->height = static_cast<int32_t>(cinfo->image_height);
    if (cinfo->num_components == 1) {
        image->bpp = 8;
    } else if (cinfo->num_components == 3) {
        BITMAP_SetPixelFormat(image, 24, 0, 0x0000FF, 0x00FF00, 0xFF0000, 0);
    } else {
        Abandon(reinterpret_cast<j_common_ptr>(cinfo));
        SYS_Error("JPG_Load::Unsupported pixel format -> %s", file->FileName);
    }
}

void MakeGreyPalette(gBITMAP* image) {
    image->palette = BITMAP_AllocPalette();
    if (!image->palette) SYS_Error("JPG_Load::Can't allocate memory for palette object!");
    for (int i = 0; i < 256; ++i) memset(image->palette + 3 * i, i, 3);
}

}  // namespace

void JPG_SetMemorySource(j_decompress_ptr cinfo, const uint8_t* data, uint32_t size) {
    if (!cinfo->src) {
        j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);
        void* manager = (*cinfo->mem->alloc_small)(common, JPOOL_PERMANENT, sizeof(JPG_SOURCE));
        cinfo->src = static_cast<jpeg_source_mgr*>(manager);
        SourceOf(cinfo)->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(common, JPOOL_PERMANENT, kChunkSize));
    }
    JPG_SOURCE* source = SourceOf(cinfo);
    source->pub.init_source = InitSource;
    source->pub.fill_input_buffer = FillInput;
    source->pub.skip_input_data = SkipInput;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = TermSource;
    source->pub.bytes_in_buffer = 0;
    source->pub.next_input_byte = nullptr;
    source->stream = nullptr;
    source->data = data;
    source->position = 0;
    source->size = size;
}

void JPG_Load(SYS_FILE* file, gBITMAP* image) {
    const uint32_t size = file->Size;
    uint8_t* data = BITMAP_ALLOCPLANE(size);
    file->Read(data, size);

    jpeg_decompress_struct cinfo;
    JPG_ERROR error;
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = ErrorExit;
    error.pub.output_message = OutputMessage;
    error.file = file;
    error.data = data;
    jpeg_create_decompress(&cinfo);
    JPG_GUARD guard = {reinterpret_cast<j_common_ptr>(&cinfo)};
    JPG_SetMemorySource(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);

    // The frame is checked before decoding starts, which already takes
    // memory in proportion to the picture.
    SetFormat(file, &cinfo, image);
    const uint32_t stride = cinfo.image_width * static_cast<uint32_t>(cinfo.num_components);
    uint32_t pixelsSize;
    if (!BITMAP_PictureSize(cinfo.image_width, stride, cinfo.image_height, &pixelsSize)) {
        Abandon(reinterpret_cast<j_common_ptr>(&cinfo));
        SYS_Error("JPG_Load::Image too large -> %s", file->FileName);
    }
    jpeg_start_decompress(&cinfo);
    image->pixels = BITMAP_ALLOCPLANE(pixelsSize);
    if (image->bpp == 8) MakeGreyPalette(image);

    // Rows are decoded straight into the picture.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image->pixels + static_cast<size_t>(cinfo.output_scanline) * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    image->pitch = static_cast<int32_t>(stride);

    guard.cinfo = nullptr;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    SYS_SAFEFREE(data);
}
