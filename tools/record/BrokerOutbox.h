#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

/// What the recorder has for the broker, between the recorder's loop, which fills it, and
/// the broker link's thread, which empties it; neither ever waits for the other.
///
/// Retained topics hold a value each: only the newest is published, once per change, and
/// every one of them again when a new session with the broker begins (a broker restarted
/// without persistence has forgotten them). Changes are every change record, in order: they
/// wait while the broker is away, and those handed to the broker but not yet acknowledged
/// go out again, in front of the others, in the next session (a reader drops the duplicate
/// by its sequence number). Past the bound the oldest changes waiting are dropped and
/// counted.
///
/// At the start of a session the retained values go first, so that the broker's state is
/// right before a backlog of changes is worked off. After that the changes go first: a
/// burst's changes are not held up behind the rows' values, and a row that changes again
/// before its value went out is published once, with the newest. A retained value waits at
/// most RetainedPatience, so the rows stay current while changes never stop coming.
class BrokerOutbox
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds RetainedPatience{1000};

    explicit BrokerOutbox(size_t changeBound, std::function<Clock::time_point()> now = Clock::now);

    // --- The recorder's side ---

    /// The value of a retained topic, by its levels under the prefix ("link", "rows/3/in").
    /// An empty payload removes the broker's retained value.
    void Retain(const std::string& level, std::string payload);
    /// A change record, with its sequence number (counted from 1, increasing).
    void AddChange(long long seq, std::string payload);

    // --- The broker link's side ---

    struct Message
    {
        std::string Level; ///< for a change, empty: the changes topic
        std::string Payload;
        bool Retained = false;
        long long Seq = 0; ///< a change's sequence number
    };

    /// A new session: every retained value is to be published again, and the changes in
    /// flight go back in front of those waiting, in order.
    void Restart();
    /// The next message to publish, while fewer than `inFlightLimit` are unacknowledged: the
    /// oldest change waiting or a retained value that changed, in the order above. False
    /// when there is none.
    bool Next(Message& message, size_t inFlightLimit);
    /// The broker took a message that Next gave.
    void Acknowledged(const Message& message);

    /// Changes dropped since the last call.
    long long TakeDropped();
    /// Changes not yet acknowledged: waiting or in flight.
    size_t Changes() const;
    /// Messages handed out by Next and not yet acknowledged.
    size_t InFlight() const;

private:
    /// Whether a retained value goes out before the changes waiting.
    bool RetainedDue() const;

    mutable std::mutex Lock;
    const size_t Bound;
    const std::function<Clock::time_point()> Now;
    bool SessionStarting = false;           ///< the session's retained values are not all out yet
    Clock::time_point RetainedWaitingSince; ///< when the oldest retained value waiting was set
    std::map<std::string, std::string> RetainedValues;
    std::set<std::string> Changed; ///< retained topics to publish, in the order of their levels
    std::deque<std::pair<long long, std::string>> Waiting;
    std::map<long long, std::string> ChangesInFlight;
    size_t RetainedInFlight = 0;
    long long Dropped = 0;
};
