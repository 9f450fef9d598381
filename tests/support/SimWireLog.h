#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

/// The device simulator's wire log (its --log file) read back: what the monitor sent, what
/// the device sent, and the data the device's own data messages describe. It is read
/// independently of the monitor's code, so that it can be the oracle the monitor is checked
/// against.
class SimWireLog
{
public:
    /// One line on the wire, without its DLE escapes and its terminator, and the time of
    /// day (in milliseconds) of the read or write that carried its first byte.
    struct Line
    {
        long AtMs = 0;
        std::string Text;
        size_t Record = 0; ///< the log record that carried its first byte, counted from 1
    };

    /// Reads the log as it stands; only the last connection is kept.
    explicit SimWireLog(const std::string& path);

    /// Connections the log shows.
    int Connections() const { return ConnectionCount; }
    /// The complete lines the monitor sent: framed commands and status requests.
    const std::vector<Line>& MonitorLines() const { return Monitor; }
    /// The selectors (S, 0, 1..6, E, D) of the configuration commands the monitor sent, in
    /// order, each with its time.
    std::vector<Line> ConfigCommands() const;
    /// The complete lines the device sent, in order.
    const std::vector<Line>& DeviceLines() const { return Device; }
    /// The device's first reply to a configuration command (one of ConfigCommands) sent
    /// after it and before `before` (a record number): "Get config" with the command's
    /// selector, an "Error:" or "Unknown command". Null when there is none.
    const Line* ReplyTo(const Line& command, size_t before) const;
    /// The data messages ("Data in", "Data out", "Database changed:") among them, from the
    /// reply to "get config D" on. A message the device left unended is one of them when the
    /// next write begins a new line.
    std::vector<std::string> DataMessages() const;
    /// The device's data as its data messages set it: 1-based address to value. Addresses
    /// that no message named are absent (zero, as every connection starts).
    std::map<int, uint8_t> DeviceData() const;

private:
    int ConnectionCount = 0;
    std::vector<Line> Monitor;
    std::vector<Line> Device;
};
