#pragma once

#include "link/DeviceConfig.h"
#include "support/SimulatorProcess.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using TestClock = std::chrono::steady_clock;

/// Milliseconds since `start`.
long long MillisecondsSince(TestClock::time_point start);

/// One line from the device: the bytes as they came over the wire (DLEs included, the
/// terminator not), and the line with its DLE escapes resolved.
struct DeviceLine
{
    std::string Wire;
    std::string Text;
};

/// The 12 characters of a command followed by their CRC-16/ARC (initial value 0 unless
/// given), high byte first unless `lowByteFirst`. Worked out bit by bit here, so that the
/// simulator's check and the link's CRC code are not tested against each other.
std::string WithCrc(const std::string& text, uint16_t initial = 0, bool lowByteFirst = false);
/// A message framed as the monitor frames it: 0x0A, 0x0D and 0x10 each behind a DLE, then CR LF.
std::string Framed(const std::string& message);

/// A plain TCP client on 127.0.0.1 that plays the monitor's side of the wire.
class MonitorClient
{
public:
    explicit MonitorClient(uint16_t port);
    ~MonitorClient();
    MonitorClient(const MonitorClient&) = delete;
    MonitorClient& operator=(const MonitorClient&) = delete;

    bool Connected() const { return Socket >= 0; }

    void SendRaw(const std::string& bytes);
    /// Sends the command text with its CRC-16, framed as the monitor frames it (both built
    /// by the functions above, not by the link's code).
    void SendCommand(const std::string& text);

    /// The next non-empty line (a DLE makes the next byte literal; an unescaped CR or LF ends
    /// a line). Nothing when no line came within the time or the device closed.
    std::optional<DeviceLine> ReadLine(int timeoutMs);
    /// Reads lines until one begins with `prefix`; the others are skipped.
    std::optional<DeviceLine> ReadLineStartingWith(const std::string& prefix, int timeoutMs);
    /// Waits until the bytes received so far end with `ending` (such as the LF that follows
    /// the CR ending the last line read, when the two come in separate pieces).
    bool WaitForEnding(const std::string& ending, int timeoutMs);
    /// True when the device closes the connection within the time; what arrives first is dropped.
    bool WaitForClose(int timeoutMs);
    /// Every byte received on this connection so far.
    const std::string& AllReceived() const { return Received; }
    /// How many reads brought those bytes.
    size_t Reads() const { return ReadCount; }

    /// Sends without waiting until the socket's buffers are full or `maxBytes` went out.
    size_t SendUntilFull(const std::string& pattern, size_t maxBytes);
    void Close();

private:
    /// Waits for more bytes until the deadline; false on time-out or close.
    bool Fill(TestClock::time_point deadline);

    int Socket = -1;
    bool PeerClosed = false;
    std::string Received;
    size_t ReadCount = 0;
    size_t Parsed = 0; ///< bytes of Received already returned as lines
};

/// The configuration as the monitor fetches it: S, 0, each node up to min(NodeCount, 6),
/// E and D. On failure returns the reason (the step and what came back).
std::optional<std::string> FetchConfiguration(MonitorClient& client, DeviceConfig& config);

/// Sends one configuration command and returns the reply line (or nothing after the time).
std::optional<DeviceLine> Exchange(MonitorClient& client, const std::string& command, int timeoutMs = 5000);

/// True for "Data in", "Data out" or "Database changed:" followed by a blank and
/// decimal-address:two-hex-digit items separated by single blanks.
bool IsDataMessage(const std::string& line);
/// The (1-based address, value) items of a data message.
std::vector<std::pair<int, int>> DataUpdates(const std::string& line);

/// Writes a file in the test's temporary directory and returns its path.
std::string WriteTempFile(const std::string& name, const std::string& content);
std::string ReadWholeFile(const std::string& path);
