// Bit output for the compressed stream: most significant bit first, the way
// the decoder peeks at its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CRarBitWriter {
public:
    // Appends the low `bits` bits of value (0 to 24 bits). Bits gather until
    // there are 32 of them.
    void Put(uint32_t value, int bits) {
        m_qwPending = m_qwPending << bits | (value & ((1u << bits) - 1));
        m_nPending += bits;
        if (m_nPending >= 32) {
            m_nPending -= 32;
            const uint32_t word = static_cast<uint32_t>(m_qwPending >> m_nPending);
            for (int shift = 24; shift >= 0; shift -= 8) m_abyBytes.push_back(static_cast<uint8_t>(word >> shift));
            m_qwPending &= (uint64_t{1} << m_nPending) - 1;
        }
    }
    // Appends a prefix code, noting where it starts.
    void PutCode(uint32_t code, int bits) {
        m_nCodeEnd = BitCount() + 16;
        Put(code, bits);
    }
    // Completes the last byte with zero bits. Some readers look at 16 bits
    // whenever they decode a code, so at least that many follow the start of
    // the last one.
    void Flush() {
        if (BitCount() < m_nCodeEnd) Put(0, static_cast<int>(m_nCodeEnd - BitCount()));
        if (m_nPending % 8) Put(0, 8 - m_nPending % 8);
        while (m_nPending > 0) {
            m_nPending -= 8;
            m_abyBytes.push_back(static_cast<uint8_t>(m_qwPending >> m_nPending));
        }
        m_qwPending = 0;
    }
    size_t BitCount() const { return (m_nTaken + m_abyBytes.size()) * 8 + static_cast<size_t>(m_nPending); }
    // The whole bytes written since the last call, moved to out.
    void Take(std::vector<uint8_t>* out) {
        out->insert(out->end(), m_abyBytes.begin(), m_abyBytes.end());
        m_nTaken += m_abyBytes.size();
        m_abyBytes.clear();
    }

private:
    std::vector<uint8_t> m_abyBytes;
    size_t m_nTaken = 0;  // bytes taken out before the ones held
    uint64_t m_qwPending = 0;
    int m_nPending = 0;
    size_t m_nCodeEnd = 0;  // 16 bits after the start of the last code
};
