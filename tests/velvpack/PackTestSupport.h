// Shared by the archive-writer tests: input fixtures, a walk over the blocks
// of an archive, and the third-party extractor as an oracle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Commands.h"
#include "RarWriter.h"

struct PackFile {
    std::string name;
    std::string bytes;
};

// Deterministic fixture data.
std::string TextBytes(size_t size, uint32_t seed);
std::string NoiseBytes(size_t size, uint32_t seed);
// Interleaved 16-bit stereo samples: four byte channels.
std::string SoundBytes(size_t frames);
// Rows of 24-bit pixels: three byte channels.
std::string PictureBytes(int width, int height);

// Files of every kind the writer must handle: text, noise, sound, a picture,
// empty files, one byte, more than the 1 MB window, names in a folder.
std::vector<PackFile> VarietyFiles();
// Many small files that share most of their text.
std::vector<PackFile> ManyFiles(int count);

// The archive of the files, made in memory with CRarWriter.
std::string BuildArchive(const std::vector<PackFile>& files, const RAR_WRITEOPTIONS& options);
// The same with a writer that may have written archives before.
std::string BuildArchive(const std::vector<PackFile>& files, CRarWriter* writer);

struct RarBlock {
    uint8_t type;
    uint16_t flags;
    bool checkValueOk;  // the stored check value matches the header bytes
    // File blocks.
    uint32_t packedSize, unpackedSize, fileCrc, fileTime, attributes;
    uint8_t host, version, method;
    std::string name;
    std::string data;
};

// The blocks after the marker (the main header first); false when the
// archive does not parse.
bool WalkArchive(const std::string& archive, std::vector<RarBlock>* blocks);

// Writes the files below dir (folders as needed).
void WriteFiles(const std::string& dir, const std::vector<PackFile>& files);

// Extracts the archive with unar into a new folder and compares every file
// with `files` (names with '/'); returns "" or what went wrong.
std::string UnarMismatch(const std::string& archive, const std::string& password, const std::vector<PackFile>& files);
