/*
 * Tracks each message's progress under one mutex: Next takes it from Changed or Waiting and counts
 * it as in flight, Acknowledged ends that, and Restart makes what was unacknowledged due again.
 * The public methods take Lock themselves; RetainedDue relies on its caller holding it.
 */
#include "BrokerOutbox.h"

BrokerOutbox::BrokerOutbox(size_t changeBound, std::function<Clock::time_point()> now)
    : Bound(changeBound > 0 ? changeBound : 1), Now(std::move(now))
{
}

void BrokerOutbox::Retain(const std::string& level, std::string payload)
{
    const std::lock_guard<std::mutex> held(Lock);
    RetainedValues[level] = std::move(payload);
    // The wait is timed from when the set stops being empty and is not restarted while anything
    // remains, so once the patience has run out the whole set goes before the changes.
    if (Changed.empty())
        RetainedWaitingSince = Now();
    Changed.insert(level);
}

void BrokerOutbox::AddChange(long long seq, std::string payload)
{
    const std::lock_guard<std::mutex> held(Lock);
    // With a bound of 3, one change waiting and two in flight, the waiting one is replaced; with
    // three in flight, the new one is lost.
    if (Waiting.size() + ChangesInFlight.size() >= Bound)
    {
        ++Dropped;
        // The oldest waiting goes; with none waiting, everything older is already with the
        // broker and this change is the one that does not fit.
        if (Waiting.empty())
            return;
        Waiting.pop_front();
    }
    Waiting.emplace_back(seq, std::move(payload));
}

void BrokerOutbox::Restart()
{
    const std::lock_guard<std::mutex> held(Lock);
    // Walking backwards keeps the order when pushing to the front: 4 and 5 in flight before a
    // waiting 6 give 4, 5, 6.
    for (auto change = ChangesInFlight.rbegin(); change != ChangesInFlight.rend(); ++change)
        Waiting.emplace_front(change->first, std::move(change->second));
    ChangesInFlight.clear();
    RetainedInFlight = 0;
    for (const auto& [level, payload] : RetainedValues)
        Changed.insert(level);
    SessionStarting = !Changed.empty();
}

bool BrokerOutbox::RetainedDue() const
{
    return !Changed.empty() && (SessionStarting || Waiting.empty() || Now() - RetainedWaitingSince >= RetainedPatience);
}

bool BrokerOutbox::Next(Message& message, size_t inFlightLimit)
{
    const std::lock_guard<std::mutex> held(Lock);
    if (RetainedInFlight + ChangesInFlight.size() >= inFlightLimit)
        return false;
    if (RetainedDue())
    {
        const auto level = Changed.begin();
        message = Message{*level, RetainedValues[*level], true, 0};
        Changed.erase(level);
        SessionStarting = SessionStarting && !Changed.empty();
        ++RetainedInFlight;
        return true;
    }
    if (Waiting.empty())
        return false;
    auto& [seq, payload] = Waiting.front();
    // Copied for the caller before the next line moves the payload away; `seq` and `payload` refer
    // into the front element, so it is popped last.
    message = Message{std::string(), payload, false, seq};
    ChangesInFlight.emplace(seq, std::move(payload));
    Waiting.pop_front();
    return true;
}

void BrokerOutbox::Acknowledged(const Message& message)
{
    const std::lock_guard<std::mutex> held(Lock);
    if (!message.Retained)
        ChangesInFlight.erase(message.Seq);
    else if (RetainedInFlight > 0)
        --RetainedInFlight;
}

long long BrokerOutbox::TakeDropped()
{
    const std::lock_guard<std::mutex> held(Lock);
    const long long dropped = Dropped;
    Dropped = 0;
    return dropped;
}

size_t BrokerOutbox::Changes() const
{
    const std::lock_guard<std::mutex> held(Lock);
    return Waiting.size() + ChangesInFlight.size();
}

size_t BrokerOutbox::InFlight() const
{
    const std::lock_guard<std::mutex> held(Lock);
    return RetainedInFlight + ChangesInFlight.size();
}
