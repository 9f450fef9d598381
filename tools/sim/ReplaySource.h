#pragma once

#include "DeviceSession.h"
#include "ReplayRecording.h"

#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// How a recording is played back.
struct ReplaySettings
{
    double Speed = 1.0; ///< 2 plays twice as fast
    bool Loop = false;  ///< start again at the end
};

/// A recording made by quorvane-record --raw, played back as the device: each connection is
/// served the configuration of the next connection in the recording, and once the device
/// has answered "get config D" the texts recorded after that configuration are sent byte
/// for byte, at their recorded times from it (divided by the speed). Where the recording
/// shows the link going down, the connection is closed, and the next connection plays the
/// next recorded one. A file that starts in the middle of a connection (a file after the
/// first of a rotated recording) begins with the data as they stood, sent as data messages.
/// At the end the replay stops sending, or with Loop starts again: on the same connection
/// (the data first set back as they were at the start) when the recording begins with the
/// same configuration, otherwise by closing it.
///
/// The recording is read as it plays, never held whole, so a weekend's file costs no memory.
class ReplaySource
{
public:
    /// `input` is read as the replay goes on; `name` names it in messages; `report` gets the
    /// replay's notes (a record skipped, the end reached) as single lines.
    ReplaySource(std::unique_ptr<std::istream> input, std::string name, const ReplaySettings& settings,
                 std::function<void(const std::string&)> report);

    /// Reads the start of the recording: it must be made by quorvane-record with --raw, in
    /// a schema version this reader knows, and hold a configuration. On failure returns
    /// false with a one-line reason.
    bool Open(std::string& error);

    /// A connection begins: the configuration it is served.
    const DeviceConfig& BeginConnection();
    /// The device has answered "get config D" at `now`: the recorded texts follow.
    void StartStream(SimClock::time_point now);
    /// Appends what is due by `now`: recorded texts, sent as they are.
    void Collect(SimClock::time_point now, std::vector<OutgoingLine>& out);
    /// When something is next due; empty when nothing more will be sent on this connection.
    std::optional<SimClock::time_point> NextDue() const;
    /// True when the recording shows the device ending this connection now.
    bool ClosingConnection() const { return Closing; }

private:
    /// A configuration of the recording and what the table built from it looks like.
    struct Served
    {
        DeviceConfig Config{};
        std::vector<ReplayRow> Rows;
    };

    bool Advance();
    bool Rewind();
    bool FindConfiguration();
    SimClock::time_point DueTime(long long ms) const;
    void RestartOnSameConnection(SimClock::time_point now, std::vector<OutgoingLine>& out);

    std::unique_ptr<std::istream> Input;
    std::string Name;
    ReplaySettings Settings;
    std::function<void(const std::string&)> Report;

    long long LineNumber = 0;
    long long Reports = 0;            ///< notes made about skipped lines
    long long Passes = 0;             ///< times the recording has been started again
    std::optional<ReplayRecord> Next; ///< the record read but not yet played; empty at the end
    Served Current;

    bool Streaming = false;
    /// The next record is the state of the file this connection's replay starts in (a file
    /// from the middle of a recorded connection): the one state that is played.
    bool StartsWithState = false;
    bool Closing = false;
    bool Ended = false; ///< the end was reached (without Loop): nothing more is sent
    SimClock::time_point StreamStart;
    long long BaseMs = 0; ///< the recorded time that StreamStart stands for
};

/// Data message lines that set the rows' bytes to the given state (each address once, in
/// ascending order, at most MaxDataLineLength characters a line). With `withZeros` bytes that
/// are zero are included; without, only the others.
std::vector<std::string> StateMessages(const std::vector<ReplayRow>& rows,
                                       const std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>>& bytes,
                                       bool withZeros);
