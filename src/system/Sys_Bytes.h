// Little-endian 16- and 32-bit values in byte buffers, as every file format
// of the engine stores them, whatever the byte order of the machine.
#pragma once

#include <cstdint>

inline uint16_t SYS_GetWord(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

inline uint32_t SYS_GetLong(const uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline void SYS_PutWord(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

inline void SYS_PutLong(uint8_t* bytes, uint32_t value) {
    SYS_PutWord(bytes, static_cast<uint16_t>(value));
    SYS_PutWord(bytes + 2, static_cast<uint16_t>(value >> 16));
}
