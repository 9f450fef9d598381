#pragma once

#include "DeviceSession.h"
#include "OutputQueue.h"
#include "ReplaySource.h"
#include "Scenario.h"
#include "SimOptions.h"
#include "WireLog.h"

#include "link/DeviceConfig.h"

#include <memory>
#include <optional>
#include <string>

/// The device's TCP side: listens, serves one monitor connection at a time on one thread
/// with poll(), and listens again when it ends. Pending connection attempts wait in the
/// listen queue meanwhile.
class SimServer
{
public:
    /// With a replay, every connection is served from the recording instead of the scenario.
    SimServer(const SimOptions& options, const Scenario& scenario, const DeviceConfig& config, WireLog& log,
              ReplaySource* replay = nullptr);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    /// Binds and listens. On failure returns false with a one-line reason.
    bool Listen(std::string& error);
    /// The address actually bound, as ADDR:PORT.
    std::string ListeningAddress() const;

    /// Serves until SIGINT or SIGTERM arrives.
    void Run();

    /// Makes SIGINT and SIGTERM end Run; call once before Run.
    static bool InstallStopSignals(std::string& error);

private:
    void Accept();
    void ReadFromMonitor();
    void WriteToMonitor();
    void ProduceData(SimClock::time_point now);
    void CloseConnection(const std::string& reason);
    int PollTimeoutMs(SimClock::time_point now) const;

    const SimOptions& Options;
    const Scenario& Device;
    const DeviceConfig& Config;
    WireLog& Log;
    ReplaySource* Replay;

    int ListenSocket = -1;
    int Connection = -1;
    std::string PeerName;
    std::optional<SimClock::time_point> CloseDeadline;
    std::unique_ptr<DeviceSession> Session;
    OutputQueue Output;
};
