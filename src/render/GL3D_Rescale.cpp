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
// steps; the pixel loop then repeats only GLU's multiplications and sums,
// in its order.
#include "render/GL3D_Rescale.h"

#include <GL/glu.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Below this many output pixels a thread is not worth starting.
const int64_t kPixelsPerThread = 1 << 16;
const int kMaxThreads = 8;
// Rows a thread takes at a time.
const int kRowsPerRun = 8;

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

// The 16-bit value of each byte, as a float.
struct WIDE_TABLE {
    float afValue[256];
    WIDE_TABLE() {
        for (int v = 0; v < 256; v++) afValue[v] = static_cast<float>(v * 257);
    }
};
const WIDE_TABLE kWide;

// The byte of GLU's 16-bit result: truncated to 16 bits, high 8 kept.
inline uint8_t Narrow(float total, float area) {
    const double value = (static_cast<double>(total) + 0.5) / static_cast<double>(area);
    return static_cast<uint8_t>(static_cast<uint16_t>(static_cast<int32_t>(value)) >> 8);
}

// The column taps in slots: slot s of output column j is entry
// s * width + j. Columns with fewer taps are padded with parts of 0, which
// add exactly +0 to GLU's sums and so change nothing, so that each slot is
// one plain loop along the output row.
struct SCALE_SLOTS {
    int nSlots;
    std::vector<int32_t> offsets;  // byte offset of the input column in its row
    std::vector<float> parts;
};

void BuildSlots(const SCALE_AXIS& columns, int width, int components, SCALE_SLOTS* slots) {
    slots->nSlots = 0;
    for (int j = 0; j < width; j++) slots->nSlots = std::max(slots->nSlots, columns.first[j + 1] - columns.first[j]);
    slots->offsets.assign(static_cast<size_t>(slots->nSlots) * width, 0);
    slots->parts.assign(static_cast<size_t>(slots->nSlots) * width, 0.0f);
    for (int j = 0; j < width; j++)
        for (int t = columns.first[j]; t < columns.first[j + 1]; t++) {
            const size_t entry = static_cast<size_t>(t - columns.first[j]) * width + j;
            slots->offsets[entry] = columns.taps[t].nIndex * components;
            slots->parts[entry] = columns.taps[t].fPart;
        }
}

struct SCALE_JOB {
    int nWidthIn, nHeightIn, nWidthOut, nHeightOut;
    const uint8_t* pIn;
    uint8_t* pOut;
    const SCALE_SLOTS* pColumns;
    const SCALE_AXIS* pRows;
};

// One output row at a time: the sums of all its pixels advance tap by tap
// (rows of the box, then slots along them), each pixel's in GLU's order.
// scratch holds (C + 1) x width floats.
template <int C>
void FilterRows(const SCALE_JOB& job, int fromRow, int toRow, float* scratch) {
    const SCALE_SLOTS& columns = *job.pColumns;
    const SCALE_AXIS& rows = *job.pRows;
    const int width = job.nWidthOut;
    const size_t inPitch = static_cast<size_t>(job.nWidthIn) * C;
    const float* __restrict wide = kWide.afValue;
    float* __restrict area = scratch;
    float* __restrict totals = scratch + width;  // C channels of each column
    for (int i = fromRow; i < toRow; i++) {
        std::fill(scratch, scratch + static_cast<size_t>(C + 1) * width, 0.0f);
        for (int t = rows.first[i]; t < rows.first[i + 1]; t++) {
            const uint8_t* __restrict line = job.pIn + static_cast<size_t>(rows.taps[t].nIndex) * inPitch;
            const float rowPart = rows.taps[t].fPart;
            for (int slot = 0; slot < columns.nSlots; slot++) {
                const int32_t* __restrict offsets = columns.offsets.data() + static_cast<size_t>(slot) * width;
                const float* __restrict parts = columns.parts.data() + static_cast<size_t>(slot) * width;
                for (int j = 0; j < width; j++) {
                    const float percent = parts[j] * rowPart;
                    area[j] += percent;
                    const uint8_t* pixel = line + offsets[j];
                    float* sum = totals + j * C;
                    sum[0] += wide[pixel[0]] * percent;
                    sum[1] += wide[pixel[1]] * percent;
                    sum[2] += wide[pixel[2]] * percent;
                    if (C == 4) sum[C - 1] += wide[pixel[C - 1]] * percent;
                }
            }
        }
        uint8_t* out = job.pOut + static_cast<size_t>(i) * width * C;
        for (int j = 0; j < width * C; j++) out[j] = Narrow(totals[j], area[j / C]);
    }
}

// Both sides exactly halved: the rounded mean of 2 x 2 16-bit values.
template <int C>
void HalveRows(const SCALE_JOB& job, int fromRow, int toRow, float*) {
    const size_t inPitch = static_cast<size_t>(job.nWidthIn) * C;
    for (int i = fromRow; i < toRow; i++) {
        const uint8_t* top = job.pIn + 2 * static_cast<size_t>(i) * inPitch;
        const uint8_t* bottom = top + inPitch;
        uint8_t* out = job.pOut + static_cast<size_t>(i) * job.nWidthOut * C;
        for (int j = 0; j < job.nWidthOut; j++, top += 2 * C, bottom += 2 * C, out += C)
            for (int k = 0; k < C; k++) {
                const int sum = (top[k] + top[k + C] + bottom[k] + bottom[k + C]) * 257 + 2;
                out[k] = static_cast<uint8_t>((sum / 4) >> 8);
            }
    }
}

using SCALE_ROWS = void (*)(const SCALE_JOB&, int, int, float*);

// Threads a rescale may use: as many as cores (at most kMaxThreads), none
// for fewer than kPixelsPerThread output pixels.
int ThreadCount(const SCALE_JOB& job) {
    const int64_t pixels = static_cast<int64_t>(job.nWidthOut) * job.nHeightOut;
    return static_cast<int>(std::min<int64_t>({int64_t{std::max(1u, std::thread::hardware_concurrency())}, kMaxThreads,
                                               job.nHeightOut, pixels / kPixelsPerThread + 1}));
}

// One rescale's rows, taken in small runs from a shared counter by the
// calling thread and by helpers started for it, each with a scratch area of
// its own; a helper the busy machine starts late finds less to do.
struct SCALE_RUN {
    const SCALE_JOB* pJob;
    SCALE_ROWS pfnRows;
    float* pScratch;
    size_t nScratchPerThread;
    int nThreads;  // scratch areas: the caller's and its helpers'
    std::atomic<int> nNext;

    void Work(int area) {
        float* scratch = pScratch + area * nScratchPerThread;
        for (int row; (row = nNext.fetch_add(kRowsPerRun)) < pJob->nHeightOut;)
            pfnRows(*pJob, row, std::min(row + kRowsPerRun, pJob->nHeightOut), scratch);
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
                    uint8_t* out) {
    if (widthIn < 0 || heightIn < 0 || widthOut < 0 || heightOut < 0) return GLU_INVALID_VALUE;
    if (components != 3 && components != 4) return GLU_INVALID_VALUE;
    if (widthIn == 0 || heightIn == 0 || widthOut == 0 || heightOut == 0) return 0;
    SCALE_JOB job = {widthIn, heightIn, widthOut, heightOut, in, out, nullptr, nullptr};
    const bool halving = widthIn == 2 * widthOut && heightIn == 2 * heightOut;
    const int threads = ThreadCount(job);
    const size_t scratchPerThread = halving ? 0 : static_cast<size_t>(components + 1) * widthOut;
    SCALE_AXIS columns, rows;
    SCALE_SLOTS slots;
    std::vector<float> scratch;
    try {
        if (!halving) {
            BuildAxis(widthIn, widthOut, &columns);
            BuildSlots(columns, widthOut, components, &slots);
            BuildAxis(heightIn, heightOut, &rows);
            job.pColumns = &slots;
            job.pRows = &rows;
        }
        scratch.resize(threads * scratchPerThread + 1);
    } catch (const std::bad_alloc&) {
        return GLU_OUT_OF_MEMORY;
    }
    SCALE_ROWS filter = components == 3 ? FilterRows<3> : FilterRows<4>;
    SCALE_ROWS halve = components == 3 ? HalveRows<3> : HalveRows<4>;
    SCALE_RUN run{&job, halving ? halve : filter, scratch.data(), scratchPerThread, threads, {0}};
    run.Run();
    return 0;
}
