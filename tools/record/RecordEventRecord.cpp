// The record of an event: the values the session's event points at, taken as they stand.
#include "RecordEvent.h"
#include "RecordText.h"

#include "Version.h"

#include <algorithm>

namespace
{
// A Configuration event must set both Config and Table, which are dereferenced without a test;
// Labels may be null.
void TakeConfiguration(const RecordEvent& event, RecordingRecord& record)
{
    record.Device = event.Device;
    record.Config = *event.Config;
    record.NodesRecorded = std::min<int>(event.Config->Header.NodeCount, MaxNodes);
    const IoDatabase& table = *event.Table;
    for (int k = 0; k < table.RowsInUse(); ++k)
    {
        const DatabaseRow& row = table.Rows[k];
        // The label list may be shorter than the table: with two labels and three rows, row 2
        // falls back to the label in the table itself.
        const bool labelled = event.Labels && k < static_cast<int>(event.Labels->size());
        record.Rows.push_back({SlaveWindow{0, row.InStart, row.InLength, row.OutStart, row.OutLength},
                               labelled ? (*event.Labels)[k] : row.Label.utf8_string()});
    }
    record.Error = event.BuildError;
    record.Repeated = event.Repeated;
}

// Needs event.Table set. Entries are appended in table order, so Bytes[k] belongs to row k, input
// bytes first and output bytes second. A length of 0 gives an empty vector, which keeps the later
// rows at their index.
void TakeState(const RecordEvent& event, RecordingRecord& record)
{
    const IoDatabase& table = *event.Table;
    for (int k = 0; k < table.RowsInUse(); ++k)
    {
        const DatabaseRow& row = table.Rows[k];
        record.Bytes.emplace_back(std::vector<uint8_t>(row.DataIn, row.DataIn + row.InLength),
                                  std::vector<uint8_t>(row.DataOut, row.DataOut + row.OutLength));
    }
    record.Text = event.HeldLine;
}
} // namespace

// Type, time, offset and retry wait are set for every kind; the switch adds what its kind needs,
// and the other fields keep the defaults of RecordingRecord.
RecordingRecord RecordOf(const RecordEvent& event)
{
    RecordingRecord record;
    record.Type = event.Kind;
    record.Time = event.Stamp.Wall;
    record.Ms = event.OffsetMs;
    record.RetryInMs = event.RetryInMs;
    switch (event.Kind)
    {
    case RecordKind::FileStart:
        // ConvertRecording ends at a recording record whose version is above its own
        // RecordingSchemaVersion, so this number decides which programs can read the recording.
        record.Version = RecordingSchemaVersion;
        record.Program = std::string("quorvane-record ") + QuorvaneVersion;
        record.Device = event.Device;
        record.Started = event.StartedAt;
        record.File = event.FileNumber;
        record.Raw = event.Raw;
        break;
    case RecordKind::Attempt:
        record.Device = event.Device;
        record.Attempt = event.Attempt;
        break;
    case RecordKind::ConnectFailed:
    case RecordKind::ConfigFailed: record.Reason = event.Reason; break;
    case RecordKind::Connected: record.GapMs = event.GapMs; break;
    case RecordKind::Configuration: TakeConfiguration(event, record); break;
    case RecordKind::State: TakeState(event, record); break;
    // Text has two uses: the received bytes here, the held line in a State record. A reader has to
    // look at Type first.
    case RecordKind::Received: record.Text = event.Text; break;
    case RecordKind::Change:
        record.Row = event.Row;
        record.IsOut = event.IsOut;
        record.Label = event.Label;
        record.Hex = event.Hex;
        record.Bits = event.Bits;
        break;
    case RecordKind::Rotated: record.Next = event.NextFile; break;
    case RecordKind::Stopped:
        record.Reason = event.Reason;
        record.Changes = event.ChangeCount;
        break;
    // The wait of a Disconnected event was already taken before the switch.
    case RecordKind::Disconnected:
    case RecordKind::Other: break;
    }
    return record;
}
