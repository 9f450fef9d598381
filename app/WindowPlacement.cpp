/*
 * Clamps the far edges first and the origin last; with a work area from 0 to 1920, X 1800 and
 * Width 500 give 1420.
 */
#include "app/WindowPlacement.h"

ScreenRect PlaceOnWorkArea(ScreenRect window, const ScreenRect& workArea)
{
    if (window.X + window.Width > workArea.Width)
        window.X = workArea.Width - window.Width;
    if (window.Y + window.Height > workArea.Height)
        window.Y = workArea.Height - window.Height;
    if (window.X < workArea.X)
        window.X = workArea.X;
    if (window.Y < workArea.Y)
        window.Y = workArea.Y;
    return window;
}
