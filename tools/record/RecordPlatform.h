#pragma once

// The few things the recorder needs from the operating system beyond the C++ library and
// the toolkit: the stop and reopen requests (signals on POSIX systems, console control
// events on Windows, which has no reopen request), cutting a file back to a size, whether a
// stream is a terminal, and the socket errors of the broker's client library.
// Everything else is portable; RecordPlatformPosix.cpp and RecordPlatformWindows.cpp hold
// the two sides.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

/// What the operator or the service manager asked for while the recorder runs.
struct OperatorRequests
{
    std::atomic<int> Stop{0};        ///< the signal that asked to stop (SIGINT, SIGTERM), 0 while none did
    std::atomic<bool> Reopen{false}; ///< reopen the current file (SIGHUP, after logrotate moved it)
};

/// The requests of this process.
OperatorRequests& Requests();

/// Makes SIGINT and SIGTERM ask to stop and SIGHUP ask to reopen, and makes writing to a
/// closed pipe or beyond a file size limit fail with an error instead of ending the
/// process. On Windows, Ctrl-C (SIGINT), Ctrl-Break (SIGBREAK) and closing the console
/// (SIGTERM) ask to stop. On failure returns false with the reason.
bool InstallRequestHandlers(std::string& error);

/// The name of a stop signal, such as "SIGTERM".
std::string StopSignalName(int signal);

/// The link's socket while it is open, -1 when none: a stop request shuts it down, so that
/// a wait for the device (a configuration read may wait a quarter of a minute) ends at once.
void WatchLinkSocket(long long socket);

/// Cuts an open file back to `size` bytes. False when the system refused.
bool TruncateOpenFile(std::FILE* file, uint64_t size);

/// True when `stream` is a terminal (a console on Windows), where an operator watches;
/// false for a file, a pipe or the journal.
bool IsTerminal(std::FILE* stream);

/// The text of an error number the broker's client library left in errno, such as
/// "Connection refused". On Windows the library puts Windows sockets codes there
/// (WSAECONNREFUSED and the like), which the C library's strerror does not know.
std::string SystemErrorText(int code);

/// Holds back (true) or lets go (false) the small writes on `socket`, the broker's client's:
/// the messages of one burst go out in as few packets as their size allows, which spares the
/// broker and this process a trip through the network stack for each. Does nothing where the
/// system has no such switch (Windows).
void HoldSocketWrites(long long socket, bool hold);

/// Why the connect under way on `socket` (the broker's client's, -1 when none) failed, after
/// waiting at most `waitMs` for it to end either way; 0 while it is under way, once it
/// succeeded, or when the system tells the library itself. Windows tells of a failed connect
/// only in a select's exception set, which the library does not watch: without this it
/// would wait for its keep-alive time, then call the refusal a lost connection.
int FailedConnectError(long long socket, int waitMs);
