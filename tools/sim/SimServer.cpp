#include "SimServer.h"

#include <asio/buffer.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/socket_base.hpp>

#include <csignal>
#include <cstdio>

namespace
{
/// Input is not read while this much output waits: a monitor that sends but never reads
/// cannot make the device queue answers without bound.
constexpr size_t InputPauseBytes = 256 * 1024;
/// Data ticks are skipped while this much output waits.
constexpr size_t DataPauseBytes = 64 * 1024;
/// Longest sleep of the loop; bounds how late any timer can be noticed.
constexpr auto MaxWait = std::chrono::seconds(1);

std::string AddressText(const asio::ip::tcp::endpoint& endpoint)
{
    return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

void Report(const std::string& text)
{
    std::fprintf(stderr, "quorvane-sim: %s\n", text.c_str());
}
} // namespace

SimServer::SimServer(const SimOptions& options, const Scenario& scenario, const DeviceConfig& config, WireLog& log,
                     ReplaySource* replay)
    : Options(options), Device(scenario), Config(config), Log(log), Replay(replay), Output(ShapingFrom(options))
{
}

SimServer::~SimServer() = default;

bool SimServer::InstallStopSignals(std::string& error)
{
    asio::error_code failed;
    StopSignals.add(SIGINT, failed);
    if (!failed)
        StopSignals.add(SIGTERM, failed);
#if defined(SIGBREAK)
    // Windows reports Ctrl-Break as a signal of its own; Ctrl-C arrives as SIGINT.
    if (!failed)
        StopSignals.add(SIGBREAK, failed);
#endif
    if (failed)
    {
        error = "cannot catch the stop signals: " + failed.message();
        return false;
    }
    StopSignals.async_wait(
        [this](const asio::error_code& waitError, int)
        {
            if (waitError)
                return;
            // Stop by cancelling what waits, so that the handler of a write that has already
            // gone out still runs and logs it; Run returns once nothing is left.
            Stopping = true;
            asio::error_code ignored;
            Acceptor.close(ignored);
            Wake.cancel();
            Connection.cancel(ignored);
        });
    return true;
}

bool SimServer::Listen(std::string& error)
{
    asio::error_code failed;
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4(Options.ListenAddress, failed),
                                           Options.ListenPort);
    if (!failed)
        Acceptor.open(endpoint.protocol(), failed);
    if (failed)
    {
        error = "socket: " + failed.message();
        return false;
    }
#if defined(_WIN32)
    // Windows lets a second program bind a port that allows address reuse; exclusive use
    // makes a busy port fail to bind, as it does elsewhere.
    Acceptor.set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>(true), failed);
#else
    // A port whose last connection is still winding down can be bound again at once.
    Acceptor.set_option(asio::socket_base::reuse_address(true), failed);
#endif
    Acceptor.bind(endpoint, failed);
    if (failed)
    {
        error = "cannot listen on " + Options.ListenAddress + ":" + std::to_string(Options.ListenPort) + ": " +
                failed.message();
        return false;
    }
    Acceptor.listen(8, failed);
    if (failed)
    {
        error = "listen: " + failed.message();
        return false;
    }
    StartAccept();
    return true;
}

std::string SimServer::ListeningAddress() const
{
    asio::error_code ignored;
    return AddressText(Acceptor.local_endpoint(ignored));
}

void SimServer::Run()
{
    Io.run();
}

void SimServer::StartAccept()
{
    if (Stopping)
        return;
    Acceptor.async_accept(
        [this](const asio::error_code& failed, asio::ip::tcp::socket accepted)
        {
            if (failed == asio::error::operation_aborted)
                return;
            asio::error_code peerError;
            const asio::ip::tcp::endpoint peer = accepted.remote_endpoint(peerError);
            if (failed || peerError)
            {
                StartAccept(); // the attempt went away, or a passing error: keep listening
                return;
            }
            // Small lines go out at once, and the pieces of a cut line stay separate segments
            // when a gap lies between them.
            asio::error_code ignored;
            accepted.set_option(asio::ip::tcp::no_delay(true), ignored);
            // Writes return at once with what the system took (see WriteNow).
            accepted.non_blocking(true, ignored);

            Connection = std::move(accepted);
            Connected = true;
            ++Generation;
            Reading = false;
            Writing = false;
            PeerName = AddressText(peer);
            Session = std::make_unique<DeviceSession>(Device, Replay ? Replay->BeginConnection() : Config,
                                                      BehaviourFrom(Options), Replay);
            Output.Clear();
            CloseDeadline.reset();
            if (Options.CloseAfterSeconds)
                CloseDeadline = SimClock::now() + std::chrono::duration_cast<SimClock::duration>(
                                                      std::chrono::duration<double>(*Options.CloseAfterSeconds));
            Report("connection from " + PeerName);
            Log.Event("connection from " + PeerName);
            Pump();
        });
}

void SimServer::Pump()
{
    if (!Connected || Stopping)
        return;
    const auto now = SimClock::now();
    if (CloseDeadline && now >= *CloseDeadline)
    {
        CloseConnection("closed by --close-after");
        return;
    }
    ProduceData(now);
    if (!Reading && Output.PendingBytes() < InputPauseBytes)
        StartRead();
    while (Connected && !Writing)
    {
        const auto ready = Output.ReadyAt();
        if (!ready || *ready > now || !WriteNow())
            break;
    }
    if (Connected && Session->ReplayClosing() && Output.Empty())
        CloseConnection("closed as recorded");
    if (Connected)
        ScheduleWake(now);
}

void SimServer::ScheduleWake(SimClock::time_point now)
{
    std::optional<SimClock::time_point> wake = CloseDeadline;
    auto consider = [&](std::optional<SimClock::time_point> when)
    {
        if (when && (!wake || *when < *wake))
            wake = when;
    };
    const auto ready = Output.ReadyAt();
    if (!Writing && ready && *ready > now)
        consider(ready);
    // Data due while the output has no room for it waits for the output, not for the clock:
    // the write that makes room wakes the loop, and waking for the overdue data would spin.
    if (Session && RoomForData())
    {
        const auto due = Session->NextDataDue();
        if (Options.Flood && due && Output.Empty())
            wake = now;
        else if (!Options.Flood)
            consider(due);
    }
    Wake.expires_at(wake ? std::min(*wake, now + MaxWait) : now + MaxWait);
    Wake.async_wait(
        [this](const asio::error_code& failed)
        {
            if (!failed)
                Pump();
        });
}

void SimServer::StartRead()
{
    Reading = true;
    Connection.async_read_some(asio::buffer(ReadBuffer),
                               [this, generation = Generation](const asio::error_code& failed, size_t count)
                               {
                                   if (generation != Generation || !Connected)
                                       return;
                                   Reading = false;
                                   if (failed == asio::error::eof)
                                   {
                                       CloseConnection("monitor disconnected");
                                       return;
                                   }
                                   if (failed)
                                   {
                                       if (failed != asio::error::operation_aborted)
                                           CloseConnection("receive failed: " + failed.message());
                                       return;
                                   }
                                   Log.Received(ReadBuffer.data(), count);
                                   const auto now = SimClock::now();
                                   std::vector<OutgoingLine> answers;
                                   Session->Receive(ReadBuffer.data(), count, now, answers);
                                   Output.Add(answers, true, now);
                                   Pump();
                               });
}

bool SimServer::WriteNow()
{
    // A write straight away, as soon as the chunk is due, logged with what the system took:
    // the wire log then holds every write, also when a stop follows at once. Its time is
    // taken before the write: the monitor cannot have received it earlier.
    const WireLog::Clock::time_point begunAt = WireLog::Clock::now();
    asio::error_code failed;
    const size_t count = Connection.write_some(asio::buffer(Output.HeadData(), Output.HeadSize()), failed);
    if (failed == asio::error::would_block || failed == asio::error::try_again)
    {
        WaitUntilWritable();
        return false;
    }
    if (failed)
    {
        CloseConnection("send failed: " + failed.message());
        return false;
    }
    Log.Sent(Output.HeadData(), count, begunAt);
    Output.Consume(count, SimClock::now());
    return true;
}

void SimServer::WaitUntilWritable()
{
    Writing = true;
    Connection.async_wait(asio::ip::tcp::socket::wait_write,
                          [this, generation = Generation](const asio::error_code& failed)
                          {
                              if (generation != Generation || !Connected)
                                  return;
                              Writing = false;
                              if (failed)
                              {
                                  if (failed != asio::error::operation_aborted)
                                      CloseConnection("send failed: " + failed.message());
                                  return;
                              }
                              Pump();
                          });
}

bool SimServer::RoomForData() const
{
    return Options.Flood ? Output.Empty() : Output.PendingBytes() < DataPauseBytes;
}

void SimServer::ProduceData(SimClock::time_point now)
{
    if (!RoomForData())
        return;
    std::vector<OutgoingLine> lines;
    Session->CollectData(now, lines);
    Output.Add(lines, false, now);
}

void SimServer::CloseConnection(const std::string& reason)
{
    asio::error_code ignored;
    Connection.close(ignored);
    Connected = false;
    ++Generation;
    Reading = false;
    Writing = false;
    Session.reset();
    Output.Clear();
    CloseDeadline.reset();
    Wake.cancel();
    Report("connection from " + PeerName + " ended: " + reason);
    Log.Event("connection ended: " + reason);
    StartAccept();
}
