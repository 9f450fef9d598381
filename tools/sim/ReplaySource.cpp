#include "ReplaySource.h"

#include "DataArea.h"

#include <cstring>
#include <map>

namespace
{
/// Notes about skipped records stop after this many, so that a damaged file cannot flood
/// the simulator's error output.
constexpr long long MaxReports = 20;
/// The pause after the data as they stood (at the start of a file from the middle of a
/// recording, or of a looped recording's next pass) before the recorded texts go on: the
/// monitor reads the data as a text of their own, and the first recorded text as it was
/// read when it was recorded, not run together with them (which would change how its
/// changes are grouped into log lines).
constexpr std::chrono::milliseconds StatePause{250};

bool SameConfig(const DeviceConfig& a, const DeviceConfig& b)
{
    return std::memcmp(&a, &b, sizeof(DeviceConfig)) == 0;
}

/// A recorded text, sent as it is.
OutgoingLine ReplayedText(const std::string& bytes)
{
    OutgoingLine line;
    line.Bytes = bytes;
    line.Raw = true;
    return line;
}

/// A data message line of the replay's own, ended by CR LF.
OutgoingLine DataLine(const std::string& text)
{
    OutgoingLine line;
    line.Bytes = text;
    line.IsDataMessage = true;
    return line;
}
} // namespace

std::vector<std::string> StateMessages(const std::vector<ReplayRow>& rows,
                                       const std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>>& bytes,
                                       bool withZeros)
{
    // Rows whose windows overlap hold the same values where they do: each address once
    // (counted from 0, as in the configuration), in ascending order.
    std::map<uint32_t, uint8_t> values;
    auto take = [&](uint16_t start, uint8_t length, const std::vector<uint8_t>& window)
    {
        for (size_t i = 0; i < length; ++i)
        {
            const uint8_t value = i < window.size() ? window[i] : 0;
            if (withZeros || value != 0)
                values[start + static_cast<uint32_t>(i)] = value;
        }
    };
    static const std::vector<uint8_t> none;
    for (size_t k = 0; k < rows.size(); ++k)
    {
        const SlaveWindow& window = rows[k].Window;
        take(window.InStart, window.InLength, k < bytes.size() ? bytes[k].first : none);
        take(window.OutStart, window.OutLength, k < bytes.size() ? bytes[k].second : none);
    }
    std::vector<ByteUpdate> updates;
    for (const auto& [address, value] : values)
        updates.push_back({address, value});
    std::vector<std::string> lines;
    AppendDataLines("Database changed:", updates, lines);
    return lines;
}

ReplaySource::ReplaySource(std::unique_ptr<std::istream> input, std::string name, const ReplaySettings& settings,
                           std::function<void(const std::string&)> report)
    : Input(std::move(input)), Name(std::move(name)), Settings(settings), Report(std::move(report))
{
}

bool ReplaySource::Open(std::string& error)
{
    std::string line;
    bool complete = false;
    bool tooLong = false;
    ReplayRecord first;
    std::string reason;
    if (!ReadRecordingLine(*Input, line, complete, tooLong) || tooLong || !ParseReplayRecord(line, first, reason) ||
        first.Type != ReplayRecord::Kind::FileStart)
    {
        error = Name + " is not a recording of quorvane-record: its first line is no \"recording\" record";
        return false;
    }
    if (first.Version > RecordingSchemaVersion)
    {
        error = Name + " is a recording of schema version " + std::to_string(first.Version) +
                ", newer than this simulator reads (" + std::to_string(RecordingSchemaVersion) + ")";
        return false;
    }
    if (!first.Raw)
    {
        error = Name + " was recorded without --raw: it holds no received texts to replay";
        return false;
    }
    if (!Rewind() || !FindConfiguration())
    {
        error = Name + " holds no configuration: the recorder never read the device's";
        return false;
    }
    Current.Config = Next->Config;
    Current.Rows = Next->Rows;
    return Rewind();
}

bool ReplaySource::Rewind()
{
    Input->clear();
    Input->seekg(0);
    LineNumber = 0;
    Advance();
    return static_cast<bool>(*Input);
}

bool ReplaySource::Advance()
{
    Next.reset();
    std::string line;
    bool complete = false;
    bool tooLong = false;
    while (ReadRecordingLine(*Input, line, complete, tooLong))
    {
        ++LineNumber;
        if (line.empty())
            continue;
        ReplayRecord record;
        std::string error;
        if (tooLong)
            error = "longer than " + std::to_string(MaxRecordingLineLength) + " bytes";
        else if (!complete)
            error = "cut off (the recording was not stopped cleanly)";
        else if (ParseReplayRecord(line, record, error) && record.Type == ReplayRecord::Kind::FileStart &&
                 record.Version > RecordingSchemaVersion)
            error = "a recording of a newer schema version follows";
        if (!error.empty())
        {
            if (++Reports <= MaxReports)
                Report(Name + ":" + std::to_string(LineNumber) + ": " + error + "; line skipped");
            continue;
        }
        // A record the replay does not play, or a received record with nothing to send.
        if (record.Type == ReplayRecord::Kind::Other ||
            (record.Type == ReplayRecord::Kind::Received && record.Text.empty()))
            continue;
        Next = std::move(record);
        return true;
    }
    return false;
}

bool ReplaySource::FindConfiguration()
{
    while (Next && Next->Type != ReplayRecord::Kind::Configuration)
        Advance();
    return Next.has_value();
}

const DeviceConfig& ReplaySource::BeginConnection()
{
    Streaming = false;
    Closing = false;
    const bool found = FindConfiguration() || (Settings.Loop && Rewind() && FindConfiguration());
    Ended = !found;
    if (found)
    {
        Current.Config = Next->Config;
        Current.Rows = Next->Rows;
        BaseMs = Next->Ms;
        Advance();
    }
    StartsWithState = found && Next && Next->Type == ReplayRecord::Kind::State;
    return Current.Config;
}

void ReplaySource::StartStream(SimClock::time_point now)
{
    Streaming = !Ended;
    StreamStart = now;
}

SimClock::time_point ReplaySource::DueTime(long long ms) const
{
    if (ms <= BaseMs)
        return StreamStart;
    const std::chrono::duration<double, std::milli> offset(static_cast<double>(ms - BaseMs) / Settings.Speed);
    return StreamStart + std::chrono::duration_cast<SimClock::duration>(offset);
}

std::optional<SimClock::time_point> ReplaySource::NextDue() const
{
    if (!Streaming || Ended || Closing)
        return std::nullopt;
    if (!Next)
        return StreamStart; // the end: dealt with at once
    return DueTime(Next->Ms);
}

void ReplaySource::Collect(SimClock::time_point now, std::vector<OutgoingLine>& out)
{
    while (Streaming && !Closing && !Ended)
    {
        if (!Next)
        {
            if (!Settings.Loop)
            {
                Ended = true;
                Report(Name + ": the end of the recording is reached");
                return;
            }
            RestartOnSameConnection(now, out);
            return;
        }
        if (DueTime(Next->Ms) > now)
            return;
        const bool atStart = StartsWithState;
        StartsWithState = false;
        switch (Next->Type)
        {
        case ReplayRecord::Kind::Received:
            out.push_back(ReplayedText(Next->Text));
            Advance();
            break;
        case ReplayRecord::Kind::State:
            // Where the replay of the connection starts: the data as they stood, then the
            // line the recorder held (its rest follows), and the pause, which puts off every
            // text of the connection alike. Further on (files joined together) the texts
            // before it have sent all that already, and the recorded timing goes on as it is.
            if (atStart)
            {
                for (const std::string& line : StateMessages(Current.Rows, Next->Bytes, false))
                    out.push_back(DataLine(line));
                if (!Next->Text.empty())
                    out.push_back(ReplayedText(Next->Text));
                StreamStart = now + StatePause;
            }
            Advance();
            break;
        case ReplayRecord::Kind::Configuration:
            // A configuration repeated at the start of a file goes on with the connection;
            // any other is the next connection's, which the device's close leads to.
            if (Next->Repeated && SameConfig(Next->Config, Current.Config))
                Advance();
            else
                Closing = true;
            break;
        case ReplayRecord::Kind::Disconnected:
            Closing = true;
            Advance();
            break;
        default: Advance(); break; // the start of a joined file, or a record not played
        }
    }
}

void ReplaySource::RestartOnSameConnection(SimClock::time_point now, std::vector<OutgoingLine>& out)
{
    if (!Rewind() || !FindConfiguration())
    {
        Ended = true;
        return;
    }
    if (!SameConfig(Next->Config, Current.Config))
    {
        // The recording starts with another device: the next connection reads it.
        Closing = true;
        return;
    }
    // A line the end left open is ended, the data go back to how they stood at the start of
    // the recording, and its texts follow again (from the line held then, if any).
    BaseMs = Next->Ms;
    Advance();
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> start;
    std::string held;
    if (Next && Next->Type == ReplayRecord::Kind::State)
    {
        start = Next->Bytes;
        held = Next->Text;
        Advance();
    }
    out.push_back(OutgoingLine{}); // an empty line: its CR LF alone
    for (const std::string& line : StateMessages(Current.Rows, start, true))
        out.push_back(DataLine(line));
    if (!held.empty())
        out.push_back(ReplayedText(held));
    StreamStart = now + StatePause;
    if (!Next)
        Ended = true; // nothing recorded after the configuration: nothing to play again
    if (Passes++ == 0)
        Report(Name + ": the end of the recording is reached; playing it again, and at every end");
}
