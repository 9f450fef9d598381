#include "link/CConfigProtocol.h"
#include "link/CommandFrame.h"
#include "link/ConfigCommands.h"
#include "link/LinkOperation.h"

#include <cstring>
#include <memory>

namespace
{
/// Reads one attempt may take before the command is sent again (a device that keeps talking).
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

        for (int step = 0; step < MaxReadsPerAttempt; ++step)
        {
            const bool ready = WaitForRead(Timings.ReplyWait / 1000, Timings.ReplyWait % 1000);
            if (AbandonRequested)
                return NoReply();
            if (!ready)
                break;

            uint8_t received[ReplyBufferSize];
            Read(received, sizeof received);
            if (Error())
            {
                CloseIfReadFailedForGood();
                if (!IsConnected())
                    return NoReply();
                continue;
            }
            const int result = ScanReplyRead(received, LastCount(), prefix, prefixLength, reply, size);
            if (result != 0)
                return static_cast<int16_t>(result);
        }
    }
    return NoReply();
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
