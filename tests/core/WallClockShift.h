#pragma once

#include <chrono>

/// Moves the wall clock this test program sees by `offset` (negative: back), as an operator
/// or a time service setting the system clock would; the steady clock is not touched. The
/// program's readings of the time of day (gettimeofday, time, clock_gettime of the real-time
/// clock) all go through it, the toolkit's included.
void ShiftWallClock(std::chrono::milliseconds offset);

/// Puts the wall clock right again.
void ResetWallClock();
