#pragma once

#include <cstddef>
#include <cstdint>

/// Puts the device's reply lines together from the reads of one attempt of a command
/// exchange, however TCP cut them, and examines every complete line in order.
///
/// Bytes are de-escaped into the caller's reply buffer: a DLE makes the next byte literal
/// (also when the DLE ends one read and its byte begins the next), and an unescaped CR or LF
/// ends the line. A complete line that begins with the expected prefix is the reply; one
/// that begins "Error: " or "Unknown command" is the device's refusal; any other line (an
/// empty one, a data or status line that arrived first) is passed over.
class ReplyAssembler
{
public:
    /// `reply` (`size` bytes, at least one) receives the line being put together.
    ReplyAssembler(const char* prefix, size_t prefixLength, uint8_t* reply, size_t size);

    /// What one read did.
    struct ReadOutcome
    {
        /// Positive: the reply line's length with its terminator, the line at the start of
        /// reply. Negative: a refusal line, its text NUL-ended in reply, minus its length.
        /// Zero: nothing decided yet.
        int Result = 0;
        /// Lines this read completed (the deciding one included).
        int LinesEnded = 0;
        /// Bytes of this read taken up to the deciding line's terminator (all of them when
        /// no line decided); the rest is not part of the exchange.
        size_t Consumed = 0;
    };

    /// Takes the next bytes read from the device. Bytes after a deciding line are left alone.
    ReadOutcome Feed(const uint8_t* bytes, size_t count);

    /// True while a line has begun and not yet ended.
    bool LineOpen() const { return Length > 0 || Escaped; }

    /// True once a line has filled the reply buffer without ending: the bytes that follow
    /// cannot be put together into a reply, so the attempt is over.
    bool Overflowed() const { return Overflow; }

private:
    int LineEnded();

    const char* Prefix;
    size_t PrefixLength;
    uint8_t* Reply;
    size_t Size;

    size_t Length = 0;
    bool Escaped = false;
    bool Overflow = false;
};
