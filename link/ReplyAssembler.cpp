#include "link/ReplyAssembler.h"

#include "link/CommandFrame.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr size_t NotWatching = static_cast<size_t>(-1);

/// True when `line` begins with `text`; with `whole` false also when all of `line` is the
/// beginning of `text`.
bool Begins(const uint8_t* line, size_t lineLength, const char* text, size_t textLength, bool whole)
{
    const size_t compared = std::min(lineLength, textLength);
    if (std::memcmp(line, text, compared) != 0)
        return false;
    return compared == textLength || !whole;
}
} // namespace

ReplyAssembler::ReplyAssembler(const char* prefix, size_t prefixLength, uint8_t* reply, size_t size)
    : Prefix(prefix), PrefixLength(prefixLength), Reply(reply), Size(size), ReadStart(NotWatching)
{
}

ReplyAssembler::ReadOutcome ReplyAssembler::Feed(const uint8_t* bytes, size_t count)
{
    ReadOutcome outcome;
    LineFromEarlierRead = LineOpen();
    // Bytes that began a possible reply start in the last read stay watched; otherwise this
    // read's bytes are, unless they carry on an escape that ended the last read.
    if (ReadStart == NotWatching && Length > 0 && !Unescaper.Escaped())
        ReadStart = Length;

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
        if (ReadStart != NotWatching)
            WatchForReplyStart();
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

// Called for each byte stored while this read's bytes may begin a reply: once they do, the
// open line before them is given up; once they cannot, they simply carry it on.
void ReplyAssembler::WatchForReplyStart()
{
    const uint8_t* start = Reply + ReadStart;
    const size_t count = Length - ReadStart;
    if (BeginsAReply(start, count, true))
    {
        std::memmove(Reply, start, count);
        Length = count;
        ReadStart = NotWatching;
        LineFromEarlierRead = false;
    }
    else if (!BeginsAReply(start, count, false))
        ReadStart = NotWatching;
}

bool ReplyAssembler::BeginsAReply(const uint8_t* bytes, size_t count, bool whole) const
{
    return Begins(bytes, count, Prefix, PrefixLength, whole) ||
           Begins(bytes, count, DeviceErrorPrefix, sizeof DeviceErrorPrefix - 1, whole) ||
           Begins(bytes, count, UnknownCommandPrefix, sizeof UnknownCommandPrefix - 1, whole);
}

// Examines the line just ended (its terminator is the last byte held) and starts the next.
ReplyAssembler::Verdict ReplyAssembler::LineEnded(size_t& lineLength)
{
    lineLength = Length;
    Length = 0;
    ReadStart = NotWatching;
    if (lineLength <= 1)
        return Verdict::Undecided;
    if (Begins(Reply, lineLength, Prefix, PrefixLength, true))
        return Verdict::Reply;

    const size_t textLength = lineLength - 1;
    if (Begins(Reply, textLength, DeviceErrorPrefix, sizeof DeviceErrorPrefix - 1, true) ||
        Begins(Reply, textLength, UnknownCommandPrefix, sizeof UnknownCommandPrefix - 1, true))
    {
        // The text stays in place of its terminator, NUL-ended.
        Reply[textLength] = 0;
        lineLength = textLength;
        return Verdict::Refusal;
    }
    return Verdict::Undecided;
}
