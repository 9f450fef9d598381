#include "OutputQueue.h"

#include <algorithm>

OutputQueue::OutputQueue(const WireShaping& shaping) : Shaping(shaping)
{
}

void OutputQueue::Add(const std::vector<OutgoingLine>& lines, bool areAnswers, SimClock::time_point now)
{
    const auto notBefore = areAnswers ? now + std::chrono::milliseconds(Shaping.ReplyDelayMs) : now;
    for (const OutgoingLine& line : lines)
    {
        // A replayed text keeps the time it was recorded at: no pause behind it or before it.
        const bool unterminated = line.Raw || line.Unterminated || (Shaping.Unterminated && line.IsDataMessage);
        const std::chrono::milliseconds firstPause =
            LastLineUnterminated && !line.Raw ? Shaping.SplitGap : std::chrono::milliseconds(0);
        const std::string end = Shaping.NulEnded && line.IsDataMessage ? std::string(1, '\0') : "\r\n";
        PushLine(unterminated ? line.Bytes : line.Bytes + end, notBefore, firstPause);
        LastLineUnterminated = unterminated && !line.Raw;
        if (Shaping.Garbage && line.IsDataMessage)
            Push(GarbageLine(), notBefore, std::chrono::milliseconds(0));
    }
}

void OutputQueue::PushLine(const std::string& bytes, SimClock::time_point notBefore,
                           std::chrono::milliseconds firstPause)
{
    // The first piece follows the line before it at once (unless that line was left
    // unterminated): the gap lies only within a line. An empty line queues nothing, and a
    // line of one byte, which has no halves, goes out whole.
    std::chrono::milliseconds pause = firstPause;
    size_t offset = 0;
    while (offset < bytes.size())
    {
        const size_t size = Shaping.SplitBytes > 0                             ? Shaping.SplitBytes
                            : Shaping.Split && offset == 0 && bytes.size() > 1 ? bytes.size() / 2
                                                                               : bytes.size() - offset;
        Push(bytes.substr(offset, size), notBefore, pause);
        offset += size;
        pause = Shaping.SplitGap;
    }
}

void OutputQueue::Push(std::string bytes, SimClock::time_point notBefore, std::chrono::milliseconds pause)
{
    Pending += bytes.size();
    Chunks.push_back({std::move(bytes), 0, notBefore, pause});
}

std::string OutputQueue::GarbageLine()
{
    // Random bytes that are neither CR, LF nor DLE (so the line stays one line whoever reads
    // it), with NUL bytes among them, then CR LF. It starts with a NUL so that it can never
    // read as a data message.
    const size_t length = 4 + GarbageRandom() % 20;
    std::string garbage(1, '\0');
    while (garbage.size() < length)
    {
        const auto byte = static_cast<char>(GarbageRandom() % 4 == 0 ? 0 : GarbageRandom() % 256);
        if (byte != '\r' && byte != '\n' && byte != '\x10')
            garbage.push_back(byte);
    }
    return garbage + "\r\n";
}

std::optional<SimClock::time_point> OutputQueue::ReadyAt() const
{
    if (Chunks.empty())
        return std::nullopt;
    const Chunk& head = Chunks.front();
    if (head.Offset > 0)
        return LastChunkDone; // the rest of a chunk already begun goes out at once
    return std::max(head.NotBefore, LastChunkDone + head.PauseAfterPrevious);
}

const uint8_t* OutputQueue::HeadData() const
{
    const Chunk& head = Chunks.front();
    return reinterpret_cast<const uint8_t*>(head.Bytes.data()) + head.Offset;
}

size_t OutputQueue::HeadSize() const
{
    return Chunks.front().Bytes.size() - Chunks.front().Offset;
}

void OutputQueue::Consume(size_t count, SimClock::time_point now)
{
    Chunk& head = Chunks.front();
    head.Offset += count;
    Pending -= count;
    if (head.Offset >= head.Bytes.size())
    {
        Chunks.pop_front();
        LastChunkDone = now;
    }
}

void OutputQueue::Clear()
{
    Chunks.clear();
    Pending = 0;
    LastLineUnterminated = false;
}
