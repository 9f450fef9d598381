#pragma once

#include "link/LineUnescaper.h"

#include <cstddef>
#include <cstdint>

/// Puts the device's reply lines together from the reads of one attempt of a command
/// exchange, however TCP cut them, and examines every complete line in order.
///
/// Bytes are de-escaped into the caller's reply buffer, never beyond its size. A complete
/// line that begins with the expected prefix is the reply; one that begins "Error: " or
/// "Unknown command" is the device's refusal; any other line (an empty one, a data or status
/// line that arrived first) is passed over.
///
/// A line left open by an earlier read is given up when the next read begins with one of
/// those starts: what was open is a fragment of something else (a data message the device
/// never ended), and the reply must not be glued to it. A read that begins with anything
/// else carries the open line on, so a reply cut inside its own prefix is still put together.
class ReplyAssembler
{
public:
    /// `reply` (`size` bytes) receives the line being put together.
    ReplyAssembler(const char* prefix, size_t prefixLength, uint8_t* reply, size_t size);

    /// What the lines examined so far decided.
    enum class Verdict
    {
        Undecided, ///< no line has decided the exchange yet
        Reply,     ///< the reply line is at the start of reply, its terminator included
        Refusal,   ///< the refusal's text is at the start of reply, NUL-ended
    };

    /// What one read did.
    struct ReadOutcome
    {
        Verdict Decision = Verdict::Undecided;
        /// The deciding line's length: with its terminator for a reply, its text for a refusal.
        size_t LineLength = 0;
        /// Lines this read completed (the deciding one included).
        int LinesEnded = 0;
        /// Bytes of this read taken up to the deciding line's terminator (all of them when
        /// no line decided); the rest is not part of the exchange.
        size_t Consumed = 0;
        /// The deciding line, or else the line still open after this read, began in an
        /// earlier read.
        bool LineContinued = false;
    };

    /// Takes the next bytes read from the device. Bytes after a deciding line are left alone.
    ReadOutcome Feed(const uint8_t* bytes, size_t count);

    /// True while a line has begun and not yet ended.
    bool LineOpen() const { return Length > 0 || Unescaper.Escaped(); }

    /// True once a line has filled the reply buffer without ending: the bytes that follow
    /// cannot be put together into a reply, so the attempt is over.
    bool Overflowed() const { return Overflow; }

private:
    bool ReadBeginsAReply(const uint8_t* bytes, size_t count) const;
    Verdict LineEnded(size_t& lineLength);

    const char* Prefix;
    size_t PrefixLength;
    uint8_t* Reply;
    size_t Size;

    LineUnescaper Unescaper;
    size_t Length = 0;
    bool Overflow = false;
    /// The open line began in an earlier read.
    bool LineFromEarlierRead = false;
};
