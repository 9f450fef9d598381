#pragma once

#include "ReconnectBackoff.h"
#include "RecordClock.h"
#include "RecordWriter.h"

#include "database/IoDatabase.h"
#include "database/LinkReading.h"
#include "database/ReceivedTextDecoder.h"
#include "database/TableChanges.h"
#include "link/CConfigProtocol.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// The device as the command line names it.
struct DeviceAddress
{
    std::string Host;
    uint16_t Port = 0;

    std::string Text() const { return Host + ":" + std::to_string(Port); }
};

/// What the session asks of the program around it.
struct SessionHooks
{
    /// True once the recording is to end: no new connect attempt is started.
    std::function<bool()> Stopping = [] { return false; };
    /// The link's socket after a connect, -1 when the link is closed.
    std::function<void(long long)> LinkSocket = [](long long) {};
};

/// The monitor's poll cycle without a window, writing records instead of log lines: every
/// tick asks the link for news; an up edge reads the configuration and builds the table, a
/// down edge is recorded, received text is decoded into the table exactly as the monitor
/// decodes it, and every row and direction that changed becomes a change record. On the
/// wire it does what the monitor does: the configuration commands at every connect and the
/// link's own status request. Unlike the monitor it connects by itself, again after every
/// down edge or failed configuration read, with waits from a ReconnectBackoff.
class RecordSession
{
public:
    RecordSession(CConfigProtocol& link, const DeviceAddress& device, RecordWriter& writer, const RecordClock& clock,
                  ReconnectBackoff& backoff, bool raw, SessionHooks hooks = {});

    /// One tick: a connect attempt when one is due, then one poll step and what follows from
    /// its result, as the monitor's timer tick does.
    void Tick();

    /// Ends the recording: a line still held is decoded (the end of input ends it, as the
    /// down edge does) and the link is closed.
    void Finish();

    const IoDatabase& Table() const { return Database; }

private:
    enum class LinkPhase
    {
        Down,         ///< waiting for the next connect attempt
        AwaitingEdge, ///< connected; the next poll step reports the up edge
        Up,           ///< the up edge has been reported
    };

    void AttemptConnect(const RecordStamp& now);
    void RecordChanges(const TableChanges& changes, const RecordStamp& at);
    void OnConnected();
    void OnDisconnected(const RecordStamp& now);
    RecordEvent Event(RecordKind kind, const RecordStamp& at) const;

    CConfigProtocol& Link;
    DeviceAddress Device;
    RecordWriter& Writer;
    const RecordClock& Clock;
    ReconnectBackoff& Backoff;
    bool Raw;
    SessionHooks Hooks;

    DeviceConfig Config{};
    IoDatabase Database;
    std::vector<std::string> RowLabels; ///< the rows' labels, for the configuration record
    ReceivedTextDecoder Decoder;
    LinkReadingHooks Reading; ///< the poll cycle's reading of the link, with the recorder's clock and records

    LinkPhase Phase = LinkPhase::Down;
    std::chrono::steady_clock::time_point NextAttemptAt{};
    int AttemptsSinceUp = 0;
    bool WentDown = false; ///< the link has been up before; DownSince is when it went down
    std::chrono::steady_clock::time_point DownSince{};
};
