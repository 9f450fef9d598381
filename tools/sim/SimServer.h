#pragma once

#include "DeviceSession.h"
#include "OutputQueue.h"
#include "ReplaySource.h"
#include "Scenario.h"
#include "SimOptions.h"
#include "WireLog.h"

#include "link/DeviceConfig.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>

/// The device's TCP side: listens, serves one monitor connection at a time on one thread,
/// and listens again when it ends. Pending connection attempts wait in the listen queue
/// meanwhile. Sockets, timers and stop signals are Asio's, so the same code runs on Linux
/// and on Windows.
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

    /// Serves until a stop signal arrives.
    void Run();

    /// Makes SIGINT and SIGTERM (on Windows also Ctrl-C and Ctrl-Break) end Run; call once
    /// before Run.
    bool InstallStopSignals(std::string& error);

private:
    void StartAccept();
    /// After every event: the close deadline, new data, the next read and write, and the
    /// time to look again.
    void Pump();
    void StartRead();
    /// Writes the next chunk; false when the socket is full (then waits until it is not)
    /// or the connection failed.
    bool WriteNow();
    void WaitUntilWritable();
    void ScheduleWake(SimClock::time_point now);
    /// True while the output queue has room for the next data: data ticks are skipped, not
    /// queued without bound, while a slow monitor leaves the output waiting.
    bool RoomForData() const;
    void ProduceData(SimClock::time_point now);
    void CloseConnection(const std::string& reason);

    const SimOptions& Options;
    const Scenario& Device;
    const DeviceConfig& Config;
    WireLog& Log;
    ReplaySource* Replay;

    asio::io_context Io;
    asio::ip::tcp::acceptor Acceptor{Io};
    asio::ip::tcp::socket Connection{Io};
    asio::signal_set StopSignals{Io};
    asio::steady_timer Wake{Io};
    bool Connected = false;
    bool Stopping = false; ///< a stop signal came: nothing new is started
    /// Counts connections, so that a handler of a closed one does nothing.
    unsigned Generation = 0;
    bool Reading = false;
    bool Writing = false; ///< waiting until the socket takes more
    std::array<uint8_t, 4096> ReadBuffer{};

    std::string PeerName;
    std::optional<SimClock::time_point> CloseDeadline;
    std::unique_ptr<DeviceSession> Session;
    OutputQueue Output;
};
