#pragma once

#include "RecordingSchema.h"
#include "UtcTime.h"

#include "link/DeviceConfig.h"
#include "link/SlaveWindow.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// A row of the recorded table: where its windows lie in the device's data area (0-based),
/// and its label. A recording does not keep the slave's identifier: Window.Id is 0.
struct RecordedRow
{
    SlaveWindow Window;
    std::string Label = {};

    bool operator==(const RecordedRow& other) const { return Window == other.Window && Label == other.Label; }
};

/// Each row's data-in and data-out bytes, in table order.
using RecordedBytes = std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>>;

/// One record of a recording, as values: what the JSON Lines record says, field by field.
/// Only the fields of its type are set.
struct RecordingRecord
{
    using Kind = RecordType;

    Kind Type = Kind::Other;
    std::string TypeName; ///< Other: the "type" as written (a newer recorder's)
    WallTime Time{};      ///< "time": when it happened, to the millisecond
    long long Ms = 0;     ///< "ms": steady milliseconds since the recording started

    // FileStart
    int Version = 0;
    std::string Program;
    std::string Device; ///< also Attempt, Configuration
    std::string Started;
    int File = 0;
    bool Raw = false; ///< the received texts are in the recording

    int Attempt = 0;          ///< Attempt
    std::string Reason;       ///< ConnectFailed, ConfigFailed, Stopped
    long long RetryInMs = -1; ///< ConnectFailed, Disconnected; -1: none
    long long GapMs = -1;     ///< Connected; -1: none (the first connect)

    // Configuration
    DeviceConfig Config{};         ///< node records beyond those recorded are zero
    int NodesRecorded = 0;         ///< node records in "nodes"
    std::vector<RecordedRow> Rows; ///< the table built from it
    std::string Error;             ///< the monitor's line when it refused the table
    bool Repeated = false;         ///< repeated at the start of a file, not read anew

    RecordedBytes Bytes; ///< State: each row's bytes

    /// Received: the bytes as they came. State: the unterminated line the recorder held at
    /// that moment (its rest follows in the next texts), often empty.
    std::string Text;

    // Change
    int Row = 0;
    bool IsOut = false;
    std::string Label = {};
    std::string Hex;  ///< the row's whole new bytes, first byte first
    std::string Bits; ///< as the monitor's change line shows them

    std::string Next;      ///< Rotated: the next file's name
    long long Changes = 0; ///< Stopped: change records written in all
};
