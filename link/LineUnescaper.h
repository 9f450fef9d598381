#pragma once

#include <cstdint>

/// Reads the link's escaping one byte at a time, in either direction: a DLE makes the next
/// byte literal (also when the DLE ends one read and its byte begins the next), and an
/// unescaped CR or LF ends a line. The DLE itself is no part of the line.
class LineUnescaper
{
public:
    /// What a byte is to the line being read.
    enum class Role
    {
        Escape,  ///< a DLE: nothing to keep, the next byte is literal
        Content, ///< a byte of the line, escaped or not
        LineEnd, ///< an unescaped CR or LF: the line has ended
    };

    Role Take(uint8_t byte);

    /// True when the last byte taken was a DLE, so the next one is literal.
    bool Escaped() const { return EscapePending; }

    /// Forgets a pending escape: the next byte starts afresh.
    void Reset() { EscapePending = false; }

private:
    bool EscapePending = false;
};
