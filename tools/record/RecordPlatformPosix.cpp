// The POSIX side of the recorder: signals, file truncation, terminals and error texts.
#include "RecordPlatform.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace
{
OperatorRequests TheRequests;
/// The socket a stop request shuts down; written by the main thread, read by the handler.
volatile sig_atomic_t LinkSocket = -1;

void OnStopSignal(int signal)
{
    TheRequests.Stop.store(signal);
    const int socket = LinkSocket;
    if (socket >= 0)
        shutdown(socket, SHUT_RDWR); // async-signal-safe; the link sees the connection end
}

void OnReopenSignal(int)
{
    TheRequests.Reopen.store(true);
}

bool Handle(int signal, void (*handler)(int), std::string& error)
{
    struct sigaction action
    {
    };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Interrupted waits are resumed by the toolkit and the C library; the shut-down socket
    // ends a wait on the link.
    action.sa_flags = SA_RESTART;
    if (sigaction(signal, &action, nullptr) == 0)
        return true;
    error = std::string("cannot handle signal ") + strsignal(signal) + ": " + std::strerror(errno);
    return false;
}
} // namespace

OperatorRequests& Requests()
{
    return TheRequests;
}

bool InstallRequestHandlers(std::string& error)
{
    static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
                  "the signal handlers write the requests");
    if (!Handle(SIGINT, OnStopSignal, error) || !Handle(SIGTERM, OnStopSignal, error) ||
        !Handle(SIGHUP, OnReopenSignal, error))
        return false;
    // A reader that went away, or a file size limit, is a write error the recorder reports.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    return true;
}

std::string StopSignalName(int signal)
{
    switch (signal)
    {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "signal " + std::to_string(signal);
    }
}

void WatchLinkSocket(long long socket)
{
    LinkSocket = socket >= 0 ? static_cast<int>(socket) : -1;
}

bool TruncateOpenFile(std::FILE* file, uint64_t size)
{
    return ftruncate(fileno(file), static_cast<off_t>(size)) == 0;
}

bool IsTerminal(std::FILE* stream)
{
    return isatty(fileno(stream)) != 0;
}

std::string SystemErrorText(int code)
{
    return std::strerror(code);
}

void HoldSocketWrites(long long socket, bool hold)
{
#ifdef TCP_CORK
    const int corked = hold ? 1 : 0;
    if (socket >= 0)
        setsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_CORK, &corked, sizeof corked);
#else
    (void)socket;
    (void)hold;
#endif
}

int FailedConnectError(long long, int)
{
    // The library's own read or write on the socket reports the failure.
    return 0;
}
