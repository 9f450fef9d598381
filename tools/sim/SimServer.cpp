#include "SimServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{
/// Input is not read while this much output waits: a monitor that sends but never reads
/// cannot make the device queue answers without bound.
constexpr size_t InputPauseBytes = 256 * 1024;
/// Data ticks are skipped while this much output waits.
constexpr size_t DataPauseBytes = 64 * 1024;
/// Longest sleep of the loop; bounds how late any timer can be noticed.
constexpr int MaxPollMs = 1000;

/// Written by the signal handler; read by the poll loop.
int StopPipe[2] = {-1, -1};

void OnStopSignal(int)
{
    const char byte = 1;
    const int savedErrno = errno;
    [[maybe_unused]] const ssize_t written = write(StopPipe[1], &byte, 1);
    errno = savedErrno;
}

std::string AddressText(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

std::string SystemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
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

SimServer::~SimServer()
{
    if (Connection >= 0)
        close(Connection);
    if (ListenSocket >= 0)
        close(ListenSocket);
}

bool SimServer::InstallStopSignals(std::string& error)
{
    if (pipe2(StopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        error = SystemError("pipe");
        return false;
    }
    struct sigaction action
    {
    };
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGINT, &action, nullptr) != 0 || sigaction(SIGTERM, &action, nullptr) != 0)
    {
        error = SystemError("sigaction");
        return false;
    }
    signal(SIGPIPE, SIG_IGN);
    return true;
}

bool SimServer::Listen(std::string& error)
{
    ListenSocket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (ListenSocket < 0)
    {
        error = SystemError("socket");
        return false;
    }
    const int yes = 1;
    setsockopt(ListenSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(Options.ListenPort);
    inet_pton(AF_INET, Options.ListenAddress.c_str(), &address.sin_addr);
    if (bind(ListenSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        error = SystemError("cannot listen on " + Options.ListenAddress + ":" + std::to_string(Options.ListenPort));
        return false;
    }
    if (listen(ListenSocket, 8) != 0)
    {
        error = SystemError("listen");
        return false;
    }
    return true;
}

std::string SimServer::ListeningAddress() const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(ListenSocket, reinterpret_cast<sockaddr*>(&address), &length);
    return AddressText(address);
}

void SimServer::Run()
{
    for (;;)
    {
        const auto now = SimClock::now();
        if (Connection >= 0 && CloseDeadline && now >= *CloseDeadline)
            CloseConnection("closed by --close-after");
        if (Connection >= 0)
            ProduceData(now);

        pollfd fds[3] = {};
        fds[0] = {StopPipe[0], POLLIN, 0};
        nfds_t count = 1;
        int connectionIndex = -1;
        if (Connection < 0)
        {
            fds[count++] = {ListenSocket, POLLIN, 0};
        }
        else
        {
            short events = 0;
            if (Output.PendingBytes() < InputPauseBytes)
                events |= POLLIN;
            const auto ready = Output.ReadyAt();
            if (ready && *ready <= now)
                events |= POLLOUT;
            connectionIndex = static_cast<int>(count);
            fds[count++] = {Connection, events, 0};
        }

        if (poll(fds, count, PollTimeoutMs(now)) < 0)
        {
            if (errno == EINTR)
                continue;
            Report(SystemError("poll"));
            return;
        }
        if (fds[0].revents != 0)
            return; // SIGINT or SIGTERM

        if (Connection < 0)
        {
            if (fds[1].revents & POLLIN)
                Accept();
            continue;
        }
        const short revents = fds[connectionIndex].revents;
        if (revents & (POLLIN | POLLHUP | POLLERR))
            ReadFromMonitor();
        if (Connection >= 0 && (revents & POLLOUT))
            WriteToMonitor();
    }
}

int SimServer::PollTimeoutMs(SimClock::time_point now) const
{
    if (Connection < 0)
        return MaxPollMs;
    std::optional<SimClock::time_point> wake = CloseDeadline;
    auto consider = [&](std::optional<SimClock::time_point> when)
    {
        if (when && (!wake || *when < *wake))
            wake = when;
    };
    const auto ready = Output.ReadyAt();
    if (ready && *ready > now)
        consider(ready);
    if (Session)
    {
        const auto due = Session->NextDataDue();
        if (Options.Flood && due && Output.Empty())
            return 0;
        if (!Options.Flood)
            consider(due);
    }
    if (!wake)
        return MaxPollMs;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
    return static_cast<int>(std::clamp<long long>(wait, 0, MaxPollMs));
}

void SimServer::Accept()
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int accepted =
        accept4(ListenSocket, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (accepted < 0)
        return; // the attempt went away, or a passing error: keep listening
    const int yes = 1;
    // Small lines go out at once, and the pieces of a cut line stay separate segments when a
    // gap lies between them.
    setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);

    Connection = accepted;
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
}

void SimServer::ReadFromMonitor()
{
    uint8_t buffer[4096];
    const ssize_t count = recv(Connection, buffer, sizeof buffer, 0);
    if (count == 0)
    {
        CloseConnection("monitor disconnected");
        return;
    }
    if (count < 0)
    {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            CloseConnection(SystemError("receive failed"));
        return;
    }
    Log.Received(buffer, static_cast<size_t>(count));
    const auto now = SimClock::now();
    std::vector<OutgoingLine> answers;
    Session->Receive(buffer, static_cast<size_t>(count), now, answers);
    Output.Add(answers, true, now);
}

void SimServer::WriteToMonitor()
{
    const auto now = SimClock::now();
    const auto ready = Output.ReadyAt();
    if (!ready || *ready > now)
        return;
    const ssize_t count = send(Connection, Output.HeadData(), Output.HeadSize(), MSG_NOSIGNAL);
    if (count < 0)
    {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            CloseConnection(SystemError("send failed"));
        return;
    }
    Log.Sent(Output.HeadData(), static_cast<size_t>(count));
    Output.Consume(static_cast<size_t>(count), SimClock::now());
}

void SimServer::ProduceData(SimClock::time_point now)
{
    const bool roomForData = Options.Flood ? Output.Empty() : Output.PendingBytes() < DataPauseBytes;
    if (!roomForData)
        return;
    std::vector<OutgoingLine> lines;
    Session->CollectData(now, lines);
    Output.Add(lines, false, now);
    if (Session->ReplayClosing() && Output.Empty())
        CloseConnection("closed as recorded");
}

void SimServer::CloseConnection(const std::string& reason)
{
    close(Connection);
    Connection = -1;
    Session.reset();
    Output.Clear();
    CloseDeadline.reset();
    Report("connection from " + PeerName + " ended: " + reason);
    Log.Event("connection ended: " + reason);
}
