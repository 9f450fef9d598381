// The JSON Lines form: every event, one object per line, fields in a fixed order.
#include "RecordFormat.h"
#include "RecordText.h"
#include "UtcTime.h"

#include "Version.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace
{
using Json = nlohmann::ordered_json;

Json ConfigurationRecord(const RecordEvent& event, Json record)
{
    const DeviceConfig& config = *event.Config;
    record["device"] = event.Device;
    record["header"] = HexText(reinterpret_cast<const uint8_t*>(&config.Header), sizeof config.Header);
    Json nodes = Json::array();
    const int fetched = std::min<int>(config.Header.NodeCount, MaxNodes);
    for (int n = 0; n < fetched; ++n)
        nodes.push_back(HexText(reinterpret_cast<const uint8_t*>(&config.Nodes[n]), sizeof(NodeConfig)));
    record["nodes"] = std::move(nodes);
    record["trailer"] = HexText(config.Trailer, sizeof config.Trailer);
    Json rows = Json::array();
    const IoDatabase& table = *event.Table;
    for (int k = 0; k < table.RowsInUse(); ++k)
    {
        const DatabaseRow& row = table.Rows[k];
        rows.push_back(
            Json{{"label", event.Labels && k < static_cast<int>(event.Labels->size()) ? (*event.Labels)[k]
                                                                                      : row.Label.utf8_string()},
                 {"in_start", row.InStart},
                 {"in_length", row.InLength},
                 {"out_start", row.OutStart},
                 {"out_length", row.OutLength}});
    }
    record["rows"] = std::move(rows);
    if (!event.BuildError.empty())
        record["error"] = event.BuildError;
    if (event.Repeated)
        record["repeated"] = true;
    return record;
}

Json StateRecord(const RecordEvent& event, Json record)
{
    Json rows = Json::array();
    const IoDatabase& table = *event.Table;
    for (int k = 0; k < table.RowsInUse(); ++k)
        rows.push_back(Json{{"in", RowHex(table, k, false)}, {"out", RowHex(table, k, true)}});
    record["rows"] = std::move(rows);
    if (!event.HeldLine.empty())
        record["held"] = Latin1ToUtf8(event.HeldLine);
    return record;
}

const char* TypeOf(RecordKind kind)
{
    switch (kind)
    {
    case RecordKind::FileStart: return "recording";
    case RecordKind::Attempt: return "attempt";
    case RecordKind::ConnectFailed: return "connect_failed";
    case RecordKind::Connected: return "connected";
    case RecordKind::Configuration: return "configuration";
    case RecordKind::ConfigFailed: return "config_failed";
    case RecordKind::State: return "state";
    case RecordKind::Received: return "received";
    case RecordKind::Change: return "change";
    case RecordKind::Disconnected: return "disconnected";
    case RecordKind::Rotated: return "rotated";
    case RecordKind::Stopped: return "stopped";
    }
    return "unknown";
}

class JsonlFormat : public RecordFormat
{
public:
    const char* Extension() const override { return "jsonl"; }

    std::string Format(const RecordEvent& event) const override
    {
        Json record = {{"type", TypeOf(event.Kind)}, {"time", IsoUtcText(event.Stamp.Wall)}, {"ms", event.OffsetMs}};
        switch (event.Kind)
        {
        case RecordKind::FileStart:
            record["version"] = RecordSchemaVersion;
            record["program"] = std::string("quorvane-record ") + QuorvaneVersion;
            record["device"] = event.Device;
            record["started"] = event.StartedAt;
            record["file"] = event.FileNumber;
            record["raw"] = event.Raw;
            break;
        case RecordKind::Attempt:
            record["device"] = event.Device;
            record["attempt"] = event.Attempt;
            break;
        case RecordKind::ConnectFailed:
        case RecordKind::ConfigFailed: record["reason"] = event.Reason; break;
        case RecordKind::Connected:
            if (event.GapMs >= 0)
                record["gap_ms"] = event.GapMs;
            break;
        case RecordKind::Configuration: record = ConfigurationRecord(event, std::move(record)); break;
        case RecordKind::State: record = StateRecord(event, std::move(record)); break;
        case RecordKind::Received: record["text"] = Latin1ToUtf8(event.Text); break;
        case RecordKind::Change:
            record["row"] = event.Row;
            record["label"] = event.Label;
            record["dir"] = event.IsOut ? "out" : "in";
            record["hex"] = event.Hex;
            record["bits"] = event.Bits;
            break;
        case RecordKind::Disconnected: break;
        case RecordKind::Rotated: record["next"] = event.NextFile; break;
        case RecordKind::Stopped:
            record["reason"] = event.Reason;
            record["changes"] = event.ChangeCount;
            break;
        }
        if (event.RetryInMs >= 0)
            record["retry_in_ms"] = event.RetryInMs;
        return record.dump() + "\n";
    }
};
} // namespace

std::unique_ptr<RecordFormat> MakeJsonlFormat()
{
    return std::make_unique<JsonlFormat>();
}
