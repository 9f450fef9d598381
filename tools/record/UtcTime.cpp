/*
 * Turns a wall-clock time into UTC text by integer arithmetic and finds when the next timed
 * rotation falls due. Both text functions go through Formatted, which has PartsOf split the time
 * into a day and a time of day, and DateOfDay turn that day into a date. Nothing is kept between
 * calls.
 */
#include "UtcTime.h"

#include <cstdio>

namespace
{
using Days = std::chrono::duration<long long, std::ratio<86400>>;

struct CivilDate
{
    long long Year;
    unsigned Month; ///< 1 to 12
    unsigned Day;   ///< 1 to 31
};

/// The proleptic Gregorian date of a count of days since 1970-01-01 (H. Hinnant's
/// days-to-civil algorithm), so that no time zone or C library call is involved.
CivilDate DateOfDay(long long days)
{
    // Day 0 becomes 1 March of year 0, which puts a leap day at the end of its counted year.
    days += 719468;
    // Division truncates towards zero, so negative days are shifted first: day -1 falls in era -1,
    // keeping dayOfEra from 0 to 146096.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0: dayOfYear 306 gives index 10, thus 1 January, and the year
    // returned is one higher.
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    return {static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

struct UtcParts
{
    CivilDate Date;
    long long Hour, Minute, Second, Millisecond;
};

UtcParts PartsOf(WallTime time)
{
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    long long days = sinceEpoch / 86400000;
    long long inDay = sinceEpoch % 86400000;
    // One millisecond before 1970 leaves day 0 and -1 ms; this makes it day -1, 23:59:59.999.
    if (inDay < 0)
    {
        inDay += 86400000;
        --days;
    }
    return {DateOfDay(days), inDay / 3600000, inDay / 60000 % 60, inDay / 1000 % 60, inDay % 1000};
}

// The format must take these seven arguments in this order and with these types.
std::string Formatted(WallTime time, const char* format)
{
    const UtcParts parts = PartsOf(time);
    char text[64];
    std::snprintf(text, sizeof text, format, parts.Date.Year, parts.Date.Month, parts.Date.Day, parts.Hour,
                  parts.Minute, parts.Second, parts.Millisecond);
    return text;
}
} // namespace

std::string IsoUtcText(WallTime time)
{
    return Formatted(time, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ");
}

std::string FileStampText(WallTime time)
{
    return Formatted(time, "%04lld%02u%02uT%02lld%02lld%02lld.%03lldZ");
}

// The result is later than the time given: exactly 10:00 UTC, hourly, gives 11:00. Without
// rotation it is the largest time.
WallTime NextRotationAfter(WallTime time, TimeRotation rotation)
{
    using std::chrono::floor;
    using std::chrono::hours;
    switch (rotation)
    {
    case TimeRotation::Hourly: return floor<hours>(time) + hours(1);
    case TimeRotation::Daily: return floor<Days>(time) + Days(1);
    case TimeRotation::None: break;
    }
    return WallTime::max();
}
