#pragma once

#include "link/DeviceConfig.h"

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

/// The newest version of quorvane-record's JSON Lines schema this reader knows.
constexpr int ReplaySchemaVersion = 1;

/// Longest line of a recording read: far beyond the largest record (the table's bytes at
/// the start of a file, about 300 KB at most).
constexpr size_t MaxRecordingLineLength = 1024 * 1024;

/// A row of the recorded table: where its windows lie in the device's data area (0-based).
struct ReplayRow
{
    uint16_t InStart = 0;
    uint8_t InLength = 0;
    uint16_t OutStart = 0;
    uint8_t OutLength = 0;
};

/// What a record of a recording says, as far as a replay needs it.
struct ReplayRecord
{
    enum class Kind
    {
        Recording,     ///< the first record of a file
        Configuration, ///< the configuration as read (or repeated at the start of a file)
        State,         ///< the table's bytes at the start of a file
        Received,      ///< a text as the recorder received it
        Disconnected,  ///< the link went down
        Other,         ///< a record a replay does not use
    };

    Kind Type = Kind::Other;
    long long Ms = 0; ///< milliseconds since the recording started

    int Version = 0;  ///< Recording
    bool Raw = false; ///< Recording: the received texts are in it

    DeviceConfig Config{};       ///< Configuration: node records beyond those recorded are zero
    std::vector<ReplayRow> Rows; ///< Configuration: the table built from it
    bool Repeated = false;       ///< Configuration: repeated at a file start, not read anew

    /// State: each row's data-in and data-out bytes, in table order.
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> Bytes;

    /// Received: the bytes as they came, never empty. State: the unterminated line the
    /// recorder held at that moment (its rest follows in the next texts), often empty.
    std::string Text;
};

/// Reads one line of a recording. A record of a kind the replay does not use is Other; a line
/// that is no record, or a record with a field out of its form, gives false with a one-line
/// reason.
bool ParseReplayRecord(const std::string& line, ReplayRecord& record, std::string& error);

/// Reads the next line of `input` into `line`, without its line end; a line longer than
/// MaxRecordingLineLength is cut there (and the rest skipped) and flagged in `tooLong`.
/// False at the end of the input. `complete` is false for a last line with no line end.
bool ReadRecordingLine(std::istream& input, std::string& line, bool& complete, bool& tooLong);
