// Converter and palette handles over the conversion routines. Handles are
// small integers into two tables; a converter is prepared by a request and
// then copies any number of rectangles.
#include "platform/hermes/Hermes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "platform/portable/hermes/HermesConvert.h"

namespace {

// Keeps converters and palettes in two tables and runs pixel copies through them. A request turns
// a pair of formats into a plan, a palette may be attached, and each copy then calls the plan's
// row routine once per line. One mutex guards both tables and is held for a whole copy, so no
// other thread can return or replace an object in use. Functions with a result report failure as
// 0.
struct Converter {
    bool ready = false;
    hermes::Plan plan;
    HermesHandle palette = 0;
};

typedef std::array<int32_t, 256> Palette;

std::mutex g_lock;
std::map<HermesHandle, std::unique_ptr<Converter>> g_converters;
std::map<HermesHandle, std::unique_ptr<Palette>> g_palettes;
HermesHandle g_nextHandle = 1;

template <typename T>
T* Find(std::map<HermesHandle, std::unique_ptr<T>>& table, HermesHandle handle) {
    auto entry = table.find(handle);
    return entry == table.end() ? nullptr : entry->second.get();
}

template <typename T>
HermesHandle Add(std::map<HermesHandle, std::unique_ptr<T>>& table) {
    std::unique_ptr<T> object(new (std::nothrow) T());
    if (!object || g_nextHandle <= 0) return 0;
    // Both tables draw on one counter and returned numbers are not handed out again, so a stale
    // handle finds nothing instead of a newer object.
    HermesHandle handle = g_nextHandle++;
    table[handle] = std::move(object);
    return handle;
}

}  // namespace

int Hermes_Init() { return 1; }

HermesHandle Hermes_ConverterInstance(unsigned long) {
    std::lock_guard<std::mutex> hold(g_lock);
    return Add(g_converters);
}

void Hermes_ConverterReturn(HermesHandle converter) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_converters.erase(converter);
}

HermesHandle Hermes_PaletteInstance() {
    std::lock_guard<std::mutex> hold(g_lock);
    HermesHandle handle = Add(g_palettes);
    if (handle) Find(g_palettes, handle)->fill(0);
    return handle;
}

void Hermes_PaletteReturn(HermesHandle palette) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_palettes.erase(palette);
}

void Hermes_PaletteSet(HermesHandle palette, const int32_t* entries) {
    std::lock_guard<std::mutex> hold(g_lock);
    Palette* target = Find(g_palettes, palette);
    // The caller must supply 256 entries, since the whole palette is replaced.
    if (target && entries) std::copy(entries, entries + target->size(), target->begin());
}

int Hermes_ConverterRequest(HermesHandle converter, HermesFormat* source, HermesFormat* dest) {
    std::lock_guard<std::mutex> hold(g_lock);
    Converter* target = Find(g_converters, converter);
    if (!target || !source || !dest) return 0;
    // Cleared first, so a refused format leaves the converter unusable until a request succeeds,
    // not running on its earlier plan.
    target->ready = false;
    hermes::Layout from, to;
    if (!hermes::MakeLayout(*source, true, &from) || !hermes::MakeLayout(*dest, false, &to)) return 0;
    hermes::MakePlan(from, to, &target->plan);
    target->ready = true;
    return 1;
}

int Hermes_ConverterPalette(HermesHandle converter, HermesHandle sourcePalette, HermesHandle) {
    std::lock_guard<std::mutex> hold(g_lock);
    Converter* target = Find(g_converters, converter);
    if (!target || !Find(g_palettes, sourcePalette)) return 0;
    // Only the handle is kept: later changes to the palette show in the next copy, and once it is
    // returned, indexed copies fail.
    target->palette = sourcePalette;
    return 1;
}

int Hermes_ConverterCopy(HermesHandle converter, void* s_pixels, int s_x, int s_y, int s_width, int s_height,
                         int s_pitch, void* d_pixels, int d_x, int d_y, int d_width, int d_height, int d_pitch) {
    std::lock_guard<std::mutex> hold(g_lock);
    Converter* target = Find(g_converters, converter);
    if (!target || !target->ready || !s_pixels || !d_pixels) return 0;
    // Nothing is stretched, so both sizes must match; a zero size passes and copies no pixels.
    if (s_width != d_width || s_height != d_height || s_width < 0 || s_height < 0) return 0;
    const hermes::Plan& plan = target->plan;

    uint32_t table[256] = {};
    if (plan.source.indexed) {
        const Palette* palette = Find(g_palettes, target->palette);
        if (!palette) return 0;
        // Converted once per copy, so each pixel costs one look-up. For a 5-6-5 destination,
        // 0x00FF8000 gives red 31 << 11 and green 32 << 5, together 0xFC00.
        for (size_t i = 0; i < palette->size(); ++i)
            table[i] = hermes::ConvertPaletteEntry(plan, static_cast<uint32_t>((*palette)[i]));
    }

    // Pitches are in bytes and the arithmetic is signed, so a negative pitch walks upwards. With y
    // 2, pitch 640, x 3 and 2-byte pixels the offset is 1286.
    const uint8_t* s = static_cast<const uint8_t*>(s_pixels) + static_cast<ptrdiff_t>(s_y) * s_pitch +
                       static_cast<ptrdiff_t>(s_x) * plan.source.bytes;
    uint8_t* d = static_cast<uint8_t*>(d_pixels) + static_cast<ptrdiff_t>(d_y) * d_pitch +
                 static_cast<ptrdiff_t>(d_x) * plan.dest.bytes;
    for (int y = 0; y < s_height; ++y, s += s_pitch, d += d_pitch) plan.row(plan, s, d, s_width, table);
    return 1;
}
