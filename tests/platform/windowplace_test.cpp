// window.ini: what is kept reads back, damaged values count as unknown, and a kept place is
// fitted to the desktop found at the next start.
#include "platform/windowplace.h"

#include <gtest/gtest.h>

using namespace ruko;

namespace {

TEST(WindowPlace, WhatIsWrittenReadsBackEqual)
{
    const TWindowPlace places[] = {
        {100, 80, 1280, 982, false},
        {-1200, 0, 640, 502, true},
        {std::nullopt, std::nullopt, 800, 600, false},
        {std::nullopt, std::nullopt, 0, 0, true},
    };
    for (const TWindowPlace& place : places)
        EXPECT_EQ(ParseWindowPlace(WindowPlaceText(place)), place) << WindowPlaceText(place);
}

TEST(WindowPlace, DamagedValuesAreUnknown)
{
    struct TCase
    {
        const char* Text;
        TWindowPlace Expected;
    };
    const TCase cases[] = {
        {"", {}},
        {"[Window]\nWidth=800\n", {}},                     // a size needs both
        {"[Window]\nWidth=800\nHeight=0\n", {}},           // not a size
        {"[Window]\nWidth=99999999999\nHeight=600\n", {}}, // beyond int
        {"[Window]\nWidth=70000\nHeight=600\n", {}},       // beyond any display
        {"[Window]\nWidth=8x0\nHeight=600\n", {}},         // not a number
        {"[Window]\nLeft=5\nWidth=800\nHeight=600\n", {std::nullopt, std::nullopt, 800, 600, false}},
        {"[Window]\nLeft=5000000\nTop=0\n", {}}, // too far away
        {"[window]\r\nleft=-20\r\ntop=$10\r\nfullscreen=1\r\n", {-20, 16, 0, 0, true}},
        {"[Other]\nWidth=800\nHeight=600\n", {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ParseWindowPlace(c.Text), c.Expected) << c.Text;
}

TEST(WindowPlace, AKeptPlaceIsFittedToTheDesktop)
{
    const TDesktopArea desktop{0, 0, 1280, 800};
    struct TCase
    {
        TWindowPlace Kept;
        TWindowPlace Expected;
    };
    const TCase cases[] = {
        // Inside: as kept.
        {{100, 50, 640, 502, false}, {100, 50, 640, 502, false}},
        // Off the right and bottom: moved back in.
        {{1000, 700, 640, 502, false}, {640, 298, 640, 502, false}},
        // Left of a desktop that has gone (a second monitor unplugged).
        {{-1500, -40, 640, 502, true}, {0, 0, 640, 502, true}},
        // Larger than the desktop: shrunk to it.
        {{0, 0, 2560, 1942, false}, {0, 0, 1280, 800, false}},
        // Smaller than the least size: grown.
        {{10, 10, 20, 20, false}, {10, 10, 320, 262, false}},
        // No place kept: the size alone is fitted.
        {{std::nullopt, std::nullopt, 5000, 600, false}, {std::nullopt, std::nullopt, 1280, 600, false}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ClampWindowPlace(c.Kept, desktop, 320, 262), c.Expected) << WindowPlaceText(c.Kept);
}

TEST(WindowPlace, TheFrameCountsWhenFitting)
{
    // A title bar of 30 and borders of 5: the client area at most 1270×765, its corner at least
    // (5, 30) from the area's.
    TWindowPlace fitted =
        ClampWindowPlace({0, 0, 2000, 2000, false}, {0, 0, 1280, 800}, 320, 240, 5, 30, 5, 5);
    EXPECT_EQ(fitted, (TWindowPlace{5, 30, 1270, 765, false}));
}

} // namespace
