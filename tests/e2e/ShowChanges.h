// When each picture comes on screen, in show time (seconds): the expected
// values of the end-to-end tests, typed independently of the show's table.
#pragma once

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
