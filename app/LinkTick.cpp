#include "app/LinkTick.h"

TickReading ReadLinkForTick(CConfigProtocol& link, ReceivedTextDecoder& decoder, IoDatabase& table, bool lsbOnLeft)
{
    using Clock = std::chrono::steady_clock;
    TickReading reading;
    wxString message;
    PollResult result = link.Poll(message);
    const Clock::time_point end = Clock::now() + TickDataBudget;
    while (result == PollData)
    {
        reading.ChangeLines += decoder.Receive(table, message, lsbOnLeft, wxDateTime::Now(), Clock::now());
        message.clear();
        result = Clock::now() < end ? link.Poll(message) : PollIdle;
    }

    if (result == PollDisconnected || decoder.HoldExpired(Clock::now()))
        reading.ChangeLines += decoder.Release(table, lsbOnLeft, wxDateTime::Now());
    reading.Result = result;
    reading.Message = message;
    return reading;
}
