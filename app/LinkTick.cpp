/*
 * Polls the link for one tick and decodes what it yields; the first poll is made whatever the
 * clock says, and later ones depend on the time left.
 */
#include "app/LinkTick.h"

TickReading ReadLinkForTick(CConfigProtocol& link, ReceivedTextDecoder& decoder, IoDatabase& table, bool lsbOnLeft,
                            const TickClock& clock)
{
    TickReading reading;
    wxString message;
    PollResult result = link.Poll(message);
    auto receivedAt = clock.SteadyNow();
    const auto end = receivedAt + TickDataBudget;
    while (result == PollData)
    {
        reading.ChangeLines += decoder.Receive(table, message, lsbOnLeft, clock.WallNow(), receivedAt);
        message.clear();
        receivedAt = clock.SteadyNow();
        // Running out of time counts as PollIdle, so PollData never leaves the loop.
        result = receivedAt < end ? link.Poll(message) : PollIdle;
    }

    if (result == PollDisconnected || decoder.HoldExpired(clock.SteadyNow()))
        reading.ChangeLines += decoder.Release(table, lsbOnLeft, clock.WallNow());
    reading.Result = result;
    reading.Message = message;
    return reading;
}
