#pragma once

#include "DeviceSession.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <vector>

/// How lines are put on the wire: the fault modes that change when and in what pieces the
/// device's bytes go out, not what they say.
struct WireShaping
{
    int ReplyDelayMs = 0;                  ///< answers wait this long before they go out
    bool Split = false;                    ///< each line goes out in two writes
    size_t SplitBytes = 0;                 ///< each line goes out in writes of this many bytes; 0: not so
    std::chrono::milliseconds SplitGap{0}; ///< pause between the writes of one cut line
    bool Garbage = false;                  ///< a line of garbage and NUL bytes follows every data message
    bool Unterminated = false;             ///< data messages go out without their CR LF
    bool NulEnded = false;                 ///< data messages end with a NUL instead of CR LF
};

/// The bytes waiting to go to the monitor, in order. Each chunk is one write and has the
/// earliest time it may go out; a chunk never overtakes the one before it, so the pieces of
/// one line go out in order and never mix with those of another line.
class OutputQueue
{
public:
    explicit OutputQueue(const WireShaping& shaping);

    /// Queues lines, each ended by CR LF (a data message by a NUL, if so shaped) unless it
    /// goes out unterminated (a replayed text goes out as it is). Answers to requests
    /// are delayed by the reply delay; data messages are not. A line behind an unterminated
    /// one goes out SplitGap after it, so that each leaves as a segment of its own.
    void Add(const std::vector<OutgoingLine>& lines, bool areAnswers, SimClock::time_point now);

    bool Empty() const { return Chunks.empty(); }
    size_t PendingBytes() const { return Pending; }
    /// When the next chunk may be written; empty when nothing waits.
    std::optional<SimClock::time_point> ReadyAt() const;

    /// The unwritten bytes of the next chunk.
    const uint8_t* HeadData() const;
    size_t HeadSize() const;
    /// Records that `count` bytes of the next chunk went out at `now`.
    void Consume(size_t count, SimClock::time_point now);

    void Clear();

private:
    struct Chunk
    {
        std::string Bytes;
        size_t Offset = 0;
        SimClock::time_point NotBefore;
        std::chrono::milliseconds PauseAfterPrevious{0};
    };

    /// Queues one line as the shaping cuts it: whole, in two halves, or in pieces of
    /// SplitBytes, each piece after the first SplitGap after the one before it.
    void PushLine(const std::string& bytes, SimClock::time_point notBefore, std::chrono::milliseconds firstPause);
    void Push(std::string bytes, SimClock::time_point notBefore, std::chrono::milliseconds pause);
    std::string GarbageLine();

    WireShaping Shaping;
    std::deque<Chunk> Chunks;
    size_t Pending = 0;
    SimClock::time_point LastChunkDone;
    bool LastLineUnterminated = false;
    std::mt19937 GarbageRandom{12345};
};
