// Writing output files whole: a failed run leaves no truncated file behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assets {

// Writes to PATH.tmp, then renames it to PATH; throws std::runtime_error.
void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteFileAtomically(const std::string& path, const std::string& text);

}  // namespace assets
