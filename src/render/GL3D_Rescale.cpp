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
#include "GL3D_Rescale.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Below this many output pixels a band is not worth a thread.
const int64_t kPixelsPerThread = 1 << 16;
const int kMaxThreads = 8;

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
            axis->taps.push_back({static_cast<int32_t>((int64_t{cell} + in) % in), high < next ? high - at : next - at});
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

struct SCALE_JOB {
    int nWidthIn, nHeightIn, nWidthOut, nHeightOut;
    const uint8_t* pIn;
    uint8_t* pOut;
    const SCALE_AXIS* pColumns;
    const SCALE_AXIS* pRows;
};

template <int C>
void FilterRows(const SCALE_JOB& job, int fromRow, int toRow) {
    const SCALE_AXIS& columns = *job.pColumns;
    const SCALE_AXIS& rows = *job.pRows;
    const size_t inPitch = static_cast<size_t>(job.nWidthIn) * C;
    for (int i = fromRow; i < toRow; i++) {
        const SCALE_TAP* rowFirst = rows.taps.data() + rows.first[i];
        const SCALE_TAP* rowEnd = rows.taps.data() + rows.first[i + 1];
        uint8_t* out = job.pOut + static_cast<size_t>(i) * job.nWidthOut * C;
        for (int j = 0; j < job.nWidthOut; j++, out += C) {
            const SCALE_TAP* columnFirst = columns.taps.data() + columns.first[j];
            const SCALE_TAP* columnEnd = columns.taps.data() + columns.first[j + 1];
            float totals[C] = {};
            float area = 0.0f;
            for (const SCALE_TAP* row = rowFirst; row < rowEnd; row++) {
                const uint8_t* line = job.pIn + static_cast<size_t>(row->nIndex) * inPitch;
                for (const SCALE_TAP* column = columnFirst; column < columnEnd; column++) {
                    const float percent = column->fPart * row->fPart;
                    area += percent;
                    const uint8_t* pixel = line + static_cast<size_t>(column->nIndex) * C;
                    for (int k = 0; k < C; k++) totals[k] += kWide.afValue[pixel[k]] * percent;
                }
            }
            for (int k = 0; k < C; k++) out[k] = Narrow(totals[k], area);
        }
    }
}

// Both sides exactly halved: the rounded mean of 2 x 2 16-bit values.
template <int C>
void HalveRows(const SCALE_JOB& job, int fromRow, int toRow) {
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

template <int C>
void ScaleRows(const SCALE_JOB& job, int fromRow, int toRow) {
    if (job.pColumns)
        FilterRows<C>(job, fromRow, toRow);
    else
        HalveRows<C>(job, fromRow, toRow);
}

// Splits the output rows into bands, one per thread; a band whose thread
// cannot be started is done on the caller's thread.
void RunBands(const SCALE_JOB& job, void (*rows)(const SCALE_JOB&, int, int)) {
    const int64_t pixels = static_cast<int64_t>(job.nWidthOut) * job.nHeightOut;
    const int64_t bands = std::min<int64_t>({int64_t{std::max(1u, std::thread::hardware_concurrency())}, kMaxThreads,
                                             job.nHeightOut, pixels / kPixelsPerThread + 1});
    auto bandStart = [&](int64_t band) { return static_cast<int>(job.nHeightOut * band / bands); };
    std::thread workers[kMaxThreads];
    for (int64_t band = 1; band < bands; band++) {
        try {
            workers[band] = std::thread(rows, std::cref(job), bandStart(band), bandStart(band + 1));
        } catch (const std::system_error&) {
            rows(job, bandStart(band), bandStart(band + 1));
        }
    }
    rows(job, 0, bandStart(1));
    for (std::thread& worker : workers)
        if (worker.joinable()) worker.join();
}

}  // namespace

int GL3D_ScaleImage(int components, int widthIn, int heightIn, const uint8_t* in, int widthOut, int heightOut,
                    uint8_t* out) {
    if (widthIn < 0 || heightIn < 0 || widthOut < 0 || heightOut < 0) return GLU_INVALID_VALUE;
    if (components != 3 && components != 4) return GLU_INVALID_VALUE;
    if (widthIn == 0 || heightIn == 0 || widthOut == 0 || heightOut == 0) return 0;
    SCALE_JOB job = {widthIn, heightIn, widthOut, heightOut, in, out, nullptr, nullptr};
    SCALE_AXIS columns, rows;
    if (widthIn != 2 * widthOut || heightIn != 2 * heightOut) {
        try {
            BuildAxis(widthIn, widthOut, &columns);
            BuildAxis(heightIn, heightOut, &rows);
        } catch (const std::bad_alloc&) {
            return GLU_OUT_OF_MEMORY;
        }
        job.pColumns = &columns;
        job.pRows = &rows;
    }
    RunBands(job, components == 3 ? ScaleRows<3> : ScaleRows<4>);
    return 0;
}
