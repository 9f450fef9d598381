/*
 * Converts between system clock times and UTC text, and works out when the next file rotation is
 * due. Formatting splits a time into fields through PartsOf and DateOfDay; parsing checks the
 * fields first and then counts days with DayOfDate. The functions share no mutable state, so they
 * can be called in any order.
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
    // Counts from 0000-03-01 instead: with years starting in March the leap day comes last, and
    // the month lengths follow one formula. Day 0 becomes 719468, which gives era 4, day 135080 of
    // the era, year 369, day 306 of the year and month index 10, hence 1 January 1970.
    days += 719468;
    // Integer division rounds toward zero, so a negative count is lowered first to get the floor;
    // dayOfEra then stays within 0 to 146096.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    return {static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

/// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days-from-civil).
long long DayOfDate(long long year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

unsigned DaysInMonth(long long year, unsigned month)
{
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

/// The number of `count` digits at `at` in `text`; -1 when they are not all digits.
long long DigitsAt(const std::string& text, size_t at, size_t count)
{
    // The caller must have checked that the range lies within the text.
    long long value = 0;
    for (size_t i = at; i < at + count; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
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
    // One millisecond before 1970 divides into day 0 and remainder -1; the correction makes it day
    // -1 and 86399999, that is 23:59:59.999 on 31 December 1969.
    if (inDay < 0)
    {
        inDay += 86400000;
        --days;
    }
    return {DateOfDay(days), inDay / 3600000, inDay / 60000 % 60, inDay / 1000 % 60, inDay % 1000};
}

std::string Formatted(WallTime time, const char* format)
{
    const UtcParts parts = PartsOf(time);
    char text[64];
    // The format must take the year and the clock fields as %lld, and month and day as %u, in this
    // order.
    std::snprintf(text, sizeof text, format, parts.Date.Year, parts.Date.Month, parts.Date.Day, parts.Hour,
                  parts.Minute, parts.Second, parts.Millisecond);
    return text;
}
} // namespace

std::string IsoUtcText(WallTime time)
{
    const UtcParts parts = PartsOf(time);
    if (parts.Date.Year < 0 || parts.Date.Year > 9999)
        return Formatted(time, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ");
    // Digit by digit: every record carries one, and a conversion writes millions.
    char text[] = "0000-00-00T00:00:00.000Z";
    // Fills from the last digit backwards, so short values keep their leading zeros: 7 in three
    // digits gives 007. Higher digits are dropped, hence the year check above.
    auto put = [&text](size_t at, long long value, int digits)
    {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
    };
    put(0, parts.Date.Year, 4);
    put(5, parts.Date.Month, 2);
    put(8, parts.Date.Day, 2);
    put(11, parts.Hour, 2);
    put(14, parts.Minute, 2);
    put(17, parts.Second, 2);
    put(20, parts.Millisecond, 3);
    return std::string(text, sizeof text - 1);
}

bool ParseIsoUtcText(const std::string& text, WallTime& time)
{
    // 2026-12-16T09:18:15.123Z
    if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != '.' || text[23] != 'Z')
        return false;
    const long long year = DigitsAt(text, 0, 4), month = DigitsAt(text, 5, 2), day = DigitsAt(text, 8, 2);
    const long long hour = DigitsAt(text, 11, 2), minute = DigitsAt(text, 14, 2), second = DigitsAt(text, 17, 2);
    const long long millisecond = DigitsAt(text, 20, 3);
    // The -1 from DigitsAt fails the lower bounds here. The month is tested before DaysInMonth
    // uses it as an array index, and `time` stays untouched on failure.
    if (year < 1900 || year > 2200 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        day > DaysInMonth(year, static_cast<unsigned>(month)))
        return false;
    const long long days = DayOfDate(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    time = WallTime{} +
           std::chrono::milliseconds(((days * 24 + hour) * 60 + minute) * 60000 + second * 1000 + millisecond);
    return true;
}

std::string FileStampText(WallTime time)
{
    return Formatted(time, "%04lld%02u%02uT%02lld%02lld%02lld.%03lldZ");
}

WallTime NextRotationAfter(WallTime time, TimeRotation rotation)
{
    using std::chrono::floor;
    using std::chrono::hours;
    switch (rotation)
    {
    // Rounding down and then adding a period gives a time strictly later than the input: 10:00:00
    // exactly leads to 11:00:00.
    case TimeRotation::Hourly: return floor<hours>(time) + hours(1);
    case TimeRotation::Daily: return floor<Days>(time) + Days(1);
    case TimeRotation::None: break;
    }
    // Without rotation, the latest representable time stands for never.
    return WallTime::max();
}
