#pragma once

// How the simulator and the recorder read the values of their options, each rule written
// once: whole numbers, real numbers and words. Each program keeps the rules it always had:
// the simulator reads numbers as strtol and strtod do, the recorder whole numbers in digits
// alone.

#include "CommandLine.h"

#include <map>
#include <string>
#include <type_traits>

/// A whole number as strtoll reads it in base 10 (blanks and a sign before the digits
/// allowed, nothing after them), from `minimum` to `maximum`.
bool ParseWhole(const std::string& text, long long minimum, long long maximum, long long& value);

/// A whole number written in decimal digits alone, no blank, no sign (a leading zero is
/// still decimal), from `minimum` to `maximum`.
bool ParseDigits(const std::string& text, long long minimum, long long maximum, long long& value);

/// A finite number as strtod reads it, from `minimum` to `maximum`.
bool ParseReal(const std::string& text, double minimum, double maximum, double& value);

/// A number above zero as strtod reads it, but starting with a digit or the point (no
/// blank, no sign, no word such as "inf"), at most `maximum`.
bool ParsePositive(const std::string& text, double maximum, double& value);

/// The rule of ParseWhole; handed on in plain decimal.
ValueRule Whole(long long minimum, long long maximum);

/// The rule of ParseDigits; handed on in plain decimal.
ValueRule Digits(long long minimum, long long maximum);

/// The rule of ParseReal; handed on in a form that converts back to exactly the same double.
ValueRule Real(double minimum, double maximum);

/// The rule for any text but the empty one (a file or folder name).
bool NotEmpty(std::string& text);

/// The rule for a value that is one of a few words, each standing for an enumerator.
template <typename Enum> ValueRule OneOf(std::map<std::string, Enum> words)
{
    return [words = std::move(words)](std::string& text)
    {
        const auto word = words.find(text);
        if (word == words.end())
            return false;
        text = std::to_string(static_cast<std::underlying_type_t<Enum>>(word->second));
        return true;
    };
}
