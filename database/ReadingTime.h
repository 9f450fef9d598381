#pragma once

#include <chrono>

/// One reading of the clocks: the calendar time that changes and records are stamped with,
/// and the steady time that waits, the data budget and the hold time of an unterminated line
/// run on (it never jumps when the system's clock is set).
struct ReadingTime
{
    std::chrono::system_clock::time_point Wall;
    std::chrono::steady_clock::time_point Steady;
};
