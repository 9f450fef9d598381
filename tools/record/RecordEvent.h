#pragma once

#include "RecordClock.h"
#include "RecordingRecord.h"

#include "database/IoDatabase.h"
#include "link/DeviceConfig.h"

#include <string>
#include <vector>

/// What a record is about: the recording schema's record types.
using RecordKind = RecordType;

/// One event of the recording as the session sees it, with the table and configuration
/// as they stand (RecordOf makes the record that every format writes of it). Only the
/// fields of its kind are set.
struct RecordEvent
{
    RecordKind Kind = RecordKind::FileStart;
    RecordStamp Stamp;
    long long OffsetMs = 0; ///< steady milliseconds since the recording started

    std::string Device;        ///< "HOST:PORT" as given (FileStart, Attempt)
    int Attempt = 0;           ///< attempts since the link was last up, from 1 (Attempt)
    std::string Reason;        ///< ConnectFailed, ConfigFailed; Stopped: why it stopped
    long long RetryInMs = -1;  ///< ConnectFailed, Disconnected: the wait before the next attempt
    long long GapMs = -1;      ///< Connected: how long the link was down before; -1 for the first
    bool Raw = false;          ///< FileStart: the recording holds the received texts
    int FileNumber = 0;        ///< FileStart: 1 for the first file of the recording
    std::string StartedAt;     ///< FileStart: when the recording started (UTC text)
    std::string NextFile;      ///< Rotated: the name of the next file
    long long ChangeCount = 0; ///< Stopped: change records written in all

    const DeviceConfig* Config = nullptr;             ///< Configuration
    const IoDatabase* Table = nullptr;                ///< Configuration, State: the windows and bytes
    const std::vector<std::string>* Labels = nullptr; ///< Configuration: the rows' labels, in order
    std::string HeldLine;                             ///< State: the unterminated line waiting for its rest
    std::string BuildError; ///< Configuration: the monitor's "Config error: ..." line, or empty
    bool Repeated = false;  ///< Configuration: repeated at the start of a file, not read anew

    std::string Text; ///< Received: the bytes as received, one char per byte

    // Change: as the monitor's change line shows it.
    int Row = 0; ///< the row in the table, from 0
    bool IsOut = false;
    std::string Label;
    std::string Bits; ///< the row's whole new bytes, least significant bit on the right
    std::string Hex;  ///< the same bytes as hexadecimal digits, first byte first
};

/// The record of an event, as values: what every format writes.
RecordingRecord RecordOf(const RecordEvent& event);
