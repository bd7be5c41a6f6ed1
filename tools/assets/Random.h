// A small fixed pseudo-random generator, so the assets come out the same
// on every build and machine.
#pragma once

#include <cstdint>

namespace assets {

class Random {
public:
    explicit Random(uint32_t seed) : m_state(seed * 2654435761u + 0x9E3779B9u) {}

    // xorshift32: never reaches 0 from a non-zero state.
    uint32_t Next() {
        if (m_state == 0) m_state = 0x6D2B79F5u;
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // In [0, 1).
    float Unit() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }
    float Uniform(float low, float high) { return low + (high - low) * Unit(); }
    // In [-1, 1).
    float Noise() { return Unit() * 2.0f - 1.0f; }
    // In [0, count).
    int Below(int count) { return static_cast<int>(Next() % static_cast<uint32_t>(count)); }

private:
    uint32_t m_state;
};

// A value in [0, 1) that depends only on the seed and the two coordinates.
inline float HashUnit(uint32_t seed, int i, int j) {
    uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(i) * 0x85EBCA77u ^ static_cast<uint32_t>(j) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

}  // namespace assets
