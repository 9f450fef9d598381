// The Windows side of the recorder: console control events, file truncation, consoles and
// Windows sockets errors.
#include "RecordPlatform.h"

#include <windows.h>
#include <winsock2.h>

#include <io.h>

#include <csignal>
#include <cstring>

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

std::string SystemErrorText(int code)
{
    if (code < WSABASEERR)
        return std::strerror(code);
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 && text != nullptr ? std::string(text, length) : std::string();
    LocalFree(text);
    // One line, as every other reason: without the line end and the full stop Windows adds.
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "Windows sockets error " + std::to_string(code) : message;
}

void HoldSocketWrites(long long, bool)
{
}

int FailedConnectError(long long socket, int waitMs)
{
    if (socket < 0)
        return 0;
    const auto handle = static_cast<SOCKET>(socket);
    fd_set done;
    fd_set failed;
    FD_ZERO(&done);
    FD_SET(handle, &done);
    FD_ZERO(&failed);
    FD_SET(handle, &failed);
    timeval wait{waitMs / 1000, waitMs % 1000 * 1000};
    if (select(0, nullptr, &done, &failed, &wait) < 1 || !FD_ISSET(handle, &failed))
        return 0;
    int error = 0;
    int length = sizeof error;
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return WSAGetLastError();
    return error;
}
