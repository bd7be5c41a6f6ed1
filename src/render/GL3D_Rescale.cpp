// The box filter of gluScaleImage for 8-bit pixels, table-driven.
//
// GLU widens every byte v to the 16-bit value v * 257, lays over each
// output pixel a box of the input (the size of one output pixel, or of one
// input pixel when that side grows), weights each input pixel it touches by
// the covered part of its width times that of its height (in 32-bit
// floats), sums the weights and the weighted values in rows of the box,
// then cells along a row, and stores (total + 0.5) / area (in doubles)
// truncated to 16 bits, of which the byte keeps the high 8. Boxes that
// reach past an edge wrap around to the other side. An exact halving of
// both sides averages 2 x 2 pixels in integers instead.
//
// The covered parts depend on one axis each, so each axis gets a table of
// (input index, covered part) per output index, computed with GLU's float
// steps. Each input row a box touches is widened once and laid out by
// column slot, one value per output element (pixel and channel), so that
// the sums of an output row run along plain arrays: eight elements at a
// time where the processor has AVX2, each element's sums in GLU's order,
// kept in registers over all the taps of a box. With AVX2 the layout takes
// eight elements at a time from the row's bytes too, with one shuffle
// where their bytes lie within 16 of each other (for a growing side all
// but a few chunks at the row's ends). The final division is estimated in float; only where
// the estimate lies near a step of the result is it done in doubles as GLU
// does (a byte changes only where the 16-bit result crosses a multiple of
// 256, and the float estimate is within 1/1024 of a step's position).
// Where 3-byte pixels come out as 4-byte ones, each output row is narrowed
// into a row of the thread's own and spread from there into the output.
#include "render/GL3D_Rescale.h"

#include <GL/glu.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VELV_RESCALE_AVX2
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/win32/platform.h"

namespace {

// Below this many output pixels a thread is not worth starting.
const int64_t kPixelsPerThread = 1 << 16;
const int kMaxThreads = 8;
// Rows a thread takes at a time (each run lays out its first box's rows
// afresh).
const int kRowsPerRun = 32;

struct SCALE_TAP {
    int32_t nIndex;  // input column or row
    float fPart;     // covered part of its width or height
};

// The taps of output index o are taps[first[o]] to taps[first[o + 1] - 1].
struct SCALE_AXIS {
    std::vector<int32_t> first;
    std::vector<SCALE_TAP> taps;
};

// GLU's steps for one axis, float for float.
void BuildAxis(int in, int out, SCALE_AXIS* axis) {
    const float conv = static_cast<float>(in) / static_cast<float>(out);
    const float halfConv = conv / 2;
    axis->first.resize(static_cast<size_t>(out) + 1);
    axis->taps.reserve(static_cast<size_t>(out) * (static_cast<size_t>(conv) + 2));
    for (int o = 0; o < out; o++) {
        const float centre = static_cast<float>(conv * (o + 0.5));
        float low, high;
        if (in > out) {
            high = centre + halfConv;
            low = centre - halfConv;
        } else {
            high = static_cast<float>(centre + 0.5);
            low = static_cast<float>(centre - 0.5);
        }
        axis->first[o] = static_cast<int32_t>(axis->taps.size());
        float at = low;
        int cell = static_cast<int>(std::floor(at));
        while (at < high) {
            const float next = static_cast<float>(cell + 1);
            axis->taps.push_back(
                {static_cast<int32_t>((int64_t{cell} + in) % in), high < next ? high - at : next - at});
            cell++;
            at = static_cast<float>(cell);
        }
    }
    axis->first[out] = static_cast<int32_t>(axis->taps.size());
}

// The byte of GLU's 16-bit result: truncated to 16 bits, high 8 kept.
inline uint8_t Narrow(float total, float area) {
    const double value = (static_cast<double>(total) + 0.5) / static_cast<double>(area);
    return static_cast<uint8_t>(static_cast<uint16_t>(static_cast<int32_t>(value)) >> 8);
}

// Elements an output row is processed in at a time; rows of elements are
// padded to whole blocks.
const size_t kBlock = 8;

// The column taps in slots: slot s of output column j reads input column
// columns[s * width + j]; its covered part is repeated for each channel of
// the pixel in parts[s * nPadded + element]. Columns with fewer taps are
// padded with parts of 0, which add exactly +0 to GLU's sums and so change
// nothing, so that each slot is one plain loop along the output row.
struct SCALE_SLOTS {
    int nSlots;
    int nWidth;
    int nComponents;
    size_t nElements;  // width x components
    size_t nPadded;    // rounded up to whole blocks
    std::vector<int32_t> columns;
    std::vector<float> parts;
    // Each slot's elements in chunks of kBlock, where the input bytes of a
    // chunk lie within 16 bytes of the row: the chunk's first byte
    // (chunkBase, -1 where they do not) and the place of each element's
    // byte from there (chunkMask, 0x80 for the padding).
    std::vector<int32_t> chunkBase;
    std::vector<uint8_t> chunkMask;
};

void BuildSlots(const SCALE_AXIS& axis, int width, int components, SCALE_SLOTS* slots) {
    slots->nSlots = 0;
    for (int j = 0; j < width; j++) slots->nSlots = std::max(slots->nSlots, axis.first[j + 1] - axis.first[j]);
    slots->nWidth = width;
    slots->nComponents = components;
    slots->nElements = static_cast<size_t>(width) * components;
    slots->nPadded = (slots->nElements + kBlock - 1) / kBlock * kBlock;
    slots->columns.assign(static_cast<size_t>(slots->nSlots) * width, 0);
    slots->parts.assign(static_cast<size_t>(slots->nSlots) * slots->nPadded, 0.0f);
    for (int j = 0; j < width; j++)
        for (int t = axis.first[j]; t < axis.first[j + 1]; t++) {
            const size_t slot = static_cast<size_t>(t - axis.first[j]);
            slots->columns[slot * width + j] = axis.taps[t].nIndex;
            float* parts = slots->parts.data() + slot * slots->nPadded + static_cast<size_t>(j) * components;
            std::fill(parts, parts + components, axis.taps[t].fPart);
        }
}

// The input element of output element e in slot s.
inline size_t SourceElement(const SCALE_SLOTS& slots, int s, size_t e) {
    const size_t C = static_cast<size_t>(slots.nComponents);
    return static_cast<size_t>(slots.columns[static_cast<size_t>(s) * slots.nWidth + e / C]) * C + e % C;
}

void BuildChunks(int widthIn, SCALE_SLOTS* slots) {
    const size_t chunks = slots->nPadded / kBlock;
    const int64_t rowBytes = int64_t{widthIn} * slots->nComponents;
    slots->chunkBase.assign(static_cast<size_t>(slots->nSlots) * chunks, -1);
    slots->chunkMask.assign(static_cast<size_t>(slots->nSlots) * chunks * 16, 0x80);
    for (int s = 0; s < slots->nSlots; s++)
        for (size_t c = 0; c < chunks; c++) {
            const size_t from = c * kBlock, to = std::min(from + kBlock, slots->nElements);
            size_t low = SIZE_MAX, high = 0;
            for (size_t e = from; e < to; e++) {
                low = std::min(low, SourceElement(*slots, s, e));
                high = std::max(high, SourceElement(*slots, s, e));
            }
            const size_t at = static_cast<size_t>(s) * chunks + c;
            if (from >= to || high - low >= 16 || static_cast<int64_t>(low) + 16 > rowBytes) continue;
            slots->chunkBase[at] = static_cast<int32_t>(low);
            for (size_t e = from; e < to; e++)
                slots->chunkMask[at * 16 + (e - from)] = static_cast<uint8_t>(SourceElement(*slots, s, e) - low);
        }
}

struct SCALE_JOB {
    int nWidthIn, nHeightIn, nWidthOut, nHeightOut, nComponents, nComponentsOut;
    const uint8_t* pIn;
    uint8_t* pOut;
    const SCALE_SLOTS* pColumns;
    const SCALE_AXIS* pRows;
};

// Input rows laid out by slot that a thread keeps: the rows of one box and
// the next box's first row fit.
const int kCachedRows = 4;

// One tap of a box: a row by slot, the covered parts of that slot's
// columns and the covered part of the row.
struct ROW_TAP {
    const float* pValues;
    const float* pParts;
    float fRowPart;
};

// A thread's own memory: one input row widened, the cached rows by slot,
// the taps of a group of box rows, the sums of an output row between
// groups (boxes of more than kCachedRows rows), and an output row's bytes
// before they are spread to 4-byte pixels.
struct SCALE_SCRATCH {
    float* pWide;
    float* pCache;
    ROW_TAP* pTaps;
    float* pTotals;
    float* pAreas;
    uint8_t* pRow;
    int32_t anRow[kCachedRows];
    uint32_t anUsed[kCachedRows];
    uint32_t nClock;
};

// One slot of a row by slot, with room for the last pixel's whole-block copy.
size_t SlotFloats(const SCALE_SLOTS& slots) { return slots.nPadded + 4; }

size_t WideFloats(const SCALE_JOB& job) { return static_cast<size_t>(job.nWidthIn) * job.nComponents + 4; }

// An output row's bytes, and the 4 that the spreading's last whole block
// reads past them.
size_t RowFloats(const SCALE_SLOTS& slots) { return (slots.nPadded + 4) / sizeof(float) + 1; }

size_t ScratchFloats(const SCALE_JOB& job) {
    const SCALE_SLOTS& slots = *job.pColumns;
    return WideFloats(job) + static_cast<size_t>(kCachedRows) * slots.nSlots * SlotFloats(slots) + 2 * slots.nPadded +
           RowFloats(slots);
}

size_t TapsPerThread(const SCALE_JOB& job) { return static_cast<size_t>(kCachedRows) * job.pColumns->nSlots; }

void InitScratch(const SCALE_JOB& job, float* memory, ROW_TAP* taps, SCALE_SCRATCH* scratch) {
    const SCALE_SLOTS& slots = *job.pColumns;
    scratch->pWide = memory;
    scratch->pTaps = taps;
    scratch->pCache = memory + WideFloats(job);
    scratch->pTotals = scratch->pCache + static_cast<size_t>(kCachedRows) * slots.nSlots * SlotFloats(slots);
    scratch->pAreas = scratch->pTotals + slots.nPadded;
    scratch->pRow = reinterpret_cast<uint8_t*>(scratch->pAreas + slots.nPadded);
    std::fill(scratch->anRow, scratch->anRow + kCachedRows, -1);
    std::fill(scratch->anUsed, scratch->anUsed + kCachedRows, 0u);
    scratch->nClock = 0;
}

// Input row `row` widened to 16-bit values and laid out by slot: slot s
// holds, for each output element, the value of its channel in the input
// column of that slot.
void LayOutRow(const SCALE_JOB& job, SCALE_SCRATCH* scratch, int row, float* laidOut) {
    const SCALE_SLOTS& slots = *job.pColumns;
    const int C = job.nComponents;
    const size_t count = static_cast<size_t>(job.nWidthIn) * C;
    const uint8_t* __restrict line = job.pIn + static_cast<size_t>(row) * count;
    float* __restrict wide = scratch->pWide;
    size_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128 factor = _mm_set1_ps(257.0f);
    for (; x + 16 <= count; x += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
        const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
        const __m128i words[4] = {_mm_unpacklo_epi16(low, zero), _mm_unpackhi_epi16(low, zero),
                                  _mm_unpacklo_epi16(high, zero), _mm_unpackhi_epi16(high, zero)};
        for (int k = 0; k < 4; k++) _mm_storeu_ps(wide + x + 4 * k, _mm_mul_ps(_mm_cvtepi32_ps(words[k]), factor));
    }
#endif
    for (; x < count; x++) wide[x] = static_cast<float>(line[x] * 257);
    std::fill(wide + count, wide + WideFloats(job), 0.0f);
    for (int s = 0; s < slots.nSlots; s++) {
        float* __restrict to = laidOut + static_cast<size_t>(s) * SlotFloats(slots);
        const int32_t* columns = slots.columns.data() + static_cast<size_t>(s) * slots.nWidth;
        // Four values a pixel: the fourth of a 3-byte pixel is overwritten
        // by the next pixel, or lies in the padding.
        for (int j = 0; j < slots.nWidth; j++) memcpy(to + j * C, wide + columns[j] * C, 4 * sizeof(float));
        std::fill(to + slots.nElements, to + slots.nPadded, 0.0f);
    }
}

#if defined(VELV_RESCALE_AVX2)
// LayOutRow from the bytes: a chunk whose bytes lie within 16 of the row
// is gathered with one shuffle and widened eight values at a time; the
// others one value at a time. The values are those of LayOutRow.
__attribute__((target("avx2"))) void LayOutRowAvx2(const SCALE_JOB& job, int row, float* laidOut) {
    const SCALE_SLOTS& slots = *job.pColumns;
    const size_t chunks = slots.nPadded / kBlock;
    const uint8_t* line = job.pIn + static_cast<size_t>(row) * job.nWidthIn * job.nComponents;
    const __m256 factor = _mm256_set1_ps(257.0f);
    for (int s = 0; s < slots.nSlots; s++) {
        float* to = laidOut + static_cast<size_t>(s) * SlotFloats(slots);
        const int32_t* bases = slots.chunkBase.data() + static_cast<size_t>(s) * chunks;
        const uint8_t* masks = slots.chunkMask.data() + static_cast<size_t>(s) * chunks * 16;
        for (size_t c = 0; c < chunks; c++, to += kBlock) {
            if (bases[c] >= 0) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + bases[c]));
                const __m128i picked =
                    _mm_shuffle_epi8(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks + 16 * c)));
                _mm256_storeu_ps(to, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(picked)), factor));
                continue;
            }
            for (size_t k = 0; k < kBlock; k++) {
                const size_t e = c * kBlock + k;
                to[k] = e < slots.nElements ? static_cast<float>(line[SourceElement(slots, s, e)] * 257) : 0.0f;
            }
        }
    }
}
#endif

const float* CachedRow(const SCALE_JOB& job, SCALE_SCRATCH* scratch, int row) {
    const size_t rowFloats = static_cast<size_t>(job.pColumns->nSlots) * SlotFloats(*job.pColumns);
    int victim = 0;
    for (int c = 0; c < kCachedRows; c++) {
        if (scratch->anRow[c] == row) {
            scratch->anUsed[c] = ++scratch->nClock;
            return scratch->pCache + c * rowFloats;
        }
        if (scratch->anUsed[c] < scratch->anUsed[victim]) victim = c;
    }
    float* laidOut = scratch->pCache + victim * rowFloats;
#if defined(VELV_RESCALE_AVX2)
    if (__builtin_cpu_supports("avx2"))
        LayOutRowAvx2(job, row, laidOut);
    else
#endif
        LayOutRow(job, scratch, row, laidOut);
    scratch->anRow[victim] = row;
    scratch->anUsed[victim] = ++scratch->nClock;
    return laidOut;
}

// A pass of some of an output row's taps over the elements [from, to):
// sums start at 0 (first) or from the kept ones, and end kept or narrowed
// into out (last).
struct ROW_PASS {
    const ROW_TAP* pTaps;
    size_t nTaps;
    bool bFirst, bLast;
    float* pTotals;
    float* pAreas;
    uint8_t* pOut;
};

void PassElements(const ROW_PASS& pass, size_t from, size_t to) {
    for (size_t e = from; e < to; e++) {
        float total = pass.bFirst ? 0.0f : pass.pTotals[e];
        float area = pass.bFirst ? 0.0f : pass.pAreas[e];
        for (size_t t = 0; t < pass.nTaps; t++) {
            const float percent = pass.pTaps[t].pParts[e] * pass.pTaps[t].fRowPart;
            area += percent;
            total += pass.pTaps[t].pValues[e] * percent;
        }
        if (pass.bLast) {
            pass.pOut[e] = Narrow(total, area);
        } else {
            pass.pTotals[e] = total;
            pass.pAreas[e] = area;
        }
    }
}

#if defined(VELV_RESCALE_AVX2)
// Eight elements at a time, the same operations in the same order on each
// (no fused multiply-add: this code is built for AVX2 alone).
__attribute__((target("avx2"))) void PassBlocksAvx2(const ROW_PASS& pass, size_t count) {
    const __m256 half = _mm256_set1_ps(0.5f), scale = _mm256_set1_ps(256.0f);
    const __m256 nearLow = _mm256_set1_ps(1.0f / 1024), nearHigh = _mm256_set1_ps(1.0f - 1.0f / 1024);
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    for (size_t e = 0; e + kBlock <= count; e += kBlock) {
        __m256 total = _mm256_setzero_ps(), area = _mm256_setzero_ps();
        if (!pass.bFirst) {
            total = _mm256_loadu_ps(pass.pTotals + e);
            area = _mm256_loadu_ps(pass.pAreas + e);
        }
        for (size_t t = 0; t < pass.nTaps; t++) {
            const ROW_TAP& tap = pass.pTaps[t];
            const __m256 percent = _mm256_mul_ps(_mm256_loadu_ps(tap.pParts + e), _mm256_set1_ps(tap.fRowPart));
            area = _mm256_add_ps(area, percent);
            total = _mm256_add_ps(total, _mm256_mul_ps(_mm256_loadu_ps(tap.pValues + e), percent));
        }
        if (!pass.bLast) {
            _mm256_storeu_ps(pass.pTotals + e, total);
            _mm256_storeu_ps(pass.pAreas + e, area);
            continue;
        }
        const __m256 estimate = _mm256_div_ps(_mm256_add_ps(total, half), _mm256_mul_ps(area, scale));
        const __m256i whole = _mm256_cvttps_epi32(estimate);
        const __m256 fraction = _mm256_sub_ps(estimate, _mm256_cvtepi32_ps(whole));
        const __m256 nearStep =
            _mm256_or_ps(_mm256_cmp_ps(fraction, nearLow, _CMP_LT_OQ), _mm256_cmp_ps(fraction, nearHigh, _CMP_GT_OQ));
        if (_mm256_movemask_ps(nearStep)) {
            alignas(32) float totals[kBlock], areas[kBlock];
            _mm256_store_ps(totals, total);
            _mm256_store_ps(areas, area);
            for (size_t k = 0; k < kBlock; k++) pass.pOut[e + k] = Narrow(totals[k], areas[k]);
            continue;
        }
        // The 16-bit result's truncation keeps the byte's low 8 bits.
        const __m256i bytes = _mm256_and_si256(whole, byteMask);
        const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pass.pOut + e), _mm_packus_epi16(words, words));
    }
}
#endif

// The elements of whole blocks: eight at a time where the processor can,
// else one by one; either way the same results.
void PassBlocks(const ROW_PASS& pass, size_t count) {
#if defined(VELV_RESCALE_AVX2)
    if (__builtin_cpu_supports("avx2")) {
        PassBlocksAvx2(pass, count);
        return;
    }
#endif
    PassElements(pass, 0, count / kBlock * kBlock);
}

// 3-byte pixels as 4-byte ones, the fourth byte 255.
void SpreadPixels(const uint8_t* from, uint8_t* to, int count) {
    for (int j = 0; j < count; j++, from += 3, to += 4) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        to[3] = 255;
    }
}

#if defined(VELV_RESCALE_AVX2)
// Eight pixels at a time, four in each half of a register, with one
// shuffle; reads up to 4 bytes past the last whole block's pixels. The
// pixels done.
__attribute__((target("avx2"))) int SpreadPixelsAvx2(const uint8_t* from, uint8_t* to, int count) {
    const __m256i spread =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
    const __m256i opaque = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        const uint8_t* at = from + 3 * static_cast<size_t>(j);
        const __m256i bytes =
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 12)), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 4 * static_cast<size_t>(j)),
                            _mm256_or_si256(_mm256_shuffle_epi8(bytes, spread), opaque));
    }
    return j;
}
#endif

// A narrowed row of 3-byte pixels into the output row of 4-byte ones.
void SpreadRow(const uint8_t* from, uint8_t* to, int count) {
    int done = 0;
#if defined(VELV_RESCALE_AVX2)
    if (__builtin_cpu_supports("avx2")) done = SpreadPixelsAvx2(from, to, count);
#endif
    SpreadPixels(from + 3 * static_cast<size_t>(done), to + 4 * static_cast<size_t>(done), count - done);
}

// One output row at a time: its box's rows by slot, each element's sums
// in GLU's order (rows of the box, then slots along them), in groups of
// at most kCachedRows rows.
void FilterRows(const SCALE_JOB& job, int fromRow, int toRow, SCALE_SCRATCH* scratch) {
    const SCALE_SLOTS& columns = *job.pColumns;
    const SCALE_AXIS& rows = *job.pRows;
    const size_t n = columns.nElements;
    const bool spread = job.nComponentsOut != job.nComponents;
    for (int i = fromRow; i < toRow; i++) {
        uint8_t* out = spread ? scratch->pRow : job.pOut + static_cast<size_t>(i) * n;
        for (int group = rows.first[i]; group < rows.first[i + 1]; group += kCachedRows) {
            const int end = std::min(group + kCachedRows, rows.first[i + 1]);
            const size_t count = static_cast<size_t>(end - group) * columns.nSlots;
            ROW_TAP* list = scratch->pTaps;
            for (int t = group, k = 0; t < end; t++) {
                const float* laidOut = CachedRow(job, scratch, rows.taps[t].nIndex);
                for (int s = 0; s < columns.nSlots; s++)
                    list[k++] = {laidOut + s * SlotFloats(columns), columns.parts.data() + s * columns.nPadded,
                                 rows.taps[t].fPart};
            }
            const ROW_PASS pass = {
                list, count, group == rows.first[i], end == rows.first[i + 1], scratch->pTotals, scratch->pAreas, out};
            PassBlocks(pass, n);
            PassElements(pass, n / kBlock * kBlock, n);
        }
        if (spread) SpreadRow(out, job.pOut + static_cast<size_t>(i) * job.nWidthOut * 4, job.nWidthOut);
    }
}

// Both sides exactly halved: the rounded mean of 2 x 2 16-bit values, into
// pixels of CO bytes (a fourth byte of 255 past C = 3).
template <int C, int CO>
void HalveRows(const SCALE_JOB& job, int fromRow, int toRow) {
    const size_t inPitch = static_cast<size_t>(job.nWidthIn) * C;
    for (int i = fromRow; i < toRow; i++) {
        const uint8_t* top = job.pIn + 2 * static_cast<size_t>(i) * inPitch;
        const uint8_t* bottom = top + inPitch;
        uint8_t* out = job.pOut + static_cast<size_t>(i) * job.nWidthOut * CO;
        for (int j = 0; j < job.nWidthOut; j++, top += 2 * C, bottom += 2 * C, out += CO) {
            for (int k = 0; k < C; k++) {
                const int sum = (top[k] + top[k + C] + bottom[k] + bottom[k + C]) * 257 + 2;
                out[k] = static_cast<uint8_t>((sum / 4) >> 8);
            }
            if (CO > C) out[C] = 255;
        }
    }
}

// Threads a rescale may use: as many as usable cores (at most kMaxThreads),
// none for fewer than kPixelsPerThread output pixels.
int ThreadCount(const SCALE_JOB& job) {
    const int64_t pixels = static_cast<int64_t>(job.nWidthOut) * job.nHeightOut;
    return static_cast<int>(
        std::min<int64_t>({int64_t{PLAT_UsableCores()}, kMaxThreads, job.nHeightOut, pixels / kPixelsPerThread + 1}));
}

// One rescale's rows, taken in small runs from a shared counter by the
// calling thread and by helpers started for it, each with a scratch area of
// its own; a helper the busy machine starts late finds less to do.
struct SCALE_RUN {
    const SCALE_JOB* pJob;
    bool bHalving;
    float* pScratch;
    size_t nScratchPerThread;
    ROW_TAP* pTaps;
    size_t nTapsPerThread;
    int nThreads;  // scratch areas: the caller's and its helpers'
    std::atomic<int> nNext;

    void Work(int area) {
        SCALE_SCRATCH scratch{};
        if (!bHalving) InitScratch(*pJob, pScratch + area * nScratchPerThread, pTaps + area * nTapsPerThread, &scratch);
        for (int row; (row = nNext.fetch_add(kRowsPerRun)) < pJob->nHeightOut;) {
            const int end = std::min(row + kRowsPerRun, pJob->nHeightOut);
            if (!bHalving)
                FilterRows(*pJob, row, end, &scratch);
            else if (pJob->nComponents == 4)
                HalveRows<4, 4>(*pJob, row, end);
            else if (pJob->nComponentsOut == 4)
                HalveRows<3, 4>(*pJob, row, end);
            else
                HalveRows<3, 3>(*pJob, row, end);
        }
    }

    // Returns when every row is done; no helper outlives the rescale.
    // Helpers that cannot be started are done without.
    void Run() {
        std::vector<std::thread> helpers;
        try {
            helpers.reserve(static_cast<size_t>(nThreads - 1));
            for (int area = 1; area < nThreads; area++) helpers.emplace_back(&SCALE_RUN::Work, this, area);
        } catch (const std::exception&) {
        }
        Work(0);
        for (std::thread& helper : helpers) helper.join();
    }
};

}  // namespace

int GL3D_ScaleImage(int components, int widthIn, int heightIn, const uint8_t* in, int widthOut, int heightOut,
                    uint8_t* out, int componentsOut) {
    if (widthIn < 0 || heightIn < 0 || widthOut < 0 || heightOut < 0) return GLU_INVALID_VALUE;
    if (components != 3 && components != 4) return GLU_INVALID_VALUE;
    if (componentsOut != components && !(components == 3 && componentsOut == 4)) return GLU_INVALID_VALUE;
    if (widthIn == 0 || heightIn == 0 || widthOut == 0 || heightOut == 0) return 0;
    SCALE_JOB job = {widthIn, heightIn, widthOut, heightOut, components, componentsOut, in, out, nullptr, nullptr};
    const bool halving = widthIn == 2 * widthOut && heightIn == 2 * heightOut;
    const int threads = ThreadCount(job);
    SCALE_AXIS columns, rows;
    SCALE_SLOTS slots;
    std::vector<float> scratch;
    std::vector<ROW_TAP> taps;
    size_t scratchPerThread = 0, tapsPerThread = 0;
    try {
        if (!halving) {
            BuildAxis(widthIn, widthOut, &columns);
            BuildSlots(columns, widthOut, components, &slots);
            BuildChunks(widthIn, &slots);
            BuildAxis(heightIn, heightOut, &rows);
            job.pColumns = &slots;
            job.pRows = &rows;
            scratchPerThread = ScratchFloats(job);
            tapsPerThread = TapsPerThread(job);
        }
        scratch.resize(threads * scratchPerThread + 1);
        taps.resize(threads * tapsPerThread + 1);
    } catch (const std::bad_alloc&) {
        return GLU_OUT_OF_MEMORY;
    }
    SCALE_RUN run{&job, halving, scratch.data(), scratchPerThread, taps.data(), tapsPerThread, threads, {0}};
    run.Run();
    return 0;
}
