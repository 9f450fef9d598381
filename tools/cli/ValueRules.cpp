/*
 * Checks the text of option values and turns it into numbers. The Parse functions test form and
 * range and write `value` only on success; Whole, Digits and Real capture a range and wrap one of
 * them as a rule that rewrites the text.
 */
#include "ValueRules.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

bool ParseWhole(const std::string& text, long long minimum, long long maximum, long long& value)
{
    char* end = nullptr;
    // strtoll leaves errno alone on success, so an old error must be cleared. On overflow it
    // returns the nearest limit, which could pass the range test, so errno has to be checked too.
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    // Empty text needs its own test: strtoll would give 0 with `end` already at the terminator.
    if (text.empty() || errno != 0 || *end != '\0' || parsed < minimum || parsed > maximum)
        return false;
    value = parsed;
    return true;
}

bool ParseDigits(const std::string& text, long long minimum, long long maximum, long long& value)
{
    // The digit test comes first because ParseWhole would accept " 7" or "+7"; "007" gives 7.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
           ParseWhole(text, minimum, maximum, value);
}

bool ParseReal(const std::string& text, double minimum, double maximum, double& value)
{
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    // NaN compares false with both bounds, so only isfinite keeps it out.
    if (text.empty() || errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed < minimum || parsed > maximum)
        return false;
    value = parsed;
    return true;
}

bool ParsePositive(const std::string& text, double maximum, double& value)
{
    double parsed = 0;
    // "0" gets through ParseReal and is refused by the last test, so the result goes to a local
    // first.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.') ||
        !ParseReal(text, 0, maximum, parsed) || parsed <= 0)
        return false;
    value = parsed;
    return true;
}

ValueRule Whole(long long minimum, long long maximum)
{
    return [=](std::string& text)
    {
        long long value = 0;
        if (!ParseWhole(text, minimum, maximum, value))
            return false;
        // " +7" is handed on as "7".
        text = std::to_string(value);
        return true;
    };
}

ValueRule Digits(long long minimum, long long maximum)
{
    return [=](std::string& text)
    {
        long long value = 0;
        if (!ParseDigits(text, minimum, maximum, value))
            return false;
        text = std::to_string(value);
        return true;
    };
}

ValueRule Real(double minimum, double maximum)
{
    return [=](std::string& text)
    {
        double value = 0;
        if (!ParseReal(text, minimum, maximum, value))
            return false;
        // Seventeen digits tell every double from its neighbours.
        char exact[64];
        // 0.1 goes out as "0.10000000000000001"; the longest such text has 24 characters.
        std::snprintf(exact, sizeof exact, "%.17g", value);
        text = exact;
        return true;
    };
}

bool NotEmpty(std::string& text)
{
    return !text.empty();
}
