/*
 * Moves text from the link through the decoder into the table, reporting changes after each step,
 * and on a new connection drops the decoder's held text before the configuration is read.
 */
#include "database/LinkReading.h"

PollResult ReadLinkForTick(CConfigProtocol& link, ReceivedTextDecoder& decoder, IoDatabase& table,
                           const LinkReadingHooks& hooks, wxString& message)
{
    TableChanges changes;
    const auto report = [&](const ReadingTime& at)
    {
        if (!changes.Empty())
            hooks.Changed(changes, at);
        changes.Clear();
    };

    PollResult result = link.Poll(message);
    ReadingTime at = hooks.Now();
    const auto end = at.Steady + TickDataBudget;
    while (result == PollData)
    {
        hooks.Received(message, at);
        decoder.Receive(table, message, at.Steady, changes);
        report(at);
        message.clear();
        at = hooks.Now();
        // Once the budget is spent, the result becomes PollIdle without another poll, so no link
        // edge is taken and then lost; text still waiting is left for a later call.
        result = at.Steady < end ? link.Poll(message) : PollIdle;
    }

    if (result == PollDisconnected || decoder.HoldExpired(at.Steady))
    {
        decoder.Release(table, changes);
        report(at);
    }
    return result;
}

bool ReadConfigurationAndBuild(CConfigProtocol& link, ReceivedTextDecoder& decoder, DeviceConfig& config,
                               wxString& message, const std::function<void()>& build)
{
    decoder.Drop();
    if (!link.ReadConfig(config, message))
        return false;
    build();
    return true;
}
