/*
 * Turns a member's bytes into blocks of prefix codes, each behind a new table header unless the
 * tables in force still serve. Begin, Feed and Finish run in that order, and the output is taken
 * afterwards. Feed fills a sliding buffer and encodes it chunk by chunk; Finish encodes the rest.
 * LZ codes or audio symbols are weighed in segments against a block held open, which either takes
 * the segment in or is written out to make way for it. History, tables and models outlive a
 * member, so a solid one can build on them.
 */
#include "RarEncoder.h"

#include <algorithm>
#include <cstring>

#include "RarHuffman.h"
#include "RarTableHeader.h"

namespace {

const size_t kChunk = 1 << 18;          // input bytes parsed at a time
const size_t kSegmentCodes = 4096;      // codes weighed together for a table decision
const size_t kMaxBlockCodes = 1 << 18;  // codes of one block at most (bounds memory)
const size_t kAudioSegment = 1 << 14;   // bytes weighed together in multimedia mode
// The buffer: two windows of history at most, a chunk, and the bytes after
// it that a match search may compare.
const size_t kLookahead = RARENC_MAX_MATCH + 8;
const size_t kBufferSize = 3 * RAR_WINDOW_SIZE + kChunk + kLookahead;

}  // namespace

// ---------------------------------------------------------------------------
// Symbol counts of an audio block

void CRarEncoder::AudioPlan::BuildLengths(uint8_t* lengths) const {
    for (int c = 0; c < nChannels; c++) {
        uint32_t counts[RAR_AUDIO_SYMBOLS];
        memcpy(counts, adwCounts[c], sizeof(counts));
        // Gives the table switch a code in every channel, since a later header may have to be
        // announced on whichever channel is current then. The count is set in a copy, so DataBits
        // does not charge for it.
        counts[RAR_AUDIO_NEW_TABLE] = 1;
        RARHUFF_BuildLengths(counts, RAR_AUDIO_SYMBOLS, RAR_MAX_CODE_BITS, lengths + c * RAR_AUDIO_SYMBOLS);
    }
}

uint64_t CRarEncoder::AudioPlan::DataBits(const uint8_t* lengths) const {
    uint64_t bits = 0;
    for (int c = 0; c < nChannels; c++)
        bits = RARHUFF_AddBits(bits, RARHUFF_Cost(adwCounts[c], lengths + c * RAR_AUDIO_SYMBOLS, RAR_AUDIO_SYMBOLS));
    return bits;
}

// ---------------------------------------------------------------------------
// Members

CRarEncoder::CRarEncoder(const RAR_ENCODEOPTIONS& options)
    : m_Options(options),
      m_Level(RARLZ_Level(options.nLevel)),
      m_abyBuffer(kBufferSize),
      m_Optimal(&m_Finder, m_abyBuffer.data(), m_Level) {
    Reset();
}

void CRarEncoder::Reset() {
    m_nFill = m_nParsed = 0;
    m_LzState.Reset();
    m_Audio.Reset();
    m_bHaveTables = false;
    m_bAudio = false;
    m_nChannels = 1;
    memset(m_abyLengths, 0, sizeof(m_abyLengths));
    m_Costs.SetDefaults();
}

std::vector<uint8_t> CRarEncoder::Encode(const uint8_t* data, size_t size, bool continueSolid, bool cipherPadding) {
    Begin(continueSolid, size);
    Feed(data, size);
    Finish(cipherPadding);
    std::vector<uint8_t> packed;
    TakeOutput(&packed);
    // Rounds up to a multiple of 16: 33 bytes become 48, while 32 stay 32 and none stay none.
    if (cipherPadding) packed.resize((packed.size() + 15) / 16 * 16, 0);
    return packed;
}

void CRarEncoder::Begin(bool continueSolid, uint64_t expected) {
    // A solid member keeps the history, tables and audio state of the one before. A fresh one
    // starts from nothing, and the match finder is then reset for no more bytes than the buffer
    // can hold.
    if (!continueSolid) Reset();
    if (!continueSolid && !m_Options.bMultimedia)
        m_Finder.Reset(m_abyBuffer.data(), static_cast<size_t>(std::min<uint64_t>(expected, kBufferSize)), m_Level);
    m_Out = CRarBitWriter();
    m_bFirstBlock = true;
    m_qwMemberSize = 0;
    m_aOpenCodes.clear();
    m_OpenStats.Clear();
    // Costs learned from LZ tables still in force remain a good guess for the next parse; audio
    // tables say nothing about LZ codes.
    if (!m_bHaveTables || m_bAudio) m_Costs.SetDefaults();
    // Planning runs ahead of writing: m_PlanAudio has passed over the open block's bytes, m_Audio
    // only over those written. With no block open the two must agree.
    m_PlanAudio = m_Audio;
    m_nAudioFrom = m_nAudioTo = m_nParsed;
}

void CRarEncoder::Feed(const uint8_t* data, size_t size) {
    m_qwMemberSize += size;
    while (size) {
        // The slide always makes room. Fewer than kChunk + kLookahead bytes are unparsed here, so
        // in a full buffer m_nParsed is beyond three windows and at least two can go.
        if (m_nFill == m_abyBuffer.size()) SlideBuffer();
        const size_t n = std::min(size, m_abyBuffer.size() - m_nFill);
        memcpy(&m_abyBuffer[m_nFill], data, n);
        m_nFill += n;
        data += n;
        size -= n;
        if (!m_Options.bMultimedia) m_Finder.SetSize(m_nFill);
        while (m_nFill - m_nParsed >= kChunk + kLookahead) EncodeChunk(m_nParsed, m_nParsed + kChunk);
    }
}

void CRarEncoder::Finish(bool cipherPadding) {
    if (m_qwMemberSize == 0 && !m_bHaveTables) {
        // The decoder reads a table header at the start of a fresh member
        // even when it is empty.
        EmitEmptyTables();
    } else {
        // The last piece is encoded without lookahead, as no more bytes will follow it.
        if (m_nParsed < m_nFill) EncodeChunk(m_nParsed, m_nFill);
        if (m_Options.bMultimedia)
            EmitOpenAudio();
        else
            EmitLzBlock();
    }
    // Must come before Flush, which ends the bit stream with zero bits.
    if (cipherPadding) WriteFiller();
    m_Out.Flush();
}

void CRarEncoder::EncodeChunk(size_t from, size_t to) {
    if (m_Options.bMultimedia)
        EncodeAudio(from, to);
    else
        EncodeLz(from, to);
    m_nParsed = to;
}

// Drops whole windows of the oldest history, keeping at least one window
// before the bytes still to encode. An audio block still open is written
// first: it reads its bytes from the buffer.
void CRarEncoder::SlideBuffer() {
    // With m_nParsed at 3.2 windows, (3.2 - 1) rounds down to two windows dropped, which leaves
    // 1.2 of history.
    const size_t delta =
        m_nParsed > RAR_WINDOW_SIZE ? (m_nParsed - RAR_WINDOW_SIZE) / RAR_WINDOW_SIZE * RAR_WINDOW_SIZE : 0;
    if (!delta) return;
    if (m_Options.bMultimedia) EmitOpenAudio();
    memmove(m_abyBuffer.data(), m_abyBuffer.data() + delta, m_nFill - delta);
    m_nFill -= delta;
    m_nParsed -= delta;
    // Positions are offsets into the buffer and move with it. The audio block was just written, so
    // the range restarts empty. An open LZ block can stay open, because WriteLzCode does not read
    // the buffer.
    if (m_Options.bMultimedia)
        m_nAudioFrom = m_nAudioTo = m_nParsed;
    else
        m_Finder.Slide(delta);
}

// ---------------------------------------------------------------------------
// LZ blocks

void CRarEncoder::EncodeLz(size_t from, size_t to) {
    std::vector<RAR_CODE>& codes = m_aChunkCodes;
    codes.clear();
    if (m_Level.nOptimalPasses)
        m_Optimal.Parse(from, to, &m_LzState, m_Costs, &codes);
    else
        CRarLzParser(&m_Finder, m_abyBuffer.data(), m_Level).Parse(from, to, &m_LzState, m_Costs, &codes);
    for (size_t i = 0; i < codes.size(); i += kSegmentCodes)
        AddLzSegment(&codes[i], std::min(kSegmentCodes, codes.size() - i), false);
    // Lets the next chunk be parsed with the code lengths the open block would get now, before its
    // tables are written.
    if (!m_aOpenCodes.empty()) {
        uint8_t lengths[RAR_TABLE_LENGTHS];
        m_OpenStats.BuildLengths(lengths);
        m_Costs.SetFromLengths(lengths, m_OpenStats.adwMain);
    }
}

void CRarEncoder::AddLzSegment(const RAR_CODE* codes, size_t count, bool last) {
    RAR_LZSTATS segment;
    segment.Clear();
    for (size_t i = 0; i < count; i++) segment.Add(codes[i]);
    RAR_LZSTATS merged = m_OpenStats;
    merged.Merge(segment);
    uint8_t joined[RAR_TABLE_LENGTHS];
    merged.BuildLengths(joined);
    // The price of one block for the open codes and this segment, header included. With no block
    // open this is just the segment's own price.
    uint64_t together = merged.DataBits(joined) + EstimateTableBits(false, 1, joined);
    if (!m_aOpenCodes.empty()) {
        // Apart, the segment starts a block of its own.
        uint8_t alone[RAR_TABLE_LENGTHS];
        segment.BuildLengths(alone);
        uint64_t split = m_qwOpenBits + segment.DataBits(alone) + EstimateTableBits(false, 1, alone);
        // If the open block costs 9000 bits and the segment alone 5000, a joint price of 13800
        // joins them and 14100 splits them; a tie joins. The limit on codes splits even where
        // joining is cheaper.
        if (split < together || m_aOpenCodes.size() + count > kMaxBlockCodes) {
            // Writes the old block from m_OpenStats, which therefore takes the new counts only
            // further down.
            EmitLzBlock();
            together = segment.DataBits(alone) + EstimateTableBits(false, 1, alone);
            merged = segment;
        }
    }
    m_aOpenCodes.insert(m_aOpenCodes.end(), codes, codes + count);
    m_OpenStats = merged;
    m_qwOpenBits = together;
    if (last) EmitLzBlock();
}

void CRarEncoder::EmitLzBlock() {
    if (m_aOpenCodes.empty()) return;
    uint8_t lengths[RAR_TABLE_LENGTHS];
    m_OpenStats.BuildLengths(lengths);
    // Only a member's first block may go on with the tables of the member before; later LZ blocks
    // always bring their own.
    const bool canKeep = m_bHaveTables && !m_bAudio && m_bFirstBlock;
    UseTables(false, 1, lengths, m_OpenStats.DataBits(lengths),
              canKeep ? m_OpenStats.DataBits(m_abyLengths) : UINT64_MAX);
    for (const RAR_CODE& code : m_aOpenCodes) WriteLzCode(code);
    // Taken from the tables in force, which may be the kept ones and not those just built.
    m_Costs.SetFromLengths(m_abyLengths, m_OpenStats.adwMain);
    m_aOpenCodes.clear();
    m_OpenStats.Clear();
    m_bFirstBlock = false;
}

void CRarEncoder::WriteLzCode(const RAR_CODE& code) {
    m_Out.PutCode(m_awCodes[code.wMain], m_abyLengths[code.wMain]);
    // Codes below RAR_SYM_REPEAT_LAST consist of the main symbol alone. The others may add extra
    // bits, a second symbol and its extra bits, in that order.
    if (code.wMain < RAR_SYM_REPEAT_LAST) return;
    if (int bits = RARLZ_ExtraBitsA(code)) m_Out.Put(code.byExtraA, bits);
    // Stays -1 for codes without a second symbol. Matches use the distance table and old distances
    // the repeat table; both lie behind the main table in the same arrays, hence the offsets.
    int sub = -1;
    if (code.wMain >= RAR_SYM_MATCH)
        sub = RAR_DIST_OFFSET + code.bySub;
    else if (code.wMain >= RAR_SYM_OLD_DIST && code.wMain < RAR_SYM_SHORT)
        sub = RAR_REP_OFFSET + code.bySub;
    if (sub >= 0) m_Out.PutCode(m_awCodes[sub], m_abyLengths[sub]);
    if (int bits = RARLZ_ExtraBitsB(code)) m_Out.Put(code.dwExtraB, bits);
}

// ---------------------------------------------------------------------------
// Audio blocks

CRarEncoder::AudioPlan CRarEncoder::PlanAudio(size_t from, size_t to, int channels) const {
    AudioPlan plan;
    plan.nChannels = channels;
    memset(plan.adwCounts, 0, sizeof(plan.adwCounts));
    // Works on a copy, so several channel counts can be tried from the same starting state.
    plan.modelAfter = m_PlanAudio;
    plan.modelAfter.SetChannels(channels);
    for (size_t pos = from; pos < to; pos++) {
        // Read before Encode, which moves on to the next channel.
        int channel = plan.modelAfter.CurrentChannel();
        plan.adwCounts[channel][plan.modelAfter.Encode(m_abyBuffer[pos])]++;
    }
    return plan;
}

void CRarEncoder::EncodeAudio(size_t from, size_t to) {
    uint8_t lengths[RAR_MAX_LENGTHS];
    auto bits = [&](const AudioPlan& plan) {
        plan.BuildLengths(lengths);
        return plan.DataBits(lengths) + EstimateTableBits(true, plan.nChannels, lengths);
    };
    for (size_t segment = from; segment < to; segment += kAudioSegment) {
        const size_t end = std::min(to, segment + kAudioSegment);
        AudioPlan best;
        uint64_t bestBits = UINT64_MAX;
        for (int channels = 1; channels <= 4; channels++) {
            if (m_Options.nChannels && channels != m_Options.nChannels) continue;
            AudioPlan plan = PlanAudio(segment, end, channels);
            uint64_t planBits = bits(plan);
            // A tie keeps the smaller channel count, which was tried first.
            if (planBits < bestBits) {
                bestBits = planBits;
                best = plan;
            }
        }
        m_PlanAudio = best.modelAfter;
        AudioPlan& open = m_OpenAudio;
        // One header sets one channel count, so only segments with equal counts can share a block.
        if (m_nAudioTo > m_nAudioFrom && open.nChannels == best.nChannels) {
            // Starts from the newer plan, so that modelAfter is the state after the later segment.
            AudioPlan merged = best;
            for (int c = 0; c < best.nChannels; c++)
                for (int s = 0; s < RAR_AUDIO_SYMBOLS; s++) merged.adwCounts[c][s] += open.adwCounts[c][s];
            if (bits(merged) <= bits(open) + bestBits) {
                open = merged;
                m_nAudioTo = end;
                continue;
            }
        }
        // The old block has to be written before its plan is overwritten. An empty range writes
        // nothing.
        EmitOpenAudio();
        open = best;
        m_nAudioFrom = segment;
        m_nAudioTo = end;
    }
}

void CRarEncoder::EmitOpenAudio() {
    if (m_nAudioTo > m_nAudioFrom) EmitAudioBlock(m_nAudioFrom, m_nAudioTo, m_OpenAudio);
    m_nAudioFrom = m_nAudioTo;
}

void CRarEncoder::EmitAudioBlock(size_t from, size_t to, const AudioPlan& plan) {
    uint8_t lengths[RAR_MAX_LENGTHS];
    plan.BuildLengths(lengths);
    const bool canKeep = m_bHaveTables && m_bAudio && m_nChannels == plan.nChannels && m_bFirstBlock;
    UseTables(true, plan.nChannels, lengths, plan.DataBits(lengths),
              canKeep ? plan.DataBits(m_abyLengths) : UINT64_MAX);
    // m_Audio now goes over the bytes that planning has already counted, this time for output.
    for (size_t pos = from; pos < to; pos++) {
        int index = m_Audio.CurrentChannel() * RAR_AUDIO_SYMBOLS + m_Audio.Encode(m_abyBuffer[pos]);
        m_Out.PutCode(m_awCodes[index], m_abyLengths[index]);
    }
    m_bFirstBlock = false;
}

// ---------------------------------------------------------------------------
// Tables

void CRarEncoder::EmitEmptyTables() {
    uint8_t lengths[RAR_MAX_LENGTHS];
    if (m_Options.bMultimedia) {
        AudioPlan plan;
        // There is no data to choose by, so an open choice becomes one channel. With all counts
        // zero, only the table switch is counted in each channel.
        plan.nChannels = m_Options.nChannels ? m_Options.nChannels : 1;
        memset(plan.adwCounts, 0, sizeof(plan.adwCounts));
        plan.BuildLengths(lengths);
        WriteTables(true, plan.nChannels, lengths);
    } else {
        RAR_LZSTATS stats;
        stats.Clear();
        stats.BuildLengths(lengths);
        WriteTables(false, 1, lengths);
    }
}

void CRarEncoder::UseTables(bool audio, int channels, const uint8_t* lengths, uint64_t newDataBits,
                            uint64_t keptDataBits) {
    // UINT64_MAX marks tables that cannot be kept, and new ones are then written without
    // comparing.
    if (keptDataBits != UINT64_MAX) {
        // Kept tables have the same size, so a new header may code against them.
        uint64_t switchBits = m_abyLengths[audio ? m_Audio.CurrentChannel() * RAR_AUDIO_SYMBOLS + RAR_AUDIO_NEW_TABLE
                                                 : RAR_SYM_NEW_TABLE];
        uint64_t newBits =
            newDataBits + switchBits + RARENC_WriteTableHeader(nullptr, audio, channels, lengths, m_abyLengths);
        // New tables must pay for the switch symbol and the header: 4700 data bits + 5 + 290 =
        // 4995 beat 5000 kept bits. A tie keeps the old tables.
        if (keptDataBits <= newBits) return;
    }
    WriteTables(audio, channels, lengths);
}

void CRarEncoder::WriteTables(bool audio, int channels, const uint8_t* lengths) {
    // The switch is coded with the old tables on the current channel, so it goes out before the
    // lengths, codes or channel count change. A first header has no switch before it.
    if (m_bHaveTables) {
        int index = m_bAudio ? m_Audio.CurrentChannel() * RAR_AUDIO_SYMBOLS + RAR_AUDIO_NEW_TABLE : RAR_SYM_NEW_TABLE;
        m_Out.PutCode(m_awCodes[index], m_abyLengths[index]);
    }
    const int size = audio ? RAR_AUDIO_SYMBOLS * channels : RAR_TABLE_LENGTHS;
    // The old lengths serve as a base for the new header only if both have the same layout.
    const bool sameSize = m_bHaveTables && m_bAudio == audio && (!audio || m_nChannels == channels);
    RARENC_WriteTableHeader(&m_Out, audio, channels, lengths, sameSize ? m_abyLengths : nullptr);
    // Also clears what lies beyond the new size, so no length of a larger old table remains.
    memset(m_abyLengths, 0, sizeof(m_abyLengths));
    memcpy(m_abyLengths, lengths, static_cast<size_t>(size));
    if (audio) {
        for (int c = 0; c < channels; c++)
            RARHUFF_BuildCodes(m_abyLengths + c * RAR_AUDIO_SYMBOLS, RAR_AUDIO_SYMBOLS,
                               m_awCodes + c * RAR_AUDIO_SYMBOLS);
        m_Audio.SetChannels(channels);
    } else {
        RARHUFF_BuildCodes(m_abyLengths, RAR_MAIN_SYMBOLS, m_awCodes);
        RARHUFF_BuildCodes(m_abyLengths + RAR_DIST_OFFSET, RAR_DIST_SYMBOLS, m_awCodes + RAR_DIST_OFFSET);
        RARHUFF_BuildCodes(m_abyLengths + RAR_REP_OFFSET, RAR_REP_SYMBOLS, m_awCodes + RAR_REP_OFFSET);
    }
    // Set last, because the steps above still ask about the old tables.
    m_bHaveTables = true;
    m_bAudio = audio;
    m_nChannels = channels;
}

// After the last symbol the decoder may look at one more symbol when enough
// input is left, and a table switch there would make it read a header from
// the padding. A symbol that is not a switch makes the padding harmless.
void CRarEncoder::WriteFiller() {
    if (!m_bHaveTables) return;
    // In audio mode the next symbol would be read with the current channel's table, so the filler
    // comes from there.
    const int first = m_bAudio ? m_Audio.CurrentChannel() * RAR_AUDIO_SYMBOLS : 0;
    const int last = first + (m_bAudio ? RAR_AUDIO_NEW_TABLE : RAR_MAIN_SYMBOLS);
    for (int index = first; index < last; index++) {
        // Symbols of length 0 have no code. If no usable symbol is found, nothing is written.
        if ((!m_bAudio && index == RAR_SYM_NEW_TABLE) || !m_abyLengths[index]) continue;
        m_Out.PutCode(m_awCodes[index], m_abyLengths[index]);
        return;
    }
}

// A quick estimate of a header's size for block decisions: about four bits
// per length, runs of zeros and repeats cheaper.
uint64_t CRarEncoder::EstimateTableBits(bool audio, int channels, const uint8_t* lengths) const {
    const int size = audio ? RAR_AUDIO_SYMBOLS * channels : RAR_TABLE_LENGTHS;
    uint64_t bits = 4 * RAR_BIT_SYMBOLS + (audio ? 4 : 2);
    for (int i = 0; i < size;) {
        int run = 1;
        while (i + run < size && lengths[i + run] == lengths[i]) run++;
        // A run of 200 zeros takes two groups of up to 138, so 22 bits. Eight equal lengths cost 4
        // bits for the first and two groups of up to six for the other seven, 16 in all.
        if (lengths[i] == 0 && run >= 3)
            bits += static_cast<uint64_t>((run + 137) / 138) * 11;
        else if (run >= 4)
            bits += 4 + static_cast<uint64_t>((run - 1 + 5) / 6) * 6;
        else
            bits += static_cast<uint64_t>(run) * 4;
        i += run;
    }
    return bits;
}
