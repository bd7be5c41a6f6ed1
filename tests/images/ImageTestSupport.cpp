/*
 * Loads pictures through the engine and brings both the engine's records and the reference decodes
 * into one plain form that can be compared byte by byte. LoadBytes and LoadPath share Load, which
 * turns a fatal exit into returned text. ToRgb and ReferenceFromOutput each produce an Rgb, and
 * Difference names the first place where two of them disagree. The selected disk is state shared
 * by the whole program, so it is set for each load and put back to the host disk afterwards.
 */
#include "ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "files/Sys_File.h"
#include "system/System.h"
#include "TestSupport.h"

namespace {

// Frees and zeroes the record first, so one Picture can be loaded into repeatedly. After a failure
// the record holds whatever the loader had set by then.
std::string Load(int disk, const std::string& name, Picture* picture, LoaderFunction loader) {
    EnsureEngine();
    BITMAP_Free(&picture->image);
    picture->image = gBITMAP{};
    SYSFILE_ChangeDisk(disk, nullptr);
    // Owned outside the trapped call, so the file object is deleted on return even when the loader
    // ended in a fatal exit.
    std::unique_ptr<SYS_FILE> file(SYSFILE_Create());
    Outcome outcome = RunEngine([&] {
        file->Open(name.c_str());
        if (loader)
            loader(file.get(), &picture->image);
        else
            BITMAP_Load(file.get(), &picture->image);
    });
    // Runs after a fatal exit too; otherwise the memory disk would stay selected for later file
    // access.
    SYSFILE_ChangeDisk(SYSFILE_DISK_HOST, nullptr);
    return outcome.exited ? outcome.ErrorText() : "";
}

}  // namespace

std::string LoadBytes(const std::string& bytes, Picture* picture, const char* name, LoaderFunction loader) {
    // Registered just for this load. The bytes outlive the registration, and the file object is
    // gone before the image is removed.
    SYSFILE_AddMemImage(name, bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::string error = Load(SYSFILE_DISK_MEMORY, name, picture, loader);
    SYSFILE_RemoveMemImage(name);
    return error;
}

std::string LoadPath(const std::string& path, Picture* picture, LoaderFunction loader) {
    return Load(SYSFILE_DISK_HOST, path, picture, loader);
}

Rgb ToRgb(Picture& picture) {
    const gBITMAP& source = picture.image;
    gBITMAP copy = source;
    // The conversion takes an 8-bit picture's palette: give it its own.
    if (copy.palette) {
        copy.palette = static_cast<uint8_t*>(malloc(768));
        memcpy(copy.palette, source.palette, 768);
    }
    // The alpha plane still belongs to the source; it is left out of the conversion and
    // interleaved from there below.
    copy.alpha = nullptr;
    Picture converted;
    // Red in the lowest byte puts red, green, blue in memory order on a little-endian machine. The
    // loop below steps 3 bytes per pixel without skipping at row ends, so it needs packed rows.
    BITMAP_SetPixelFormat(&converted.image, 24, 0, 0x0000FF, 0x00FF00, 0xFF0000, 1);
    std::string error = FatalText([&] { BITMAP_Convert(&copy, &converted.image, 0); });
    // Releases the palette copy if it is still in the record; free accepts null.
    free(copy.palette);
    EXPECT_EQ(error, "");

    Rgb rgb;
    rgb.width = source.width;
    rgb.height = source.height;
    rgb.channels = source.alpha ? 4 : 3;
    const size_t pixels = static_cast<size_t>(rgb.width) * rgb.height;
    // The size is already set but the bytes are empty, so Difference reports a byte count.
    if (!converted.image.pixels) return rgb;
    const uint8_t* from = converted.image.pixels;
    rgb.bytes.reserve(pixels * rgb.channels);
    for (size_t i = 0; i < pixels; ++i, from += 3) {
        rgb.bytes.append(reinterpret_cast<const char*>(from), 3);
        if (source.alpha) rgb.bytes += static_cast<char>(source.alpha[i]);
    }
    return rgb;
}

std::string PackedRows(const gBITMAP& image) {
    std::string rows;
    // A 24-bit row of 33 pixels with a pitch of 100 contributes 99 bytes.
    const size_t rowBytes = static_cast<size_t>(image.width) * (image.bpp / 8);
    for (int32_t y = 0; y < image.height; ++y)
        rows.append(reinterpret_cast<const char*>(image.pixels) + static_cast<size_t>(y) * image.pitch, rowBytes);
    return rows;
}

Rgb ReferenceFromOutput(const std::string& output) {
    Rgb rgb;
    // Only the first newline ends the header; later ones are pixel values. Without any, the result
    // keeps size zero.
    size_t newline = output.find('\n');
    if (newline == std::string::npos) return rgb;
    std::istringstream header(output.substr(0, newline));
    header >> rgb.width >> rgb.height >> rgb.channels;
    rgb.bytes = output.substr(newline + 1);
    return rgb;
}

void ExpectRefusals(const std::vector<Refusal>& refusals, LoaderFunction loader) {
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        Picture picture;
        std::string error = LoadBytes(refusal.bytes, &picture, "picture.bin", loader);
        EXPECT_EQ(error.substr(0, refusal.message.size()), refusal.message) << error;
        // An empty expected message would match any outcome above, so a picture that loads is
        // caught here.
        EXPECT_FALSE(error.empty());
    }
}

std::string MismatchWithReference(const std::string& path, LoaderFunction loader) {
    Picture picture;
    std::string error = LoadPath(path, &picture, loader);
    if (!error.empty()) return "load: " + error;
    return Difference(ToRgb(picture), ReferenceDecode(path, picture.image.alpha ? "RGBA" : "RGB"));
}

// Takes each row once: a height of 10 gives 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
Rgb InPassOrder(const Rgb& picture) {
    Rgb stored = picture;
    stored.bytes.clear();
    const size_t row = static_cast<size_t>(picture.width) * picture.channels;
    const int passes[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    for (const auto& pass : passes)
        for (int y = pass[0]; y < picture.height; y += pass[1]) stored.bytes += picture.bytes.substr(y * row, row);
    return stored;
}

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) bytes += static_cast<char>(value);
    return bytes;
}

// Sizes and byte counts come first, so the loop can index both strings and divide by width and
// channels. At width 4 with 3 channels, byte 17 is pixel (1, 1), channel 2.
std::string Difference(const Rgb& ours, const Rgb& reference) {
    std::ostringstream text;
    if (ours.width != reference.width || ours.height != reference.height || ours.channels != reference.channels) {
        text << "size " << ours.width << "x" << ours.height << "x" << ours.channels << " vs " << reference.width << "x"
             << reference.height << "x" << reference.channels;
        return text.str();
    }
    if (ours.bytes.size() != reference.bytes.size()) {
        text << "byte count " << ours.bytes.size() << " vs " << reference.bytes.size();
        return text.str();
    }
    for (size_t i = 0; i < ours.bytes.size(); ++i) {
        if (ours.bytes[i] == reference.bytes[i]) continue;
        size_t pixel = i / ours.channels;
        text << "pixel (" << pixel % ours.width << ", " << pixel / ours.width << ") channel " << i % ours.channels
             << ": " << (ours.bytes[i] & 0xFF) << " vs " << (reference.bytes[i] & 0xFF);
        return text.str();
    }
    return "";
}
