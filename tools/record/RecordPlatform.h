#pragma once

// The few things the recorder needs from the operating system beyond the C++ library and
// the toolkit: the stop and reopen requests (signals on POSIX systems, console control
// events on Windows, which has no reopen request), cutting a file back to a size, and
// whether a stream is a terminal.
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
