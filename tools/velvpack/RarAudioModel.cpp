/*
 * Predicts each byte from its channel's last byte and recent changes, plus the latest change on
 * the channel coded just before, and returns the prediction minus the byte as the symbol. Encode
 * takes the channels in turn and gathers the error sums from which Adapt tunes the weights. Each
 * call changes the state the next one predicts from, so bytes must pass once and in stream order.
 */
#include "RarAudioModel.h"

#include <cstdlib>
#include <cstring>

namespace {

int SignedByte(int value) { return static_cast<int8_t>(static_cast<uint8_t>(value)); }

// Every 32 bytes of a channel the weight whose error sum was smallest moves
// one step (sums 1..10 are the pairs lower/raise K1..K5; sum 0 keeps all).
void Adapt(RAR_AUDIOCHANNEL* channel) {
    int winner = 0;
    for (int i = 1; i < 11; i++)
        if (channel->adwError[i] < channel->adwError[winner]) winner = i;
    memset(channel->adwError, 0, sizeof(channel->adwError));
    if (winner == 0) return;
    int& weight = channel->anWeight[(winner - 1) / 2];
    if (winner & 1) {
        // Weights range from -17 to 16, since -16 may still step down.
        if (weight >= -16) weight--;
    } else if (weight < 16) {
        weight++;
    }
}

}  // namespace

void CRarAudioModel::Reset() {
    memset(m_aChannel, 0, sizeof(m_aChannel));
    m_nChannelDelta = 0;
    m_nCurrent = 0;
    m_nChannels = 1;
}

void CRarAudioModel::SetChannels(int channels) {
    m_nChannels = channels;
    if (m_nCurrent >= channels) m_nCurrent = 0;
}

int CRarAudioModel::Encode(uint8_t byte) {
    RAR_AUDIOCHANNEL* v = &m_aChannel[m_nCurrent];
    v->dwByteCount++;
    v->nDelta4 = v->nDelta3;
    v->nDelta3 = v->nDelta2;
    // Needs the old nDelta1, so it comes before that is overwritten.
    v->nDelta2 = v->nLastDelta - v->nDelta1;
    v->nDelta1 = v->nLastDelta;
    int prediction = 8 * v->nLastByte + v->anWeight[0] * v->nDelta1 + v->anWeight[1] * v->nDelta2 +
                     v->anWeight[2] * v->nDelta3 + v->anWeight[3] * v->nDelta4 + v->anWeight[4] * m_nChannelDelta;
    prediction = (prediction >> 3) & 0xFF;
    const int symbol = (prediction - byte) & 0xFF;

    // Equals the byte modulo 256 but may be negative: prediction 5 and byte 250 give symbol 11 and
    // value -6.
    const int value = prediction - symbol;
    const int d = SignedByte(symbol) * 8;
    const int terms[11] = {0,           v->nDelta1, -v->nDelta1, v->nDelta2,      -v->nDelta2,     v->nDelta3,
                           -v->nDelta3, v->nDelta4, -v->nDelta4, m_nChannelDelta, -m_nChannelDelta};
    for (int i = 0; i < 11; i++) v->adwError[i] += static_cast<uint32_t>(abs(d - terms[i]));
    m_nChannelDelta = v->nLastDelta = SignedByte(value - v->nLastByte);
    v->nLastByte = value;
    if (v->dwByteCount % 32 == 0) Adapt(v);
    m_nCurrent = (m_nCurrent + 1) % m_nChannels;
    return symbol;
}
