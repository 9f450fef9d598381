#include "link/CConfigProtocol.h"
#include "link/CommandFrame.h"
#include "link/ConfigCommands.h"
#include "link/LinkOperation.h"
#include "link/ReplyAssembler.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>

namespace
{
/// Reads that end a line, or fail, one attempt may take before the command is sent again
/// (a device that keeps talking). Reads that only carry on an unfinished line do not count:
/// the line's own time and size bounds hold them instead.
constexpr int MaxReadsPerAttempt = 50;
} // namespace

int16_t CConfigProtocol::Transact(const uint8_t* command, uint16_t length, const char* prefix, uint8_t* reply,
                                  uint16_t size, uint8_t attempts)
{
    Operation operation(*this);
    if (!operation)
        return 0;
    return Exchange(command, length, prefix, reply, size, attempts);
}

int16_t CConfigProtocol::Exchange(const uint8_t* command, uint16_t length, const char* prefix, uint8_t* reply,
                                  uint16_t size, uint8_t attempts)
{
    const size_t prefixLength = std::strlen(prefix);
    // Bytes behind an earlier exchange's reply that no poll step took are as stale as any
    // other input from before this command, also when the link has gone down since.
    Unread.clear();
    if (!IsConnected())
        return 0;

    // Whatever arrived before the command (status answers, data) is not its reply.
    Discard();
    if (!PauseKeepingWindowAlive(Timings.PauseBeforeSend))
        return NoReply();

    const std::unique_ptr<uint8_t[]> frame(new uint8_t[FrameCapacity(length)]);
    const size_t frameLength = BuildFrame(command, length, frame.get());

    for (unsigned attempt = 0; attempt < attempts; ++attempt)
    {
        if (!WriteAll(frame.get(), frameLength))
            return NoReply();
        if (!PauseKeepingWindowAlive(Timings.PauseAfterSend))
            return NoReply();

        const int16_t result = AwaitReply(prefix, prefixLength, reply, size);
        if (result != 0 || AbandonRequested || !IsConnected())
            return result != 0 ? result : NoReply();
    }
    return NoReply();
}

// One attempt's wait for the reply: reads are put together into lines, and every line is
// examined in order until one decides the exchange. The attempt is over when a read wait
// runs out, after MaxReadsPerAttempt counted reads, or when an unfinished line outgrows the
// reply buffer or the time it may take, also in the read that ends it. Returns the
// exchange's result, or 0.
int16_t CConfigProtocol::AwaitReply(const char* prefix, size_t prefixLength, uint8_t* reply, uint16_t size)
{
    using Clock = std::chrono::steady_clock;
    // The result is a signed 16-bit length: a longer line could not be told from a refusal.
    ReplyAssembler assembler(prefix, prefixLength, reply, std::min<size_t>(size, INT16_MAX));
    Clock::time_point lineStart;
    int countedReads = 0;
    while (countedReads < MaxReadsPerAttempt)
    {
        const bool ready = WaitForRead(Timings.ReplyWait / 1000, Timings.ReplyWait % 1000);
        if (AbandonRequested || !ready)
            return 0;

        uint8_t received[ReplyBufferSize];
        Read(received, sizeof received);
        if (Error())
        {
            ++countedReads;
            CloseIfReadFailedForGood();
            if (!IsConnected())
                return 0;
            continue;
        }

        const size_t count = LastCount();
        const Clock::time_point now = Clock::now();
        const bool lineOverdue =
            assembler.LineOpen() && now - lineStart > std::chrono::milliseconds(Timings.LineCompletion);
        const ReplyAssembler::ReadOutcome outcome = assembler.Feed(received, count);
        if (outcome.LineContinued && lineOverdue)
            return 0;
        switch (outcome.Decision)
        {
        case ReplyAssembler::Verdict::Reply:
            // The device may go on talking right behind its reply, in the same read: after
            // the last step of a fetch that is the start of its data, which the poll cycle
            // must not lose.
            Unread.assign(received + outcome.Consumed, received + count);
            return static_cast<int16_t>(outcome.LineLength);
        case ReplyAssembler::Verdict::Refusal: return static_cast<int16_t>(-static_cast<int>(outcome.LineLength));
        case ReplyAssembler::Verdict::Undecided: break;
        }
        if (outcome.LinesEnded > 0 || count == 0)
            ++countedReads;
        if (assembler.Overflowed())
            return 0;
        if (assembler.LineOpen() && !outcome.LineContinued)
            lineStart = now;
    }
    return 0;
}

bool CConfigProtocol::WriteAll(const uint8_t* bytes, size_t count)
{
    while (count > 0)
    {
        Write(bytes, static_cast<wxUint32>(count));
        if (Error() || AbandonRequested)
            return false;
        bytes += LastCount();
        count -= LastCount();
    }
    return true;
}

// The result of an exchange that got no usable reply. An abandoned exchange leaves the
// link closed, as the Disconnect that abandoned it asked.
int16_t CConfigProtocol::NoReply()
{
    if (AbandonRequested)
        Close();
    return 0;
}
