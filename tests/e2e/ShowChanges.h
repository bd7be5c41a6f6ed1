// When each picture comes on screen, in show time (seconds): the expected
// values of the end-to-end tests, typed independently of the show's table;
// and what the tests judge the screen and the sound by.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

struct Change {
    double time;
    const char* picture;
};

inline constexpr Change kChanges[] = {
    {0.0, "2.jpg"},     {1.775, "3.jpg"},   {3.501, "4.jpg"},    {5.21, "5.jpg"},    {6.914, "6.jpg"},
    {10.35, "7.jpg"},   {13.778, "8.jpg"},  {15.501, "1.jpg"},   {17.213, "9.jpg"},  {18.927, "10.jpg"},
    {20.641, "11.jpg"}, {23.612, "12.jpg"}, {25.907, "13.jpg"},  {28.297, "14.jpg"}, {32.718, "15.jpg"},
    {36.219, "16.jpg"}, {39.761, "17.jpg"}, {43.467, "18.jpg"},  {46.811, "19.jpg"}, {53.33, "20.jpg"},
    {55.935, "21.jpg"}, {58.53, "22.jpg"},  {61.049, "23.jpg"},  {63.633, "24.jpg"}, {66.282, "32.jpg"},
    {68.816, "25.jpg"}, {71.389, "26.jpg"}, {73.979, "27.jpg"},  {76.61, "28.jpg"},  {78.804, "29.jpg"},
    {81.104, "30.jpg"}, {86.758, "31.jpg"}, {93.529, "kdv.jpg"},
};

// The picture on screen from just before until just after t; null near a change.
inline const char* PictureBetween(double from, double to) {
    const double margin = 0.15;
    const char* picture = nullptr;
    for (const Change& change : kChanges) {
        if (change.time <= from - margin)
            picture = change.picture;
        else if (change.time < to + margin)
            return nullptr;
    }
    return picture;
}

// At most maxSamples 16-bit samples of a raw recording.
inline std::vector<int16_t> ReadSamples(const std::string& path, size_t maxSamples) {
    std::ifstream in(path, std::ios::binary);
    std::vector<int16_t> samples(maxSamples);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(maxSamples * 2));
    samples.resize(static_cast<size_t>(in.gcount()) / 2);
    return samples;
}

// The first stereo frame (as a sample index) that is clearly not silence.
inline size_t FirstSound(const std::vector<int16_t>& samples) {
    for (size_t i = 0; i < samples.size(); i++)
        if (std::abs(samples[i]) > 256) return i & ~size_t(1);
    return samples.size();
}
