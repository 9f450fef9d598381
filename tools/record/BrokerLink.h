#pragma once

#include "BrokerOutbox.h"
#include "BrokerSettings.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

/// The recorder's link to an MQTT broker, on a thread of its own so that the device link and
/// the broker link never wait for each other. It connects, publishes "online" to the status
/// topic (with "offline" as its last will), then everything the outbox holds: every retained
/// value again at each new session, then the changes in order. When the broker cannot be
/// reached, refuses the client or goes away, it says why in one line and tries again after
/// 1 s, 2 s, 4 s ... up to 30 s; the outbox keeps what waits meanwhile.
class BrokerLink
{
public:
    /// Receives each line the link has to say (a failed connect, a lost session, dropped
    /// changes), without the program's name. Called on the link's thread.
    using Report = std::function<void(const std::string& line)>;

    BrokerLink(BrokerSettings settings, BrokerOutbox& outbox, Report report);
    /// Stops the link if it still runs (see Stop).
    ~BrokerLink();
    BrokerLink(const BrokerLink&) = delete;
    BrokerLink& operator=(const BrokerLink&) = delete;

    /// Starts the link's thread.
    void Start();
    /// Ends the link: while connected, publishes what waits for at most `drain`, then
    /// "offline" to the status topic, and disconnects cleanly. Returns once the thread ended.
    void Stop(std::chrono::milliseconds drain);

    /// True while a session with the broker is up (for tests and the run's summary).
    bool Connected() const { return SessionUp.load(); }

    class Session; ///< one connection's client, in BrokerLink.cpp

private:
    void Run();
    bool WaitBeforeAttempt(std::chrono::milliseconds wait);
    void ReportLine(const std::string& text);

    const BrokerSettings Settings;
    BrokerOutbox& Outbox;
    const Report Say;

    std::thread Thread;
    std::mutex StopLock;
    std::condition_variable StopSignal;
    bool Stopping = false;
    std::chrono::milliseconds Drain{0};
    std::atomic<bool> SessionUp{false};
};
