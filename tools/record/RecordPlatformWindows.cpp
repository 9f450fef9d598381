// The Windows side of the recorder: console control events, file truncation and consoles.
#include "RecordPlatform.h"

#include <windows.h>
#include <winsock2.h>

#include <io.h>

#include <csignal>

namespace
{
OperatorRequests TheRequests;
/// The socket a stop request shuts down. Windows runs the control handler on a thread of
/// its own, so an atomic is enough here.
std::atomic<long long> LinkSocket{-1};

/// The stop requests by the names an operator knows from the console: Ctrl-C is SIGINT,
/// Ctrl-Break is SIGBREAK, and closing the console, logging off or shutting down is the
/// system asking to stop, as SIGTERM is elsewhere.
int StopSignalOf(DWORD event)
{
    switch (event)
    {
    case CTRL_C_EVENT: return SIGINT;
    case CTRL_BREAK_EVENT: return SIGBREAK;
    default: return SIGTERM;
    }
}

BOOL WINAPI OnControlEvent(DWORD event)
{
    TheRequests.Stop.store(StopSignalOf(event));
    const long long socket = LinkSocket.load();
    if (socket >= 0)
        shutdown(static_cast<SOCKET>(socket), SD_BOTH); // the link sees the connection end
    // Windows ends the process as soon as the handler of a close, log-off or shut-down
    // event returns: wait here (Windows allows a few seconds) while the main thread writes
    // its last records and returns from main, which ends this thread with the process.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(4000);
    return TRUE;
}
} // namespace

OperatorRequests& Requests()
{
    return TheRequests;
}

bool InstallRequestHandlers(std::string& error)
{
    static_assert(std::atomic<int>::is_always_lock_free && std::atomic<long long>::is_always_lock_free,
                  "the control handler writes the requests from its own thread");
    if (SetConsoleCtrlHandler(OnControlEvent, TRUE))
        return true;
    error = "cannot handle Ctrl-C and Ctrl-Break: Windows error " + std::to_string(GetLastError());
    return false;
}

std::string StopSignalName(int signal)
{
    switch (signal)
    {
    case SIGINT: return "SIGINT";
    case SIGBREAK: return "SIGBREAK";
    case SIGTERM: return "SIGTERM";
    default: return "signal " + std::to_string(signal);
    }
}

void WatchLinkSocket(long long socket)
{
    LinkSocket.store(socket >= 0 ? socket : -1);
}

bool TruncateOpenFile(std::FILE* file, uint64_t size)
{
    return _chsize_s(_fileno(file), static_cast<long long>(size)) == 0;
}

bool IsTerminal(std::FILE* stream)
{
    return _isatty(_fileno(stream)) != 0;
}
