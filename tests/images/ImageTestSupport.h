// Helpers for the picture tests: loading through the engine from bytes or
// files with the fatal path trapped, turning records into plain RGB(A), and
// the reference decodes and fixtures made by Pillow and ImageMagick.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "images/Graphics_Format.h"

// A picture record that releases what it holds.
struct Picture {
    gBITMAP image{};
    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() { BITMAP_Free(&image); }
};

// A plain picture: width × height pixels of `channels` bytes (3: red,
// green, blue; 4: with alpha), rows packed, top row first.
struct Rgb {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::string bytes;
};

typedef void (*LoaderFunction)(SYS_FILE* file, gBITMAP* image);

// Loads bytes, registered as a memory image of that name, with BITMAP_Load
// or the given loader. Returns the fatal error's text, "" when it loaded.
std::string LoadBytes(const std::string& bytes, Picture* picture, const char* name = "picture.bin",
                      LoaderFunction loader = nullptr);
// The same for a file on disk.
std::string LoadPath(const std::string& path, Picture* picture, LoaderFunction loader = nullptr);

// The record's picture in red, green, blue through BITMAP_Convert (the
// source stays as it was); with alpha as the fourth byte when the record has
// an alpha plane.
Rgb ToRgb(Picture& picture);

// Bytes of the record's rows without the padding: pitch-independent.
std::string PackedRows(const gBITMAP& image);

// Pillow's decode of a file converted to "RGB" or "RGBA".
Rgb ReferenceDecode(const std::string& path, const char* mode);
// A decode as reference.py writes it.
Rgb ReferenceFromOutput(const std::string& output);

// The directory of the fixtures of one group (see fixtures.py): made in a
// new temporary directory once per test program (ImageFixtures.cpp), or
// beforehand by the Windows build (ImageFixturesWin.cpp).
std::string FixtureDir(const std::string& group);

// A picture a loader must refuse, and the start of the message it gives
// (the whole message where it is known in full).
struct Refusal {
    const char* name;
    std::string bytes;
    std::string message;
};

// Loads each picture as the memory image "picture.bin" with the loader
// (BITMAP_Load when null) and checks the message it ends with.
void ExpectRefusals(const std::vector<Refusal>& refusals, LoaderFunction loader);

// Loads a picture file and compares it with Pillow's decode (with alpha
// when the record has an alpha plane); "" when they are equal, else the
// loader's message or where they first differ.
std::string MismatchWithReference(const std::string& path, LoaderFunction loader = nullptr);

// A picture with its rows in the order of the four passes of an
// interlaced GIF: rows 0, 8, 16, ..., then 4, 12, ..., then 2, 6, ..., then
// the odd rows.
Rgb InPassOrder(const Rgb& picture);

// Byte strings for hand-made files (little-endian values: TestSupport.h).
std::string Bytes(std::initializer_list<int> values);

// Describes where two plain pictures first differ; "" when they are equal.
std::string Difference(const Rgb& ours, const Rgb& reference);
