#pragma once

#include "link/LineUnescaper.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// Cuts the monitor's byte stream into lines the way the device reads it: a DLE (0x10)
/// makes the next byte literal, an unescaped CR or LF ends a line, empty lines are skipped.
/// A line longer than MaxLength keeps only its first MaxLength bytes, so a monitor that
/// never ends its line cannot make the device grow without bound.
class LineAssembler
{
public:
    static constexpr size_t MaxLength = 512;

    /// Appends the lines completed by `bytes`, de-escaped and without their terminators.
    void Feed(const uint8_t* bytes, size_t count, std::vector<std::string>& lines);

    /// Bytes of the unfinished line held so far.
    size_t HeldLength() const { return Current.size(); }

private:
    std::string Current;
    LineUnescaper Unescaper;
};
