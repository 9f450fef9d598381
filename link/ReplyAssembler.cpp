#include "link/ReplyAssembler.h"

#include "link/CommandFrame.h"

#include <cstring>

namespace
{
bool LineBeginsWith(const uint8_t* line, size_t lineLength, const char* text, size_t textLength)
{
    return lineLength >= textLength && std::memcmp(line, text, textLength) == 0;
}
} // namespace

ReplyAssembler::ReplyAssembler(const char* prefix, size_t prefixLength, uint8_t* reply, size_t size)
    : Prefix(prefix), PrefixLength(prefixLength), Reply(reply), Size(size)
{
}

ReplyAssembler::ReadOutcome ReplyAssembler::Feed(const uint8_t* bytes, size_t count)
{
    ReadOutcome outcome;
    for (size_t i = 0; i < count && !Overflow; ++i)
    {
        const uint8_t byte = bytes[i];
        if (!Escaped && byte == Dle)
        {
            Escaped = true;
            continue;
        }
        const bool lineEnd = !Escaped && (byte == Cr || byte == Lf);
        Escaped = false;
        Reply[Length++] = byte;
        if (!lineEnd)
        {
            Overflow = Length == Size;
            continue;
        }
        ++outcome.LinesEnded;
        outcome.Result = LineEnded();
        if (outcome.Result != 0)
        {
            outcome.Consumed = i + 1;
            return outcome;
        }
    }
    outcome.Consumed = count;
    return outcome;
}

// Examines the line just ended (its terminator is the last byte held) and starts the next.
int ReplyAssembler::LineEnded()
{
    const size_t lineLength = Length;
    Length = 0;
    if (lineLength <= 1)
        return 0;
    if (LineBeginsWith(Reply, lineLength, Prefix, PrefixLength))
        return static_cast<int>(lineLength);

    const size_t textLength = lineLength - 1;
    if (LineBeginsWith(Reply, textLength, DeviceErrorPrefix, sizeof DeviceErrorPrefix - 1) ||
        LineBeginsWith(Reply, textLength, UnknownCommandPrefix, sizeof UnknownCommandPrefix - 1))
    {
        // The text stays in place of its terminator, NUL-ended.
        Reply[textLength] = 0;
        return -static_cast<int>(textLength);
    }
    return 0;
}
