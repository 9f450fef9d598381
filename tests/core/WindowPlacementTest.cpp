/*
 * Runs PlaceOnWorkArea over a table of stored window rectangles and work areas, and compares
 * position and size with the rectangle expected for each.
 */
#include "app/WindowPlacement.h"

#include <gtest/gtest.h>

TEST(WindowPlacement, BringsTheStoredWindowOntoThePrimaryWorkArea)
{
    struct Case
    {
        const char* Name;
        ScreenRect Stored;
        ScreenRect Area;
        ScreenRect Placed;
    };
    // A window that reaches too far is moved back by its own size: 1000 + 500 is past 1280, so X
    // becomes 1280 - 500 = 780. The area's origin is the lower limit and wins: for the oversized
    // window 1280 - 2000 is negative, so X is 0. The expected size equals the stored one in each
    // case.
    const Case cases[] = {
        {"defaults fit", {10, 10, 500, 300}, {0, 0, 1280, 1024}, {10, 10, 500, 300}},
        {"past the right edge", {1000, 10, 500, 300}, {0, 0, 1280, 1024}, {780, 10, 500, 300}},
        {"past the bottom edge", {10, 900, 500, 300}, {0, 0, 1280, 1024}, {10, 724, 500, 300}},
        {"larger than the area keeps its size at the origin",
         {50, 50, 2000, 1500},
         {0, 0, 1280, 1024},
         {0, 0, 2000, 1500}},
        {"on a monitor to the left", {-1500, 100, 500, 300}, {0, 0, 1280, 1024}, {0, 100, 500, 300}},
        {"on a monitor to the right", {1400, 100, 500, 300}, {0, 0, 1280, 1024}, {780, 100, 500, 300}},
        // The comparisons use the area's width and height, not its right and bottom edges.
        {"area with a panel on the left", {900, 10, 500, 300}, {100, 30, 1180, 994}, {680, 30, 500, 300}},
        {"inside an offset area but past its width", {800, 40, 400, 300}, {100, 30, 1180, 994}, {780, 40, 400, 300}},
        {"above an offset area", {200, 0, 500, 300}, {100, 30, 1180, 994}, {200, 30, 500, 300}},
    };
    for (const Case& c : cases)
    {
        const ScreenRect placed = PlaceOnWorkArea(c.Stored, c.Area);
        EXPECT_EQ(c.Placed.X, placed.X) << c.Name;
        EXPECT_EQ(c.Placed.Y, placed.Y) << c.Name;
        EXPECT_EQ(c.Placed.Width, placed.Width) << c.Name;
        EXPECT_EQ(c.Placed.Height, placed.Height) << c.Name;
    }
}
