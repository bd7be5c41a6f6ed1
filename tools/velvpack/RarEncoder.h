// The RAR 2.0 compressor: turns a member's bytes into the packed stream the
// decoder reads (LZ blocks, or audio blocks in multimedia mode), carrying the
// decoder's whole state from one member to the next in a solid archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "RarAudioModel.h"
#include "RarBitWriter.h"
#include "RarEncTables.h"
#include "RarLzCoder.h"
#include "RarLzParser.h"
#include "RarMatchFinder.h"
#include "RarOptimalParser.h"

struct RAR_ENCODEOPTIONS {
    int nLevel = 3;            // 1 (fast) to 5 (best)
    bool bMultimedia = false;  // audio blocks instead of LZ
    int nChannels = 0;         // audio channels 1 to 4; 0 chooses per block
};

class CRarEncoder {
public:
    explicit CRarEncoder(const RAR_ENCODEOPTIONS& options);
    // The parser points into the encoder: it stays where it is made.
    CRarEncoder(const CRarEncoder&) = delete;
    CRarEncoder& operator=(const CRarEncoder&) = delete;
    // Packs one member in one call: Begin, Feed and Finish, with the stream
    // completed to whole 16-byte blocks when cipherPadding is set.
    std::vector<uint8_t> Encode(const uint8_t* data, size_t size, bool continueSolid, bool cipherPadding);

    // Starts a member. With continueSolid the decoder keeps its state from
    // the member before (window, tables, distances, audio channels, and the
    // match index here); without it both sides start over. expected: about
    // how many bytes the member (or the solid run) will have.
    void Begin(bool continueSolid, uint64_t expected);
    // Encodes the member's next bytes, as far as enough of them are there.
    void Feed(const uint8_t* data, size_t size);
    // Ends the member. With cipherPadding the stream may be completed to
    // whole cipher blocks with any bytes: the decoder ignores them.
    void Finish(bool cipherPadding);
    // Moves the packed bytes complete so far to out.
    void TakeOutput(std::vector<uint8_t>* out) { m_Out.Take(out); }

private:
    struct AudioPlan {
        int nChannels;
        uint32_t adwCounts[4][RAR_AUDIO_SYMBOLS];
        CRarAudioModel modelAfter;
        void BuildLengths(uint8_t* lengths) const;
        uint64_t DataBits(const uint8_t* lengths) const;
    };

    void Reset();
    void EncodeChunk(size_t from, size_t to);
    void SlideBuffer();
    void EncodeLz(size_t from, size_t to);
    void AddLzSegment(const RAR_CODE* codes, size_t count, bool last);
    void EmitLzBlock();
    void EncodeAudio(size_t from, size_t to);
    void EmitOpenAudio();
    AudioPlan PlanAudio(size_t from, size_t to, int channels) const;
    void EmitAudioBlock(size_t from, size_t to, const AudioPlan& plan);
    void EmitEmptyTables();

    // The decision every block makes: the tables in use (no header) when they
    // can code it and that is smaller, else a switch and a new header.
    void UseTables(bool audio, int channels, const uint8_t* lengths, uint64_t newDataBits, uint64_t keptDataBits);
    void WriteTables(bool audio, int channels, const uint8_t* lengths);
    void WriteLzCode(const RAR_CODE& code);
    void WriteFiller();
    uint64_t EstimateTableBits(bool audio, int channels, const uint8_t* lengths) const;

    RAR_ENCODEOPTIONS m_Options;
    RAR_LZLEVEL m_Level;
    // The window's history, then the member: m_nFill bytes, of which the
    // first m_nParsed are encoded. It slides down by whole windows.
    std::vector<uint8_t> m_abyBuffer;
    size_t m_nFill = 0, m_nParsed = 0;
    uint64_t m_qwMemberSize = 0;
    CRarMatchFinder m_Finder;
    // The best level's parser, kept with its tables from chunk to chunk.
    CRarOptimalParser m_Optimal;
    std::vector<RAR_CODE> m_aChunkCodes;  // the codes of the chunk being encoded
    CRarBitWriter m_Out;

    // The decoder's state once it has read what is written so far; the match
    // state runs ahead to the codes parsed so far, all of which get written.
    RAR_LZSTATE m_LzState;
    CRarAudioModel m_Audio;
    bool m_bHaveTables = false;
    bool m_bAudio = false;
    int m_nChannels = 1;
    uint8_t m_abyLengths[RAR_MAX_LENGTHS];
    uint16_t m_awCodes[RAR_MAX_LENGTHS];

    // Planning ahead of the output: the block being gathered, the costs the
    // parse assumes, the audio state at the end of the planned blocks.
    std::vector<RAR_CODE> m_aOpenCodes;  // codes of the block not written yet
    RAR_LZSTATS m_OpenStats;
    uint64_t m_qwOpenBits = 0;   // its estimated size with tables of its own
    bool m_bFirstBlock = false;  // no block written yet in this member
    RAR_LZCOSTS m_Costs;
    CRarAudioModel m_PlanAudio;
    // The audio block being gathered: its plan and the bytes it covers.
    AudioPlan m_OpenAudio;
    size_t m_nAudioFrom = 0, m_nAudioTo = 0;
};
