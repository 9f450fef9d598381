#include "link/ByteText.h"
#include "link/CConfigProtocol.h"
#include "link/LinkOperation.h"

namespace
{
/// The status request: "status" and CR, sent raw (no framing, no CRC, no LF).
constexpr uint8_t StatusRequest[] = {'s', 't', 'a', 't', 'u', 's', 0x0D};
/// A poll step reads at most this much: one received text is at most 1,023 characters.
constexpr size_t MaxPollRead = 1023;
} // namespace

PollResult CConfigProtocol::Poll(wxString& text)
{
    Operation operation(*this);
    if (!operation)
        return PollIdle;

    // Text that came in behind an exchange's reply was read before anything still waiting,
    // and before a down edge that followed it.
    if (LinkUp && !Unread.empty())
    {
        text = ReceivedText(Unread.data(), Unread.size());
        Unread.clear();
        return PollData;
    }

    if (!IsConnected())
    {
        if (!LinkUp)
            return PollIdle;
        text += "Disconnected";
        LinkUp = false;
        return PollDisconnected;
    }

    if (!LinkUp)
    {
        text += "Connected";
        LinkUp = true;
        NextStatusTime = StatusClockReading() + std::chrono::milliseconds(Timings.FirstStatusDelay);
        return PollConnected;
    }

    if (NextStatusTime && *NextStatusTime < StatusClockReading())
    {
        // The step is short and runs twenty times a second: should the request have to wait
        // for room to send, that wait does not dispatch window events, so a menu command
        // never lands inside a poll step and finds the link busy.
        SetFlags(wxSOCKET_BLOCK);
        Write(StatusRequest, sizeof StatusRequest);
        SetFlags(wxSOCKET_NONE);
        NextStatusTime = StatusClockReading() + std::chrono::milliseconds(Timings.StatusInterval);
    }

    // Take what is waiting without waiting for more. A wait here would hold the window at
    // every tick and costs the idle monitor more than the read itself; text that arrives
    // just after this step is read by the next one.
    uint8_t buffer[MaxPollRead];
    SetFlags(wxSOCKET_NOWAIT);
    Read(buffer, MaxPollRead);
    SetFlags(wxSOCKET_NONE);
    if (Error())
    {
        CloseIfReadFailedForGood();
        return PollIdle;
    }
    const size_t count = LastCount();
    if (count == 0)
        return PollIdle;
    text = ReceivedText(buffer, count);
    return PollData;
}

// A read that fails with an I/O error means the peer closed the connection or it broke:
// close it, so that the next step reports the down edge whether or not the event loop has
// noticed yet.
void CConfigProtocol::CloseIfReadFailedForGood()
{
    if (LastError() == wxSOCKET_IOERR || !IsConnected())
        Close();
}
