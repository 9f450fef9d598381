#include "link/CConfigProtocol.h"
#include "link/CommandFrame.h"
#include "link/ConfigCommands.h"
#include "link/LinkOperation.h"
#include "link/ReplyAssembler.h"

#include <chrono>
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
    if (!IsConnected())
        return 0;

    // Whatever arrived before the command (status answers, data) is not its reply.
    Discard();
    AfterReply.clear();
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

        const int result = AwaitReply(prefix, prefixLength, reply, size);
        if (result != 0 || AbandonRequested || !IsConnected())
            return result != 0 ? static_cast<int16_t>(result) : NoReply();
    }
    return NoReply();
}

// One attempt's wait for the reply: reads are put together into lines, and every line is
// examined in order until one decides the exchange. The attempt is over when a read wait
// runs out, after MaxReadsPerAttempt counted reads, or when an unfinished line outgrows the
// reply buffer or the time it may take. Returns the exchange's result, or 0.
int CConfigProtocol::AwaitReply(const char* prefix, size_t prefixLength, uint8_t* reply, uint16_t size)
{
    using Clock = std::chrono::steady_clock;
    ReplyAssembler assembler(prefix, prefixLength, reply, size);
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

        const bool lineWasOpen = assembler.LineOpen();
        const ReplyAssembler::ReadOutcome outcome = assembler.Feed(received, LastCount());
        if (outcome.Result > 0)
        {
            // The device may go on talking right behind its reply, in the same read: after
            // the last step of a fetch that is the start of its data, which the poll cycle
            // must not lose.
            AfterReply.assign(received + outcome.Consumed, received + LastCount());
            return outcome.Result;
        }
        if (outcome.Result != 0)
            return outcome.Result;
        if (outcome.LinesEnded > 0 || LastCount() == 0)
            ++countedReads;
        if (assembler.Overflowed())
            return 0;
        if (!assembler.LineOpen())
            continue;
        const Clock::time_point now = Clock::now();
        if (!lineWasOpen || outcome.LinesEnded > 0)
            lineStart = now;
        else if (now - lineStart > std::chrono::milliseconds(Timings.LineCompletion))
            return 0;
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
