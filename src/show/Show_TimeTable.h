// The picture show's time table: the window of soundtrack time, in seconds,
// in which each picture is drawn, in the order the show tests (and draws)
// them. The show and the default assets (the pictures' colours follow the
// show order, the soundtrack's bars start on the changes) take it from here.
#pragma once

#define SHOW_PICTURES 32
// One window per picture, and the logo's.
#define SHOW_WINDOWS (SHOW_PICTURES + 1)

// A bound of a time window, compared with the show time as a 32-bit float
// or as a 64-bit double.
struct SHOW_BOUND {
    char cKind;  // 0: no bound, 'f': float, 'd': double
    float fValue;
    double dValue;
};

struct SHOW_WINDOW {
    int nPicture;  // the picture's number; 0 is the logo
    SHOW_BOUND lower;
    SHOW_BOUND upper;
};

#define SHOW_NO_BOUND \
    { 0, 0.0f, 0.0 }
#define SHOW_F(value) \
    { 'f', value##f, value }
#define SHOW_D(value) \
    { 'd', value##f, value }

// The pictures on screen run 2 to 8, then 1, then 9 to 24, then 32, then
// 25 to 31, then the logo. Window 7 opens at 10.35, before window 6 closes.
inline constexpr SHOW_WINDOW g_aShowWindows[SHOW_WINDOWS] = {
    {2, SHOW_NO_BOUND, SHOW_D(1.775)},    {3, SHOW_F(1.775), SHOW_F(3.501)},    {4, SHOW_F(3.501), SHOW_F(5.21)},
    {5, SHOW_F(5.21), SHOW_D(6.914)},     {6, SHOW_F(6.914), SHOW_D(10.358)},   {7, SHOW_F(10.35), SHOW_D(13.778)},
    {8, SHOW_D(13.778), SHOW_D(15.501)},  {1, SHOW_D(15.501), SHOW_D(17.213)},  {9, SHOW_D(17.213), SHOW_D(18.927)},
    {10, SHOW_D(18.927), SHOW_D(20.641)}, {11, SHOW_D(20.641), SHOW_D(23.612)}, {12, SHOW_D(23.612), SHOW_D(25.907)},
    {13, SHOW_D(25.907), SHOW_D(28.297)}, {14, SHOW_D(28.297), SHOW_D(32.718)}, {15, SHOW_D(32.718), SHOW_F(36.219)},
    {16, SHOW_D(36.219), SHOW_F(39.761)}, {17, SHOW_D(39.761), SHOW_F(43.467)}, {18, SHOW_D(43.467), SHOW_F(46.811)},
    {19, SHOW_D(46.811), SHOW_F(53.33)},  {20, SHOW_D(53.33), SHOW_F(55.935)},  {21, SHOW_D(55.935), SHOW_F(58.53)},
    {22, SHOW_D(58.53), SHOW_F(61.049)},  {23, SHOW_D(61.049), SHOW_F(63.633)}, {24, SHOW_D(63.633), SHOW_F(66.282)},
    {32, SHOW_D(66.282), SHOW_F(68.816)}, {25, SHOW_D(68.816), SHOW_F(71.389)}, {26, SHOW_D(71.389), SHOW_F(73.979)},
    {27, SHOW_D(73.979), SHOW_F(76.61)},  {28, SHOW_D(76.61), SHOW_F(78.804)},  {29, SHOW_D(78.804), SHOW_F(81.104)},
    {30, SHOW_D(81.104), SHOW_F(86.758)}, {31, SHOW_D(86.758), SHOW_F(93.529)}, {0, SHOW_F(93.529), SHOW_NO_BOUND},
};

#undef SHOW_NO_BOUND
#undef SHOW_F
#undef SHOW_D
