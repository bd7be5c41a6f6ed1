// The decoder's audio predictor, run forward by the encoder: for every byte it
// gives the symbol that makes the decoder produce that byte, and it adapts the
// channel weights exactly as the decoder will.
#pragma once

#include <cstdint>

struct RAR_AUDIOCHANNEL {
    int anWeight[5];
    int nDelta1, nDelta2, nDelta3, nDelta4;
    int nLastDelta;
    uint32_t adwError[11];
    uint32_t dwByteCount;
    int nLastByte;
};

class CRarAudioModel {
public:
    CRarAudioModel() { Reset(); }
    void Reset();
    // What a table header with this channel count does to the state.
    void SetChannels(int channels);
    // The channel whose table codes the next byte.
    int CurrentChannel() const { return m_nCurrent; }
    // The symbol for byte on the current channel; moves to the next channel.
    int Encode(uint8_t byte);

private:
    RAR_AUDIOCHANNEL m_aChannel[4];
    int m_nChannelDelta;
    int m_nCurrent;
    int m_nChannels;
};
