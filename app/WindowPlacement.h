#pragma once

/// A window's outer rectangle, or the work area of a display, in screen pixels.
struct ScreenRect
{
    long X = 0;
    long Y = 0;
    long Width = 0;
    long Height = 0;
};

/// Brings a stored window rectangle back onto the primary display's work area. A window
/// past the right or bottom is moved so that its edge lies at the work area's width or
/// height (the width and height, not the right and bottom edges); then a window left of or
/// above the work area is moved to its origin, so the origin wins for a window larger than
/// the area. The size is kept as stored.
ScreenRect PlaceOnWorkArea(ScreenRect window, const ScreenRect& workArea);
