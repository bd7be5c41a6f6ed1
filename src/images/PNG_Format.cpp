// PNG files through libpng. 16-bit samples are cut to 8 bits, sub-byte
// samples unpacked, low-depth grey and transparency expanded; the result is
// an 8-bit grey or palette picture or a 24-bit red, green, blue picture,
// with any alpha channel moved to a separate plane.
#include "images/PNG_Format.h"

#include <cstdlib>
#include <cstring>

#include "system/System.h"

namespace {

// libpng's structures and the decoded rows of one load.
struct PNG_READ {
    // The destructor tests these for null, so a load that ends early cleans up only what it had
    // already created.
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep data = nullptr;
    png_bytepp rows = nullptr;

    PNG_READ() = default;
    // A copy would hold the same pointers and release them a second time.
    PNG_READ(const PNG_READ&) = delete;
    PNG_READ& operator=(const PNG_READ&) = delete;
    ~PNG_READ() {
        // Only the table of row pointers is freed here. The rows themselves lie in data or in the
        // picture's own pixels.
        free(rows);
        free(data);
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

void MakeGreyPalette(gBITMAP* image) {
    image->palette = BITMAP_AllocPalette();
    if (!image->palette) SYS_Error("PNG_Load::Can't allocate memory for palette object!");
    // Entry i becomes the grey i, i, i: index 128 fills bytes 384 to 386 with 128.
    for (int i = 0; i < 256; ++i) memset(image->palette + 3 * i, i, 3);
}

// Slots from count up to 255 keep the black that BITMAP_AllocPalette gave them.
void CopyPalette(PNG_READ& read, gBITMAP* image) {
    image->palette = BITMAP_AllocPalette();
    if (!image->palette) SYS_Error("PNG_Load::Can't allocate memory for palette object!");
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(read.png, read.info, &entries, &count);
    SYS_ASSERT_AT(count <= 256, "src\\PNG_Format", __LINE__);
    for (int i = 0; i < count; ++i) {
        image->palette[3 * i] = entries[i].red;
        image->palette[3 * i + 1] = entries[i].green;
        image->palette[3 * i + 2] = entries[i].blue;
    }
}

// Splits row y of interleaved pixels of Channels bytes: all but the last
// byte go to the pixels, the last one to the alpha plane.
template <int Channels>
void SplitRow(const uint8_t* from, int32_t y, gBITMAP* image) {
    const size_t width = static_cast<size_t>(image->width);
    uint8_t* pixels = image->pixels + static_cast<size_t>(y) * image->pitch;
    uint8_t* alpha = image->alpha + y * width;
    // With 4 channels, pixel 2 is read from bytes 8 to 11: the first three go to bytes 6 to 8 of
    // the pixel row, the last to alpha[2].
    for (size_t x = 0; x < width; ++x, from += Channels, pixels += Channels - 1) {
        for (int c = 0; c < Channels - 1; ++c) pixels[c] = from[c];
        alpha[x] = from[Channels - 1];
    }
}

// Reads a picture with an alpha channel into its pixels and alpha plane:
// row by row, or through a buffer of the whole picture when the passes of
// an interlaced file need it.
void ReadWithAlpha(PNG_READ& read, int channels, bool interlaced, size_t rowBytes, gBITMAP* image) {
    // The caller comes here only for grey with alpha (2 channels) or colour with alpha (4).
    void (*split)(const uint8_t*, int32_t, gBITMAP*) = channels == 2 ? SplitRow<2> : SplitRow<4>;
    const size_t height = static_cast<size_t>(image->height);
    image->alpha = BITMAP_ALLOCPLANE(static_cast<uint32_t>(static_cast<size_t>(image->width) * height));
    read.data = static_cast<png_bytep>(malloc(rowBytes * (interlaced ? height : 1) + 1));
    SYS_ASSERT(read.data != nullptr);
    // Without interlacing each row is final once read, so a one-row buffer is reused for the whole
    // picture.
    if (!interlaced) {
        for (int32_t y = 0; y < image->height; ++y) {
            png_read_row(read.png, read.data, nullptr);
            split(read.data, y, image);
        }
        return;
    }
    read.rows = static_cast<png_bytepp>(malloc(sizeof(png_bytep) * height + 1));
    SYS_ASSERT(read.rows != nullptr);
    for (size_t y = 0; y < height; ++y) read.rows[y] = read.data + y * rowBytes;
    // Later passes fill in pixels of rows already begun, so every row must stay in memory until
    // this returns; only then are they split.
    png_read_image(read.png, read.rows);
    for (int32_t y = 0; y < image->height; ++y) split(read.rows[y], y, image);
}

}  // namespace

int PNG_Check(SYS_FILE* file) {
    png_byte signature[4];
    file->Seek(0, 0);
    file->Read(signature, sizeof(signature));
    // Only 4 of the 8 signature bytes are compared; png_sig_cmp gives 0 for a match.
    return png_sig_cmp(signature, 0, sizeof(signature)) == 0 ? 1 : 0;
}

void PNG_Read(png_structp png, png_bytep data, png_size_t length) {
    static_cast<SYS_FILE*>(png_get_io_ptr(png))->Read(data, static_cast<uint32_t>(length));
}

// libpng requires that its error callback does not return. The file comes from the error pointer
// given when the read struct was created, so it is known before the read callback is set.
void PNG_Error(png_structp png, png_const_charp message) {
    SYS_Error("PNG_Load:: %s (%s)", message, static_cast<SYS_FILE*>(png_get_error_ptr(png))->FileName);
}

void PNG_Load(SYS_FILE* file, gBITMAP* image) {
    // libpng reads the signature itself, so it must start at byte 0 wherever an earlier check left
    // the file.
    file->Seek(0, 0);
    PNG_READ read;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, file, PNG_Error, nullptr);
    if (!read.png) SYS_Error("PNG_Load::Can't create read struct %s", file->FileName);
    read.info = png_create_info_struct(read.png);
    if (!read.info) {
        // This also sets read.png to null, which keeps the destructor from destroying it again.
        png_destroy_read_struct(&read.png, nullptr, nullptr);
        SYS_Error("PNG_Load::Can't create info struct %s", file->FileName);
    }
    png_set_read_fn(read.png, file, PNG_Read);
    png_read_info(read.png, read.info);

    png_uint_32 width, height;
    int depth, colourType, interlace;
    png_get_IHDR(read.png, read.info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    // The conversions must all be requested before png_read_update_info, which works out the row
    // layout they lead to.
    png_set_strip_16(read.png);
    png_set_packing(read.png);
    // Unpacking alone would leave small values; expanding scales them to the full range, so a
    // 4-bit 5 becomes 85 and matches the grey ramp.
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand(read.png);
    // Transparency becomes a real alpha channel, so a palette picture that has it arrives below as
    // colour with alpha.
    if (png_get_valid(read.png, read.info, PNG_INFO_tRNS)) png_set_expand(read.png);
    // De-interlacing by png_read_image, asked for before the update as
    // libpng expects.
    png_set_interlace_handling(read.png);
    png_read_update_info(read.png, read.info);

    const size_t rowBytes = png_get_rowbytes(read.png, read.info);
    uint32_t size;
    // rowBytes still includes any alpha channel, so the limit covers the decoded picture and the
    // smaller planes allocated later fit in 32 bits.
    if (!BITMAP_PictureSize(width, static_cast<int64_t>(rowBytes), height, &size))
        SYS_Error("PNG_Load::Image too large %s", file->FileName);
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    image->pitch = static_cast<int32_t>(rowBytes);

    // Asked again because expansion may have changed the type read from the header.
    colourType = png_get_color_type(read.png, read.info);
    const int channels = png_get_channels(read.png, read.info);
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            if (rowBytes != static_cast<size_t>(channels) * width)
                SYS_Error("PNG LOAD WARNING!: Pitch doesnt equal channel*width");
            // The alpha byte leaves the row: a width of 100 gives 200 bytes from libpng but a
            // pitch of 100.
            if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA) image->pitch /= 2;
            BITMAP_SetPixelFormat(image, 8, 0, 0, 0, 0, 0);
            image->alpha = nullptr;
            MakeGreyPalette(image);
            break;
        case PNG_COLOR_TYPE_RGB:
        case PNG_COLOR_TYPE_RGB_ALPHA:
            if (rowBytes != static_cast<size_t>(channels) * width)
                SYS_Error("PNG LOAD WARNING!: Pitch doesnt equal channel*width");
            if (colourType == PNG_COLOR_TYPE_RGB_ALPHA) image->pitch = 3 * image->width;
            // Red is the first byte in memory, hence the lowest byte of the little-endian pixel.
            BITMAP_SetPixelFormat(image, 24, 0, 0x0000FF, 0x00FF00, 0xFF0000, 0);
            image->palette = nullptr;
            image->alpha = nullptr;
            break;
        case PNG_COLOR_TYPE_PALETTE:
            // Packing has given each index its own byte, so the pitch needs no change.
            BITMAP_SetPixelFormat(image, 8, 0, 0, 0, 0, 0);
            image->alpha = nullptr;
            CopyPalette(read, image);
            break;
        default:
            SYS_Log("PNG_Load::Unsupported pixel format (%s)", file->FileName);
            return;
    }
    image->pixels = BITMAP_ALLOCPLANE(static_cast<uint32_t>(image->pitch) * height);

    if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA || colourType == PNG_COLOR_TYPE_RGB_ALPHA) {
        ReadWithAlpha(read, channels, interlace != PNG_INTERLACE_NONE, rowBytes, image);
    } else {
        // Straight into the pixels.
        read.rows = static_cast<png_bytepp>(malloc(sizeof(png_bytep) * height + 1));
        SYS_ASSERT(read.rows != nullptr);
        // No alpha was split off here, so rowBytes equals the pitch and libpng writes directly
        // into the final rows.
        for (png_uint_32 y = 0; y < height; ++y) read.rows[y] = image->pixels + y * rowBytes;
        png_read_image(read.png, read.rows);
    }
    // Reads the chunks after the picture data up to the end marker; the null says their contents
    // are not kept.
    png_read_end(read.png, nullptr);
}
