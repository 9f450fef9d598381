#pragma once

#include <chrono>
#include <string>

using WallTime = std::chrono::system_clock::time_point;

/// A calendar time as recorded: UTC, ISO 8601 with milliseconds, "2026-12-16T09:18:15.123Z".
std::string IsoUtcText(WallTime time);

/// The calendar time of a text in exactly that form, the year from 1900 to 2200 (a clock
/// counting nanoseconds reaches no further). False for any other text or a date or time
/// that does not exist.
bool ParseIsoUtcText(const std::string& text, WallTime& time);

/// A calendar time as it appears in a file name: "20261216T091815.123Z" (no colons, which
/// some file systems refuse; names sort in time order).
std::string FileStampText(WallTime time);

/// How often a new file is started by the clock.
enum class TimeRotation
{
    None,
    Hourly, ///< at every full hour, UTC
    Daily,  ///< at midnight, UTC
};

/// The first rotation time after `time`: the next full hour or the next midnight, UTC.
WallTime NextRotationAfter(WallTime time, TimeRotation rotation);
