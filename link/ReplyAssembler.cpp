#include "link/ReplyAssembler.h"

#include "link/CommandFrame.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
bool Begins(const uint8_t* line, size_t lineLength, const char* text, size_t textLength)
{
    // Every line begins with an empty text; an empty line may have no bytes to point at.
    return textLength == 0 || (lineLength >= textLength && std::memcmp(line, text, textLength) == 0);
}
} // namespace

ReplyAssembler::ReplyAssembler(const char* prefix, size_t prefixLength, uint8_t* reply, size_t size)
    : Prefix(prefix), PrefixLength(prefixLength), Reply(reply), Size(size)
{
}

ReplyAssembler::ReadOutcome ReplyAssembler::Feed(const uint8_t* bytes, size_t count)
{
    ReadOutcome outcome;
    // The open line is a fragment of something else when this read begins a reply; a read
    // whose first byte is escaped by a DLE that ended the last one carries the line on.
    if (count > 0 && Length > 0 && !Unescaper.Escaped() && ReadBeginsAReply(bytes, count))
        Length = 0;
    LineFromEarlierRead = LineOpen();

    for (size_t i = 0; i < count; ++i)
    {
        const LineUnescaper::Role role = Unescaper.Take(bytes[i]);
        if (role == LineUnescaper::Role::Escape)
            continue;
        if (Length >= Size)
        {
            Overflow = true;
            break;
        }
        Reply[Length++] = bytes[i];
        if (role == LineUnescaper::Role::Content)
            continue;

        ++outcome.LinesEnded;
        const bool continued = LineFromEarlierRead;
        LineFromEarlierRead = false;
        outcome.Decision = LineEnded(outcome.LineLength);
        if (outcome.Decision != Verdict::Undecided)
        {
            outcome.Consumed = i + 1;
            outcome.LineContinued = continued;
            return outcome;
        }
    }
    // A line that fills the whole buffer can never be followed by its terminator.
    Overflow = Overflow || (Length == Size && Length > 0);
    outcome.Consumed = count;
    outcome.LineContinued = LineOpen() && LineFromEarlierRead;
    return outcome;
}

// True when the read's first line, de-escaped, begins with the expected prefix or a refusal.
bool ReplyAssembler::ReadBeginsAReply(const uint8_t* bytes, size_t count) const
{
    const size_t needed = std::max({PrefixLength, sizeof DeviceErrorPrefix - 1, sizeof UnknownCommandPrefix - 1});
    std::vector<uint8_t> start;
    LineUnescaper unescaper;
    for (size_t i = 0; i < count && start.size() < needed; ++i)
    {
        const LineUnescaper::Role role = unescaper.Take(bytes[i]);
        if (role != LineUnescaper::Role::Escape)
            start.push_back(bytes[i]);
        if (role == LineUnescaper::Role::LineEnd)
            break;
    }
    return Begins(start.data(), start.size(), Prefix, PrefixLength) ||
           Begins(start.data(), start.size(), DeviceErrorPrefix, sizeof DeviceErrorPrefix - 1) ||
           Begins(start.data(), start.size(), UnknownCommandPrefix, sizeof UnknownCommandPrefix - 1);
}

// Examines the line just ended (its terminator is the last byte held) and starts the next.
ReplyAssembler::Verdict ReplyAssembler::LineEnded(size_t& lineLength)
{
    lineLength = Length;
    Length = 0;
    if (lineLength <= 1)
        return Verdict::Undecided;
    if (Begins(Reply, lineLength, Prefix, PrefixLength))
        return Verdict::Reply;

    const size_t textLength = lineLength - 1;
    if (Begins(Reply, textLength, DeviceErrorPrefix, sizeof DeviceErrorPrefix - 1) ||
        Begins(Reply, textLength, UnknownCommandPrefix, sizeof UnknownCommandPrefix - 1))
    {
        // The text stays in place of its terminator, NUL-ended.
        Reply[textLength] = 0;
        lineLength = textLength;
        return Verdict::Refusal;
    }
    return Verdict::Undecided;
}
