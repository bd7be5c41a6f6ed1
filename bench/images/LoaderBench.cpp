// Loading an 800 × 600 picture of each format through BITMAP_Load from a
// memory image, against the library alone (libjpeg, libpng, giflib) or, for
// the formats the engine decodes itself without a library, against a plain
// copy of as many bytes as the loader produces.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchJpeg.h"
#include "images/Graphics_Format.h"
#include "files/Sys_File.h"
#include "system/System.h"

namespace {

// 480000 pixels. The width also fits the BMP rows: 800 * 3 = 2400 bytes is a multiple of 4, so
// MakeBmp adds no padding; a width of 801 would need one byte per row.
const int kWidth = 800, kHeight = 600;

// A photograph stand-in: smooth gradients, a few hard edges and some noise,
// as red, green, blue rows.
const std::vector<uint8_t>& Photo() {
    // Filled at the first call and never resized after that, so the reference stays valid and all
    // the formats encode the same picture.
    static std::vector<uint8_t> rgb;
    if (!rgb.empty()) return rgb;
    rgb.resize(kWidth * kHeight * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The start value is fixed, so the noise and with it the encoded sizes do not change
            // between runs.
            noise = noise * 1103515245u + 12345u;
            // Gives -4 to 4. The subtraction is unsigned and wraps below zero; storing it in an
            // int brings the negative value back.
            const int grain = (noise >> 24) % 9 - 4;
            uint8_t* p = &rgb[(y * kWidth + x) * 3];
            // A chessboard of fields 100 pixels wide and 75 high. In half of them blue is a flat
            // 200, which gives the hard edges and, for the run-length formats, long runs.
            const bool band = (x / 100 + y / 75) % 2 == 0;
            // The grain can leave the byte range: at x = 799 the gradient is 254, and 254 + 4 =
            // 258 would wrap to 2 without the limit.
            p[0] = static_cast<uint8_t>(std::min(255, std::max(0, x * 255 / kWidth + grain)));
            p[1] = static_cast<uint8_t>(std::min(255, std::max(0, y * 255 / kHeight + grain)));
            p[2] = static_cast<uint8_t>(band ? 200 : 40 + (x + y) % 50);
        }
    return rgb;
}

// The photograph reduced to 6 × 7 × 6 colours, as palette indices.
const std::vector<uint8_t>& Indexed() {
    static std::vector<uint8_t> indices;
    if (!indices.empty()) return indices;
    const std::vector<uint8_t>& rgb = Photo();
    indices.resize(kWidth * kHeight);
    // The index is red * 42 + green * 6 + blue, with levels 0 to 5, 0 to 6 and 0 to 5, so the
    // largest is 210 + 36 + 5 = 251 and fits a byte. The colour (128, 128, 200) has the levels 3,
    // 3 and 4 and becomes 126 + 18 + 4 = 148.
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<uint8_t>((rgb[3 * i] * 6 / 256) * 42 + (rgb[3 * i + 1] * 7 / 256) * 6 +
                                          rgb[3 * i + 2] * 6 / 256);
    return indices;
}

// Low byte first, for values from 0 to 65535: 800 is 0x0320 and gives 20 03. The braces build the
// string from a list of characters, so zero bytes are kept.
std::string Le16(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// ---------------------------------------------------------------------------
// The pictures, written by the libraries or by hand

std::string MakeJpeg() { return WriteJpeg(Photo().data(), kWidth, kHeight, 90); }

// libpng hands over its output piece by piece; the io pointer is the string that MakePng
// registered.
void WriteToString(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

// Both kinds carry the same colours; with alpha, a fourth byte is added to each pixel. The string
// is complete only after png_write_end has written the closing chunk.
std::string MakePng(bool alpha) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, WriteToString, nullptr);
    png_set_IHDR(png, info, kWidth, kHeight, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int channels = alpha ? 4 : 3;
    std::vector<uint8_t> row(kWidth * channels);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            memcpy(&row[x * channels], &Photo()[(y * kWidth + x) * 3], 3);
            // A pattern that changes from pixel to pixel; the cast keeps the low 8 bits, so x =
            // 300 and y = 5 give 297, stored as 41.
            if (alpha) row[x * 4 + 3] = static_cast<uint8_t>(x ^ y);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// giflib takes a return value other than length as a failed write.
int WriteGif(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

std::string MakeGif() {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteGif, &error);
    GifColorType colours[256] = {};
    // Undoes the index sum of Indexed: 148 splits into 3, 3 and 4 and becomes the colour (153,
    // 126, 204). The entries from 252 on stay black; they are there because giflib wants a colour
    // count that is a power of two.
    for (int i = 0; i < 252; ++i)
        colours[i] = {static_cast<GifByteType>(i / 42 * 51), static_cast<GifByteType>(i / 6 % 7 * 42),
                      static_cast<GifByteType>(i % 6 * 51)};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
    std::vector<GifPixelType> row(kWidth);
    for (int y = 0; y < kHeight; ++y) {
        // EGifPutLine takes a pointer it may write through, so the row is copied and the shared
        // indices stay as they are.
        memcpy(row.data(), &Indexed()[y * kWidth], kWidth);
        EGifPutLine(gif, row.data(), kWidth);
    }
    // Closing writes the end of the GIF into out, so it must come before the return. The colour
    // map is freed separately, since giflib works with its own copy.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// A 24-bit BMP, or an 8-bit one in run-length form.
std::string MakeBmp(bool rle) {
    std::string pixels;
    if (rle) {
        // Bottom row first, as a positive height in the header demands.
        for (int y = kHeight - 1; y >= 0; --y) {
            const uint8_t* row = &Indexed()[y * kWidth];
            for (int x = 0; x < kWidth;) {
                // A run is a count byte and an index, so it stops at 255; a lone pixel is written
                // as a run of 1. Runs do not cross the end of a row.
                int run = 1;
                while (x + run < kWidth && run < 255 && row[x + run] == row[x]) ++run;
                pixels += static_cast<char>(run);
                pixels += static_cast<char>(row[x]);
                x += run;
            }
            // Two zero bytes end the row.
            pixels += std::string(2, '\0');
        }
        // A zero and a one end the whole bitmap.
        pixels += std::string{0, 1};
    } else {
        for (int y = kHeight - 1; y >= 0; --y)
            for (int x = 0; x < kWidth; ++x) {
                // BMP stores blue, green, red, the reverse of the order in Photo.
                const uint8_t* p = &Photo()[(y * kWidth + x) * 3];
                pixels += std::string{static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
            }
    }
    // 256 entries of four bytes, all the same grey. The run-length picture needs a palette to be
    // valid, but its colours do not alter the decoding work.
    const std::string table = rle ? std::string(1024, '\x40') : std::string();
    std::string info = Le32(40) + Le32(kWidth) + Le32(kHeight) + Le16(1) + Le16(rle ? 8 : 24) + Le32(rle ? 1 : 0) +
                       Le32(static_cast<uint32_t>(pixels.size())) + Le32(0) + Le32(0) + Le32(rle ? 256 : 0) + Le32(0);
    // The file header takes 14 bytes and the info header 40, so the pixels start at 54, or at 1078
    // with the palette of 1024 bytes.
    const uint32_t offset = static_cast<uint32_t>(14 + info.size() + table.size());
    return "BM" + Le32(0x4444) + Le32(0) + Le32(offset) + info + table + pixels;
}

// A 24-bit TGA, plain or run-length encoded, bottom row first.
std::string MakeTga(bool rle) {
    // Eighteen bytes in all. Type 10 is run-length true colour and type 2 plain; the last byte of
    // 0 puts the origin at the bottom left, which matches the row order below.
    std::string header = std::string{0, 0, static_cast<char>(rle ? 10 : 2)} + std::string(9, '\0') + Le16(kWidth) +
                         Le16(kHeight) + std::string{24, 0};
    std::string pixels;
    auto pixel = [](int x, int y) {
        const uint8_t* p = &Photo()[(y * kWidth + x) * 3];
        // Quantised so that runs occur.
        return std::string{static_cast<char>(p[2] & 0xF0), static_cast<char>(p[1] & 0xF0),
                           static_cast<char>(p[0] & 0xF0)};
    };
    for (int y = kHeight - 1; y >= 0; --y) {
        for (int x = 0; x < kWidth;) {
            if (!rle) {
                pixels += pixel(x++, y);
                continue;
            }
            // The packet's low seven bits hold the count less one, so a run ends at 128. A run of
            // 100 pixels is written as 0xE3 and one pixel.
            int run = 1;
            while (x + run < kWidth && run < 128 && pixel(x + run, y) == pixel(x, y)) ++run;
            if (run > 1) {
                pixels += static_cast<char>(0x80 | (run - 1));
                pixels += pixel(x, y);
                x += run;
                continue;
            }
            // A raw packet up to the next run.
            int raw = 1;
            // Stops before two equal pixels, which the next round takes as a run. For A B C C the
            // packet holds A and B; the pair C C follows as a run packet. At the end of the row
            // the last pixel has no neighbour and is taken in.
            while (x + raw < kWidth && raw < 128 &&
                   !(x + raw + 1 < kWidth && pixel(x + raw + 1, y) == pixel(x + raw, y)))
                ++raw;
            // The high bit stays clear, which marks the packet as raw.
            pixels += static_cast<char>(raw - 1);
            for (int i = 0; i < raw; ++i) pixels += pixel(x + i, y);
            x += raw;
        }
    }
    return header + pixels;
}

// A 24-bit PCX: three run-length encoded planes per scan line.
std::string MakePcx() {
    // The corners of the picture are inclusive, hence the 799 and 599. The two resizes fill with
    // zeros, so that the plane count lands at byte 65, the bytes per line at 66, and the data
    // after the full 128 bytes.
    std::string header = std::string{10, 5, 1, 8} + Le16(0) + Le16(0) + Le16(kWidth - 1) + Le16(kHeight - 1);
    header.resize(65, '\0');
    header += std::string{3} + Le16(kWidth);
    header.resize(128, '\0');
    std::string body;
    for (int y = 0; y < kHeight; ++y)
        for (int plane = 0; plane < 3; ++plane)
            for (int x = 0; x < kWidth;) {
                // The low four bits are dropped so that the grain does not break up the runs.
                const uint8_t value = Photo()[(y * kWidth + x) * 3 + plane] & 0xF0;
                // A count has six bits, so 63 is the most: a blue field 100 pixels wide takes two
                // runs, 63 and 37.
                int run = 1;
                while (x + run < kWidth && run < 63 && (Photo()[(y * kWidth + x + run) * 3 + plane] & 0xF0) == value)
                    ++run;
                // A byte with both top bits set is read as a count, so a lone value from 0xC0 up
                // needs a count of 1 before it: 0xD0 is written as C1 D0, while a lone 0x50 stands
                // by itself and five of them are C5 50.
                if (run > 1 || value >= 0xC0) body += static_cast<char>(0xC0 | run);
                body += static_cast<char>(value);
                x += run;
            }
    return header + body;
}

// ---------------------------------------------------------------------------
// Ours

void SetPixelRate(benchmark::State& state) {
    // Each iteration handles 0.48 megapixels; the flag makes the library multiply by the
    // iterations and divide by the time, so 10 ms per picture shows as 48.
    state.counters["MP/s"] = benchmark::Counter(kWidth * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The system is started once per process, by whichever benchmark gets here first, and outside the
// timed loop.
void LoadOurs(benchmark::State& state, const std::string& bytes) {
    static bool started = false;
    if (!started) SYS_Init(nullptr, false);
    started = true;
    // The picture is registered under a name and the disk switched to memory before the loop, so
    // that Open finds it there. Both are undone afterwards, which lets the next benchmark use the
    // same name for its own picture.
    SYSFILE_AddMemImage("bench.bin", bytes.data(), static_cast<uint32_t>(bytes.size()));
    SYSFILE_ChangeDisk(SYSFILE_DISK_MEMORY, nullptr);
    for (auto _ : state) {
        // Creating, opening and deleting the file object and freeing the picture are part of the
        // measured time.
        SYS_FILE* file = SYSFILE_Create();
        file->Open("bench.bin");
        gBITMAP image = {};
        BITMAP_Load(file, &image);
        benchmark::DoNotOptimize(image.pixels);
        BITMAP_Free(&image);
        delete file;
    }
    SYSFILE_ChangeDisk(SYSFILE_DISK_HOST, nullptr);
    SYSFILE_RemoveMemImage("bench.bin");
    SetPixelRate(state);
}

// ---------------------------------------------------------------------------
// The references

void JpegReference(benchmark::State& state, const std::string& jpeg) {
    for (auto _ : state) benchmark::DoNotOptimize(DecodeJpeg(jpeg.data(), jpeg.size()).pixels);
    SetPixelRate(state);
}

// Shared by the libpng and giflib callbacks. It does not own the string, and a new one in each
// iteration starts again at the first byte.
struct MemoryReader {
    const std::string* data;
    size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    memcpy(out, reader->data->data() + reader->position, length);
    reader->position += length;
}

void PngReference(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        MemoryReader reader = {&bytes, 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_read_fn(png, &reader, ReadFromMemory);
        png_read_info(png, info);
        // This and the packing call change nothing for the 8-bit pictures made here.
        png_set_strip_16(png);
        png_set_packing(png);
        // Must come before the row size is asked for, as it brings info up to date with the
        // transformations. A row is then 2400 bytes, or 3200 with alpha.
        png_read_update_info(png, info);
        const size_t rowBytes = png_get_rowbytes(png, info);
        std::vector<png_bytep> rows(kHeight);
        uint8_t* pixels = static_cast<uint8_t*>(malloc(rowBytes * kHeight));
        // All the rows lie in one block, so a single free releases the picture.
        for (int y = 0; y < kHeight; ++y) rows[y] = pixels + y * rowBytes;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels);
        free(pixels);
    }
    SetPixelRate(state);
}

// giflib checks the returned count against what it asked for, whereas libpng's callback returns
// nothing.
int ReadGif(GifFileType* gif, GifByteType* out, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    memcpy(out, reader->data->data() + reader->position, length);
    reader->position += length;
    return length;
}

void GifReference(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        MemoryReader reader = {&bytes, 0};
        int error = 0;
        // Opening reads the header through ReadGif; DGifSlurp then decodes the whole file into
        // SavedImages, which DGifCloseFile frees.
        GifFileType* gif = DGifOpen(&reader, ReadGif, &error);
        if (!gif || DGifSlurp(gif) != GIF_OK) state.SkipWithError("giflib refused the picture");
        benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
        DGifCloseFile(gif, &error);
    }
    SetPixelRate(state);
}

// The least a loader can do: allocate the record's pixels and fill them.
void CopyReference(benchmark::State& state, size_t outputBytes) {
    std::vector<uint8_t> source(outputBytes, 0x5A);
    for (auto _ : state) {
        // Allocated and freed in the loop because a loader must obtain its pixels anew for each
        // picture.
        uint8_t* pixels = static_cast<uint8_t*>(malloc(outputBytes));
        memcpy(pixels, source.data(), outputBytes);
        benchmark::DoNotOptimize(pixels);
        free(pixels);
    }
    SetPixelRate(state);
}

// 1440000 bytes for 24-bit output and 480000 for one index per pixel.
const size_t kRgbBytes = kWidth * kHeight * 3, kIndexBytes = kWidth * kHeight;

// The benchmark functions may be called several times while the library settles the iteration
// count; the static string makes the picture at the first call only, before the timed loop. The
// reference argument is an expression that uses the names state and bytes from inside the function
// it expands into.
#define LOADER_PAIR(Name, make, reference)                      \
    void BM_##Name##_Ours(benchmark::State& state) {            \
        static const std::string bytes = make;                  \
        LoadOurs(state, bytes);                                 \
    }                                                           \
    void BM_##Name##_Reference(benchmark::State& state) {       \
        static const std::string bytes = make;                  \
        reference;                                              \
    }                                                           \
    BENCHMARK(BM_##Name##_Ours)->Unit(benchmark::kMillisecond); \
    BENCHMARK(BM_##Name##_Reference)->Unit(benchmark::kMillisecond);

LOADER_PAIR(Jpeg, MakeJpeg(), JpegReference(state, bytes))
LOADER_PAIR(PngRgb, MakePng(false), PngReference(state, bytes))
LOADER_PAIR(PngRgba, MakePng(true), PngReference(state, bytes))
LOADER_PAIR(Gif, MakeGif(), GifReference(state, bytes))
LOADER_PAIR(Bmp24, MakeBmp(false), CopyReference(state, kRgbBytes))
LOADER_PAIR(BmpRle8, MakeBmp(true), CopyReference(state, kIndexBytes))
LOADER_PAIR(Tga24, MakeTga(false), CopyReference(state, kRgbBytes))
LOADER_PAIR(TgaRle24, MakeTga(true), CopyReference(state, kRgbBytes))
// Run-length data that ends after its first kilobyte: the rest of the picture is 0.
LOADER_PAIR(TgaRle24Cut, MakeTga(true).substr(0, 18 + 1024), CopyReference(state, kRgbBytes))
LOADER_PAIR(PcxRle24, MakePcx(), CopyReference(state, kRgbBytes))

}  // namespace
